#include "features/cash/screens/cash_flow_screen.h"

#include "features/auth/screens/auth_screen_fixture.h"
#include "features/credits/dialogs/settle_credit_dialog.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "support/screen_shots.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// 10 March 2026: Ravi's credit bill B9 of 1000 with 400 paid back on its
// record, and yesterday's credit bill B10 of 300 with no record. The back end
// is out of reach for settling.
class CashFlowScreenTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    test::startWithCachedOrders(QJsonArray{
        QJsonObject{{"id", 9}, {"order_number", "B9"}, {"total", 1000}, {"status", "Completed"},
                    {"payment_mode", "Credit"}, {"customer_id", "Ravi"}, {"items_summary", "Cake x2"},
                    {"special_instructions", "PHONE:98765"}, {"created_at", "2026-03-10 09:00:00"}},
        QJsonObject{{"id", 10}, {"order_number", "B10"}, {"total", 300}, {"status", "Completed"},
                    {"payment_mode", "Credit"}, {"created_at", "2026-03-09 23:59:00"}}});
    backend.on("GET", "/api/orders", ScriptedResponse::dropped());
    backend.on("PUT", "/api/orders/9", ScriptedResponse::dropped());
    backend.on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/credit-settlements",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 50}, {"order_id", 9}, {"order_number", "B9"},
                                                             {"customer_name", "Ravi"}, {"total_amount", 1000},
                                                             {"settled_amount", 400}, {"status", "Partially Paid"},
                                                             {"created_at", "2026-03-10T09:00:00"}}}));
    backend.on("PUT", "/api/credit-settlements/50/settle", ScriptedResponse::dropped());
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }

  // The book as a person sees it before a press: the settlement records read
  // and laid over the rows. A request that has reached the back end is not
  // yet an answer the screen has drawn; a row drawn from the bills alone
  // offers all of B9 again, which the record refuses at once.
  CashFlowScreen* open() {
    nav->push([this](Navigator& n) -> QWidget* { return new CashFlowScreen(*ref, n); });
    auto* s = top<CashFlowScreen>();
    EXPECT_TRUE(test::waitUntil([&] {
      return s->book().rows.size() == 2 && !ref->read(ordersProvider).isFetching() &&
             backend.requestsTo("GET", "/api/credit-settlements").size() >= 2 &&
             ref->read(creditSettlementsProvider).state().hasData();
    }));
    QApplication::processEvents();
    return s;
  }
  QString labelText(QWidget* w, const QString& name) { return w->findChild<QLabel*>(name)->text(); }
};

TEST_F(CashFlowScreenTest, TotalsRowsAndSearch) {
  CashFlowScreen* s = open();
  EXPECT_EQ(s->book().todaysCredit, 600);
  EXPECT_EQ(s->book().earlierCredit, 300);
  EXPECT_EQ(s->book().settledAmount, 400);
  EXPECT_EQ(labelText(s, "creditCount"), "2 orders");
  shot("credit_book");

  QTest::keyClicks(s->searchField(), " rav ");
  EXPECT_EQ(s->shownRows().size(), 1);
  EXPECT_EQ(labelText(s, "creditCount"), "1 of 2 orders");
  s->searchField()->clear();
  QTest::keyClicks(s->searchField(), "nobody");
  EXPECT_TRUE(s->shownRows().isEmpty());
  auto* clear = s->findChild<QPushButton*>("clearSearchEmpty");
  ASSERT_NE(clear, nullptr);
  clear->click();
  QApplication::processEvents();
  EXPECT_EQ(s->shownRows().size(), 2);
}

TEST_F(CashFlowScreenTest, SettlingHalfOfflineShowsTheNewDueAndSaysItIsOnlyKeptHere) {
  CashFlowScreen* s = open();
  const CreditBookRow ravi = s->shownRows()[1];
  ASSERT_EQ(ravi.billNo, "B9");
  SettleCreditDialog* d = s->showSettleDialog(ravi);
  QApplication::processEvents();
  EXPECT_EQ(d->amountField()->text(), "600");
  EXPECT_EQ(d->confirmButton()->text(), "Confirm Full Settle (₹600)");
  d->grab().save(qEnvironmentVariable("TALLIMOR_SHOTS_DIR", QDir::tempPath()) + "/settle_dialog.png");
  // Framed inside the window over its dim, as every dialog of the till.
  EXPECT_TRUE(d->isInWindow());
  test::saveShot(*s->window(), QStringLiteral("pos-cash_flow-settle_over_window"));

  // A key that makes no amount never gets in, and the line under the field says why.
  struct Typed {
    const char* before;
    const char* key;
  };
  for (const Typed& t : {Typed{"5", "O"}, Typed{"1", ","}, Typed{"10.00", "5"}, Typed{"1", "e"}, Typed{"5", "-"}}) {
    d->amountField()->clear();
    QTest::keyClicks(d->amountField(), t.before);
    const QString figures = d->statusText();
    QTest::keyClicks(d->amountField(), t.key);
    EXPECT_EQ(d->amountField()->text(), t.before) << t.before << t.key;
    EXPECT_NE(d->statusText(), figures) << t.before << t.key;
    EXPECT_FALSE(d->statusText().isEmpty());
  }
  d->amountField()->clear();
  QTest::keyClicks(d->amountField(), "700");
  EXPECT_FALSE(d->confirmButton()->isEnabled());
  EXPECT_EQ(d->statusText(), "Amount cannot exceed remaining due (₹600)");
  d->findChild<QPushButton*>("payHalfButton")->click();
  d->choosePaymentMode("UPI");
  EXPECT_EQ(d->statusText(), "⚡ Partial Payment — Balance ₹300 will remain due.");
  d->confirmButton()->click();

  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }, 8000));
  // The back end is away: kept here, and said so.
  EXPECT_EQ(snackText(), "Saved on this device; will sync when online.");
  ASSERT_TRUE(test::waitUntil([&] {
    for (const CreditBookRow& r : s->shownRows())
      if (r.billNo == "B9") return r.amount == 300;
    return false;
  }));
  EXPECT_EQ(s->book().settledAmount, 700);
  shot("credit_book_after_settle");
}

// The dialog proposes the whole due; what a person types instead is the
// amount they mean, however they came into the field: the field as the
// dialog opens, a click into it, or Tab from another control. Only the
// first touch selects: a second click puts the caret where it lands, to
// mend a digit.
TEST_F(CashFlowScreenTest, AnAmountTypedOverTheProposedDueIsTheAmountSettled) {
  CashFlowScreen* s = open();
  const CreditBookRow ravi = s->shownRows()[1];
  ASSERT_EQ(ravi.billNo, "B9");
  const auto clickAtEnd = [](QLineEdit* field) {
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
  };
  struct Entry {
    const char* how;
    std::function<void(SettleCreditDialog*)> enter;
  };
  const Entry entries[] = {
      {"as opened", [](SettleCreditDialog*) {}},
      {"clicked", [&](SettleCreditDialog* d) { clickAtEnd(d->amountField()); }},
      {"by Tab",
       [](SettleCreditDialog* d) {
         d->confirmButton()->setFocus(Qt::OtherFocusReason);
         for (int i = 0; i < 20 && !d->amountField()->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
       }},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.how);
    SettleCreditDialog* d = s->showSettleDialog(ravi);
    QApplication::processEvents();
    ASSERT_EQ(d->amountField()->text(), "600");
    e.enter(d);
    ASSERT_TRUE(d->amountField()->hasFocus());
    QTest::keyClicks(d->amountField(), "4");
    EXPECT_EQ(d->amountField()->text(), "4");
    clickAtEnd(d->amountField());
    QTest::keyClicks(d->amountField(), "5");
    EXPECT_EQ(d->amountField()->text(), "45") << "a second click places the caret";
    d->reject();
    QApplication::processEvents();
  }

  SettleCreditDialog* d = s->showSettleDialog(ravi);
  QApplication::processEvents();
  clickAtEnd(d->amountField());
  QTest::keyClicks(d->amountField(), "4");
  EXPECT_EQ(d->statusText(), "⚡ Partial Payment — Balance ₹596 will remain due.");
  d->confirmButton()->click();
  ASSERT_TRUE(test::waitUntil([&] {
    for (const CreditBookRow& r : s->shownRows())
      if (r.billNo == "B9") return r.amount == 596;
    return false;
  })) << "4 typed over the proposed 600 is not what was settled";
}

// A press answered with a refusal: the row says "Settling…" and takes no
// second press while the payment travels; then the back end's words in red,
// and the bill still owes all it did.
TEST_F(CashFlowScreenTest, ARefusedSettleSaysSoAndTheRowTakesNoSecondPressMeanwhile) {
  backend.on("PUT", "/api/credit-settlements/50/settle",
             ScriptedResponse::json(422, QJsonObject{{"error", "Amount exceeds due"}}));
  // The refusal waits until the row has been looked at, however slow the machine.
  backend.holdRoute("PUT", "/api/credit-settlements/50/settle");
  CashFlowScreen* s = open();
  const CreditBookRow ravi = s->shownRows()[1];
  ASSERT_EQ(ravi.billNo, "B9");
  ASSERT_EQ(ravi.amount, 600);
  s->showSettleDialog(ravi)->confirmButton()->click();
  ASSERT_TRUE(test::waitUntil(
      [&] { return !backend.requestsTo("PUT", "/api/credit-settlements/50/settle").isEmpty(); }));

  const auto b9Button = [&]() -> QPushButton* {
    QApplication::processEvents();
    const QList<QPushButton*> buttons = s->findChildren<QPushButton*>("settleButton");
    for (QPushButton* b : buttons)
      if (!b->isEnabled()) return b;
    return nullptr;
  };
  ASSERT_TRUE(test::waitUntil([&] { return b9Button() != nullptr; }));
  EXPECT_EQ(b9Button()->text(), "Settling…");
  EXPECT_TRUE(snackText().isEmpty()) << snackText().toStdString();

  backend.release();
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), "Amount exceeds due");
  EXPECT_EQ(backend.requestsTo("PUT", "/api/credit-settlements/50/settle").size(), 1);
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/9").isEmpty());
  EXPECT_EQ(b9Button(), nullptr);
  for (const CreditBookRow& r : s->shownRows())
    if (r.billNo == "B9") EXPECT_EQ(r.amount, 600);
}

// B10 has no settlement record: the payment lives only in the bill's tags, and
// the book must still show what is left rather than the whole bill again.
TEST_F(CashFlowScreenTest, PayingPartOfABillWithoutARecordLeavesOnlyTheRestDue) {
  backend.on("PUT", "/api/orders/10", ScriptedResponse::dropped());
  CashFlowScreen* s = open();
  const CreditBookRow b10 = s->shownRows()[0];
  ASSERT_EQ(b10.billNo, "B10");
  ASSERT_FALSE(b10.creditSettlementId.has_value());
  SettleCreditDialog* d = s->showSettleDialog(b10);
  d->amountField()->clear();
  QTest::keyClicks(d->amountField(), "100");
  d->confirmButton()->click();

  ASSERT_TRUE(test::waitUntil([&] {
    for (const CreditBookRow& r : s->shownRows())
      if (r.billNo == "B10") return r.amount == 200;
    return false;
  })) << "the part payment is not taken off";
  EXPECT_EQ(s->book().earlierCredit, 200);
  EXPECT_EQ(s->book().settledAmount, 400 + 100);

  // The second payment, offered as the rest, closes the bill.
  CreditBookRow rest;
  for (const CreditBookRow& r : s->shownRows())
    if (r.billNo == "B10") rest = r;
  d = s->showSettleDialog(rest);
  EXPECT_EQ(d->amountField()->text(), "200");
  EXPECT_EQ(d->confirmButton()->text(), "Confirm Full Settle (₹200)");
  d->confirmButton()->click();
  ASSERT_TRUE(test::waitUntil([&] { return s->book().rows.size() == 1; }));
  EXPECT_EQ(s->book().earlierCredit, 0);
  EXPECT_EQ(s->book().settledAmount, 400 + 300);
}

}  // namespace
}  // namespace tallimor
