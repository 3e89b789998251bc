// The daily orders board over a busy day, offscreen: N orders of two lines
// each on the day shown (2N cards), among 50,000 orders of earlier days.
// The goal is 20,000 cards within 200 ms; the board builds widgets per card,
// which at that size takes minutes, so days of 500 and 2,000 cards are
// measured to show how it grows.
// - opening the board on that day, shown and painted;
// - the store publishing again (a 15-second refresh that changed one order).
#include "bench_folder.h"
#include "silent_back_end.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/widgets/navigator.h"
#include "features/bills/screens/daily_orders_screen.h"
#include "features/orders/providers/orders_provider.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <memory>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

constexpr int kBoardEarlier = 50000;
const QDate kBoardDay(2026, 3, 10);

QList<OrderModel> boardHistory(int onTheDay) {
  const int total = onTheDay + kBoardEarlier;
  QList<OrderModel> out;
  out.reserve(total);
  const char* statuses[] = {"Pending", "Completed", "Cancelled", "Ready"};
  for (int i = 0; i < total; ++i) {
    const QDate day = i < onTheDay ? kBoardDay : kBoardDay.addDays(-1 - (i - onTheDay) / 500);
    const QJsonArray lines{
        QJsonObject{{"name", QString("Cake %1").arg(i)}, {"category", "Cakes"}, {"price", 450}, {"quantity", 1},
                    {"note", "Less cream"}},
        QJsonObject{{"name", "Candles"}, {"category", "Snacks"}, {"price", 20}, {"quantity", 2}},
    };
    OrderModel o;
    o.id = total - i;
    o.orderNumber = QString("INV-%1").arg(total - i);
    o.status = statuses[i % 4];
    o.total = 490;
    o.tokenNumber = QString::number(i % 200);
    o.createdAt = QDateTime(day, QTime(20, 0)).addSecs(-(i % onTheDay) * 4);
    o.itemsJson = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
    o.specialInstructions = "PHONE:9876543210|ADVANCE:100.0";
    out.append(o);
  }
  return out;
}

struct Board {
  bench::Folder folder;
  bench::SilentBackEnd backEnd;
  std::unique_ptr<ProviderContainer> container = [this] {
    qputenv("TALLIMOR_API_BASE", backEnd.url());
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(kBoardDay, QTime(21, 0))));
    return std::make_unique<ProviderContainer>();
  }();
  ProviderContainer& ref = *container;
  Navigator nav;
  const QList<OrderModel> history;
  explicit Board(int onTheDay) : history(boardHistory(onTheDay)) { refill(); }
  ~Board() { Clock::setInstance(nullptr); }
  void refill() {
    auto& store = ref.read(ordersProvider);
    if (store.state().hasData() && store.state().value().size() == history.size()) return;
    store.setState(OrdersState::data(history));
  }
};

DailyOrdersScreen* openBoard(Board& board) {
  auto* s = new DailyOrdersScreen(board.ref, board.nav);
  s->resize(1100, 800);
  s->show();
  QApplication::processEvents();
  return s;
}

void BM_DailyOrdersScreenOpen(benchmark::State& state) {
  Board board(int(state.range(0)));
  for (auto _ : state) {
    DailyOrdersScreen* s = openBoard(board);
    state.PauseTiming();
    delete s;
    QApplication::processEvents();
    board.refill();
    state.ResumeTiming();
  }
}

void BM_DailyOrdersScreenStoreRefresh(benchmark::State& state) {
  Board board(int(state.range(0)));
  DailyOrdersScreen* s = openBoard(board);
  QList<OrderModel> changed = board.history;
  int round = 0;
  for (auto _ : state) {
    changed[0].status = ++round % 2 ? QStringLiteral("Completed") : QStringLiteral("Pending");
    board.ref.read(ordersProvider).setState(OrdersState::data(changed));
    QApplication::processEvents();
  }
  delete s;
}

}  // namespace

BENCHMARK(BM_DailyOrdersScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(250)->Arg(1000);
BENCHMARK(BM_DailyOrdersScreenStoreRefresh)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(250)->Arg(1000);
