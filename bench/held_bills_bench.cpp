// The counter's held-bill views with 200 parked bills and 100 tables:
// - the table bar's rules alone (order, bills per table, colour, active);
// - the strip with its 200 cards and the bar rebuilt after one bill changes;
// - one second of the card clocks over 200 shown cards.
#include "bench_folder.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/utils/second_ticker.h"
#include "features/counter/logic/held_bills_rules.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/widgets/hold_items_widget.h"
#include "features/counter/widgets/table_selection_bar.h"
#include "features/table_management/providers/table_provider.h"

#include <QApplication>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

constexpr int kTables = 100;
constexpr int kBills = 200;

QList<SpaceModel> spaces() { return {{"s1", "Main Space", "M", false}, {"s2", "Roof", "R", false}}; }

QList<TableModel> tables() {
  QList<TableModel> out;
  for (int n = 0; n < kTables; ++n) {
    out.append({QString("t%1").arg(n), QString("Table-%1").arg(n), "4", "Square", n % 2 ? "s1" : "s2", ""});
  }
  return out;
}

CartItem line(int n) {
  CartItem l;
  l.id = QString("p%1").arg(n);
  l.name = QString("Item %1 ()").arg(n);
  l.price = 10 + n;
  l.quantity = 1 + n % 3;
  return l;
}

QList<HoldOrder> bills() {
  QList<HoldOrder> out;
  const QDateTime t0(QDate(2026, 3, 1), QTime(9, 0));
  for (int n = 0; n < kBills; ++n) {
    HoldOrder h;
    h.id = QString("H%1").arg(n + 1, 3, 10, QLatin1Char('0'));
    const int table = (n * 7) % kTables;
    h.customerName = (table % 2 ? QString("Main Space ") : QString("Roof ")) + QString("Table-%1").arg(table) +
                     (n % 3 ? QString(" • Guest %1 (98765%2)").arg(n).arg(10000 + n) : QString());
    h.items = {line(n), line(n + 1), line(n + 2), line(n + 3), line(n + 4)};
    h.totalAmount = 100;
    h.createdAt = t0.addSecs(n * 30);
    out.append(h);
  }
  return out;
}

void BM_TableBarRules(benchmark::State& state) {
  const auto s = spaces();
  const auto t = tables();
  const auto h = bills();
  const std::optional<QString> active = QString("Main Space Table-7");
  for (auto _ : state) {
    int shown = 0;
    for (const auto& chip : held::barChips(t, s, h, active)) shown += chip.holdCount + chip.active;
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_TableBarRules)->Unit(benchmark::kMillisecond);

// A counter's worth of held-bill widgets over a real store.
struct Counter {
  bench::Folder folder;
  ProviderContainer ref;
  QWidget page;
  HoldItemsWidget* strip = nullptr;
  TableSelectionBar* bar = nullptr;

  enum Parts { kBar = 1, kStrip = 2, kBoth = 3 };
  explicit Counter(int parts = kBoth) {
    QStringList stored;
    for (const auto& t : tables()) stored << t.toJson();
    PreferencesStore::instance()->setStringList(TableManagementNotifier::kTablesKey, stored);
    QStringList storedSpaces;
    for (const auto& s : spaces()) storedSpaces << s.toJson();
    PreferencesStore::instance()->setStringList(TableManagementNotifier::kSpacesKey, storedSpaces);
    auto& layout = ref.read(tableManagementProvider);
    while (!layout.loadFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ref.read(holdOrderProvider).setState(bills());
    auto* column = new QVBoxLayout(&page);
    if (parts & kBar) {
      bar = new TableSelectionBar(ref, &page);
      column->addWidget(bar);
    }
    if (parts & kStrip) {
      strip = new HoldItemsWidget(ref, &page);
      strip->setExpanded(true);
      column->addWidget(strip);
    }
    page.resize(1200, 800);
    page.show();
    QCoreApplication::processEvents();
  }
};

// One bill grows and the views follow; state.range(0) picks the views.
void BM_Refresh(benchmark::State& state) {
  Counter counter(int(state.range(0)));
  auto& holds = counter.ref.read(holdOrderProvider);
  int n = 0;
  for (auto _ : state) {
    QList<HoldOrder> list = holds.state();
    list[n++ % kBills].totalAmount += 1;
    holds.setState(std::move(list));
    // The layout, painting and deletions the change asked for, as the
    // event loop runs them before the next change.
    QCoreApplication::processEvents();
  }
}
void BM_StripAndBarRefresh(benchmark::State& state) { BM_Refresh(state); }
BENCHMARK(BM_StripAndBarRefresh)->Arg(Counter::kBoth)->Unit(benchmark::kMillisecond);
// The two halves alone, to see which one a slow refresh comes from.
void BM_BarRefresh(benchmark::State& state) { BM_Refresh(state); }
BENCHMARK(BM_BarRefresh)->Arg(Counter::kBar)->Unit(benchmark::kMillisecond);
void BM_StripRefresh(benchmark::State& state) { BM_Refresh(state); }
BENCHMARK(BM_StripRefresh)->Arg(Counter::kStrip)->Unit(benchmark::kMillisecond);

// Each tick a second later than the last, so every clock shows a new text.
void BM_ClockTick(benchmark::State& state) {
  auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
  Clock::setInstance(clock);
  Counter counter;
  for (auto _ : state) {
    clock->advanceSecs(1);
    SecondTicker::instance().fire();
    QCoreApplication::processEvents();  // and the repaint it asked for
  }
  Clock::setInstance(nullptr);
}
BENCHMARK(BM_ClockTick)->Unit(benchmark::kMicrosecond);

}  // namespace
