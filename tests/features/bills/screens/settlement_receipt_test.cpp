/*
 * Shows the receipt of a credit settlement and checks that it can't alter the bill it belongs to.
 * The fixture puts one bill in the order cache, scripts the back end's answers and opens the bills
 * page, so the test starts with a single settlement row. The receipt is then opened twice, by a
 * click on the row and by a direct call, and the same checks run on both.
 */
#include "features/bills/screens/bills_screen.h"

#include "features/auth/screens/auth_screen_fixture.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"

#include <QAbstractItemModel>
#include <QJsonArray>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

// Credit bill INV-77 (id 77, 1000) of 5 March, of which 300 was settled on
// 10 March; no credit payments are loaded, so the day shows the settlement
// row that borrows the bill's id.
class SettlementReceiptTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    test::startWithCachedOrders(QJsonArray{
        QJsonObject{{"id", 77}, {"order_number", "INV-77"}, {"total", 1000}, {"subtotal", 1000},
                    {"payment_mode", "Credit"}, {"customer_name", "Gopal"}, {"items_summary", "2x Ladoo Box"},
                    {"created_at", "2026-03-05 18:00:00"}},
    });
    CreditSettlementModel s;
    s.id = 5;
    s.orderId = 77;
    s.orderNumber = QStringLiteral("INV-77");
    s.customerName = QStringLiteral("Gopal");
    s.totalAmount = 1000;
    s.settledAmount = 300;
    s.status = QStringLiteral("Partial");
    s.settledPaymentMode = QStringLiteral("Cash");
    s.settledAt = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    s.createdAt = QDateTime(QDate(2026, 3, 5), QTime(18, 0));
    // With the orders request dropped, the bill can only come from the orders cached above. The
    // answers have to be scripted before the page is pushed.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("GET", "/api/credit-payment-transactions", test::ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/credit-settlements", test::ScriptedResponse::json(QJsonArray{s.toJson()}));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    nav->push([this](Navigator& n) -> QWidget* { return new BillsScreen(*ref, n); });
    screen = top<BillsScreen>();
    // The row arrives asynchronously, and the test reads row 0 without checking for it. A fatal
    // failure here keeps the test body from running.
    ASSERT_TRUE(test::waitUntil([this] { return screen->table()->model()->rowCount() == 1; }));
  }

  // Every action that changes a bill is gone, and pressing them anyway reaches no bill.
  void expectNothingChangesTheBill(ReceiptScreen* r) {
    // A null receipt ends only this helper, before anything is dereferenced; the calling test
    // carries on.
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->args().readOnly);
    EXPECT_FALSE(r->args().orderId);
    for (const char* label : {"INSTANT DISCOUNT", "RETURN", "SAVE", "DELETE", "EDIT", "BALANCE DUE"})
      EXPECT_FALSE(r->actionButton(QString::fromLatin1(label))->isVisibleTo(r)) << label;
    EXPECT_FALSE(r->findChild<QWidget*>(QStringLiteral("ReceiptActions"))->isVisibleTo(r));
    // A hidden button still acts on click() while it is enabled, so this reaches a save handler
    // that was merely out of sight. The wait gives a request time to go out.
    r->actionButton(QStringLiteral("SAVE"))->click();
    QTest::qWait(50);
    for (const char* method : {"PUT", "DELETE"})
      EXPECT_TRUE(backend.requestsTo(QString::fromLatin1(method), QStringLiteral("/api/orders/77")).isEmpty()) << method;
    // The local store must be unchanged too: the total stays 1000, not 700 after the 300 settled.
    const auto orders = ref->read(ordersProvider).state().value();
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].total, 1000);
    EXPECT_FALSE(orders[0].specialInstructions.value_or(QString()).contains("CREDIT_REPLICATED"));
  }

  BillsScreen* screen = nullptr;
};

TEST_F(SettlementReceiptTest, ItsReceiptChangesNoBillWhetherTappedOrOpenedByItsButton) {
  const QModelIndex cell = screen->table()->model()->index(0, 1);
  EXPECT_EQ(cell.data().toString(), "INV-77 (Settlement)");
  QTest::mouseClick(screen->table()->viewport(), Qt::LeftButton, {}, screen->table()->visualRect(cell).center());
  ReceiptScreen* shown = waitForTop<ReceiptScreen>();
  QTest::qWait(300);
  if (shown) shot(QStringLiteral("bills-settlement_receipt"));
  expectNothingChangesTheBill(shown);
  // The first receipt has to go, or the next wait could be met by it.
  nav->pop();

  screen->openSettlementReceipt(screen->listed().rows[0]);
  expectNothingChangesTheBill(waitForTop<ReceiptScreen>());
}

}  // namespace
}  // namespace tallimor
