// The bills history screen over a busy shop, offscreen: 100,000 orders in the
// store, 5,000 of them on the day shown, and 1,000 credit payments and 1,000
// credit settlements received that day for bills of earlier days.
// - opening the screen on that day, shown and painted;
// - opening it on the Advance view (advance and credit bills of every day);
// - one keystroke in the search field, the list redrawn;
// each beside 100,000 bills kept by day that the store no longer holds.
// And the till's own history of bills, 100,000 rows over 500 days: what a
// 15-second refresh costs when it keeps a 1,000-bill answer, unchanged and
// with every bill changed: the whole write (on the history's own thread), and
// the share of it the till's own thread pays.
#include "features/bills/screens/bills_screen.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/orders_provider.h"
#include "kept_history.h"
#include "quiet_shop.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QCoro/QCoroTask>

using namespace tallimor;

namespace {

constexpr int kOrders = 100000;
constexpr int kOnTheDay = 5000;
constexpr int kCredit = 1000;
const QDate kDay(2026, 3, 10);

struct History {
  QList<OrderModel> orders;
  QList<CreditPaymentTransactionModel> payments;
  QList<CreditSettlementModel> settlements;
};

const History& history() {
  static const History h = [] {
    History h;
    h.orders.reserve(kOrders);
    const QString cake = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{
        {"name", "Black Forest"}, {"price", 900}, {"quantity", 1},
        {"pickupDate", kDay.addDays(2).toString(Qt::ISODate) + "T00:00:00.000"}, {"pickupTime", "10:00 AM"}}})
                                               .toJson(QJsonDocument::Compact));
    // Newest first, as the store keeps them: the day's 5,000 ten seconds
    // apart from 20:00 back, then a bill a minute on the days before.
    for (int i = 0; i < kOrders; ++i) {
      OrderModel o;
      o.id = kOrders - i;
      o.orderNumber = QStringLiteral("INV-%1").arg(kOrders - i);
      o.customerId = QStringLiteral("Customer %1").arg(i % 3000);
      o.paymentMode = i % 10 == 0 ? QStringLiteral("Credit") : (i % 3 ? QStringLiteral("Cash") : QStringLiteral("UPI"));
      o.specialInstructions = i % 7 == 0 ? QStringLiteral("ADVANCE:50|PHONE:98450") : QStringLiteral("PHONE:98450");
      if (i % 7 == 0)
        o.itemsJson = cake;
      else
        o.itemsSummary = QStringLiteral("2x Masala Dosa, 1x Filter Coffee");
      o.total = o.subtotal = 100 + i % 50;
      o.tokenNumber = QString::number(i % 200);
      o.status = QStringLiteral("Completed");
      o.createdAt = i < kOnTheDay ? QDateTime(kDay, QTime(20, 0)).addSecs(-10LL * i)
                                  : QDateTime(kDay.addDays(-1), QTime(23, 0)).addSecs(-60LL * (i - kOnTheDay));
      h.orders << o;
    }
    for (int i = 0; i < kCredit; ++i) {
      const QString older = QStringLiteral("INV-%1").arg(kOrders - kOnTheDay - 10 * i);
      CreditPaymentTransactionModel p;
      p.id = i + 1;
      p.orderNumber = older;
      p.customerName = QStringLiteral("Customer %1").arg(i);
      p.amountPaid = 50;
      p.remainingBalance = i % 2 ? 0 : 70;
      p.paymentDate = p.createdAt = QDateTime(kDay, QTime(12, 0)).addSecs(i);
      h.payments << p;

      CreditSettlementModel s;
      s.id = i + 1;
      s.orderNumber = QStringLiteral("INV-%1").arg(kOrders - kOnTheDay - 10 * i - 5);
      s.customerName = QStringLiteral("Customer %1").arg(i);
      s.totalAmount = 120;
      s.settledAmount = i % 2 ? 120 : 20;
      s.status = i % 2 ? QStringLiteral("Settled") : QStringLiteral("Pending");
      s.createdAt = QDateTime(kDay.addDays(-3), QTime(9, 0));
      s.settledAt = QDateTime(kDay, QTime(13, 0)).addSecs(i);
      h.settlements << s;
    }
    return h;
  }();
  return h;
}


// A container whose stores hold the history, and beside it 100,000 bills
// kept by day that the store no longer holds (200 a day up to the day shown,
// every tenth on credit).
struct Shop : bench::QuietShop {
  Shop() {
    bench::keepHistory(kDay, kOrders, [](OrderModel& o, int i) {
      o.itemsSummary = QStringLiteral("1x Plum Cake");
      if (i % 10 == 0) o.paymentMode = QStringLiteral("Credit");
    });
    refill();
  }
  // The fetches time out after a while and fall back to the empty cache:
  // the history is put back before a round that would find it gone.
  void refill() {
    const History& h = history();
    if (ref.read(ordersProvider).state().hasData() && ref.read(ordersProvider).state().value().size() == kOrders &&
        ref.read(creditSettlementsProvider).state().hasData() &&
        ref.read(creditSettlementsProvider).state().value().size() == kCredit &&
        ref.read(creditPaymentTransactionsProvider).state().hasData() &&
        ref.read(creditPaymentTransactionsProvider).state().value().size() == kCredit)
      return;
    ref.read(ordersProvider).setState(OrdersState::data(h.orders));
    ref.read(creditSettlementsProvider).setState(AsyncValue<QList<CreditSettlementModel>>::data(h.settlements));
    ref.read(creditPaymentTransactionsProvider)
        .setState(AsyncValue<QList<CreditPaymentTransactionModel>>::data(h.payments));
  }
};

BillsScreen* openScreen(Shop& shop, const QString& filter) {
  return bench::shown(new BillsScreen(shop.ref, shop.nav, QDateTime(kDay, QTime(21, 0)), filter), 1100, 800);
}

void open(benchmark::State& state, const QString& filter) {
  Shop shop;
  bench::timeOpening(state, [&] { return openScreen(shop, filter); }, bench::AnyRows(), [&] { shop.refill(); });
}

void BM_BillsScreenOpenDay(benchmark::State& state) { open(state, QStringLiteral("All")); }
void BM_BillsScreenOpenAdvance(benchmark::State& state) { open(state, QStringLiteral("Advance")); }

// Typing "Customer 12" a key at a time, then clearing it again.
void BM_BillsScreenKeystroke(benchmark::State& state) {
  Shop shop;
  BillsScreen* s = openScreen(shop, QStringLiteral("All"));
  bench::timeKeystrokes(state, s->searchField(), QStringLiteral("Customer 12"), [&] { shop.refill(); });
  delete s;
}

// 200 bills a day, newest first, numbered from `first`.
QList<OrderModel> historyBills(int first, int count, double total) {
  QList<OrderModel> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int n = first + i;
    OrderModel o;
    o.id = n;
    o.orderNumber = QStringLiteral("INV-%1").arg(n);
    o.total = o.subtotal = total + n % 50;
    o.paymentMode = QStringLiteral("Cash");
    o.itemsSummary = QStringLiteral("2x Masala Dosa, 1x Filter Coffee");
    o.createdAt = QDateTime(kDay.addDays(-(n / 200)), QTime(21, 0)).addSecs(-60LL * (n % 200));
    out << o;
  }
  return out;
}

// With `wholeWrite` the timing runs until the write is committed; without
// it, only what a merge's hook costs the till's own thread (the bills handed
// to the history's writer), and the write runs outside the timing.
void keepMergedAnswer(benchmark::State& state, bool changed, bool wholeWrite) {
  bench::Folder folder;
  for (int first = 0; first < kOrders; first += 1000)
    QCoro::waitFor(BillHistory::instance().keep(historyBills(first, 1000, 100)));
  double total = 100;
  QList<OrderModel> answer = historyBills(0, 1000, total);
  for (auto _ : state) {
    if (changed) {
      state.PauseTiming();
      answer = historyBills(0, 1000, total += 1);
      state.ResumeTiming();
    }
    if (wholeWrite) {
      QCoro::waitFor(BillHistory::instance().keep(answer));
      continue;
    }
    BillHistory::instance().keep(answer);
    state.PauseTiming();
    BillHistory::instance().waitForWrites();
    while (!BillHistory::instance().idle()) QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_KeepUnchangedAnswerInHistory(benchmark::State& state) { keepMergedAnswer(state, false, true); }
void BM_KeepChangedAnswerInHistory(benchmark::State& state) { keepMergedAnswer(state, true, true); }
void BM_MergeHookOnTheTillsThreadUnchanged(benchmark::State& state) { keepMergedAnswer(state, false, false); }
void BM_MergeHookOnTheTillsThreadChanged(benchmark::State& state) { keepMergedAnswer(state, true, false); }

}  // namespace

BENCHMARK(BM_KeepUnchangedAnswerInHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepChangedAnswerInHistory)->Unit(benchmark::kMillisecond);
// A fixed count: the timed share is a small part of each round (the write
// and the new answer run with the timing paused), so a count grown until the
// timed share reaches the minimum time would run for hours.
BENCHMARK(BM_MergeHookOnTheTillsThreadUnchanged)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_MergeHookOnTheTillsThreadChanged)->Unit(benchmark::kMillisecond)->Iterations(30);

BENCHMARK(BM_BillsScreenOpenDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillsScreenOpenAdvance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillsScreenKeystroke)->Unit(benchmark::kMillisecond);
