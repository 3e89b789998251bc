#include "features/bills/dashboard/live_dashboard_logic.h"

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
// runs it: the store's list is the one of the last tick.
void BM_KitchenTicketsTick(benchmark::State& state) {
  const auto& orders = yearOfOrders();
  KitchenTicketsMemo memo;
  benchmark::DoNotOptimize(kitchenTickets(orders, {}, kCategories, kNow, &memo));
  for (auto _ : state) benchmark::DoNotOptimize(kitchenTickets(orders, {}, kCategories, kNow, &memo));
}
BENCHMARK(BM_KitchenTicketsTick)->Unit(benchmark::kMillisecond);

// Redone when the order store publishes (every reload): the ready queue with
// nothing ready today walks the whole list, and the goal sums it.
void BM_StoreChangeSections(benchmark::State& state) {
  const auto& orders = yearOfOrders();
  for (auto _ : state) {
    benchmark::DoNotOptimize(readyQueue(orders, {QStringLiteral("Cakes")}, kCategories, kNow.date().addDays(1)));
    benchmark::DoNotOptimize(goalPercent(orders, kNow.date()));
    benchmark::DoNotOptimize(deliveryRows(orders, kNow));
  }
}
BENCHMARK(BM_StoreChangeSections)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallimor
