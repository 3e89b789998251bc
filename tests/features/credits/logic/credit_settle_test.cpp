/*
 * Checks how a payment on a credit bill is worked out, sent and counted: first the figures and
 * texts as plain values, then settleBill on the real stores against a scripted back end. The
 * fixture tests script the routes, let the stores load, settle, and compare the requests sent with
 * what the stores, the credit book and the queue of unsent payments then hold. One rule runs
 * through them: a payment goes to one place, be it the open record, the bill's tags or the list of
 * paid expenses, so that money is counted once. A payment without an answer stays queued across a
 * restart until deliverPendingSettlements sends it, drops it, or hands it to a person through the
 * not-delivered list.
 */
#include "features/credits/logic/credit_settle.h"

#include "core/network/not_delivered.h"
#include "core/network/sync_fixture.h"
#include "features/bills/today/day_figures.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/credits/providers/settled_credits_provider.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/providers/money_moves.h"
#include "support/keyed_creations.h"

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
  // Text that is not a plain amount with at most two decimals is read as 0 as a whole, not up to
  // the odd character: "1,000" does not become 1. With 149.60 due, 150 is too much, and the button
  // text still names the 150 although the payment is not valid. In the last case 100 - 99.995
  // leaves 0.005, which counts as nothing due, so even the opening amount is refused.
  const QList<Case> cases{
      {149.6, 0, "", true, true, "✓ Full Settlement — Bill will be completely closed!", "Confirm Full Settle (₹149.60)"},
      {149.6, 0, "150", false, false, "Amount cannot exceed remaining due (₹149.60)", "Confirm Partial (₹150)"},
      {500, 0, "499.995", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {300, 0, "1,000", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {300, 0, "5OO", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {300, 0, "1e3", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {300, 50, "125", true, false, "⚡ Partial Payment — Balance ₹125 will remain due.", "Confirm Partial (₹125)"},
      {300, 0, "0", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {300, 0, " ", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {300, 0, "abc", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
      {100, 99.995, "", false, false, "Please enter an amount greater than 0", "Confirm Partial (₹0)"},
  };
  for (const Case& c : cases) {
    SettleFigures f(c.total, c.paid);
    // Empty text leaves the amount the constructor chose, which is all that is due. A single space
    // is not empty: it goes through the reader and gives 0.
    if (!c.typed.isEmpty()) f.paying = readPayingAmount(c.typed);
    const std::string label = QString("%1/%2/'%3'").arg(c.total).arg(c.paid).arg(c.typed).toStdString();
    EXPECT_EQ(f.valid(), c.valid) << label;
    EXPECT_EQ(f.full(), c.full) << label;
    EXPECT_EQ(f.statusLine("₹").english(), c.status) << label;
    EXPECT_EQ(f.confirmText("₹").english(), c.confirm) << label;
  }
  // No half is offered for 99 due but one is for 100. It comes in whole units, so 101 gives 50.5
  // and then 51.
  EXPECT_EQ(SettleFigures(99, 0).half(), std::nullopt);
  EXPECT_EQ(SettleFigures(100, 0).half(), 50);
  EXPECT_EQ(SettleFigures(250, 0).half(), 125);
  EXPECT_EQ(SettleFigures(101, 0).half(), 51) << "halves round away from zero";
  // An empty name is replaced by "Customer", and the balance is mentioned only when the bill is
  // not fully paid.
  EXPECT_EQ(settleResultMessage("₹", "", 125, "UPI", false, 125),
            "Partially settled ₹125 via UPI for Customer! (Balance: ₹125)");
  EXPECT_EQ(settleResultMessage("₹", "Ravi", 300, "Cash", true, 0), "Fully settled ₹300 via Cash for Ravi!");
  EXPECT_EQ(settleResultMessage("₹", "Ravi", 70.8, "Cash", true, 0), "Fully settled ₹70.80 via Cash for Ravi!");
}

// Its tags hold a phone number only, so a payment tag found on the bill later was put there by a
// settlement. It is dated on the day that book() treats as today.
QJsonObject creditOrder(qint64 id, const QString& number, double total) {
  return {{"id", id},           {"order_number", number},       {"total", total},
          {"status", "Completed"}, {"payment_mode", "Credit"},   {"created_at", "2025-05-30 08:00:00"},
          {"customer_id", "Ravi"}, {"special_instructions", "PHONE:98765"}};
}

// The order id is left out of the JSON unless given; a record without it can be tied to its bill
// by number only.
QJsonObject settlement(qint64 id, const QString& number, double total, double settled, const QString& status,
                       std::optional<qint64> orderId = std::nullopt) {
  QJsonObject o{{"id", id},
                {"order_number", number},
                {"customer_name", "Ravi"},
                {"total_amount", total},
                {"settled_amount", settled},
                {"status", status},
                {"created_at", "2025-05-30T08:00:00"}};
  if (orderId) o.insert("order_id", *orderId);
  return o;
}

// The credit book's settle on the real stores: order store, settlement
// records, repayments and expenses, against the fake back end.
class CreditSettleTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    SetUpRoutes();
  }
  // The settlements route is left out on purpose: a test has to script it, through
  // serveSettlements, a fallback or an error answer, before the records are read.
  void SetUpRoutes() {
    backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{creditOrder(9, "B9", 1000)}));
    backend().on("PUT", "/api/orders/9", ScriptedResponse::json(QJsonObject{}));
    backend().on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
    backend().on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
  }
  // Changes what later reads get. A store that has already loaded keeps its copy until it reads
  // again, which is how a test makes the till and the back end disagree.
  void serveSettlements(const QJsonArray& list) {
    backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(list));
  }
  // Every store loaded once.
  void loadAll() {
    // Orders are only waited for, while the other three stores are loaded by call. ASSERT_TRUE
    // needs a function returning void, and when it fails it leaves this helper, not the calling
    // test.
    OrdersNotifier& orders = ref->read(ordersProvider);
    ASSERT_TRUE(test::waitUntil([&] { return !orders.isFetching() && orders.state().hasData(); }));
    test::runTask(ref->read(creditSettlementsProvider).loadCreditSettlements());
    test::runTask(ref->read(creditPaymentTransactionsProvider).loadTransactions());
    test::runTask(ref->read(expensesProvider).loadExpenses());
  }
  // Builds the book from what the stores hold at this moment, without loading anything; orders
  // that have not arrived count as none. The day is fixed, so moving the test clock does not
  // change the split.
  CreditBook book() {
    const auto& o = ref->read(ordersProvider).state();
    return buildCreditBook(o.hasData() ? o.value() : QList<OrderModel>(),
                           ref->read(creditSettlementsProvider).currentList(), ref->read(expensesProvider).state(),
                           ref->read(settledCreditsProvider).state(), QDate(2025, 5, 30));
  }
  // Returns empty text both for a bill without tags and when order 9 is not in the list. The wait
  // uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
  QString instructionsOf9() {
    OrdersNotifier& orders = ref->read(ordersProvider);
    // A settlement the back end took has the bills read again.
    EXPECT_TRUE(test::waitUntil([&] { return !orders.isFetching() && orders.state().hasData(); }));
    for (const OrderModel& o : orders.state().value())
      if (o.id == 9) return o.specialInstructions.value_or(QString());
    return {};
  }
};

// Exactly one store takes each payment, whichever screen it came from; a
// settled record never does.
TEST_F(CreditSettleTest, EachPaymentHasOneWriter) {
  struct Case {
    const char* label;
    QJsonArray records;
    // Holds the bill number, the order id and the record id in that order; parts that are not
    // known are left empty.
    SettleTarget target;
    double paying;
    QStringList puts;  // requests that change something
    DeliveryAnswer::Kind kind;
    bool billTagged;
  };
  // In the third case the target names record 50, which is settled, and gives no order id, so
  // record 51 can be found only through the number B9. In the fourth the bill could carry tags,
  // but having a record at all rules that out: the payment is refused instead of falling back to
  // the bill.
  const QList<Case> cases{
      {"open record takes it, the bill stays untagged",
       {settlement(50, "B9", 1000, 0, "Pending", 9)}, {"B9", 9, 50, {}}, 1000,
       {"PUT /api/credit-settlements/50/settle"}, DeliveryAnswer::Kind::Recorded, false},
      {"no record: the bill's tags, changed fields only",
       {}, {"B9", 9, {}, {}}, 400, {"PUT /api/orders/9"}, DeliveryAnswer::Kind::Recorded, true},
      {"the row's record is settled: the open one of the same bill",
       {settlement(50, "B9", 1000, 1000, "Settled"), settlement(51, "B9", 300, 0, "Pending")}, {"B9", {}, 50, {}}, 300,
       {"PUT /api/credit-settlements/51/settle"}, DeliveryAnswer::Kind::Recorded, false},
      {"only settled records: refused, nothing sent",
       {settlement(50, "B9", 1000, 1000, "Settled", 9)}, {"B9", 9, 50, {}}, 100, {}, DeliveryAnswer::Kind::Refused,
       false},
  };
  for (const Case& c : cases) {
    fresh();
    serveSettlements(c.records);
    // Both records can be settled in each case, so a payment sent to the wrong one is answered
    // normally and shows up in the list of requests.
    backend().on("PUT", "/api/credit-settlements/50/settle", ScriptedResponse::json(QJsonObject{}));
    backend().on("PUT", "/api/credit-settlements/51/settle", ScriptedResponse::json(QJsonObject{}));
    loadAll();
    // Cleared after loading, so that what remains is caused by the settlement alone.
    backend().clearRequests();

    const DeliveryAnswer answer = test::runTask(settleBill(*ref, c.target, c.paying, "UPI"));

    EXPECT_EQ(answer.kind, c.kind) << c.label << " " << answer.error.toStdString();
    QStringList puts;
    // Reads are skipped because settling may read the records and bills again; the comparison is
    // about what was changed.
    for (const QString& line : traffic())
      if (!line.startsWith("GET")) puts << line;
    EXPECT_EQ(puts, c.puts) << c.label;
    EXPECT_EQ(instructionsOf9().contains("_PAYMENT:") || instructionsOf9().contains("SETTLED_FROM_CREDIT:"),
              c.billTagged)
        << c.label;
    // keys() returns the names sorted, hence the alphabetical list. The body must hold just these
    // two fields, so that the update cannot overwrite the total, the status or anything else on
    // the bill with the till's copy.
    if (c.puts == QStringList{"PUT /api/orders/9"}) {
      const QJsonObject body = backend().requestsTo("PUT", "/api/orders/9").last().json().toObject();
      EXPECT_EQ(body.keys(), (QStringList{"payment_mode", "special_instructions"})) << c.label;
    }
  }
}

TEST_F(CreditSettleTest, ARefusalIsRedWithTheBackEndsWordsAndChangesNothing) {
  struct Case {
    const char* label;
    QJsonArray records;
    QString path;
    ScriptedResponse answer;
    QString error;
  };
  // Answers 400 and 422 both count as a final no, on a record as well as on a bill, unlike the 503
  // and the dropped answers further down, which leave the payment queued.
  const QList<Case> cases{
      {"record 422", {settlement(50, "B9", 1000, 0, "Pending", 9)}, "/api/credit-settlements/50/settle",
       ScriptedResponse::json(422, QJsonObject{{"error", "Amount exceeds due"}}), "Amount exceeds due"},
      {"record 400 Closed", {settlement(50, "B9", 1000, 0, "Pending", 9)}, "/api/credit-settlements/50/settle",
       ScriptedResponse::json(400, QJsonObject{{"error", "Closed"}}), "Closed"},
      {"bill 422", {}, "/api/orders/9", ScriptedResponse::json(422, QJsonObject{{"error", "Locked"}}), "Locked"},
  };
  for (const Case& c : cases) {
    fresh();
    serveSettlements(c.records);
    loadAll();
    backend().on("PUT", c.path, c.answer);

    // No record id is given, so in the first two cases settleBill has to find record 50 through
    // the bill.
    const DeliveryAnswer answer = test::runTask(settleBill(*ref, {"B9", 9, {}, {}}, 600, "Cash"));

    EXPECT_EQ(answer.kind, DeliveryAnswer::Kind::Refused) << c.label;
    EXPECT_EQ(answer.error, c.error) << c.label;
    EXPECT_FALSE(instructionsOf9().contains("PAYMENT") || instructionsOf9().contains("SETTLED")) << c.label;
    // Nothing of the 600 may stay on the till's copy of the record. In the bill case there are no
    // records and the loop does nothing.
    for (const CreditSettlementModel& r : ref->read(creditSettlementsProvider).currentList())
      EXPECT_EQ(r.settledAmount, 0) << c.label;
    // A refused payment left in the queue would be sent again by the next delivery.
    EXPECT_TRUE(queue(QString::fromLatin1(money_moves::kCreditKey)).isEmpty()) << c.label;
    const CreditBook after = book();
    ASSERT_EQ(after.rows.size(), 1) << c.label;
    EXPECT_EQ(after.rows[0].amount, 1000) << c.label;
  }
}

TEST_F(CreditSettleTest, OfflineThePaymentIsQueuedShownAndDeliveredOnce) {
  serveSettlements({settlement(50, "B9", 1000, 0, "Pending", 9)});
  loadAll();
  // A 503 is treated as not delivered, not as a refusal, so the payment is kept.
  backend().on("PUT", "/api/credit-settlements/50/settle", ScriptedResponse::json(503, QJsonObject{}));

  const DeliveryAnswer answer = test::runTask(settleBill(*ref, {"B9", 9, 50, {}}, 400, "Cash"));

  EXPECT_EQ(answer.kind, DeliveryAnswer::Kind::Queued);
  // The queued 400 is already taken off the record's 1000, although the back end still has nothing
  // settled.
  EXPECT_EQ(book().rows.value(0).amount, 600);
  EXPECT_FALSE(instructionsOf9().contains("PAYMENT")) << "one writer: the record";
  const auto& repayments = ref->read(creditPaymentTransactionsProvider).state();
  ASSERT_TRUE(repayments.hasData());
  ASSERT_EQ(repayments.value().size(), 1);
  EXPECT_EQ(repayments.value()[0].amountPaid, 400);

  restart();
  // The back end still answers with 0 settled here, so the 600 below can only come from the
  // payment kept in the queue.
  loadAll();
  EXPECT_EQ(book().rows.value(0).amount, 600) << "still shown after a restart";
  // The back end never got it: the look-up before sending says so; the
  // reload after it finds the payment applied.
  backend().on("PUT", "/api/credit-settlements/50/settle", ScriptedResponse::json(QJsonObject{}));
  serveSettlements({settlement(50, "B9", 1000, 400, "Partially Paid", 9)});
  // Answers one read only, ahead of the standing route set on the line before. Nothing settled
  // means the payment is still to be sent.
  backend().once("GET", "/api/credit-settlements",
                 ScriptedResponse::json(QJsonArray{settlement(50, "B9", 1000, 0, "Pending", 9)}));
  test::runTask(ref->read(creditSettlementsProvider).deliverPendingSettlements());
  // The second pass must find the queue empty and send nothing.
  test::runTask(ref->read(creditSettlementsProvider).deliverPendingSettlements());
  EXPECT_EQ(backend().requestsTo("PUT", "/api/credit-settlements/50/settle").size(), 2) << "the 503, then once";
  // The record now includes the 400, so the queued amount must no longer be taken off as well;
  // counted twice, the due amount would be 200.
  EXPECT_EQ(book().rows.value(0).amount, 600);
}

// A payment whose answer was lost, judged after a restart. The till's own
// copy of the record may be behind the back end (a reload lost with a kill)
// or ahead of it; only the record as the back end held it right before the
// request tells whether the payment arrived.
TEST_F(CreditSettleTest, APaymentWhoseAnswerWasLostArrivesOnceWhateverTheTillsCopySaid) {
  struct Case {
    const char* label;
    double shown;    // settled, as the till last read it
    double before;   // settled at the back end when the payment went out
    bool arrived;    // the back end applied it and lost the answer
  };
  // With the copy ahead at 300 and the back end at 200, a payment that arrived brings the record
  // to 300, the same as the copy: measured against the copy it would look lost and be paid twice.
  // With the copy behind at 0 and the back end at 400, a payment that was lost would look as if it
  // had arrived, because 400 is already more than 0.
  const QList<Case> cases{
      {"copy behind, the payment never arrived", 0, 400, false},
      {"copy behind, the payment arrived", 0, 400, true},
      {"copy ahead, the payment arrived", 300, 200, true},
      {"copy ahead, the payment never arrived", 300, 200, false},
      {"copy right, the payment never arrived", 200, 200, false},
  };
  const QString put = "/api/credit-settlements/50/settle";
  for (const Case& c : cases) {
    fresh();
    serveSettlements({settlement(50, "B9", 1000, c.shown, "Partially Paid", 9)});
    loadAll();
    // Served only after the load, so the till still shows the old figure while the read made just
    // before the payment gets this one.
    serveSettlements({settlement(50, "B9", 1000, c.before, "Partially Paid", 9)});
    // The till sees the same silence whether or not the payment arrived; the difference lies only
    // in the figure served after the restart.
    backend().on("PUT", put, ScriptedResponse::dropped());
    ASSERT_EQ(test::runTask(settleBill(*ref, {"B9", 9, 50, {}}, 100, "Cash")).kind, DeliveryAnswer::Kind::Queued)
        << c.label;

    restart();
    // With 200 before, the record reads 300 if the payment arrived and 200 if it did not.
    serveSettlements({settlement(50, "B9", 1000, c.before + (c.arrived ? 100 : 0), "Partially Paid", 9)});
    backend().on("PUT", put, ScriptedResponse::json(QJsonObject{}));
    // The second pass shows that a payment dealt with in the first is not sent again.
    for (int pass = 0; pass < 2; ++pass)
      test::runTask(ref->read(creditSettlementsProvider).deliverPendingSettlements());

    // The dropped request is counted too: 1 means nothing was sent after the restart, 2 means one
    // delivery.
    EXPECT_EQ(backend().requestsTo("PUT", put).size(), c.arrived ? 1 : 2) << c.label;
    EXPECT_TRUE(queue(QString::fromLatin1(money_moves::kCreditKey)).isEmpty()) << c.label;
    // Grown by as much, an arrived payment cannot be told from another till's: a person decides.
    EXPECT_EQ(not_delivered::all().size(), c.arrived ? 1 : 0) << c.label;
  }
}

// A payment whose answer was lost, on a record that has since grown by as
// much: another till's payment of the same amount grows it alike, so the
// growth cannot say the payment arrived. It waits on the list with both
// figures; sent again it goes under its own key, which a back end that kept
// the key takes once.
TEST_F(CreditSettleTest, APaymentInDoubtOnARecordGrownByAsMuchWaitsForAPerson) {
  // Record 50 (1000 due, 200 paid) at a back end that stores each payment.
  struct Book {
    bool keyed = false;     // a repeated key changes nothing and is marked
    bool loseNext = false;  // the next payment is stored, its answer lost
    bool dropNext = false;  // the next payment is lost unread
    double settled = 200;
    test::SeenKeys keys;
    // Stands in for the back end on the two settlement paths and keeps a running sum, so the end
    // figure shows how often a payment was really taken.
    ScriptedResponse answer(const test::RecordedRequest& r) {
      if (r.method == "GET" && r.path == "/api/credit-settlements")
        return ScriptedResponse::json(QJsonArray{settlement(50, "B9", 1000, settled, "Partially Paid", 9)});
      if (r.method != "PUT" || r.path != "/api/credit-settlements/50/settle")
        return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
      // Tested before the amount is added and before the key is noted, so a dropped payment leaves
      // no trace and its key is still new when it is sent again. exchange resets the flag, which
      // limits the loss to one request.
      if (std::exchange(dropNext, false)) return ScriptedResponse::dropped();
      const bool seen = keyed && keys.seenBefore(r);
      // A repeated key skips the addition. Without keyed, keys are not looked at and a repeat is
      // added like a new payment.
      if (!seen) settled += r.json().toObject().value("paying_amount").toDouble();
      // Comes after the addition: the money is stored and only the answer is lost.
      if (std::exchange(loseNext, false)) return ScriptedResponse::dropped();
      const ScriptedResponse out =
          ScriptedResponse::json(settlement(50, "B9", 1000, settled, "Partially Paid", 9));
      return seen ? test::SeenKeys::replayed(out) : out;
    }
  };
  struct Case {
    const char* label;
    bool keyed, arrived, otherTill, sendAgain;
    double settled;  // at the back end in the end
    int puts;
  };
  // All cases start at 200. In the first, the other till makes it 300 and sending again 400. In
  // the third, the lost payment makes it 300 and the repeat adds nothing. In the fourth, both
  // payments make it 400 before the repeat, which again adds nothing.
  const QList<Case> cases{
      {"keyless: it never arrived, another till paid as much; sent again", false, false, true, true, 400, 2},
      {"keyless: it arrived, its answer lost; let go", false, true, false, false, 300, 1},
      {"keyed: it arrived, its answer lost; sent again, taken once", true, true, false, true, 300, 2},
      {"keyed: it arrived, another till paid as much; sent again, taken once", true, true, true, true, 400, 2},
      {"keyed: it never arrived, another till paid as much; sent again", true, false, true, true, 400, 2},
  };
  const QString put = "/api/credit-settlements/50/settle";
  const QString journal = QString::fromLatin1(money_moves::kCreditKey);
  for (const Case& c : cases) {
    fresh();
    Book book;
    book.keyed = c.keyed;
    // The fallback refers to this round's book, so it has to be taken off again before the round
    // ends and the book is destroyed.
    backend().setFallback([&book](const test::RecordedRequest& r) { return book.answer(r); });
    loadAll();
    (c.arrived ? book.loseNext : book.dropNext) = true;
    ASSERT_EQ(test::runTask(settleBill(*ref, {"B9", 9, 50, {}}, 100, "Cash")).kind, DeliveryAnswer::Kind::Queued)
        << c.label;
    // Added directly at the back end, so the till under test has no request that explains the
    // growth.
    if (c.otherTill) book.settled += 100;

    // The look-up before sending finds the record grown and moves the payment from the queue to
    // the list instead of sending it.
    test::runTask(ref->read(creditSettlementsProvider).deliverPendingSettlements());

    EXPECT_TRUE(queue(journal).isEmpty()) << c.label;
    const QList<NotDelivered> listed = not_delivered::all(QStringLiteral("credit_settlements"));
    ASSERT_EQ(listed.size(), 1) << c.label << ": taken as delivered on the record's growth alone";
    EXPECT_EQ(listed[0].amountCents, 10000) << c.label;
    // 200 plus 100 for each payment that got through, so 300 or 400. Growth by 200, more than the
    // payment itself, is in doubt as well.
    const QString figures = QString("%1.00 paid, 200.00 before").arg(200 + (c.arrived ? 100 : 0) + (c.otherTill ? 100 : 0));
    EXPECT_TRUE(listed[0].reason.contains(figures)) << c.label << ": " << listed[0].reason.toStdString();
    EXPECT_EQ(backend().requestsTo("PUT", put).size(), 1) << c.label << ": nothing sent while in doubt";

    // Sending again puts the entry back into the journal, and the passes below deliver it although
    // the record's growth looks the same as before: the person's decision counts. Resolving drops
    // it without sending.
    if (c.sendAgain)
      ASSERT_TRUE(not_delivered::sendAgainInto(journal, listed[0].queue, listed[0].key, listed[0].body)) << c.label;
    else
      ASSERT_TRUE(not_delivered::resolve(listed[0].queue, listed[0].key)) << c.label;
    for (int pass = 0; pass < 2; ++pass)
      test::runTask(ref->read(creditSettlementsProvider).deliverPendingSettlements());

    EXPECT_EQ(book.settled, c.settled) << c.label;
    const auto puts = backend().requestsTo("PUT", put);
    EXPECT_EQ(puts.size(), c.puts) << c.label;
    // The key must be the one from the first attempt; under a new key, a back end that keeps keys
    // would take the repeat for another payment.
    for (const auto& r : puts) EXPECT_EQ(r.header("Idempotency-Key"), puts[0].header("Idempotency-Key")) << c.label;
    EXPECT_TRUE(not_delivered::all().isEmpty()) << c.label;
    EXPECT_TRUE(queue(journal).isEmpty()) << c.label;
    // Removes the reference to this round's book before it goes out of scope.
    backend().setFallback({});
  }
}

TEST_F(CreditSettleTest, ASecondPressWhileTheFirstIsInFlightPaysNothing) {
  serveSettlements({settlement(50, "B9", 1000, 0, "Pending", 9)});
  loadAll();
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
  // Keeps the first payment unanswered long enough for the second press to fall within it.
  slow.delayMs = 300;
  backend().on("PUT", "/api/credit-settlements/50/settle", slow);
  // Set before the payment starts, so any read on the way gets this as well; the 500 being paid
  // still fits the 500 left due.
  serveSettlements({settlement(50, "B9", 1000, 500, "Partially Paid", 9)});

  const SettleTarget target{"B9", 9, 50, {}};
  auto first = settleBill(*ref, target, 500, "Cash");
  // The mark must be set by the call itself, before the task is waited for, or a quick second
  // press would slip in between.
  EXPECT_TRUE(isSettling(target.key()));
  const DeliveryAnswer second = test::runTask(settleBill(*ref, target, 500, "Cash"));
  const DeliveryAnswer done = test::runTask(std::move(first));

  EXPECT_EQ(second.kind, DeliveryAnswer::Kind::Refused);
  EXPECT_EQ(done.kind, DeliveryAnswer::Kind::Recorded);
  // The mark has to be released at the end, or the bill could not be paid again for its remaining
  // 500.
  EXPECT_FALSE(isSettling(target.key()));
  EXPECT_EQ(backend().requestsTo("PUT", "/api/credit-settlements/50/settle").size(), 1);
  EXPECT_EQ(book().rows.value(0).amount, 500);
}

// The due tab and the credit book may know one bill by different parts: its
// number, its order id, its record id. A payment started from one holds every
// name of the bill and of the record that takes it, so the other pays nothing.
TEST_F(CreditSettleTest, TwoScreensKnowingOneBillByDifferentNamesMakeOnePayment) {
  struct Case {
    const char* label;
    SettleTarget first;
    SettleTarget second;
  };
  // Apart from the record id, the targets in the last two cases share no part at all. They meet
  // only through record 50, which carries both the number B9 and order id 9, so the first payment
  // has to claim those names too.
  const QList<Case> cases{
      {"number and ids, then the order id alone", {"B9", 9, 50, {}}, {"", 9, {}, {}}},
      {"number and ids, then the record id alone", {"B9", 9, 50, {}}, {"", {}, 50, {}}},
      {"the order id alone, then the number alone", {"", 9, {}, {}}, {"B9", {}, {}, {}}},
      {"the record id alone, then the order id alone", {"", {}, 50, {}}, {"", 9, {}, {}}},
  };
  for (const Case& c : cases) {
    fresh();
    serveSettlements({settlement(50, "B9", 1000, 0, "Pending", 9)});
    loadAll();
    ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
    slow.delayMs = 300;
    backend().on("PUT", "/api/credit-settlements/50/settle", slow);
    backend().clearRequests();

    auto first = settleBill(*ref, c.first, 500, "Cash");
    // Asked by the second target's names while only the first has been started.
    EXPECT_TRUE(isSettling(c.second)) << c.label << ": the other screen's row shows it";
    const DeliveryAnswer second = test::runTask(settleBill(*ref, c.second, 500, "Cash"));
    const DeliveryAnswer done = test::runTask(std::move(first));

    EXPECT_EQ(second.kind, DeliveryAnswer::Kind::Refused) << c.label;
    EXPECT_EQ(second.error, "A payment on this bill is already being recorded.") << c.label;
    EXPECT_EQ(done.kind, DeliveryAnswer::Kind::Recorded) << c.label;
    EXPECT_FALSE(isSettling(c.first) || isSettling(c.second)) << c.label;
    QStringList puts;
    for (const QString& line : traffic())
      if (!line.startsWith("GET")) puts << line;
    // Neither a second payment on the record nor a tag on the bill may appear.
    EXPECT_EQ(puts, QStringList{"PUT /api/credit-settlements/50/settle"}) << c.label;
  }
}

// A row drawn from the bill alone, before the records came, offers the whole
// bill; the records say 400 of it was paid.
TEST_F(CreditSettleTest, ARowDrawnBeforeTheRecordsCannotPayMoreThanIsDue) {
  serveSettlements({settlement(50, "B9", 1000, 400, "Partially Paid", 9)});
  OrdersNotifier& orders = ref->read(ordersProvider);
  // The records are deliberately not loaded here, so settleBill has to get them itself before it
  // can judge the amount.
  ASSERT_TRUE(test::waitUntil([&] { return !orders.isFetching() && orders.state().hasData(); }));
  // Made by hand without a record id, as a row built from the bill alone would be.
  CreditBookRow row;
  row.orderId = 9;
  row.billNo = "B9";
  row.totalAmount = row.amount = 1000;

  const DeliveryAnswer answer = test::runTask(settleBill(*ref, SettleTarget::of(row), 1000, "Cash"));

  EXPECT_EQ(answer.kind, DeliveryAnswer::Kind::Refused);
  // 1000 less the 400 on the record leaves 600. The whole payment is refused, not cut down to what
  // is due.
  EXPECT_EQ(answer.error, "Only ₹600 is still due on this bill; nothing was recorded.");
  EXPECT_TRUE(backend().requestsTo("PUT", "/api/credit-settlements/50/settle").isEmpty());
  EXPECT_TRUE(backend().requestsTo("PUT", "/api/orders/9").isEmpty());
}

// The records could not be read and none were kept: the bill's own tags know
// nothing of the 400 its record says was paid, so no payment is taken on them.
TEST_F(CreditSettleTest, APaymentWhoseRecordsCouldNotBeReadIsRefusedAndSendsNothing) {
  // A failed read differs from an empty list: an empty list means the bill has no record and its
  // tags may take the payment, while a failure leaves that open.
  backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  OrdersNotifier& orders = ref->read(ordersProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !orders.isFetching() && orders.state().hasData(); }));
  backend().clearRequests();

  const DeliveryAnswer answer = test::runTask(settleBill(*ref, {"B9", 9, {}, {}}, 1000, "Cash"));

  EXPECT_EQ(answer.kind, DeliveryAnswer::Kind::Refused);
  EXPECT_TRUE(answer.error.startsWith("Could not read the credit records")) << answer.error.toStdString();
  EXPECT_TRUE(backend().requestsTo("PUT", "/api/orders/9").isEmpty());
  // The bill must stay untagged on the till as well, not just at the back end.
  EXPECT_FALSE(instructionsOf9().contains("PAYMENT") || instructionsOf9().contains("SETTLED"));
  EXPECT_TRUE(queue(QString::fromLatin1(money_moves::kCreditKey)).isEmpty());

  // Read again, the record decides: 600 is what may still be paid.
  serveSettlements({settlement(50, "B9", 1000, 400, "Partially Paid", 9)});
  // The same call now gets a different refusal, so the failed read is not held against later
  // attempts.
  EXPECT_EQ(test::runTask(settleBill(*ref, {"B9", 9, {}, {}}, 1000, "Cash")).error,
            "Only ₹600 is still due on this bill; nothing was recorded.");
}

// 100 paid without the back end on 30 May, the till restarted on 31 May.
TEST_F(CreditSettleTest, AQueuedPaymentCountsOnceOnTheDayItWasTaken) {
  serveSettlements({settlement(50, "B9", 1000, 200, "Partially Paid", 9)});
  loadAll();
  backend().on("PUT", "/api/credit-settlements/50/settle", ScriptedResponse::dropped());
  // Set before paying, because the payment takes its day from this clock and not from the time of
  // delivery or loading.
  clock->set(QDateTime(QDate(2025, 5, 30), QTime(18, 0)));
  ASSERT_EQ(test::runTask(settleBill(*ref, {"B9", 9, 50, {}}, 100, "Cash")).kind, DeliveryAnswer::Kind::Queued);

  clock->set(QDateTime(QDate(2025, 5, 31), QTime(9, 0)));
  restart();
  loadAll();
  DayInputs in;
  const QList<OrderModel> orders = ref->read(ordersProvider).state().value();
  // Only the orders are passed by pointer, so the local list must outlive the inputs.
  in.orders = &orders;
  in.creditBills = ref->read(creditSettlementsProvider).currentList();
  in.repayments = ref->read(creditPaymentTransactionsProvider).state().value();
  // The 100 appears both in the record's settled amount and in the list of repayments, yet must
  // count once. The 200 paid earlier and the credit bill of 1000 itself add nothing to this day.
  EXPECT_EQ(computeDayFigures(QDate(2025, 5, 30), in).todaysSales(), 100);
  EXPECT_EQ(computeDayFigures(QDate(2025, 5, 31), in).todaysSales(), 0);
  ASSERT_EQ(in.creditBills.size(), 1);
  // 200 from the back end plus the queued 100, put on top again after the restart.
  EXPECT_EQ(in.creditBills[0].settledAmount, 300);
  EXPECT_EQ(in.creditBills[0].settledAt->date(), QDate(2025, 5, 30));
}

TEST_F(CreditSettleTest, ACreditExpenseIsPaidInFullOnlyAndStaysPaidAfterARestart) {
  serveSettlements({});
  // Without orders or records, the expense is the only possible row in the book.
  backend().on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{}));
  backend().on("GET", "/api/expenses",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", "x1"},
                                                             {"name", "Supplier"},
                                                             {"rate", 800},
                                                             {"payment_mode", "Credit"},
                                                             {"created_at", "2025-05-29T10:00:00"}}}));
  loadAll();
  const CreditBook before = book();
  ASSERT_EQ(before.rows.size(), 1);
  // Created on 29 May, one day before the day book() uses, so all 800 is earlier credit.
  EXPECT_EQ(before.earlierCredit, 800);

  // The row itself supplies the target, as an expense has no bill number or record to go by.
  const DeliveryAnswer part = test::runTask(settleBill(*ref, SettleTarget::of(before.rows[0]), 100, "Cash"));
  EXPECT_EQ(part.kind, DeliveryAnswer::Kind::Refused);
  EXPECT_EQ(part.error, "An expense is settled in full only (₹800).");
  // The refused part payment must leave the expense listed.
  EXPECT_EQ(book().rows.size(), 1);
  EXPECT_EQ(test::runTask(settleBill(*ref, SettleTarget::of(before.rows[0]), 800, "Cash")).kind,
            DeliveryAnswer::Kind::Recorded);

  // Paid back stays paid back after a restart.
  restart();
  // The back end still serves the expense with mode Credit, so its absence from the rows rests on
  // the paid mark that the till kept through the restart.
  loadAll();
  const CreditBook after = book();
  EXPECT_TRUE(after.rows.isEmpty());
  EXPECT_EQ(after.settledAmount, 800);
  // An expense has no record id; a missing id turned into 0 would end up on this path.
  EXPECT_EQ(backend().requestsTo("PUT", "/api/credit-settlements/0/settle").size(), 0);
}

}  // namespace
}  // namespace tallimor
