// The reports screen over a store of 20,000 bills spread over a year and 2,000
// expenses, offscreen. Goal: opening within 200 ms.
// - opening it on today's sales (24 hourly points), shown and painted;
// - opening it on the whole year's sales, one point a day (365 points);
// - the whole year's expenses: the daily curve and the category ring.
// Beside the store, the till keeps 100,000 bills by day (200 a day over the
// 500 days up to the evening) that the store no longer holds: the year reads
// 365 days of them.
#include "core/platform/clock.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/orders_provider.h"
#include "features/reports/providers/reports_provider.h"
#include "features/reports/screens/reports_screen.h"
#include "features/reports/widgets/report_charts.h"
#include "quiet_shop.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace tallimor;

namespace {

constexpr int kBills = 20000;
constexpr int kKept = 100000;
const QDate kFirstDay(2025, 1, 1);
const QDateTime kEvening(QDate(2025, 12, 31), QTime(21, 0));
const DateRange kYear{kFirstDay, kEvening.date()};

QList<OrderModel> yearOfBills() {
  QList<OrderModel> out;
  out.reserve(kBills);
  const QJsonArray lines{QJsonObject{{"name", "Cake"}, {"quantity", 1}, {"price", 450}},
                         QJsonObject{{"name", "Candles"}, {"quantity", 2}, {"price", 20}}};
  const QString items = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
  const qint64 spread = QDateTime(kFirstDay, QTime(0, 0)).secsTo(kEvening) / kBills;
  for (int i = 0; i < kBills; ++i) {
    OrderModel o;
    o.id = i + 1;
    o.orderNumber = QStringLiteral("INV-%1").arg(i + 1);
    o.total = 100 + i % 700;
    o.status = i % 40 ? QStringLiteral("Completed") : QStringLiteral("Cancelled");
    o.paymentMode = i % 3 ? QStringLiteral("Cash") : QStringLiteral("UPI");
    o.itemsJson = items;
    o.createdAt = QDateTime(kFirstDay, QTime(0, 0)).addSecs(spread * i);
    out.append(o);
  }
  return out;
}

// Bills the store lacks (numbered past it), `count` from `first`, 200 a day.
QList<OrderModel> keptBills(int first, int count) {
  QList<OrderModel> out;
  out.reserve(count);
  const QString items = QStringLiteral(R"([{"name":"Plum Cake","quantity":1,"price":450}])");
  for (int i = first; i < first + count; ++i) {
    OrderModel o;
    o.id = 1000000 + i;
    o.orderNumber = QStringLiteral("KEPT-%1").arg(i);
    o.total = 450;
    o.status = QStringLiteral("Completed");
    o.paymentMode = i % 3 ? QStringLiteral("Cash") : QStringLiteral("UPI");
    o.itemsJson = items;
    o.createdAt = QDateTime(kEvening.date().addDays(-(i / 200)), QTime(19, 0)).addSecs(-(i % 200) * 30);
    out.append(o);
  }
  return out;
}

QList<ExpenseModel> yearOfExpenses() {
  static const char* const categories[] = {"Dairy", "Fuel", "Rent", "Flour", "Sugar", ""};
  QList<ExpenseModel> out;
  for (int i = 0; i < 2000; ++i)
    out.append(ExpenseModel(QStringLiteral("Cash"), QDateTime(kFirstDay, QTime(8, 0)).addSecs(15700LL * i),
                            QStringLiteral("e-%1").arg(i), QStringLiteral("Item"), QLatin1String(categories[i % 6]),
                            40 + i % 300));
  return out;
}

// The till's evening, from before its stores are made until they are gone.
struct Evening {
  Evening() { Clock::setInstance(std::make_shared<FixedClock>(kEvening)); }
  ~Evening() { Clock::setInstance(nullptr); }
};

struct BusyYear : Evening, bench::QuietShop {
  const QList<OrderModel> bills = yearOfBills();
  const QList<ExpenseModel> expenses = yearOfExpenses();
  BusyYear() {
    for (int first = 0; first < kKept; first += 1000) QCoro::waitFor(BillHistory::instance().keep(keptBills(first, 1000)));
    refill();
  }
  // A store's first load may fail after it was filled and fall back to an
  // empty cache: it is filled again.
  void refill() {
    QApplication::processEvents();
    auto& orders = ref.read(ordersProvider);
    if (!orders.state().hasData() || orders.state().value().size() != bills.size())
      orders.setState(OrdersState::data(bills));
    if (ref.read(expensesProvider).state().size() != expenses.size()) ref.read(expensesProvider).setState(expenses);
  }
};

// The screen shown and painted, on the whole year when `year` is set.
ReportsScreen* openReports(BusyYear& shop, bool year, bool expenses) {
  auto* s = bench::shown(new ReportsScreen(shop.ref), 480, 1000);
  if (expenses) s->selectTab(true);
  if (year) s->confirmCustomRange(kYear);
  QApplication::processEvents();
  return s;
}

// Timed until the screen shows its figures or, while a long period's kept
// bills are read on another thread, its busy ring. Then, untimed, until the
// figures show: `figures_ms` after the open, and `longest_turn_ms`, the
// longest the till's thread was held meanwhile (the figures counted and
// drawn among it).
void timeReports(benchmark::State& state, bool year, bool expenses) {
  BusyYear shop;
  const auto points = [&](QWidget* w) {
    const LineChart* chart = static_cast<ReportsScreen*>(w)->chart();
    state.counters["points"] = chart ? double(chart->points().size()) : 0;
    return chart && !chart->points().isEmpty();
  };
  const auto open = [&] {
    ReportsScreen* s = openReports(shop, year, expenses);
    state.PauseTiming();
    QElapsedTimer after;
    after.start();
    state.counters["longest_turn_ms"] =
        bench::settle([&] { return shop.ref.read(reportsEngineProvider).state().hasData(); });
    QApplication::processEvents();
    state.counters["figures_ms"] = after.elapsed();
    state.ResumeTiming();
    return s;
  };
  bench::timeOpening(state, open, points, [&] { shop.refill(); });
}

void BM_ReportsScreenOpenToday(benchmark::State& state) { timeReports(state, false, false); }
void BM_ReportsScreenOpenYear(benchmark::State& state) { timeReports(state, true, false); }
void BM_ReportsScreenOpenYearExpenses(benchmark::State& state) { timeReports(state, true, true); }
void BM_ReportsScreenFirstOpenYear(benchmark::State& state) { timeReports(state, true, false); }

}  // namespace

BENCHMARK(BM_ReportsScreenOpenToday)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReportsScreenOpenYear)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReportsScreenOpenYearExpenses)->Unit(benchmark::kMillisecond)->Iterations(10);
// The first opening on the year after the till started: nothing of the
// year read yet.
BENCHMARK(BM_ReportsScreenFirstOpenYear)->Unit(benchmark::kMillisecond)->Iterations(1);
