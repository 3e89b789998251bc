// A bill printed at the sale and printed again later, from each place a bill
// is reopened, on the real stores against a loopback back end and a loopback
// printer: the customer gets the same paper every time.
#include "core/database/database_helper.h"
#include "core/network/sync_fixture.h"
#include "core/platform/printer_transport.h"
#include "core/widgets/navigator.h"
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/daily_orders_cards.h"
#include "features/bills/screens/daily_orders_screen.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/checkout/logic/bill_effects.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/offers/models/offer_model.h"
#include "features/offers/providers/offers_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/settings/providers/printer_provider.h"
#include "support/escpos_notation.h"
#include "support/fake_network_printer.h"
#include "support/orders_backend.h"

#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The single business day of both tests. The clock, the listed bills and the dates handed to the
// two list screens all come from it, so the result does not hang on the day the test runs.
const QDate kDay(2025, 5, 30);

// The name doubles as the id, so two lines with different names count as two products.
CartItem line(const QString& name, double price, qint64 quantity) {
  CartItem l;
  l.id = name;
  l.name = name;
  l.price = price;
  l.quantity = quantity;
  return l;
}

class ReprintPaperTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    // Wraps the back end that SyncTest::SetUp prepares, so it has to come after that call.
    orders = std::make_unique<test::OrdersBackend>(backend());
    backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{}));
    backend().on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
    backend().on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
    // An offer the cart applies by itself: its name is printed on the bill.
    OfferModel offer;
    offer.title = QStringLiteral("Festive 10%");
    offer.offerType = OfferModel::kThreshold;
    offer.discountValue = 10;
    offer.isPercentage = true;
    // A minimum of 0 lets any cart qualify. The first test's cart is worth 3 x 20 + 4 x 25 = 160,
    // of which 10 percent is 16.
    offer.minOrderValue = 0;
    // Stored before offersProvider is read below, so that its load finds the offer.
    test::runTask(DatabaseHelper::instance().insertOffer(offer.toMap()));
    clock->set(QDateTime(kDay, QTime(13, 5)));

    // The port is the one the fake printer listens on. Connecting and stalling may take 2 s each,
    // which stays under the 10 s that printTop waits.
    PrinterTransportSettings s;
    s.networkPort = printer.port();
    s.connectTimeoutMs = 2000;
    s.stallTimeoutMs = 2000;
    // Has to be in place before printerProvider is read below. The settings are captured by value
    // because the factory can run after SetUp has returned and its local is gone.
    ref->overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
    prefs().setInt(QStringLiteral("saved_printer_type"), 2);
    prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
    // The offers load in the background. A sale made before they arrive would be printed without
    // the offer, so the fixture waits here.
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(offersProvider).state().hasData(); }));
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(printerProvider).isStarted(); }));
    OrdersNotifier& store = ref->read(ordersProvider);
    // Waits until the first fetch of orders is over, so that it cannot overlap with the sale or
    // the fetch a test makes itself.
    ASSERT_TRUE(test::waitUntil([&] { return !store.isFetching() && store.state().hasData(); }));
    nav = std::make_unique<Navigator>();
    // A bare widget at the bottom of the stack, so the tests can pop their own screens and still
    // have something underneath.
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    nav->resize(900, 1000);
    nav->show();
  }
  void TearDown() override {
    // The screens on the navigator hold references to the provider container, so they go before
    // the base class takes its part down.
    nav.reset();
    SyncTest::TearDown();
  }

  // The sale as the checkout makes it: stored, then its effects, which hand
  // the receipt screen its bill.
  ReceiptArgs sell(const QList<CartItem>& cart, const CheckoutEntries& entries) {
    // completeBill gets only the checkout's entries; the lines reach it through the cart store,
    // which is why the cart is filled first.
    ref->read(cartProvider).restoreCart(cart);
    const CompletionResult done = test::runTask(completeBill(*ref, CheckoutInput{entries, {}}));
    // This function returns a value, so it cannot use ASSERT. The failure is recorded here, and
    // the next line leaves before std::get would throw on the wrong alternative.
    EXPECT_TRUE(std::holds_alternative<CompletedBill>(done));
    if (!std::holds_alternative<CompletedBill>(done)) return {};
    BillEffectsInput effects;
    effects.bill = std::get<CompletedBill>(done);
    effects.nameField = entries.name;
    effects.phoneField = entries.phone;
    effects.isCashEntered = !entries.cashText.isEmpty();
    return test::runTask(runBillEffects(*ref, effects, {})).receipt;
  }

  // Enter on the receipt screen on top; what the printer got for it.
  QByteArray printTop() {
    auto* screen = qobject_cast<ReceiptScreen*>(nav->top());
    EXPECT_TRUE(screen);
    if (!screen) return {};
    // The fake printer keeps the bytes of earlier jobs too. Remembering the length lets
    // mid(before) return just this job.
    const qsizetype before = printer.received().size();
    // The spy exists before the key press so that a quick signal is counted, but wait() needs one
    // that arrives while it is waiting: the print has to finish from the event loop, not inside
    // the key press.
    QSignalSpy done(screen, &ReceiptScreen::printFinished);
    QTest::keyClick(screen, Qt::Key_Return);
    EXPECT_TRUE(done.wait(10000));
    // The whole job: the receipt ends with its cut.
    EXPECT_TRUE(test::waitUntil([&] { return printer.received().endsWith(QByteArray("\x1dV0", 3)); }));
    return printer.received().mid(before);
  }

  // An unknown number is recorded as a failure and gives an empty order, so the caller carries on
  // instead of reading something that is not there.
  OrderModel stored(const QString& number) {
    for (const OrderModel& o : ref->read(ordersProvider).state().value())
      if (o.orderNumber == number) return o;
    ADD_FAILURE() << "no bill " << number.toStdString();
    return {};
  }

  std::unique_ptr<test::OrdersBackend> orders;
  test::FakeNetworkPrinter printer;
  std::unique_ptr<Navigator> nav;
};

// The paper as lines, for a failure a person can read.
std::string shown(const QByteArray& paper) { return test::printedTexts(paper).join('\n').toStdString(); }

TEST_F(ReprintPaperTest, ATableBillReprintsThePaperOfTheSaleFromEveryPlaceItIsReopened) {
  // A dine-in bill at Table-01, nobody named, cash counted with change given,
  // the shop's offer applied.
  ref->read(activeTableProvider).setState(QStringLiteral("Table-01"));
  CheckoutEntries cash;
  cash.paymentMode = QStringLiteral("Cash");
  // 500 against lines worth 160 leaves change to give, with or without the offer taken off.
  cash.cashText = QStringLiteral("500");
  const ReceiptArgs sale = sell({line(QStringLiteral("Masala Tea"), 20, 3), line(QStringLiteral("Veg Puff"), 25, 4)}, cash);
  ASSERT_FALSE(sale.orderNumber.isEmpty());
  nav->push([this, sale](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, sale); });
  const QByteArray atSale = printTop();
  ASSERT_FALSE(atSale.isEmpty());
  // Proves that the offer reached the first paper. Without this, papers that all lacked it would
  // still match each other.
  EXPECT_TRUE(test::printedTexts(atSale).join('\n').contains(QStringLiteral("Festive 10%"))) << shown(atSale);

  struct Reprint {
    const char* from;
    QByteArray paper;
  };
  QList<Reprint> reprints;
  // Pressed again on the same screen a little later.
  clock->advanceMs(60 * 1000);
  // The clock has moved a full minute since the first print, so a paper carrying the time of
  // printing instead of the time of sale would differ.
  reprints.append({"the sale's receipt screen", printTop()});
  nav->pop();

  // Later in the day, the bill as the back end lists it.
  clock->set(QDateTime(kDay, QTime(19, 40)));
  // The back end gets the bill separately from the sale. Fetching before it is there could return
  // a list without it.
  ASSERT_TRUE(test::waitUntil([&] { return orders->stored().size() == 1; }));
  test::runTask(ref->read(ordersProvider).fetchOrders());
  // Still one after the fetch: the bill was not sent a second time.
  ASSERT_EQ(orders->stored().size(), 1);
  const OrderModel bill = stored(sale.orderNumber);

  // The pointer is kept because the test needs the table inside; the builder merely hands the
  // screen to the navigator.
  auto* bills = new BillsScreen(*ref, *nav, QDateTime(kDay, QTime(12, 0)));
  nav->push([bills](Navigator&) -> QWidget* { return bills; });
  ASSERT_TRUE(test::waitUntil([&] { return bills->table()->model()->rowCount() == 1; }));
  // visualRect is in viewport coordinates, so the click below goes to the viewport and not to the
  // table itself.
  const QRect row = bills->table()->visualRect(bills->table()->model()->index(0, 1));
  QTest::mouseClick(bills->table()->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<ReceiptScreen*>(nav->top()) != nullptr; }));
  reprints.append({"Show Bills", printTop()});
  // The first pop takes off the receipt and the second the bills list, leaving the bare root for
  // the next screen.
  nav->pop();
  nav->pop();

  auto* board = new DailyOrdersScreen(*ref, *nav, kDay);
  nav->push([board](Navigator&) -> QWidget* { return board; });
  ASSERT_TRUE(test::waitUntil([&] { return !board->shownLines().isEmpty(); }));
  // The card is brought into view first, since the rectangle of its button is then used as a click
  // position.
  board->cardList()->scrollTo(board->cards().index(0));
  const QRect view = board->cardPartRect(0, CardPart::ViewReceipt);
  ASSERT_FALSE(view.isEmpty());
  QTest::mouseClick(board->cardList()->viewport(), Qt::LeftButton, {}, view.center());
  ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<ReceiptScreen*>(nav->top()) != nullptr; }));
  reprints.append({"Daily Orders", printTop()});
  nav->pop();

  const QString sold = test::printedTexts(atSale).join('\n');
  // Read together with the last check of this test: the stored bill does carry "Dine-in" as its
  // customer id, yet the paper must not show it.
  EXPECT_FALSE(sold.contains(QStringLiteral("Dine-in"))) << shown(atSale);
  for (const Reprint& r : reprints) {
    SCOPED_TRACE(r.from);
    // The texts are compared first for a readable failure; the bytes after that also catch
    // differences in printer commands that the texts do not show.
    EXPECT_EQ(test::printedTexts(r.paper), test::printedTexts(atSale))
        << "sale:\n" << shown(atSale) << "\n\nreprint:\n" << shown(r.paper);
    EXPECT_EQ(r.paper, atSale);
  }
  EXPECT_EQ(bill.customerId, QStringLiteral("Dine-in")) << "the bill is stored under the placeholder";
}

// A bill reopened from Show Bills names its customer on paper as the list
// names her: a wallet's record number in the bill's customer id is nobody's
// name, the bill's own name is hers, and a placeholder names no one.
TEST_F(ReprintPaperTest, AReprintFromShowBillsNamesTheCustomerAsTheListDoes) {
  auto bill = [](qint64 id, const char* customerId, const char* name, const char* phone) {
    // The id also sets the number and the minute: 3 gives W-3 at 11:03, so ids must stay below 60.
    // Four puffs at 30 make the 120 of total and subtotal.
    QJsonObject o{{"id", id},
                  {"order_number", QStringLiteral("W-%1").arg(id)},
                  {"total", 120},
                  {"subtotal", 120},
                  {"status", "Completed"},
                  {"payment_mode", "Wallet"},
                  {"customer_id", customerId},
                  {"items_json", R"([{"name":"Veg Puff","quantity":4,"price":30}])"},
                  {"created_at", QDateTime(kDay, QTime(11, int(id))).toString("yyyy-MM-dd HH:mm:ss")}};
    // A null leaves the key out of the bill altogether, which is not the same as sending an empty
    // name.
    if (name) o.insert("customer_name", name);
    if (phone) o.insert("customer_phone", phone);
    return o;
  };
  struct Case {
    const char* what;
    QJsonObject bill;
    const char* named;  // the name printed, or none
  };
  const QList<Case> cases = {
      {"a wallet bill under the holder's record number", bill(1, "1", "Asha", "9876500123"), "Asha"},
      {"a record number and a placeholder name", bill(2, "7", "Walk-in Customer", "9876500124"), nullptr},
      {"a record number alone", bill(3, "12", nullptr, nullptr), nullptr},
      {"a placeholder id and the bill's own name", bill(4, "Walk-in Customer", "Ravi", nullptr), "Ravi"},
  };
  QJsonArray listed;
  for (const Case& c : cases) listed.append(c.bill);
  backend().on("GET", "/api/orders", ScriptedResponse::json(listed));
  test::runTask(ref->read(ordersProvider).fetchOrders());
  ASSERT_EQ(ref->read(ordersProvider).state().value().size(), cases.size());

  auto* bills = new BillsScreen(*ref, *nav, QDateTime(kDay, QTime(12, 0)));
  nav->push([bills](Navigator&) -> QWidget* { return bills; });
  QAbstractItemModel* rows = bills->table()->model();
  ASSERT_TRUE(test::waitUntil([&] { return rows->rowCount() == cases.size(); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString number = c.bill.value("order_number").toString();
    // The row is looked up by its number because the list's order is not assumed. A containing
    // match is enough for W-1 to W-4, but W-1 would also match W-10 if more cases were added.
    int row = -1;
    for (int r = 0; r < rows->rowCount() && row < 0; ++r)
      for (int col = 0; col < rows->columnCount(); ++col)
        if (rows->index(r, col).data().toString().contains(number)) row = r;
    ASSERT_GE(row, 0) << number.toStdString();
    bills->table()->scrollTo(rows->index(row, 1));
    QTest::mouseClick(bills->table()->viewport(), Qt::LeftButton, {}, bills->table()->visualRect(rows->index(row, 1)).center());
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<ReceiptScreen*>(nav->top()) != nullptr; }));
    const QByteArray paper = printTop();
    nav->pop();
    // Collects the name lines so that both outcomes can be checked: exactly one line with the
    // right name, or no such line at all, not even a blank one.
    QStringList names;
    for (const QString& line : test::printedTexts(paper))
      if (line.contains(QStringLiteral("Name:"))) names << line;
    if (c.named) {
      ASSERT_EQ(names.size(), 1) << shown(paper);
      EXPECT_TRUE(names[0].contains(QLatin1String(c.named))) << names[0].toStdString();
    } else {
      EXPECT_TRUE(names.isEmpty()) << names.join(" / ").toStdString();
    }
  }
}

}  // namespace
}  // namespace tallimor
