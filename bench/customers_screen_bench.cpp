// The customers screen of a shop with 20,000 customers, offscreen:
// - opening it on ALL CUSTOMERS, shown and painted;
// - one keystroke in the ALL CUSTOMERS search, the list redrawn;
// - the customers list published again unchanged (as a reload does);
// - the DUE CUSTOMER tab over 100,000 bills, 5,000 of them on credit to as
//   many customers: opening on it, a keystroke in its search, and the bills
//   published again with no credit bill changed;
// - a sync pass delivering 200 of those bills, one by one, while the DUE
//   CUSTOMER tab is open.
#include "kept_history.h"
#include "quiet_shop.h"
#include "features/customers/providers/customer_provider.h"
#include "features/customers/screens/customers_screen.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/orders_provider.h"

#include <QLineEdit>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

constexpr int kCustomers = 20000;

const QList<Customer>& customers() {
  static const QList<Customer> list = [] {
    QList<Customer> out;
    out.reserve(kCustomers);
    for (int i = 0; i < kCustomers; ++i) {
      Customer c;
      c.id = i + 1;
      c.fullName = QStringLiteral("Customer %1").arg(i);
      c.mobileNumber = QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'));
      if (i % 5 == 0) c.idNo = QStringLiteral("R-%1").arg(i);
      if (i % 7 == 0) c.locationUrl = QStringLiteral("maps.app.goo.gl/x%1").arg(i);
      c.createdAt = QStringLiteral("2025-01-01 10:00:00");
      out << c;
    }
    return out;
  }();
  return list;
}

// Beside the store, 100,000 bills kept by day that it no longer holds, every
// twentieth on credit to one of the customers owing on the store's bills: the
// screen reads every kept credit bill, of any day.
struct CustomersShop : bench::QuietShop {
  CustomersShop() {
    bench::keepHistory(QDate(2026, 3, 10), 100000, [](OrderModel& o, int i) {
      if (i % 20 != 0) return;
      const Customer& who = customers()[(i / 20 % 5000) * 4];
      o.paymentMode = QStringLiteral("Credit");
      o.customerPhone = who.mobileNumber;
      o.customerName = who.fullName;
    });
    ref.read(ordersProvider).setState(OrdersState::data({}));
    publish();
  }
  // A screen's reload never ends here and leaves the store loading: the list
  // is put back before the next screen opens on it.
  void publish() { ref.read(customerProvider).setState(AsyncValue<QList<Customer>>::data(customers())); }
};

CustomersScreen* openCustomers(CustomersShop& shop, int tab = 0) {
  shop.publish();
  return bench::shown(new CustomersScreen(shop.ref, shop.nav, tab), 1000, 720);
}

void BM_CustomersScreenOpen(benchmark::State& state) {
  CustomersShop shop;
  bench::timeOpening(
      state, [&] { return openCustomers(shop); },
      [](QWidget* s) { return static_cast<CustomersScreen*>(s)->shownCustomers().size() == kCustomers; });
}

void BM_CustomersScreenKeystroke(benchmark::State& state) {
  CustomersShop shop;
  CustomersScreen* s = openCustomers(shop);
  s->allSearch()->show();
  bench::timeKeystrokes(state, s->allSearch(), QStringLiteral("Customer 1234"));
  delete s;
}

// The same 20,000 customers published again: nothing on screen changes.
void BM_CustomersScreenSameListAgain(benchmark::State& state) {
  CustomersShop shop;
  CustomersScreen* s = openCustomers(shop);
  for (auto _ : state) {
    QList<Customer> copy = customers();
    copy.detach();
    shop.ref.read(customerProvider).setState(AsyncValue<QList<Customer>>::data(copy));
    QApplication::processEvents();
  }
  delete s;
}

constexpr int kBills = 100000;
constexpr int kOnCredit = 5000;

const QList<OrderModel>& bills() {
  static const QList<OrderModel> list = [] {
    QList<OrderModel> out;
    out.reserve(kBills);
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < kBills; ++i) {
      OrderModel o;
      o.id = i + 1;
      o.orderNumber = QStringLiteral("INV-%1").arg(i);
      o.status = QStringLiteral("Completed");
      o.total = 100 + i % 50;
      o.createdAt = start.addSecs(60LL * i);
      // Every twentieth bill on credit, each to a customer of its own.
      const bool credit = i % (kBills / kOnCredit) == 0;
      o.paymentMode = credit ? QStringLiteral("Credit") : QStringLiteral("Cash");
      if (credit) {
        const int who = (i / (kBills / kOnCredit)) * (kCustomers / kOnCredit);
        o.customerPhone = customers()[who].mobileNumber;
        o.customerName = customers()[who].fullName;
      }
      out << o;
    }
    return out;
  }();
  return list;
}

struct DueShop : CustomersShop {
  DueShop() { ref.read(ordersProvider).setState(OrdersState::data(bills())); }
};

CustomersScreen* openDue(DueShop& shop) { return openCustomers(shop, 2); }

// Timed until the tab shows its rows or, while every day's kept credit bills
// are read on another thread, its busy ring; then, untimed, until the rows
// show: `rows_ms` after the open and `longest_turn_ms`, the longest the
// till's thread was held meanwhile (the rows grouped and drawn among it).
void BM_DueTabOpen(benchmark::State& state) {
  DueShop shop;
  const auto open = [&] {
    CustomersScreen* s = openDue(shop);
    state.PauseTiming();
    QElapsedTimer after;
    after.start();
    state.counters["longest_turn_ms"] = bench::settle([s] { return s->dueRows().size() == kOnCredit; });
    state.counters["rows_ms"] = after.elapsed();
    state.ResumeTiming();
    return s;
  };
  bench::timeOpening(state, open, [](QWidget* s) { return static_cast<CustomersScreen*>(s)->dueRows().size() == kOnCredit; });
}

void BM_DueTabKeystroke(benchmark::State& state) {
  DueShop shop;
  CustomersScreen* s = openDue(shop);
  bench::timeKeystrokes(state, s->dueSearch(), QStringLiteral("Customer 1234"));
  delete s;
}

// The same 100,000 bills published again (a reload that changed no credit bill).
void BM_DueTabSameBillsAgain(benchmark::State& state) {
  DueShop shop;
  CustomersScreen* s = openDue(shop);
  if (bench::settle([s] { return s->dueRows().size() == kOnCredit; }) < 0)
    state.SkipWithError("the due tab does not show its rows");
  QList<OrderModel> previous;
  for (auto _ : state) {
    // A reload's list is a list of its own: made outside the timing. The list
    // it replaces is held here and let go outside the timing too: freeing it
    // is the store's cost, the same with or without this screen.
    state.PauseTiming();
    QList<OrderModel> copy = bills();
    copy.detach();
    previous = shop.ref.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>());
    state.ResumeTiming();
    shop.ref.read(ordersProvider).setState(OrdersState::data(std::move(copy)));
    QApplication::processEvents();
  }
  delete s;
}

// The event loop runs, idle, for `ms`: the back end's answer on its way.
void idleFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A sync pass delivers 200 bills made on this till, one by one, `range(0)`
// ms apart, while the DUE CUSTOMER tab is open (`range(1)` 1) on 100,000 bills: each
// delivery gives a bill the back end's id and number. Every one of the 200
// is a credit bill, so each renames a due bill. Timed: the till's thread from
// the first delivery until the list shows the last one's new number. The
// store's list is put back before each pass, outside the timing.
void BM_DueTabDuringASyncPass(benchmark::State& state) {
  constexpr int kPassed = 200;
  constexpr qint64 kMadeHere = 1'700'000'000'000;
  const int apartMs = int(state.range(0));
  QList<OrderModel> before = bills();
  QList<OrderDelivery::Held> pass;
  qsizetype lastAt = 0;
  for (qsizetype i = 0; i < before.size() && pass.size() < kPassed; i += kBills / kPassed) {
    lastAt = i;
    OrderModel& o = before[i];
    o.id = kMadeHere + i;
    pass << OrderDelivery::Held{QString::number(o.id), QString::number(5'000'000 + i), "B-" + o.orderNumber};
  }
  DueShop shop;
  auto& store = shop.ref.read(ordersProvider);
  // The silent back end never answers: the store's first fetch gives up
  // after its receive limit and shows its (empty) cache. That is waited out
  // before the pass's list is put in place; the next fetch is 15 s away.
  while (store.isFetching()) idleFor(50);
  store.setState(OrdersState::data(before));
  // range(1) 0: no screen open, the store's own share of the pass.
  auto* s = state.range(1) ? static_cast<QObject*>(openDue(shop)) : new QObject;
  // The kept bills are read beside the till's thread: the rows show after.
  if (state.range(1) && bench::settle([s] { return static_cast<CustomersScreen*>(s)->dueRows().size() == kOnCredit; }) < 0)
    state.SkipWithError("the due tab does not show its rows");
  // A rename keeps a bill in its place: the look at the last one is not the
  // bench's own scan of 100,000 bills every few milliseconds.
  const auto lastShown = [&] { return store.state().value().value(lastAt).orderNumber == pass.last().number; };
  int publishes = 0;
  QObject::connect(&store, &OrdersNotifier::changed, s, [&publishes] { ++publishes; });
  for (auto _ : state) {
    state.PauseTiming();
    // The store's list is its own, as its merge leaves it, not one this
    // bench holds too: a held list is copied at the first rename.
    QList<OrderModel> own = before;
    own.detach();
    store.setState(OrdersState::data(std::move(own)));
    QApplication::processEvents();
    publishes = 0;
    state.ResumeTiming();
    for (const OrderDelivery::Held& bill : pass) {
      emit OrderDelivery::instance().delivered({bill});
      if (apartMs > 0) idleFor(apartMs);
      QApplication::processEvents();
    }
    // Woken by the store's publishes rather than looking every few
    // milliseconds through the 2 s wait: the looking was the bench's own cost.
    if (!lastShown()) {
      QEventLoop shown;
      QTimer::singleShot(5000, &shown, &QEventLoop::quit);
      QObject::connect(&store, &OrdersNotifier::changed, &shown, [&] {
        if (lastShown()) shown.quit();
      });
      shown.exec();
    }
    if (!lastShown()) state.SkipWithError("the pass's last bill never showed its new number");
    state.counters["publishes"] = publishes;
  }
  delete s;
}

}  // namespace

BENCHMARK(BM_DueTabDuringASyncPass)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Args({0, 1})
    ->Args({10, 1})
    ->Args({0, 0})
    ->Args({10, 0});
BENCHMARK(BM_DueTabOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueTabKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueTabSameBillsAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersScreenOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersScreenKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersScreenSameListAgain)->Unit(benchmark::kMillisecond);
