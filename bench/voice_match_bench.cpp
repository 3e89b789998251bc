/*
 * Times voice matching over a made-up product list, keeping the cost of building the index apart
 * from the cost of one lookup. Both benchmarks take the list size as their argument and draw on
 * the same generator, so their figures describe the same products.
 */
#include "features/counter/logic/voice_order.h"

#include <benchmark/benchmark.h>

namespace tallimor {
namespace {

QList<Product> catalogue(int count) {
  static const QStringList kinds = {QStringLiteral("Black Forest"), QStringLiteral("Red Velvet"),
                                    QStringLiteral("Chocolate Truffle"), QStringLiteral("Butterscotch"),
                                    QStringLiteral("Pineapple"), QStringLiteral("Vanilla Sponge")};
  static const QStringList sizes = {QStringLiteral("500g"), QStringLiteral("1kg"), QStringLiteral("2kg")};
  QList<Product> products;
  products.reserve(count);
  for (int i = 0; i < count; ++i) {
    Product p;
    p.id = i + 1;
    // Three divides six, so each kind always comes in one size: i = 2 gives "Chocolate Truffle
    // Cake 2kg No2" at 402. The trailing number keeps names unique.
    p.name = QStringLiteral("%1 Cake %2 No%3").arg(kinds[i % kinds.size()], sizes[i % sizes.size()]).arg(i);
    p.price = 400 + i % 700;
    products.append(p);
  }
  return products;
}

// One spoken order against a large catalogue, the index already built.
void BM_VoiceMatch(benchmark::State& state) {
  const VoiceProductIndex index(catalogue(int(state.range(0))));
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.match(QStringLiteral("chocolate truffle cake"), QStringLiteral("500g")));
  }
}
BENCHMARK(BM_VoiceMatch)->Arg(20000)->Unit(benchmark::kMillisecond);

// Building the index, paid once per product list.
void BM_VoiceIndexBuild(benchmark::State& state) {
  const QList<Product> products = catalogue(int(state.range(0)));
  // The index is a temporary, so destroying it is timed as well.
  for (auto _ : state) benchmark::DoNotOptimize(VoiceProductIndex(products));
}
BENCHMARK(BM_VoiceIndexBuild)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallimor
