#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/utils/second_ticker.h"
#include "features/bills/dashboard/dashboard_providers.h"
#include "features/bills/dashboard/live_dashboard_logic.h"
#include "features/bills/dashboard/screens/live_dashboard_screen.h"
#include "features/orders/models/bill_list_changes.h"
#include "features/orders/providers/orders_provider.h"
#include "features/party_hall/data/party_hall_service.h"
#include "kept_history.h"
#include "quiet_shop.h"

#include <QAbstractItemView>
#include <QJsonObject>
#include <QLabel>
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
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(kNow);
  Afternoon() { Clock::setInstance(clock); }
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

// The year's orders hold 500 pending tickets of today (a pickup line today).
bool showsTheKitchen(QWidget* screen) {
  auto* tickets = screen->findChild<QAbstractItemView*>(QStringLiteral("kitchenTickets"));
  return tickets && tickets->model()->rowCount() >= 500;
}

void BM_LiveDashboardScreenOpen(benchmark::State& state) {
  BusyDashboard shop;
  bench::timeOpening(
      state, [&] { return bench::shown(new LiveDashboardScreen(shop.ref), 1280, 800); }, showsTheKitchen,
      [&] { shop.refill(); });
}
BENCHMARK(BM_LiveDashboardScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// The one-second tick of the open dashboard, worked out and painted, with
// its 500 kitchen tickets: within a minute (0) or a minute on at every tick
// (1: every ticket's time moves on, as once a minute).
void BM_LiveDashboardScreenTick(benchmark::State& state) {
  BusyDashboard shop;
  std::unique_ptr<LiveDashboardScreen> screen(bench::shown(new LiveDashboardScreen(shop.ref), 1280, 800));
  if (!showsTheKitchen(screen.get())) {
    state.SkipWithError("the screen does not show its tickets");
    return;
  }
  for (auto _ : state) {
    if (state.range(0)) shop.clock->advanceSecs(60);
    SecondTicker::instance().fire();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_LiveDashboardScreenTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

// A busy hall day: 300 bookings today among a year of the shop's bookings
// (20,000), on the open dashboard over the busy store. A change of the
// bookings (one made, then cancelled: 0) or a publish of the store (one of
// today's bills a status on: 1), worked out and painted. Each can rename a
// booking's invoice, so each lays today's bookings out again.
QJsonObject hallBooking(int i, const QDate& day) {
  return QJsonObject{{"id", 1 + i}, {"hall_id", 1 + i % 3}, {"booking_date", day.toString(Qt::ISODate)},
                     {"start_time", QTime(8, 0).addSecs((i % 900) * 60).toString("HH:mm:ss")},
                     {"end_time", "23:00:00"}, {"customer_name", QStringLiteral("Guest %1").arg(i)},
                     {"customer_phone", QStringLiteral("98765%1").arg(i % 100000, 5, 10, QLatin1Char('0'))}};
}

// Today's bookings on show, as rows of a list or as labels.
int hallRowsShown(QWidget* screen) {
  QWidget* hall = screen->findChild<QWidget*>(QStringLiteral("section2"));
  if (!hall) return 0;
  int rows = 0;
  for (auto* view : hall->findChildren<QAbstractItemView*>())
    if (view->isVisibleTo(screen)) rows += view->model()->rowCount();
  for (auto* label : hall->findChildren<QLabel*>())
    if (label->isVisibleTo(screen) && label->text().startsWith(QStringLiteral("Guest "))) ++rows;
  return rows;
}

void BM_LiveDashboardHallDay(benchmark::State& state) {
  BusyDashboard shop;
  QList<QJsonObject> year;
  for (int i = 0; i < 20'000; ++i) {
    const int day = i % 364 - 182;  // half a year either side of today, not today
    year << hallBooking(i, kNow.date().addDays(day < 0 ? day : day + 1));
  }
  QList<QJsonObject> today;
  for (int i = 0; i < 300; ++i) today << hallBooking(100'000 + i, kNow.date());
  // The screen's own read of the bookings finds no back end and answers
  // with the shop's copy on this device: these.
  QJsonArray kept;
  for (const QJsonObject& b : year + today) kept.append(b);
  PreferencesStore::instance()->setString(PartyHallService::kBookingsCacheKey,
                                          QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
  auto& bookings = shop.ref.read(partyHallBookingsProvider);
  bookings.setState(BookingsState::data(year + today));
  std::unique_ptr<LiveDashboardScreen> screen(bench::shown(new LiveDashboardScreen(shop.ref), 1280, 800));
  QApplication::processEvents();
  if (const int shown = hallRowsShown(screen.get()); shown != 300) {
    state.SkipWithError(QStringLiteral("the screen shows %1 of today's 300 bookings").arg(shown).toStdString().c_str());
    return;
  }
  auto& store = shop.ref.read(ordersProvider);
  QList<OrderModel> orders = store.state().value();
  int round = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      QList<QJsonObject> next = year + today;
      if (round % 2 == 0) next.insert(int(year.size()) + 150, hallBooking(200'000, kNow.date()));
      bookings.setState(BookingsState::data(next));
    } else {
      OrderModel& bill = orders[round % 2];  // of today, newest first
      bill.status = bill.status == QStringLiteral("Pending") ? QStringLiteral("Completed") : QStringLiteral("Pending");
      store.setState(OrdersState::data(orders));
    }
    ++round;
    QApplication::processEvents();
  }
}
BENCHMARK(BM_LiveDashboardHallDay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace tallimor
