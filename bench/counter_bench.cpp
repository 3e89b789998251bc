#include "bench_folder.h"
#include "core/state/provider_container.h"
#include "core/widgets/navigator.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/screens/counter_screen.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

using bench::Folder;

CartItem cartLine(int i) {
  CartItem l;
  l.id = QStringLiteral("Item %1").arg(i);
  l.name = l.id;
  l.price = 10 + i % 90;
  l.quantity = 1 + i % 3;
  l.taxPercentage = i % 2 ? 5 : 18;
  l.category = QString::number(i % 7);
  if (i % 5 == 0) l.modifierPrice = 15;
  if (i % 9 == 0) l.customText = QStringLiteral("Happy Birthday");
  return l;
}

// A scan or a "+" on a bill of 200 lines, from the cart's change until the
// counter shows it: the cards matched by id (one of them changed), the
// totals worked out and their rows laid out, and the window's pending layout
// and paint run. `withEvents` 0 stops at the counter's own refresh.
void BM_CounterAddItem(benchmark::State& state) {
  Folder folder;
  ProviderContainer ref;
  Navigator nav;
  nav.setRoot([&ref](Navigator& n) { return new CounterScreen(ref, n); });
  nav.resize(760, 900);
  nav.show();
  auto& cart = ref.read(cartProvider);
  QList<CartItem> lines;
  for (int i = 0; i < 200; ++i) lines << cartLine(i);
  cart.restoreCart(lines);
  QCoreApplication::processEvents();
  const bool withEvents = state.range(0) != 0;
  int i = 0;
  for (auto _ : state) {
    cart.addItem(lines[(i++ * 37) % 200]);
    if (withEvents) QCoreApplication::processEvents();
  }
  state.counters["lines"] = double(cart.state().size());
}
BENCHMARK(BM_CounterAddItem)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
