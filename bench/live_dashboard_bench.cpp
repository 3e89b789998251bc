#include "core/platform/clock.h"
#include "features/bills/dashboard/live_dashboard_logic.h"
#include "features/bills/dashboard/screens/live_dashboard_screen.h"
#include "features/orders/models/bill_list_changes.h"
#include "features/orders/providers/orders_provider.h"
#include "kept_history.h"
#include "quiet_shop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace tallimor {
namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 0));

// A year of orders, newest first: almost all completed on earlier days, a few
// pending today (some with a pickup line), every one with two lines.
const QList<OrderModel>& yearOfOrders() {
  static const QList<OrderModel> orders = [] {
    QList<OrderModel> out;
    const int n = 100'000;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
      OrderModel o;
      o.id = n - i;
      o.orderNumber = QStringLiteral("ORD-%1").arg(n - i);
      o.createdAt = kNow.addSecs(-qint64(i) * 300).toUTC();  // as the store reads them
      o.status = i % 100 == 0 ? QStringLiteral("Pending") : QStringLiteral("Completed");
      o.total = 250;
      QJsonArray lines{QJsonObject{{"name", "Black Forest"}, {"quantity", 1}, {"category", "Cakes"}},
                       QJsonObject{{"name", "Cola"}, {"quantity", 2}, {"category", "Drinks"}}};
      if (i % 200 == 0) {
        QJsonObject first = lines[0].toObject();
        first.insert("pickupDate", "2026-03-10T00:00:00.000");
        first.insert("pickupTime", "4:30 PM");
        lines[0] = first;
      }
      o.itemsJson = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
      out << o;
    }
    return out;
  }();
  return orders;
}

const QList<Category> kCategories{{1, QStringLiteral("Cakes")}, {2, QStringLiteral("Drinks")}};

// What the one-second tick redoes for the kitchen section, as the screen
// runs it: the store's list is the one of the last tick, so the bills the
// sections read are those of the last tick too.
void BM_KitchenTicketsTick(benchmark::State& state) {
  const auto& orders = yearOfOrders();
  BillsPassing today(ShownOnDashboard(kNow.date()));
  KitchenTicketsMemo memo;
  today.follow(orders, {});
  benchmark::DoNotOptimize(kitchenTickets(today.bills(), {}, kCategories, kNow, &memo));
  for (auto _ : state) {
    today.follow(orders, {});
    benchmark::DoNotOptimize(kitchenTickets(today.bills(), {}, kCategories, kNow, &memo));
  }
}
BENCHMARK(BM_KitchenTicketsTick)->Unit(benchmark::kMillisecond);

// What a publish of the store costs the sections that count bills, as the
// screen runs them: one bill of the 100,000 changed (a status step, on a
// bill of today and on one of an earlier day in turn), the bills the
// sections read followed, then the ready queue, the goal and the deliveries
// worked out over them. The store's own copy of its
// list is made, and the list it replaces let go, outside the timing: they
// are the store's cost, the same with or without the dashboard.
void BM_StoreChangeSections(benchmark::State& state) {
  QList<OrderModel> store = yearOfOrders();
  BillsPassing today(ShownOnDashboard(kNow.date()));
  today.follow(store, {});
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QList<OrderModel> next = store;
    next.detach();
    OrderModel& changed = next[round % 2 ? 50'001 : 1];
    changed.status = changed.status == QStringLiteral("Pending") ? QStringLiteral("Completed") : QStringLiteral("Pending");
    ++round;
    state.ResumeTiming();
    today.follow(next, {});
    const QList<OrderModel>& bills = today.bills();
    benchmark::DoNotOptimize(readyQueue(bills, {QStringLiteral("Cakes")}, kCategories, kNow.date()));
    benchmark::DoNotOptimize(goalPercent(bills, kNow.date()));
    benchmark::DoNotOptimize(deliveryRows(bills, kNow));
    state.PauseTiming();
    store = std::move(next);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StoreChangeSections)->Unit(benchmark::kMillisecond);

// Opening the dashboard, shown and painted, over the year of orders in the
// store and 100,000 bills kept by day that the store no longer holds (200 a
// day up to today): the sections read today's of them.
struct Afternoon {
  Afternoon() { Clock::setInstance(std::make_shared<FixedClock>(kNow)); }
  ~Afternoon() { Clock::setInstance(nullptr); }
};

struct BusyDashboard : Afternoon, bench::QuietShop {
  BusyDashboard() {
    bench::keepHistory(kNow.date(), 100'000, [](OrderModel& o, int i) {
      o.status = i % 100 == 0 ? QStringLiteral("Pending") : QStringLiteral("Completed");
      o.itemsJson = QStringLiteral(R"([{"name":"Plum Cake","quantity":1,"category":"Cakes"}])");
    });
    refill();
  }
  void refill() {
    auto& store = ref.read(ordersProvider);
    if (!store.state().hasData() || store.state().value().size() != yearOfOrders().size())
      store.setState(OrdersState::data(yearOfOrders()));
  }
};

void BM_LiveDashboardScreenOpen(benchmark::State& state) {
  BusyDashboard shop;
  bench::timeOpening(
      state, [&] { return bench::shown(new LiveDashboardScreen(shop.ref), 1280, 800); }, bench::AnyRows(),
      [&] { shop.refill(); });
}
BENCHMARK(BM_LiveDashboardScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace tallimor
