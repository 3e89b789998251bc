// The daily orders board's redraw over 100,000 orders (500 a day over 200
// days, two lines each, one of them picked up the next day): the lines of one
// day, their counts and the status chip, with every category shown and with
// one category chosen by name.
#include "features/bills/board/daily_orders_board.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

constexpr int kOrders = 100000;
constexpr int kPerDay = 500;
const QDate kFirstDay(2026, 1, 1);

const QList<OrderModel>& orders() {
  static const QList<OrderModel> list = [] {
    QList<OrderModel> out;
    out.reserve(kOrders);
    const char* statuses[] = {"Pending", "Completed", "Cancelled", "Ready"};
    for (int n = kOrders - 1; n >= 0; --n) {  // newest first, as the store holds them
      const QDate day = kFirstDay.addDays(n / kPerDay);
      const QJsonArray lines{
          QJsonObject{{"name", QString("Cake %1").arg(n)}, {"category", n % 3 ? "Cakes" : "2"}, {"price", 450},
                      {"quantity", 1}, {"pickupDate", day.addDays(1).toString(Qt::ISODate) + "T00:00:00.000"},
                      {"note", "Less cream"}},
          QJsonObject{{"name", "Candles"}, {"category", "Snacks"}, {"price", 20}, {"quantity", 2}},
      };
      OrderModel o;
      o.id = n + 1;
      o.orderNumber = QString("INV-%1").arg(n + 1);
      o.status = statuses[n % 4];
      o.total = 490;
      o.createdAt = QDateTime(day, QTime(9, 0).addSecs(n % kPerDay * 60));
      o.itemsJson = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
      o.specialInstructions = "PHONE:9876543210|ADVANCE:100.0";
      out.append(o);
    }
    return out;
  }();
  return list;
}

const QList<Category> kCategories{{1, "Snacks", 0, std::nullopt}, {2, "Cakes", 0, std::nullopt}};

void redraw(benchmark::State& state, const QStringList& selection) {
  const QList<OrderModel>& all = orders();
  const QDate day = kFirstDay.addDays(100);
  for (auto _ : state) {
    const QList<DailyOrderItem> lines = boardLinesOfDay(all, day, selection, kCategories);
    const BoardCounts counts = countBoardLines(lines);
    const QList<DailyOrderItem> shown = filterBoardLines(lines, "Pending");
    benchmark::DoNotOptimize(counts);
    benchmark::DoNotOptimize(shown.size());
  }
  state.SetItemsProcessed(state.iterations() * all.size());
}

void BM_DailyOrdersRedrawAllCategories(benchmark::State& state) { redraw(state, {}); }
void BM_DailyOrdersRedrawOneCategory(benchmark::State& state) { redraw(state, {"cakes"}); }

}  // namespace

BENCHMARK(BM_DailyOrdersRedrawAllCategories)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyOrdersRedrawOneCategory)->Unit(benchmark::kMillisecond);
