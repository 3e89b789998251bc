// A day at the till, end to end on the real stores (SQLite, the order store
// and its caches) against a loopback back end, with the receipts printed to a
// loopback printer: every screen, the paper and the reports tell one story.
#include "core/database/database_helper.h"
#include "core/network/demo/demo_database.h"
#include "core/network/sync_fixture.h"
#include "core/platform/printer_transport.h"
#include "core/providers/business_settings_provider.h"
#include "core/utils/paise.h"
#include "core/widgets/navigator.h"
#include "features/bills/logic/bill_receipt_args.h"
#include "features/bills/logic/bills_list.h"
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/today_screen.h"
#include "features/bills/today/day_cash.h"
#include "features/bills/today/day_figures.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/checkout/logic/bill_effects.h"
#include "features/counter/providers/cart_provider.h"
#include "features/credits/logic/credit_settle.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/offers/models/offer_model.h"
#include "features/offers/providers/offers_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/reports/providers/reports_provider.h"
#include "features/reports/screens/reports_screen.h"
#include "features/settings/providers/printer_provider.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/wallet_provider.h"
#include "support/escpos_notation.h"
#include "support/fake_network_printer.h"
#include "support/orders_backend.h"
#include "support/screen_shots.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

namespace tallimor {
namespace {

using test::ScriptedResponse;

const QDate kDay(2025, 5, 30);

CartItem line(const QString& name, double price, qint64 quantity) {
  CartItem l;
  l.id = name;
  l.name = name;
  l.price = price;
  l.quantity = quantity;
  return l;
}

// The money figure at the end of a printed row ("Sub 1180", "-118.00").
qint64 paiseAtEnd(const QString& row) {
  static const QRegularExpression figure(QStringLiteral("(-?)(\\d+)(?:\\.(\\d\\d))?\\s*$"));
  const auto m = figure.match(row);
  if (!m.hasMatch()) return 0;
  const qint64 v = m.captured(2).toLongLong() * 100 + (m.hasCaptured(3) ? m.captured(3).toLongLong() : 0);
  return m.captured(1).isEmpty() ? v : -v;
}

// The amount written after `label` on a screen ("Collected: ₹1107.60",
// "INR1,882.00"), in paise; -1 when the screen shows no such figure.
qint64 paiseAfter(const QString& text, const QString& label) {
  const qsizetype at = text.indexOf(label);
  if (at < 0) return -1;
  static const QRegularExpression figure(QStringLiteral("^[^\\d<-]*(?:<[^>]*>[^\\d<-]*)*(-?)([\\d,]+)(?:\\.(\\d\\d))?"));
  const auto m = figure.match(text.mid(at + label.size()));
  if (!m.hasMatch()) return -1;
  const qint64 v = QString(m.captured(2)).remove(QLatin1Char(',')).toLongLong() * 100 +
                   (m.hasCaptured(3) ? m.captured(3).toLongLong() : 0);
  return m.captured(1).isEmpty() ? v : -v;
}

QString rowStarting(const QStringList& rows, const QString& start) {
  for (const QString& r : rows)
    if (r.trimmed().startsWith(start)) return r.trimmed();
  return {};
}

// An empty window the screens are pushed on, as the till shows them.
std::unique_ptr<Navigator> dayNavigator() {
  auto nav = std::make_unique<Navigator>();
  nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  nav->resize(900, 1000);
  nav->show();
  return nav;
}

// The text of a screen's label named `name`; empty when it has none.
QString dayLabel(QWidget* screen, const char* name) {
  auto* l = screen->findChild<QLabel*>(QLatin1String(name));
  return l ? l->text() : QString();
}

class DayMoneyEndToEnd : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    orders = std::make_unique<test::OrdersBackend>(backend());
    backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{}));
    backend().on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
    backend().on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
    // The shop's 10 % offer lives in its own table, read by the cart.
    OfferModel offer;
    offer.title = QStringLiteral("Festive 10%");
    offer.offerType = OfferModel::kThreshold;
    offer.discountValue = 10;
    offer.isPercentage = true;
    offer.minOrderValue = 0;
    test::runTask(DatabaseHelper::instance().insertOffer(offer.toMap()));
    clock->set(QDateTime(kDay, QTime(10, 2)));
    startStores();
  }
  void TearDown() override {
    nav.reset();
    SyncTest::TearDown();
  }

  // The providers a till starts with, the tax set to 18 % and the receipt
  // printer on loopback.
  void startStores() {
    PrinterTransportSettings s;
    s.networkPort = printer.port();
    s.connectTimeoutMs = 2000;
    s.stallTimeoutMs = 2000;
    ref->overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
    prefs().setInt(QStringLiteral("saved_printer_type"), 2);
    prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
    // Saved as the settings screen saves them, so a reload or a restart keeps them.
    BusinessSettingsNotifier& settings = ref->read(businessSettingsProvider);
    test::runTask(settings.loadSettings());
    BusinessSettingsModel business = settings.state();
    business.enableGst = true;
    business.taxSettings = QStringLiteral("GST (18%)");
    ASSERT_EQ(test::runTask(settings.saveSettings(business)), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(offersProvider).state().hasData(); }));
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(printerProvider).isStarted(); }));
    OrdersNotifier& store = ref->read(ordersProvider);
    ASSERT_TRUE(test::waitUntil([&] { return !store.isFetching() && store.state().hasData(); }));
    test::runTask(ref->read(creditSettlementsProvider).loadCreditSettlements());
    test::runTask(ref->read(creditPaymentTransactionsProvider).loadTransactions());
    nav = dayNavigator();
  }

  ReceiptArgs sell(const QList<CartItem>& cart, const CheckoutEntries& entries) {
    ref->read(cartProvider).restoreCart(cart);
    const CompletionResult done = test::runTask(completeBill(*ref, CheckoutInput{entries, {}}));
    EXPECT_TRUE(std::holds_alternative<CompletedBill>(done));
    if (!std::holds_alternative<CompletedBill>(done)) return {};
    BillEffectsInput effects;
    effects.bill = std::get<CompletedBill>(done);
    effects.nameField = entries.name;
    effects.phoneField = entries.phone;
    effects.isCashEntered = !entries.cashText.isEmpty();
    return test::runTask(runBillEffects(*ref, effects, {})).receipt;
  }

  // Opens the bill's receipt, presses Enter and reads back what the printer got.
  QStringList print(const ReceiptArgs& args) {
    const qint64 before = printer.received().size();
    nav->push([this, args](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, args); });
    auto* screen = qobject_cast<ReceiptScreen*>(nav->top());
    EXPECT_TRUE(screen);
    if (!screen) return {};
    QTest::keyClick(screen, Qt::Key_Return);
    EXPECT_TRUE(printer.waitForBytes(before + 1));
    // The whole job: the kitchen-less receipt ends with its cut.
    EXPECT_TRUE(test::waitUntil([&] { return printer.received().endsWith(QByteArray("\x1dV0", 3)); }));
    nav->pop();
    return test::printedTexts(printer.received().mid(before));
  }

  QList<OrderModel> storedOrders() { return ref->read(ordersProvider).state().value(); }
  OrderModel stored(const QString& number) {
    for (const OrderModel& o : storedOrders())
      if (o.orderNumber == number) return o;
    ADD_FAILURE() << "no bill " << number.toStdString();
    return {};
  }

  // The day as Show Bills, Reports and Today each work it out.
  struct ThreeScreens {
    bills::BillsList bills;
    ReportsData reports;
    DayFigures today;
  };
  ThreeScreens figures() {
    ThreeScreens t;
    const QList<OrderModel> all = storedOrders();
    const QList<CreditSettlementModel> records = ref->read(creditSettlementsProvider).currentList();
    const QList<CreditPaymentTransactionModel> repayments =
        ref->read(creditPaymentTransactionsProvider).state().valueOrNull().value_or(QList<CreditPaymentTransactionModel>{});
    t.bills = bills::assembleBillsList(all, repayments, records, {kDay});
    ReportInputs in;
    in.orders = all;
    in.repayments = repayments;
    in.settlements = records;
    t.reports = computeReportsData(in, TimeFilter::Daily, std::nullopt, clock->now());
    DayInputs day;
    day.orders = &all;
    day.creditBills = records;
    day.repayments = repayments;
    t.today = computeDayFigures(kDay, day);
    return t;
  }

  void expectTheyAgree(const char* when) {
    SCOPED_TRACE(when);
    const ThreeScreens t = figures();
    // Sold: 1274.40 on credit + 607.60 in cash = 1882.00.
    // Received: 607.60 at the sale + 500 of the credit paid back = 1107.60.
    // Owed: 1274.40 - 500 = 774.40.
    EXPECT_EQ(paiseOf(t.bills.billed), 188200);
    EXPECT_EQ(paiseOf(t.reports.billed), 188200);
    EXPECT_EQ(paiseOf(t.today.billed), 188200);
    EXPECT_EQ(paiseOf(t.bills.collected), 110760);
    EXPECT_EQ(paiseOf(t.reports.totalSales), 110760);
    EXPECT_EQ(paiseOf(t.today.todaysSales()), 110760);
    EXPECT_EQ(paiseOf(t.today.cashSales), 110760) << "both payments were cash";
    EXPECT_EQ(paiseOf(t.bills.creditDue), 77440);
    EXPECT_EQ(paiseOf(t.today.creditAmount), 77440);
    // Two bills and one credit payment, counted as such everywhere.
    EXPECT_EQ(t.bills.bills, 2);
    EXPECT_EQ(t.reports.billsCount, 2);
    EXPECT_EQ(t.today.ordersCount, 2);
    EXPECT_EQ(t.bills.creditPayments, 1);
    EXPECT_EQ(t.reports.creditPaymentsCount, 1);
    EXPECT_EQ(t.today.creditPaymentsCount, 1);
    EXPECT_EQ(t.today.pendingCount, 1) << "the credit bill is still owed for";
  }

  // What Show Bills, Reports and Today show for the day: sales collected,
  // billed and still owed, in paise (-1 where a screen shows no such figure).
  struct Shown {
    qint64 billed = -1;
    qint64 collected = -1;
    qint64 due = -1;
    QString text;  // everything read, for the failure message
  };
  template <typename S>
  S* openScreen(std::function<QWidget*(Navigator&)> build) {
    nav->push(std::move(build));
    return qobject_cast<S*>(nav->top());
  }
  Shown showBills() {
    Shown out;
    auto* s = openScreen<BillsScreen>([this](Navigator& n) { return new BillsScreen(*ref, n); });
    if (!s) return out;
    EXPECT_TRUE(test::waitUntil([&] { return s->totalsLabel()->text().contains(QStringLiteral("Total Bills: 2")); }))
        << s->totalsLabel()->text().toStdString();
    out.text = s->totalsLabel()->text();
    out.billed = paiseAfter(out.text, QStringLiteral("Billed:"));
    out.collected = paiseAfter(out.text, QStringLiteral("Collected:"));
    out.due = paiseAfter(out.text, QStringLiteral("Credit Due:"));
    // Each bill's row keeps its paise too.
    const QAbstractItemModel* rows = s->table()->model();
    for (int r = 0; r < rows->rowCount(); ++r)
      out.text += QLatin1Char('\n') + rows->index(r, 1).data().toString() + QStringLiteral(": ") +
                  rows->index(r, 4).data().toString() + QLatin1Char(' ') + rows->index(r, 7).data().toString();
    test::saveShot(*s, QStringLiteral("bills-bills_screen-paise"));
    nav->pop();
    return out;
  }
  Shown reports() {
    Shown out;
    auto* s = openScreen<ReportsScreen>([this](Navigator&) { return new ReportsScreen(*ref); });
    if (!s) return out;
    EXPECT_TRUE(test::waitUntil([&] {
      QApplication::processEvents();
      return dayLabel(s, "summary_Bills") == QStringLiteral("2 + 1 credit paid");
    })) << dayLabel(s, "summary_Bills").toStdString();
    out.text = dayLabel(s, "headerTotal") + QStringLiteral(" | Collected ") + dayLabel(s, "summary_Collected") +
               QStringLiteral(" | Billed ") + dayLabel(s, "summary_Billed");
    out.collected = paiseAfter(dayLabel(s, "summary_Collected"), QString());
    out.billed = paiseAfter(dayLabel(s, "summary_Billed"), QString());
    EXPECT_EQ(paiseAfter(dayLabel(s, "headerTotal"), QString()), out.collected) << out.text.toStdString();
    nav->pop();
    return out;
  }
  Shown today() {
    Shown out;
    auto* s = openScreen<TodayScreen>([this](Navigator& n) { return new TodayScreen(*ref, n); });
    if (!s) return out;
    EXPECT_TRUE(test::waitUntil([&] { return dayLabel(s, "OrdersCount") == QStringLiteral("2"); }))
        << dayLabel(s, "OrdersCount").toStdString();
    out.text = dayLabel(s, "SalesTitle") + QLatin1Char(' ') + dayLabel(s, "SalesValue") +
               QStringLiteral(" | Credit Amount ") + dayLabel(s, "CreditAmountValue");
    out.collected = paiseAfter(dayLabel(s, "SalesValue"), QString());
    out.due = paiseAfter(dayLabel(s, "CreditAmountValue"), QString());
    nav->pop();
    return out;
  }

  // The same day on the three screens, as a person reads them.
  void expectTheScreensAgree(const char* when) {
    SCOPED_TRACE(when);
    const Shown bills = showBills();
    const Shown report = reports();
    const Shown day = today();
    const std::string all = (bills.text + QStringLiteral("\n") + report.text + QStringLiteral("\n") + day.text).toStdString();
    EXPECT_EQ(bills.collected, 110760) << all;
    EXPECT_EQ(report.collected, 110760) << all;
    EXPECT_EQ(day.collected, 110760) << all;
    EXPECT_EQ(bills.billed, 188200) << all;
    EXPECT_EQ(report.billed, 188200) << all;
    // Reports shows no amount owed; the other two show the same one.
    EXPECT_EQ(bills.due, 77440) << all;
    EXPECT_EQ(day.due, 77440) << all;
    EXPECT_TRUE(bills.text.contains(QStringLiteral("607.60"))) << all;
    EXPECT_TRUE(bills.text.contains(QStringLiteral("774.40"))) << all;
  }

  std::unique_ptr<test::OrdersBackend> orders;
  test::FakeNetworkPrinter printer;
  std::unique_ptr<Navigator> nav;
};

TEST_F(DayMoneyEndToEnd, BillsPaperReportsAndTodayTellOneStoryAlsoAfterARestart) {
  // 1. 1180 of goods on credit. By hand:
  //    offer  10 % of 1180.00 = 118.00
  //    GST    18 % of 1180.00 = 212.40 (on the goods, before the offer)
  //    total  1180.00 + 212.40 - 118.00 = 1274.40
  CheckoutEntries credit;
  credit.paymentMode = QStringLiteral("Credit");
  credit.name = QStringLiteral("Ravi Kumar");
  credit.phone = QStringLiteral("9876543210");
  const ReceiptArgs first = sell({line(QStringLiteral("Black Forest Cake"), 590, 2)}, credit);
  ASSERT_FALSE(first.orderNumber.isEmpty());
  EXPECT_EQ(paiseOf(first.grandTotal), 127440);
  EXPECT_EQ(paiseOf(first.gst), 21240);
  EXPECT_EQ(paiseOf(first.discount), 11800);

  const QStringList paper = print(first);
  const QString sub = rowStarting(paper, QStringLiteral("Total Qty:"));
  const QString offerRow = rowStarting(paper, QStringLiteral("Festive 10%"));
  const QString taxRow = rowStarting(paper, QStringLiteral("GST (18%)"));
  EXPECT_EQ(paiseAtEnd(sub), 118000) << sub.toStdString();
  EXPECT_EQ(paiseAtEnd(offerRow), -11800) << offerRow.toStdString();
  // The tax row keeps its paise even with decimals off: 212.40, not 212.
  EXPECT_TRUE(taxRow.endsWith(QStringLiteral("212.40"))) << paper.join('\n').toStdString();
  // A credit bill's total stands as its current credit.
  const QString owed = rowStarting(paper, QStringLiteral("Current Credit"));
  EXPECT_EQ(paiseAtEnd(sub) + paiseAtEnd(offerRow) + paiseAtEnd(taxRow), 127440);
  EXPECT_EQ(paiseAtEnd(owed), 127440) << owed.toStdString();
  EXPECT_TRUE(rowStarting(paper, QStringLiteral("Date:")).contains(QStringLiteral("10:02 AM")));

  // 2. Ravi pays back 500 in cash. The back end holds the credit record of
  // the bill as it keeps every credit bill.
  const OrderModel creditBill = stored(first.orderNumber);
  CreditSettlementModel record;
  record.id = 70;
  if (creditBill.id > 0) record.orderId = creditBill.id;
  record.orderNumber = creditBill.orderNumber;
  record.customerName = QStringLiteral("Ravi Kumar");
  record.totalAmount = creditBill.total;
  record.createdAt = creditBill.createdAt;
  backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{record.toJson()}));
  backend().on("PUT", "/api/credit-settlements/70/settle", ScriptedResponse::json(QJsonObject{}));
  test::runTask(ref->read(creditSettlementsProvider).loadCreditSettlements());
  clock->set(QDateTime(kDay, QTime(12, 30)));
  // The back end looks the record up once before the payment, and after it
  // answers the record and the repayment as it now holds them.
  CreditSettlementModel settled = record;
  settled.settledAmount = 500;
  settled.status = QStringLiteral("Partially Paid");
  settled.settledPaymentMode = QStringLiteral("Cash");
  settled.settledAt = clock->now();
  CreditPaymentTransactionModel repayment;
  repayment.id = 1;
  repayment.creditSettlementId = 70;
  repayment.orderId = record.orderId;
  repayment.orderNumber = record.orderNumber;
  repayment.customerName = record.customerName;
  repayment.amountPaid = 500;
  repayment.remainingBalance = creditBill.total - 500;
  repayment.paymentMode = QStringLiteral("Cash");
  repayment.paymentDate = repayment.createdAt = clock->now();
  backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{settled.toJson()}));
  backend().once("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{record.toJson()}));
  backend().on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{repayment.toJson()}));
  SettleTarget target;
  target.billNo = creditBill.orderNumber;
  if (creditBill.id > 0) target.orderId = creditBill.id;
  target.creditSettlementId = 70;
  const DeliveryAnswer paid = test::runTask(settleBill(*ref, target, 500, QStringLiteral("Cash")));
  ASSERT_TRUE(paid.ok()) << paid.error.toStdString();
  EXPECT_EQ(backend().requestsTo("PUT", "/api/credit-settlements/70/settle").size(), 1);
  test::runTask(ref->read(creditPaymentTransactionsProvider).loadTransactions());

  // 3. A cash sale of 607.60 with 1000 tendered. By hand, goods of 562.59:
  //    offer  10 % of 562.59 = 56.259 -> 56.26
  //    GST    18 % of 562.59 = 101.2662 -> 101.27
  //    total  562.59 + 101.27 - 56.26 = 607.60; change 1000 - 607.60 = 392.40
  clock->set(QDateTime(kDay, QTime(14, 15)));
  CheckoutEntries cash;
  cash.paymentMode = QStringLiteral("Cash");
  cash.cashText = QStringLiteral("1000");
  const ReceiptArgs second = sell({line(QStringLiteral("Dry Fruit Box"), 562.59, 1)}, cash);
  EXPECT_EQ(paiseOf(second.grandTotal), 60760);
  const QStringList cashPaper = print(second);
  EXPECT_EQ(paiseAtEnd(rowStarting(cashPaper, QStringLiteral("Grand Total"))), 60760);
  EXPECT_EQ(paiseAtEnd(rowStarting(cashPaper, QStringLiteral("Change Amount"))), 39240)
      << cashPaper.join('\n').toStdString();
  EXPECT_EQ(paiseAtEnd(rowStarting(cashPaper, QStringLiteral("Total Qty:"))) +
                paiseAtEnd(rowStarting(cashPaper, QStringLiteral("Festive 10%"))) +
                paiseAtEnd(rowStarting(cashPaper, QStringLiteral("GST (18%)"))),
            60760);

  expectTheyAgree("the same day");
  expectTheScreensAgree("the same day");

  // 4. Reprinted in the evening, after a restart, from the stored bill: the
  // paper keeps the sale's time and its cash and change.
  clock->set(QDateTime(kDay, QTime(19, 40)));
  nav.reset();
  restart();
  startStores();
  expectTheyAgree("after a restart");
  expectTheScreensAgree("after a restart");
  const QStringList reprint = print(bills::billReceiptArgs(stored(second.orderNumber), {}));
  EXPECT_TRUE(rowStarting(reprint, QStringLiteral("Date:")).contains(QStringLiteral("2:15 PM")))
      << reprint.join('\n').toStdString();
  EXPECT_FALSE(reprint.join('\n').contains(QStringLiteral("7:40 PM")));
  EXPECT_EQ(reprint.filter(QStringLiteral("GST (18%)")).size(), 1);
  EXPECT_EQ(paiseAtEnd(rowStarting(reprint, QStringLiteral("Cash Received"))), 100000);
  EXPECT_EQ(paiseAtEnd(rowStarting(reprint, QStringLiteral("Change Amount"))), 39240);
  EXPECT_EQ(paiseAtEnd(rowStarting(reprint, QStringLiteral("Grand Total"))), 60760);
}


// The demo's day, as the issue saw it: besides the demo's own 560.00 cash
// sale, a 300.00 cash repayment of its credit bill (the demo keeps no credit
// record of it, so the bill's own tags record the payment) and a 250.50 cash
// refill of Kavya's wallet. By hand, in paise:
//   collected  56000 + 30000 + 25050 = 111050, all of it cash
//   drawer     opening 100000 + 111050 = 211050 expected; counted so, no difference
//   Show Bills billed 56000 (the demo's one bill of the day); 56000 - 0 due - 0
//              wallet = 111050 - 30000 paid back - 25050 refilled
class DemoDayMoney : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    money_moves::resetForTesting();
    clock->set(QDateTime(kDay, QTime(9, 0)));
    prefs().setBool(QStringLiteral("is_demo_mode"), true);
    DemoDatabase::initializeIfEmpty();
    nav = dayNavigator();
  }
  void TearDown() override {
    nav.reset();
    money_moves::resetForTesting();
    SyncTest::TearDown();
  }
  void restartTill() {
    nav.reset();
    money_moves::resetForTesting();
    PreferencesStore::setInstance(PreferencesStore::open(prefs().filePath()));
    restart();
    nav = dayNavigator();
  }
  void loadStores() {
    OrdersNotifier& store = ref->read(ordersProvider);
    test::runTask(store.fetchOrders());
    ASSERT_TRUE(test::waitUntil([&] { return !store.isFetching() && store.state().hasData(); }));
  }
  template <typename S>
  S* open(std::function<QWidget*(Navigator&)> build) {
    nav->push(std::move(build));
    return qobject_cast<S*>(nav->top());
  }

  // Every figure of the day as each screen shows it.
  void expectTheDayOnEveryScreen(const char* when) {
    SCOPED_TRACE(when);
    auto* day = open<TodayScreen>([this](Navigator& n) { return new TodayScreen(*ref, n); });
    ASSERT_TRUE(day);
    EXPECT_TRUE(test::waitUntil([&] { return paiseAfter(dayLabel(day, "SalesValue"), QString()) == 111050; }))
        << dayLabel(day, "SalesTitle").toStdString() << " " << dayLabel(day, "SalesValue").toStdString();
    EXPECT_EQ(paiseAfter(dayLabel(day, "CashSalesValue"), QString()), 111050) << dayLabel(day, "CashSalesValue").toStdString();
    EXPECT_EQ(paiseAfter(dayLabel(day, "ExpectedCashValue"), QString()), 211050);
    EXPECT_EQ(paiseAfter(dayLabel(day, "DifferenceValue"), QString()), 0)
        << dayLabel(day, "DifferenceValue").toStdString() << ": the drawer's refill and repayment read as extra";
    EXPECT_EQ(dayLabel(day, "SalesTitle"), QStringLiteral("Collected Today (1 Bill, 1 Credit Payment, 1 Wallet Refill)"));
    nav->pop();

    auto* list = open<BillsScreen>([this](Navigator& n) { return new BillsScreen(*ref, n); });
    ASSERT_TRUE(list);
    EXPECT_TRUE(test::waitUntil([&] { return paiseAfter(list->totalsLabel()->text(), QStringLiteral("Collected:")) == 111050; }))
        << list->totalsLabel()->text().toStdString();
    const QString header = list->totalsLabel()->text();
    EXPECT_EQ(paiseAfter(header, QStringLiteral("Billed:")), 56000) << header.toStdString();
    EXPECT_EQ(paiseAfter(header, QStringLiteral("Wallet Refills:")), 25050) << header.toStdString();
    EXPECT_TRUE(header.contains(QStringLiteral("Credit Payments: 1"))) << header.toStdString();
    EXPECT_EQ(paiseAfter(header, QStringLiteral("Billed:")) - 0 - 0,
              paiseAfter(header, QStringLiteral("Collected:")) - 30000 - paiseAfter(header, QStringLiteral("Wallet Refills:")));
    nav->pop();

    auto* report = open<ReportsScreen>([this](Navigator&) { return new ReportsScreen(*ref); });
    ASSERT_TRUE(report);
    EXPECT_TRUE(test::waitUntil([&] {
      QApplication::processEvents();
      return paiseAfter(dayLabel(report, "summary_Collected"), QString()) == 111050;
    })) << dayLabel(report, "summary_Collected").toStdString() << " | " << dayLabel(report, "summary_Bills").toStdString();
    EXPECT_EQ(paiseAfter(dayLabel(report, "headerTotal"), QString()), 111050);
    nav->pop();
  }

  std::unique_ptr<Navigator> nav;
};

TEST_F(DemoDayMoney, ARepaymentAndARefillAreTheDaysCashOnceOnEveryScreenAlsoAfterARestart) {
  loadStores();
  ASSERT_TRUE(saveOpeningCash(prefs(), kDay, 1000));

  clock->set(QDateTime(kDay, QTime(10, 30)));
  SettleTarget credit;
  credit.orderId = 2;
  const DeliveryAnswer repaid = test::runTask(settleBill(*ref, credit, 300, QStringLiteral("Cash")));
  ASSERT_TRUE(repaid.ok()) << repaid.error.toStdString();

  clock->set(QDateTime(kDay, QTime(11, 15)));
  WalletNotifier& wallets = ref->read(walletProvider);
  test::runTask(wallets.fetchWallets());
  const QVariantMap refilled = test::runTask(wallets.refillWallet(1, 1, 250.50, QStringLiteral("1234"),
                                                                  QStringLiteral("Cash"), QString()));
  ASSERT_TRUE(refilled.value("success").toBool()) << refilled.value("error").toString().toStdString();
  EXPECT_FALSE(refilled.value("pending").toBool());

  // The drawer holds all of it.
  ASSERT_TRUE(saveActualCash(prefs(), kDay, 2110.50));
  expectTheDayOnEveryScreen("the same day");

  clock->set(QDateTime(kDay, QTime(19, 0)));
  restartTill();
  loadStores();
  expectTheDayOnEveryScreen("after a restart");

  // Closing the day asks nothing: the drawer is as expected.
  auto* day = open<TodayScreen>([this](Navigator& n) { return new TodayScreen(*ref, n); });
  ASSERT_TRUE(day);
  ASSERT_TRUE(test::waitUntil([&] { return paiseAfter(dayLabel(day, "DifferenceValue"), QString()) == 0; }));
  QTest::mouseClick(day->findChild<QPushButton*>(QStringLiteral("CloseDayButton")), Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return loadDayCash(prefs(), kDay.addDays(1)).opening > 0; }));
  EXPECT_EQ(paiseOf(loadDayCash(prefs(), kDay.addDays(1)).opening), 211050);
}

}  // namespace
}  // namespace tallimor
