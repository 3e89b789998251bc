/*
 * Checks the arithmetic and wording of settling a credit bill, then the settlement itself on real
 * stores with a scripted back end. The store tests follow one path: script the answers, call
 * loadAll(), take a row from book() or build one by hand, pass it to settleCreditBookRow(), then
 * look at the stores, the requests or a new book. Answers have to be scripted before the call that
 * asks for them, and a book taken before a payment does not change with it.
 */
#include "features/pos/logic/credit_settle.h"

#include "core/network/sync_fixture.h"
#include "features/orders/providers/orders_provider.h"
#include "features/pos/providers/credit_settlements_provider.h"
#include "features/pos/providers/expenses_provider.h"
#include "features/pos/providers/settled_credits_provider.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

TEST(SettleFigures, AmountsStatusAndConfirmTexts) {
  struct Case {
    double total, paid;
    QString typed;  // empty: the amount the dialog opens with
    bool valid, full;
    QString status, confirm;
  };
  // Texts round to whole rupees but the checks use the exact due. With 149.6 due, the opening
  // amount is full and reads ₹150, while a typed 150 is 0.4 too much and is refused. Half a paisa
  // is tolerated: 499.995 closes a bill of 500, and a bill of 100 with 99.995 paid has nothing
  // left to pay.
  const QList<Case> cases{
      {149.6, 0, "", true, true, "✓ Full Settlement — Bill will be completely closed!", "Confirm Full Settle (₹150)"},
      {149.6, 0, "150", false, false, "Amount cannot exceed remaining due (₹150)", "Confirm Partial (₹150)"},
      {500, 0, "499.995", true, true, "✓ Full Settlement — Bill will be completely closed!",
       "Confirm Full Settle (₹500)"},
      {300, 50, "125", true, false, "⚡ Partial Payment — Balance ₹125 will remain due.", "Confirm Partial (₹125)"},
      {300, 0, "0", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {300, 0, " ", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {300, 0, "abc", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {100, 99.995, "", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
  };
  for (const Case& c : cases) {
    SettleFigures f(c.total, c.paid);
    // An empty text keeps the amount set by the constructor. A single space is not empty, so it
    // goes through readPayingAmount() and ends up refused like 0.
    if (!c.typed.isEmpty()) f.paying = readPayingAmount(c.typed);
    const std::string label = QString("%1/%2/'%3'").arg(c.total).arg(c.paid).arg(c.typed).toStdString();
    EXPECT_EQ(f.valid(), c.valid) << label;
    EXPECT_EQ(f.full(), c.full) << label;
    EXPECT_EQ(f.statusLine("₹"), c.status) << label;
    EXPECT_EQ(f.confirmText("₹"), c.confirm) << label;
  }
  // A half is offered at 100 but not at 99. It is a whole amount: 101 / 2 = 50.5 becomes 51.
  EXPECT_EQ(SettleFigures(99, 0).half(), std::nullopt);
  EXPECT_EQ(SettleFigures(100, 0).half(), 50);
  EXPECT_EQ(SettleFigures(250, 0).half(), 125);
  EXPECT_EQ(SettleFigures(101, 0).half(), 51) << "halves round away from zero";
  // An empty customer name is replaced by the word "Customer", and the balance is mentioned only
  // for a partial settlement.
  EXPECT_EQ(settleResultMessage("₹", "", 125, "UPI", false, 125),
            "Partially settled ₹125 via UPI for Customer! (Balance: ₹125)");
  EXPECT_EQ(settleResultMessage("₹", "Ravi", 300, "Cash", true, 0), "Fully settled ₹300 via Cash for Ravi!");
}

// The customer's name travels in customer_id and the phone inside special_instructions, so both
// have to be read from there.
QJsonObject creditOrder(qint64 id, const QString& number, double total) {
  return {{"id", id},           {"order_number", number},       {"total", total},
          {"status", "Completed"}, {"payment_mode", "Credit"},   {"created_at", "2025-05-30 08:00:00"},
          {"customer_id", "Ravi"}, {"special_instructions", "PHONE:98765"}};
}

QJsonObject settlement(qint64 id, const QString& number, double total, double settled, const QString& status,
                       std::optional<qint64> orderId = std::nullopt) {
  QJsonObject o{{"id", id},
                {"order_number", number},
                {"customer_name", "Ravi"},
                {"total_amount", total},
                {"settled_amount", settled},
                {"status", status},
                {"created_at", "2025-05-30T08:00:00"}};
  // Without an orderId the key is left out altogether, and the record can be tied to its bill only
  // through order_number.
  if (orderId) o.insert("order_id", *orderId);
  return o;
}

// The credit book's settle on the real stores: order store, settlement
// records, repayments and expenses, against the fake back end.
class CreditSettleTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // These are standing answers for order 9 and empty lists. A test that needs something else
    // scripts the same method and path again, which replaces the answer given here.
    backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{creditOrder(9, "B9", 1000)}));
    backend().on("PUT", "/api/orders/9", ScriptedResponse::json(QJsonObject{}));
    backend().on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
    backend().on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
  }
  // Can be called again in the middle of a test: later reads then get the new list, as if the back
  // end had changed its records.
  void serveSettlements(const QJsonArray& list) {
    backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(list));
  }
  // Every store loaded once.
  void loadAll() {
    // Reading the orders provider is enough to start its load, so this only waits for it to end.
    // The other three stores are loaded by explicit calls that run to completion.
    OrdersNotifier& orders = ref->read(ordersProvider);
    ASSERT_TRUE(test::waitUntil([&] { return !orders.isFetching() && orders.state().hasData(); }));
    test::runTask(ref->read(creditSettlementsProvider).loadCreditSettlements());
    test::runTask(ref->read(creditPaymentTransactionsProvider).loadTransactions());
    test::runTask(ref->read(expensesProvider).loadExpenses());
  }
  // Rebuilt from the stores on each call. The book's day is fixed at 30 May 2025, the day of the
  // bills above, so the result does not depend on the clock.
  CreditBook book() {
    const auto& o = ref->read(ordersProvider).state();
    return buildCreditBook(o.hasData() ? o.value() : QList<OrderModel>(),
                           ref->read(creditSettlementsProvider).currentList(), ref->read(expensesProvider).state(),
                           ref->read(settledCreditsProvider).state(), QDate(2025, 5, 30));
  }
  QString instructionsOf9() {
    for (const OrderModel& o : ref->read(ordersProvider).state().value())
      if (o.id == 9) return o.specialInstructions.value_or(QString());
    return {};
  }
};

TEST_F(CreditSettleTest, AFullPaymentTagsTheBillAndSettlesTheRecordOnTheBackEnd) {
  serveSettlements({settlement(50, "B9", 1000, 0, "Pending", 9)});
  backend().on("PUT", "/api/credit-settlements/50/settle", ScriptedResponse::json(QJsonObject{}));
  loadAll();
  CreditBook before = book();
  // The order and the settlement record describe the same bill B9, so they must merge into one row
  // that carries the record's id. Two rows would count the debt twice.
  ASSERT_EQ(before.rows.size(), 1);
  EXPECT_EQ(before.rows[0].creditSettlementId, 50);
  // The back end applies the payment; the reload after it brings the settled record.
  serveSettlements({settlement(50, "B9", 1000, 1000, "Settled", 9)});

  test::runTask(settleCreditBookRow(*ref, before.rows[0], 1000, "UPI", true));

  EXPECT_TRUE(instructionsOf9().contains("SETTLED_FROM_CREDIT:")) << instructionsOf9().toStdString();
  // The amount sent is the one paid now, and the order number goes along with it.
  const QJsonObject body = backend().requestsTo("PUT", "/api/credit-settlements/50/settle").last().json().toObject();
  EXPECT_EQ(body, (QJsonObject{{"payment_mode", "UPI"}, {"paying_amount", 1000}, {"order_number", "B9"}}));
  const CreditBook after = book();
  EXPECT_TRUE(after.rows.isEmpty());
  EXPECT_EQ(after.settledAmount, 1000);
}

TEST_F(CreditSettleTest, OfflineAPartPaymentAppliesLocallyAndRecordsTheRepayment) {
  serveSettlements({settlement(50, "B9", 1000, 0, "Pending", 9)});
  backend().on("PUT", "/api/credit-settlements/50/settle", ScriptedResponse::json(503, QJsonObject{}));
  // The order update gets no answer either, so the tag checked at the end can only come from the
  // local change to the order.
  backend().on("PUT", "/api/orders/9", ScriptedResponse::dropped());
  loadAll();
  // Replaces the 503 before the payment is made, so the payment itself meets a lost connection and
  // not an error status.
  backend().on("PUT", "/api/credit-settlements/50/settle", ScriptedResponse::dropped());

  test::runTask(settleCreditBookRow(*ref, book().rows[0], 400, "Cash", false));

  const QList<CreditSettlementModel> records = ref->read(creditSettlementsProvider).currentList();
  ASSERT_EQ(records.size(), 1);
  // The record is changed on the device: 0 + 400 is settled out of 1000, which makes it partly
  // paid.
  EXPECT_EQ(records[0].settledAmount, 400);
  EXPECT_EQ(records[0].status, "Partially Paid");
  const auto& repayments = ref->read(creditPaymentTransactionsProvider).state();
  ASSERT_TRUE(repayments.hasData());
  ASSERT_EQ(repayments.value().size(), 1);
  EXPECT_EQ(repayments.value()[0].amountPaid, 400);
  // The repayment keeps the balance left after it, 1000 - 400 = 600.
  EXPECT_EQ(repayments.value()[0].remainingBalance, 600);
  EXPECT_TRUE(instructionsOf9().contains("PARTIAL_PAYMENT:")) << instructionsOf9().toStdString();

  const CreditBook after = book();
  ASSERT_EQ(after.rows.size(), 1);
  // The row stays open with the remaining 600 while the 400 already counts as settled, so the two
  // still add up to the bill's 1000.
  EXPECT_EQ(after.rows[0].amount, 600);
  EXPECT_EQ(after.settledAmount, 400);
}

TEST_F(CreditSettleTest, ARowWhoseRecordIsAlreadySettledPaysTheOpenRecordOfTheSameBill) {
  // Neither record has an order id, so the bill number B9 is the only thing they share.
  serveSettlements({settlement(50, "B9", 1000, 1000, "Settled"), settlement(51, "B9", 300, 0, "Pending")});
  backend().on("PUT", "/api/credit-settlements/51/settle", ScriptedResponse::json(QJsonObject{}));
  loadAll();
  // The row is built by hand to hold a stale id: it points at record 50, which has nothing left to
  // pay, while record 51 is still open for 300.
  CreditBookRow row;
  row.billNo = "B9";
  row.creditSettlementId = 50;
  row.totalAmount = row.amount = 300;

  test::runTask(settleCreditBookRow(*ref, row, 300, "Cash", true));

  // The payment must be redirected and not sent twice: no request for 50 and exactly one for 51.
  EXPECT_EQ(backend().requestsTo("PUT", "/api/credit-settlements/50/settle").size(), 0);
  EXPECT_EQ(backend().requestsTo("PUT", "/api/credit-settlements/51/settle").size(), 1);
}

TEST_F(CreditSettleTest, ACreditExpensePaidInPartLeavesTheBookAsAWhole) {
  serveSettlements({});
  backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{}));
  // The expense is dated 29 May, one day before the book's day, so its 800 is expected under
  // earlierCredit.
  backend().on("GET", "/api/expenses",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", "x1"},
                                                             {"name", "Supplier"},
                                                             {"rate", 800},
                                                             {"payment_mode", "Credit"},
                                                             {"created_at", "2025-05-29T10:00:00"}}}));
  loadAll();
  const CreditBook before = book();
  ASSERT_EQ(before.rows.size(), 1);
  EXPECT_EQ(before.earlierCredit, 800);

  // Only 100 of the 800 is paid and the full flag is false, yet an expense has no partly paid
  // state in the book.
  test::runTask(settleCreditBookRow(*ref, before.rows[0], 100, "Cash", false));

  const CreditBook after = book();
  EXPECT_TRUE(after.rows.isEmpty());
  // The whole 800 counts as settled, not the 100 that was paid.
  EXPECT_EQ(after.settledAmount, 800);
  // An expense has no settlement record, so the missing id must not turn into a request for record
  // 0.
  EXPECT_EQ(backend().requestsTo("PUT", "/api/credit-settlements/0/settle").size(), 0);
}

}  // namespace
}  // namespace tallimor
