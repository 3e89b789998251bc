// Every view that counts bills counts the same set: the back end's newest
// bills, the bills this till kept by day that the answer no longer reaches,
// and not the bill another till deleted. The figures are worked out here in
// whole paise from the seeded bills, never by the program's own sums.
#include "core/platform/clock.h"
#include "core/platform/share_service.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_dialog.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/bills/dashboard/live_dashboard_logic.h"
#include "features/bills/dashboard/screens/live_dashboard_screen.h"
#include "features/bills/export/export_decoders.h"
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/daily_orders_screen.h"
#include "features/bills/screens/today_screen.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/customers/screens/customers_screen.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/logic/receipt_printing.h"
#include "features/receipts/logic/receipt_text.h"
#include "features/receipts/logic/web_receipt.h"
#include "features/reports/providers/reports_provider.h"

#include "support/orders_backend.h"
#include "support/recording_share_service.h"

#include <QJsonArray>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <iostream>
#include <random>

namespace tallimor {
namespace one_set_views {

using test::ScriptedResponse;

const QDate kNow(2026, 3, 10);

// Where a seeded bill lives when the views are opened.
enum class Held {
  Kept,       // kept by day on an earlier visit; older than the oldest answered bill
  Answered,   // in the back end's answer
  DeletedThere,  // kept earlier, then deleted on another till: newer than the oldest answered, absent
};

struct Seed {
  qint64 id;
  QString number;
  QDateTime at;
  qint64 paise;
  QString mode;
  QString phone;
  Held held;
};

QJsonObject jsonOf(const Seed& s) {
  QJsonObject o{{"id", s.id},
                {"order_number", s.number},
                {"total", double(s.paise) / 100},
                {"subtotal", double(s.paise) / 100},
                {"payment_mode", s.mode},
                {"status", "Completed"},
                {"created_at", s.at.toString("yyyy-MM-dd HH:mm:ss")}};
  if (!s.phone.isEmpty()) {
    o["customer_phone"] = s.phone;
    o["special_instructions"] = "PHONE:" + s.phone;
  }
  return o;
}

// The seeded shop with its older bills on `day`: three kept bills older than
// the oldest answered one (one of them on credit), the oldest answered bill,
// a kept bill another till deleted, and today's answered bills, so that the
// answer holds exactly as many bills as the till asks for.
QList<Seed> seededShop(QDate day) {
  QList<Seed> out{
      {1, "K-1", QDateTime(day, QTime(9, 0)), 120050, "Cash", {}, Held::Kept},
      {2, "K-2", QDateTime(day, QTime(9, 30)), 80025, "UPI", {}, Held::Kept},
      {3, "K-3", QDateTime(day, QTime(10, 0)), 30000, "Credit", "9876500003", Held::Kept},
      {4, "A-0", QDateTime(day, QTime(12, 0)), 4040, "Cash", {}, Held::Answered},
      {5, "X-1", QDateTime(day, QTime(13, 0)), 50000, "Cash", {}, Held::DeletedThere},
      {6, "T-1", QDateTime(kNow, QTime(14, 0)), 15000, "Credit", "9876500001", Held::Answered},
  };
  for (int i = 0; i < OrdersNotifier::kOrdersAsked - 2; ++i)
    out.append({100 + i, QStringLiteral("T-%1").arg(100 + i), QDateTime(kNow, QTime(14, 0, 10)).addSecs(i * 10), 101,
                "Cash", {}, Held::Answered});
  return out;
}

// The bills a view should count: all but the one deleted there.
QList<Seed> counted(const QList<Seed>& shop) {
  QList<Seed> out;
  for (const Seed& s : shop)
    if (s.held != Held::DeletedThere) out.append(s);
  return out;
}

bool onCredit(const Seed& s) { return s.mode == "Credit"; }

// The amount a label shows, in paise, whatever its symbol and grouping.
qint64 shownPaise(QString text) {
  text.remove(QRegularExpression(QStringLiteral("[^0-9.]")));
  return text.isEmpty() ? qint64(-1) : qRound64(text.toDouble() * 100);
}

class OneSetOfBillsTest : public test::ScreenTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(kNow, QTime(20, 0))));
    for (const char* route : {"/api/credit-settlements", "/api/credit-payment-transactions", "/api/expenses",
                              "/api/customers"})
      backend.on("GET", route, ScriptedResponse::json(QJsonArray{}));
    day = kNow.addDays(-GetParam());
    shop = seededShop(day);
    // An earlier visit kept the older bills, the one deleted since among them.
    QList<OrderModel> earlier;
    for (const Seed& s : shop)
      if (s.held != Held::Answered) earlier.append(OrderModel::fromJson(jsonOf(s)));
    test::runTask(BillHistory::instance().keep(earlier));
    QJsonArray answer;
    for (const Seed& s : shop)
      if (s.held == Held::Answered) answer.append(jsonOf(s));
    ASSERT_EQ(answer.size(), OrdersNotifier::kOrdersAsked);
    backend.on("GET", "/api/orders", ScriptedResponse::json(answer));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    OrdersNotifier& store = ref->read(ordersProvider);
    ASSERT_TRUE(test::waitUntil([&] {
      if (!store.isFetching() && store.state().valueOrNull().value_or(QList<OrderModel>()).size() < answer.size())
        store.fetchOrders();
      return store.state().hasData() && store.state().value().size() == answer.size();
    }));
    // The merge's sweep has taken the deleted bill out of the history.
    ASSERT_TRUE(test::waitUntil([&] {
      if (!BillHistory::instance().idle()) return false;
      for (const OrderModel& b : test::runTask(BillHistory::instance().billsOf(day)))
        if (b.orderNumber == "X-1") return false;
      return true;
    }));
  }

  QDate day;
  QList<Seed> shop;
};

TEST_P(OneSetOfBillsTest, EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere) {
  const QList<Seed> bills = counted(shop);

  // Reports over the whole span: every bill billed, credit bills' money not collected.
  {
    qint64 billed = 0, collected = 0;
    for (const Seed& s : bills) {
      billed += s.paise;
      if (!onCredit(s)) collected += s.paise;
    }
    ReportsNotifier& reports = ref->read(reportsEngineProvider);
    test::runTask(reports.fetchReports(TimeFilter::Custom, DateRange{day, kNow}));
    EXPECT_TRUE(test::waitUntil([&] { return reports.state().hasData() && reports.state().value().billsCount == bills.size(); }))
        << (reports.state().hasData() ? reports.state().value().billsCount : -1) << " bills for " << bills.size();
    if (reports.state().hasData()) {
      const ReportsData& d = reports.state().value();
      EXPECT_EQ(qRound64(d.billed * 100), billed);
      EXPECT_EQ(qRound64(d.totalSales * 100), collected);
    }
  }

  // The credit book and the due tab: each credit bill owed once, whatever its age.
  {
    qint64 earlier = 0, todays = 0;
    QMap<QString, qint64> owed;
    for (const Seed& s : bills) {
      if (!onCredit(s)) continue;
      (s.at.date() == kNow ? todays : earlier) += s.paise;
      owed[s.phone] += s.paise;
    }
    nav->push([this](Navigator& n) -> QWidget* { return new CashFlowScreen(*ref, n); });
    auto* book = waitForTop<CashFlowScreen>();
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(test::waitUntil([&] {
      return qRound64(book->book().earlierCredit * 100) == earlier && qRound64(book->book().todaysCredit * 100) == todays;
    })) << book->book().earlierCredit << " earlier, " << book->book().todaysCredit << " today";
    nav->pop();

    nav->push([this](Navigator& n) -> QWidget* { return new CustomersScreen(*ref, n, 1); });
    auto* customers = waitForTop<CustomersScreen>();
    ASSERT_NE(customers, nullptr);
    QMap<QString, qint64> shown;
    EXPECT_TRUE(test::waitUntil([&] {
      shown.clear();
      for (const auto& row : customers->dueRows()) shown[row.phone] += qRound64(row.totalDue * 100);
      return shown == owed;
    })) << shown.size() << " customers owing, " << owed.size() << " expected";
    nav->pop();
  }

  // The live dashboard's goal: today's bills, whatever their mode.
  {
    qint64 today = 0;
    for (const Seed& s : bills)
      if (s.at.date() == kNow) today += s.paise;
    const qint64 percent = std::min<qint64>(100, today * 100 / (10000 * 100));
    LiveDashboardScreen dashboard(*ref);
    QLabel* goal = nullptr;
    EXPECT_TRUE(test::waitUntil([&] {
      goal = dashboard.findChild<QLabel*>("goalText");
      return goal && goal->text().startsWith(QStringLiteral("%1%").arg(percent));
    })) << (goal ? goal->text().toStdString() : "no goal") << " for " << percent << "%";
  }

  // Today's page on the older day: its sales and cash. Its credit amount is
  // what is owed over all days, the kept credit bills of other days among it,
  // whichever day is on show: the credit book it opens counts the same.
  {
    qint64 sales = 0, cash = 0, owed = 0;
    for (const Seed& s : bills) {
      if (onCredit(s)) owed += s.paise;
      if (s.at.date() != day || onCredit(s)) continue;
      sales += s.paise;
      if (s.mode == "Cash") cash += s.paise;
    }
    nav->push([this](Navigator& n) -> QWidget* { return new TodayScreen(*ref, n); });
    auto* page = waitForTop<TodayScreen>();
    ASSERT_NE(page, nullptr);
    page->selectDate(day);
    auto shown = [&](const char* name) {
      QLabel* l = page->findChild<QLabel*>(name);
      return l ? l->text() : QString();
    };
    EXPECT_TRUE(test::waitUntil([&] {
      return shownPaise(shown("SalesValue")) == sales && shownPaise(shown("CashSalesValue")) == cash;
    })) << shown("SalesValue").toStdString() << " / " << shown("CashSalesValue").toStdString() << " for " << sales
        << " / " << cash << " paise";
    for (const QDate shownDay : {day, kNow, kNow.addDays(-1)}) {
      page->selectDate(shownDay);
      EXPECT_TRUE(test::waitUntil([&] { return shownPaise(shown("CreditAmountValue")) == owed; }))
          << "on " << shownDay.toString(Qt::ISODate).toStdString() << ": " << shown("CreditAmountValue").toStdString()
          << " owed for " << owed << " paise";
    }
  }
}

// A new bill's receipt tells its customer what she owes on earlier bills:
// the same credit bills the due tab counts, also the one only kept by day,
// on paper, on the web receipt and wherever else the summary is asked for.
TEST_P(OneSetOfBillsTest, AReceiptsEarlierCreditIsWhatTheDueTabOwes) {
  QMap<QString, qint64> owed;
  for (const Seed& s : counted(shop))
    if (onCredit(s)) owed[s.phone] += s.paise;
  ASSERT_EQ(owed.size(), 2);
  const std::pair<const char*, std::function<double(const QString&)>> paths[] = {
      {"summary",
       [&](const QString& phone) {
         return getCustomerCreditSummary(std::nullopt, "N-1", "Cash", phone, *ref, 250).previousCreditDue;
       }},
      {"paper",
       [&](const QString& phone) {
         ReceiptInput in;
         in.orderNumber = "N-1";
         in.customerPhone = phone;
         in.grandTotal = 250;
         fillReceiptContext(*ref, in);
         return in.credit.previousCreditDue;
       }},
      {"web receipt",
       [&](const QString& phone) {
         WebReceiptArgs bill;
         bill.orderNumber = "N-1";
         bill.customerPhone = phone;
         bill.grandTotal = 250;
         return collectWebReceiptInput(*ref, bill, 250, 0).credit.previousCreditDue;
       }},
  };
  for (const auto& [name, creditOf] : paths) {
    QMap<QString, qint64> shown;
    // The kept credit bills are read in the background once asked for.
    EXPECT_TRUE(test::waitUntil([&] {
      for (auto it = owed.cbegin(); it != owed.cend(); ++it) shown[it.key()] = qRound64(creditOf(it.key()) * 100);
      return shown == owed;
    })) << name << ": K-3 (300.00) is kept by day only, T-1 (150.00) is in the store; the receipt reads "
        << shown.value("9876500001") << " and " << shown.value("9876500003") << " paise";
  }
}

// The older bills three days back, and on today itself.
INSTANTIATE_TEST_SUITE_P(Days, OneSetOfBillsTest, ::testing::Values(3, 0));

}  // namespace one_set_views
}  // namespace tallimor

namespace tallimor {
namespace generated_days {

using test::ScriptedResponse;

const QDate kToday(2026, 3, 10);
constexpr int kDays = 4;  // three closed days and today
const QStringList kPhones{"9876500001", "9876500002", "9876500003"};

// One bill of a generated day, as the back end holds it, with what the test
// knows of it: every money figure in whole paise.
struct Bill {
  qint64 id = 0;
  QString number;
  QDateTime at;
  QString mode;
  std::optional<qint64> upi;  // a split bill's UPI part; absent when the bill does not say
  qint64 subtotal = 0, discount = 0, gst = 0, fees = 0, total = 0;
  bool inclusive = false;
  QString status = "Completed";
  std::optional<qint64> advance;
  QString receiptOf;  // a balance receipt: the advance bill it collects for, its advance and total
  qint64 ofAdvance = 0, ofTotal = 0;
  QString clearedBy;  // an advance bill: the receipt that collected its balance
  QString phone;
  QString item;       // none: a bill that keeps no lines
  QDate pickup;
  bool deletedThere = false;

  bool counted() const { return status.compare("Completed", Qt::CaseInsensitive) == 0; }
  bool is(const char* word) const { return status.compare(word, Qt::CaseInsensitive) == 0; }
  bool credit() const { return mode == "Credit"; }
  bool receipt() const { return !receiptOf.isEmpty(); }
  // Its lines are made on its pick-up day, else on its own.
  QDate boardDay() const { return pickup.isValid() ? pickup : at.date(); }
};

QString rupees(qint64 paise) { return QString::number(paise / 100) + '.' + QString::number(paise % 100).rightJustified(2, '0'); }

QJsonObject jsonOf(const Bill& b) {
  QJsonObject o{{"id", b.id},
                {"order_number", b.number},
                {"subtotal", rupees(b.subtotal)},
                {"discount", rupees(b.discount)},
                {"gst", rupees(b.gst)},
                {"total", rupees(b.total)},
                {"payment_mode", b.mode},
                {"status", b.status},
                {"created_at", b.at.toString("yyyy-MM-dd HH:mm:ss")}};
  if (b.upi) o["split_upi_amount"] = rupees(*b.upi);
  QStringList tags;
  if (b.receipt()) {
    tags << order_tags::balanceReceiptText(b.receiptOf, b.ofAdvance / 100.0, b.ofTotal / 100.0, b.phone,
                                           b.at.addDays(-1));
  } else {
    if (b.advance) {
      o["advance_payment"] = rupees(*b.advance);
      tags << order_tags::kAdvance + rupees(*b.advance);
    }
    if (!b.phone.isEmpty()) tags << "PHONE:" + b.phone;
  }
  if (!b.phone.isEmpty()) o["customer_phone"] = b.phone;
  QString text = tags.join('|');
  if (!b.clearedBy.isEmpty()) text = order_tags::appendBalanceCleared(text, b.clearedBy, b.at.addDays(1));
  if (!text.isEmpty()) o["special_instructions"] = text;
  if (!b.item.isEmpty()) {
    QJsonObject line{{"name", b.item}, {"price", rupees(b.subtotal)}, {"quantity", 1}, {"category", "Bakery"},
                     {"taxPercentage", b.subtotal ? double(b.gst) * 100 / b.subtotal : 0},
                     {"isTaxInclusive", b.inclusive}};
    if (b.pickup.isValid()) line["pickupDate"] = b.pickup.toString("yyyy-MM-dd") + "T00:00:00.000";
    o["items_json"] = QString::fromUtf8(QJsonDocument(QJsonArray{line}).toJson(QJsonDocument::Compact));
  }
  return o;
}

// Rounded half up to whole paise: a tax share of a price.
qint64 share(qint64 paise, qint64 num, qint64 den) { return (paise * num * 2 + den) / (den * 2); }

// Days of bills from a seed: every payment mode (split pay saying nothing, 0,
// part of or more than the bill as its UPI part), tax inside and on top of
// prices, fees, offers with the setting's discount (one above the bill),
// round-off on and off, returned and cancelled bills, and advance bills whose
// balance is collected the day after on half of them.
class Generator {
 public:
  explicit Generator(quint32 seed) : rng_(seed) {}

  QList<Bill> days() {
    QList<Bill> out;
    for (int d = kDays - 1; d >= 0; --d) {
      const QDate day = kToday.addDays(-d);
      const int count = pick(10, 16);
      for (int i = 0; i < count; ++i) out.append(bill(QDateTime(day, QTime(8, 0).addSecs(i * 2400 + pick(0, 1200)))));
    }
    // Balances collected the day after, early in the morning.
    const qsizetype made = out.size();
    for (qsizetype i = 0; i < made; ++i) {
      Bill& a = out[i];
      if (!a.advance || !a.counted() || a.at.date() >= kToday || pick(0, 1) == 0) continue;
      Bill r;
      r.id = ++serial_;
      r.number = QStringLiteral("R-%1").arg(r.id);
      r.at = QDateTime(a.at.date().addDays(1), QTime(7, 0).addSecs(r.id));
      r.mode = pick(0, 1) ? "Cash" : "UPI";
      r.total = r.subtotal = a.total - *a.advance;
      r.receiptOf = a.number;
      r.ofAdvance = *a.advance;
      r.ofTotal = a.total;
      r.phone = a.phone;
      a.clearedBy = r.number;
      out.append(r);
    }
    return out;
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

 private:
  Bill bill(const QDateTime& at) {
    Bill b;
    b.id = ++serial_;
    b.number = QStringLiteral("G-%1").arg(b.id);
    b.at = at;
    b.item = QStringList{"Veg Puff", "Black Forest", "Rose Milk", "Plum Cake"}[pick(0, 3)];
    b.subtotal = pick(40, 2400) * 100 + pick(0, 99);
    const int rate = QList<int>{0, 5, 12, 18}[pick(0, 3)];
    b.inclusive = rate > 0 && pick(0, 1);
    b.gst = b.inclusive ? share(b.subtotal, rate, 100 + rate) : share(b.subtotal, rate, 100);
    b.fees = QList<qint64>{0, 0, 2000, 3550}[pick(0, 3)];
    // Offers and the setting together: never more than the goods.
    const qint64 offered = QList<qint64>{0, b.subtotal / 10, b.subtotal * 3 / 10 + b.subtotal / 5, b.subtotal + 5000}[pick(0, 3)];
    b.discount = std::min(offered, b.subtotal);
    qint64 total = b.subtotal + (b.inclusive ? 0 : b.gst) + b.fees - b.discount;
    if (pick(0, 1)) total = (total + 50) / 100 * 100;  // round-off
    b.total = std::max<qint64>(total, 0);
    switch (pick(0, 9)) {
      case 0: case 1: case 2: b.mode = "Cash"; break;
      case 3: case 4: b.mode = "UPI"; break;
      case 5: b.mode = "Credit Card"; break;
      case 6: case 7: {
        b.mode = "Split Pay";
        switch (pick(0, 3)) {
          case 0: break;
          case 1: b.upi = 0; break;
          case 2: b.upi = b.total / 3; break;
          default: b.upi = b.total + 5000;
        }
        break;
      }
      default:
        b.mode = "Credit";
        b.phone = kPhones[pick(0, 2)];
    }
    const int fate = pick(0, 24);
    if (fate < 2) b.status = "Cancelled";
    else if (fate < 4) b.status = "Returned";
    // An advance bill: part paid now, the cake picked up the day after.
    if (!b.credit() && !b.upi && b.total >= 1000 && pick(0, 6) == 0) {
      b.advance = b.total * pick(2, 6) / 10;
      b.pickup = at.date().addDays(1);
      b.phone = kPhones[pick(0, 2)];
    }
    return b;
  }

  std::mt19937 rng_;
  qint64 serial_ = 0;
};

// A day's money as a cashier counts it: cash, and everything else.
struct Money {
  qint64 cash = 0, digital = 0;
  // A split bill's UPI part is digital (all of it when the part is the bill or
  // more) and the rest cash; one that does not say is halved, the odd paisa to cash.
  void add(qint64 amount, const Bill& b) {
    if (b.mode == "Cash") {
      cash += amount;
    } else if (b.mode == "Split Pay") {
      const qint64 upi = b.upi ? std::min(*b.upi, amount) : amount / 2;
      digital += upi;
      cash += amount - upi;
    } else {
      digital += amount;
    }
  }
};

// What each view should show, worked out from the generated bills.
struct Expected {
  const QList<Bill>& bills;

  QList<const Bill*> standing() const {
    QList<const Bill*> out;
    for (const Bill& b : bills)
      if (!b.deletedThere) out.append(&b);
    return out;
  }
  // Money received for a bill: a credit bill's comes later, an advance bill's
  // advance now, a balance receipt's now.
  static qint64 received(const Bill& b) {
    if (!b.counted() || b.credit()) return 0;
    return b.advance ? *b.advance : b.total;
  }
  Money money(QDate day) const {
    Money m;
    for (const Bill* b : standing())
      if (b->at.date() == day) m.add(received(*b), *b);
    return m;
  }
  QStringList numbers(QDate day) const {
    QStringList out;
    for (const Bill* b : standing())
      if (b->at.date() == day) out << b->number;
    out.sort();
    return out;
  }
  // Sold bills (no balance receipt), counted, on the days from `first` to `last`.
  QList<const Bill*> sold(QDate first, QDate last) const {
    QList<const Bill*> out;
    for (const Bill* b : standing())
      if (b->counted() && !b->receipt() && b->at.date() >= first && b->at.date() <= last) out.append(b);
    return out;
  }
  qint64 billed(QDate first, QDate last) const {
    qint64 sum = 0;
    for (const Bill* b : sold(first, last)) sum += b->total;
    return sum;
  }
  qint64 collected(QDate first, QDate last) const {
    qint64 sum = 0;
    for (const Bill* b : standing())
      if (b->at.date() >= first && b->at.date() <= last) sum += received(*b);
    return sum;
  }
  // What the day's bills still owed at their sale: credit bills whole, advance bills their balance.
  qint64 owedAtSale(QDate day) const {
    qint64 sum = 0;
    for (const Bill* b : sold(day, day))
      sum += b->credit() ? b->total : b->advance ? b->total - *b->advance : 0;
    return sum;
  }
  QMap<QString, qint64> owedByPhone() const {
    QMap<QString, qint64> out;
    for (const Bill* b : sold(kToday.addDays(-kDays), kToday))
      if (b->credit() && b->total > 0) out[b->phone] += b->total;
    return out;
  }
  // The board's orders of a day: each bill with a line made that day once,
  // a returned one no longer an order; and the cancelled among them.
  std::pair<int, int> boardOrders(QDate day) const {
    int orders = 0, cancelled = 0;
    for (const Bill* b : standing()) {
      if (b->receipt() || b->boardDay() != day || b->is("returned")) continue;
      ++orders;
      cancelled += b->is("cancelled");
    }
    return {orders, cancelled};
  }
};

using one_set_views::shownPaise;

qint64 inPaise(double rupees) { return qRound64(rupees * 100); }

class GeneratedDaysTest : public test::ScreenTest, public ::testing::WithParamInterface<quint32> {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ShareService::setInstance(share);
    std::cout << "seed " << GetParam() << std::endl;
    for (const char* route : {"/api/credit-settlements", "/api/credit-payment-transactions", "/api/expenses",
                              "/api/customers"})
      backend.on("GET", route, ScriptedResponse::json(QJsonArray{}));
    orders = std::make_unique<test::OrdersBackend>(backend);
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    Generator gen(GetParam());
    bills = gen.days();

    // The till follows the shop day by day: each evening it reads the back
    // end's newest bills and keeps them by day.
    for (int d = kDays - 1; d >= 0; --d) {
      const QDate day = kToday.addDays(-d);
      Clock::setInstance(std::make_shared<FixedClock>(QDateTime(day, QTime(21, 0))));
      for (Bill b : bills) {
        if (b.at.date() != day) continue;
        b.clearedBy.clear();  // its balance is collected later
        orders->hold(jsonOf(b));
      }
      // The balances collected today clear their advance bills in the back end.
      for (const Bill& b : bills) {
        if (b.clearedBy.isEmpty() || b.at.date() != day.addDays(-1)) continue;
        orders->changeElsewhere(b.id, [&](QJsonObject& o) { o = jsonOf(b); });
      }
      fetch();
    }

    // Today this till cancels a bill, cancels and restores another, and takes one back.
    QList<Bill*> todays;
    for (Bill& b : bills)
      if (b.at.date() == kToday && b.counted() && !b.credit() && !b.advance && !b.receipt()) todays.append(&b);
    ASSERT_GE(todays.size(), 4) << "seed " << GetParam();
    OrdersNotifier& store = ref->read(ordersProvider);
    ASSERT_FALSE(test::runTask(store.cancelOrder(todays[0]->id)).has_value());
    todays[0]->status = "Cancelled";
    ASSERT_FALSE(test::runTask(store.cancelOrder(todays[1]->id)).has_value());
    ASSERT_FALSE(test::runTask(store.restoreDeletedOrder(todays[1]->id)).has_value());
    ASSERT_FALSE(test::runTask(store.refundOrder(todays[3]->id)).has_value());
    todays[3]->status = "returned";
    // Another till deletes one in the back office. Known by its id from
    // here on: the morning's bills added below move the list's items, and
    // with them every bill `todays` points at.
    const qint64 deletedThere = todays[2]->id;
    todays[2]->deletedThere = true;
    orders->deleteElsewhere(deletedThere);

    // The morning's small bills, before all of today's: the back end's newest
    // answer is today alone, and the older days are read from what was kept.
    int standingToday = 0;
    for (const Bill& b : bills) standingToday += b.at.date() == kToday && !b.deletedThere;
    for (int i = 0; standingToday < OrdersNotifier::kOrdersAsked; ++i, ++standingToday) {
      Bill f;
      f.id = 100000 + i;
      f.number = QStringLiteral("F-%1").arg(f.id);
      f.at = QDateTime(kToday, QTime(5, 0).addSecs(i));
      f.mode = "Cash";
      f.total = f.subtotal = 101;
      bills.append(f);
      orders->hold(jsonOf(f));
    }
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(kToday, QTime(21, 0))));
    fetch();
    ASSERT_TRUE(test::waitUntil([&] {
      if (!BillHistory::instance().idle()) return false;
      for (const OrderModel& b : test::runTask(BillHistory::instance().billsOf(kToday)))
        if (b.id == deletedThere) return false;
      return true;
    })) << "the bill deleted there is still kept";
  }
  // The till starts again: its cache holds only the newest of today's
  // bills, so the store lists no older day and each is read from what was kept.
  void startAgain() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ref = std::make_unique<ProviderContainer>();
    fetch();
    for (const OrderModel& b : ref->read(ordersProvider).state().value())
      ASSERT_EQ(b.createdAt.date(), kToday) << b.orderNumber.toStdString() << " is still in the store";
  }
  void TearDown() override {
    ShareService::setInstance(nullptr);
    ScreenTest::TearDown();
  }

  // One read of the back end, merged and kept. The store lists the answer
  // and, besides, the bills of its cache older than the answer's oldest: a
  // newest-N answer says nothing of those, so they are not counted here.
  void fetch() {
    OrdersNotifier& store = ref->read(ordersProvider);
    QSet<qint64> answered;
    for (const QJsonValue& v : orders->newest(OrdersNotifier::kOrdersAsked)) answered.insert(v.toObject().value("id").toInteger());
    const int before = backend.requestsTo("GET", "/api/orders").size();
    const auto listsTheAnswer = [&] {
      QSet<qint64> missing = answered;
      for (const OrderModel& o : store.state().valueOrNull().value_or(QList<OrderModel>())) missing.remove(o.id);
      return missing.isEmpty();
    };
    ASSERT_TRUE(test::waitUntil([&] {
      if (!store.isFetching() && backend.requestsTo("GET", "/api/orders").size() == before) store.fetchOrders();
      return !store.isFetching() && backend.requestsTo("GET", "/api/orders").size() > before && listsTheAnswer();
    })) << "seed " << GetParam();
    ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
  }

  QDate first() const { return kToday.addDays(1 - kDays); }

  std::shared_ptr<test::RecordingShareService> share = std::make_shared<test::RecordingShareService>();
  std::unique_ptr<test::OrdersBackend> orders;
  QList<Bill> bills;
};

TEST_P(GeneratedDaysTest, EveryViewListsAndCountsTheGeneratedBills) {
  const Expected want{bills};
  SCOPED_TRACE("seed " + std::to_string(GetParam()));

  ASSERT_NO_FATAL_FAILURE(startAgain());

  // The board of each day: its orders once each, by pick-up day. An older
  // day's bills come only from what was kept, a bill sold on an earlier day
  // for pick-up on the board's day among them.
  for (QDate day = first(); day <= kToday; day = day.addDays(1)) {
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    nav->push([this, day](Navigator& n) -> QWidget* { return new DailyOrdersScreen(*ref, n, day); });
    auto* board = waitForTop<DailyOrdersScreen>();
    ASSERT_NE(board, nullptr);
    const auto count = [&](const char* name) {
      auto* card = board->findChild<QFrame*>(name);
      return card ? card->findChild<QLabel*>("count")->text() : QString();
    };
    const auto [orders, cancelled] = want.boardOrders(day);
    EXPECT_TRUE(test::waitUntil([&] {
      return count("summary_Total_Orders") == QString::number(orders) &&
             count("summary_Cancelled") == QString::number(cancelled);
    })) << count("summary_Total_Orders").toStdString() << " orders for " << orders << ", "
        << count("summary_Cancelled").toStdString() << " cancelled for " << cancelled;
    nav->pop();
  }

  // The bills of each day, and the spreadsheet of the oldest.
  for (QDate day = first(); day <= kToday; day = day.addDays(1)) {
    SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
    nav->push([this, day](Navigator& n) -> QWidget* { return new BillsScreen(*ref, n, QDateTime(day, QTime(12, 0))); });
    auto* list = waitForTop<BillsScreen>();
    ASSERT_NE(list, nullptr);
    QStringList shown;
    EXPECT_TRUE(test::waitUntil([&] {
      shown.clear();
      for (const OrderModel& row : list->listed().rows) shown << row.orderNumber;
      shown.sort();
      return shown == want.numbers(day);
    })) << shown.size() << " listed for " << want.numbers(day).size();
    const bills::BillsList& l = list->listed();
    int receipts = 0;
    for (const Bill* b : want.standing()) receipts += b->at.date() == day && b->receipt() && b->counted();
    EXPECT_EQ(l.bills, int(want.sold(day, day).size()));
    EXPECT_EQ(l.creditPayments, receipts);
    EXPECT_EQ(inPaise(l.billed), want.billed(day, day));
    EXPECT_EQ(inPaise(l.collected), want.collected(day, day));
    EXPECT_EQ(inPaise(l.creditDue), want.owedAtSale(day));
    if (day == first()) {
      share->requests.clear();
      QTest::mouseClick(list->excelButton(), Qt::LeftButton);
      EXPECT_TRUE(test::waitUntil([&] { return !share->requests.isEmpty(); }));
      if (!share->requests.isEmpty()) {
        const QJsonArray rows = test::workbook(share->requests[0].files[0].bytes)[QStringLiteral("rows")].toArray();
        QMap<QString, QString> amounts;
        for (qsizetype i = 1; i < rows.size(); ++i) {
          const QStringList r = test::rowValues(rows[i]);
          amounts[r[1]] = r[4];
        }
        QMap<QString, QString> wanted;
        for (const Bill* b : want.standing())
          if (b->at.date() == day) wanted[b->number] = b->counted() ? rupees(b->total) : b->status.toUpper();
        EXPECT_EQ(amounts, wanted);
      }
    }
    nav->pop();
  }

  // Reports over every day.
  {
    ReportsNotifier& reports = ref->read(reportsEngineProvider);
    test::runTask(reports.fetchReports(TimeFilter::Custom, DateRange{first(), kToday}));
    const int count = int(want.sold(first(), kToday).size());
    EXPECT_TRUE(test::waitUntil([&] { return reports.state().hasData() && reports.state().value().billsCount == count; }))
        << (reports.state().hasData() ? reports.state().value().billsCount : -1) << " bills for " << count;
    if (reports.state().hasData()) {
      EXPECT_EQ(inPaise(reports.state().value().billed), want.billed(first(), kToday));
      EXPECT_EQ(inPaise(reports.state().value().totalSales), want.collected(first(), kToday));
    }
  }

  // The due tab: each customer owes the credit bills of every day once.
  {
    nav->push([this](Navigator& n) -> QWidget* { return new CustomersScreen(*ref, n, 1); });
    auto* customers = waitForTop<CustomersScreen>();
    ASSERT_NE(customers, nullptr);
    QMap<QString, qint64> shown;
    EXPECT_TRUE(test::waitUntil([&] {
      shown.clear();
      for (const auto& row : customers->dueRows())
        if (inPaise(row.totalDue) > 0) shown[row.phone] += inPaise(row.totalDue);
      return shown == want.owedByPhone();
    })) << shown.size() << " customers owing, " << want.owedByPhone().size() << " expected";
    nav->pop();
  }

  // The live dashboard's goal: what today billed.
  {
    const qint64 percent = std::min<qint64>(100, want.billed(kToday, kToday) * 100 / inPaise(kDailySalesGoal));
    LiveDashboardScreen dashboard(*ref);
    const auto goal = [&] {
      auto* l = dashboard.findChild<QLabel*>("goalText");
      return l ? l->text() : QString();
    };
    EXPECT_TRUE(test::waitUntil([&] { return goal().startsWith(QString::number(percent) + '%'); }))
        << goal().toStdString() << " for " << percent << "%";
  }

  // Today's page on each day; the oldest closed with its cash counted moves
  // to the day after and shows that day's kept bills.
  {
    nav->push([this](Navigator& n) -> QWidget* { return new TodayScreen(*ref, n); });
    auto* page = waitForTop<TodayScreen>();
    ASSERT_NE(page, nullptr);
    const auto shown = [&](const char* name) {
      QLabel* l = page->findChild<QLabel*>(name);
      return l ? l->text() : QString();
    };
    const auto showsDay = [&](QDate day) {
      const Money m = want.money(day);
      EXPECT_TRUE(test::waitUntil([&] {
        return page->selectedDate() == day && shownPaise(shown("CashSalesValue")) == m.cash &&
               shownPaise(shown("DigitalSalesValue")) == m.digital &&
               shownPaise(shown("SalesValue")) == m.cash + m.digital;
      })) << day.toString(Qt::ISODate).toStdString() << ": " << shown("CashSalesValue").toStdString() << " + "
          << shown("DigitalSalesValue").toStdString() << " for " << m.cash << " + " << m.digital << " paise, showing "
          << page->selectedDate().toString(Qt::ISODate).toStdString();
      EXPECT_EQ(shown("OrdersCount"), QString::number(want.sold(day, day).size()));
    };
    for (QDate day = first(); day <= kToday; day = day.addDays(1)) {
      page->selectDate(day);
      showsDay(day);
    }
    page->selectDate(first());
    showsDay(first());
    QTest::mouseClick(page->findChild<QToolButton*>("EditActualCashButton"), Qt::LeftButton);
    AppDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
      for (AppDialog* d : nav->findChildren<AppDialog*>())
        if (d->isVisible()) dialog = d;
      return dialog != nullptr;
    }));
    auto* field = dialog->findChild<QLineEdit*>("DayCashField");
    ASSERT_NE(field, nullptr);
    field->clear();
    QTest::keyClicks(field, rupees(want.money(first()).cash));
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "Save") QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->isVisible(); }));
    // The drawer holds what the day's cash came to: nothing to explain at the close.
    EXPECT_TRUE(test::waitUntil([&] {
      return shownPaise(shown("ExpectedCashValue")) == want.money(first()).cash && shownPaise(shown("DifferenceValue")) == 0;
    })) << "expected " << shown("ExpectedCashValue").toStdString() << ", counted " << shown("ActualCashValue").toStdString()
        << ", difference " << shown("DifferenceValue").toStdString() << ", opening " << shown("OpeningCashValue").toStdString();
    QTest::mouseClick(page->findChild<QPushButton*>("CloseDayButton"), Qt::LeftButton);
    showsDay(first().addDays(1));
  }
}

// Printed as each case starts: a failing seed is run again by its number.
INSTANTIATE_TEST_SUITE_P(Seeds, GeneratedDaysTest, ::testing::Values(11u, 29u, 47u, 83u, 131u));

}  // namespace generated_days
}  // namespace tallimor
