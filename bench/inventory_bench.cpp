// The inventory's items tab works its rows out again on every redraw (each
// typed search letter, each chip): grouping a 20,000-product catalogue into
// items with their variants, then narrowing by a search text.
#include "core/providers/settings_fields.h"
#include "features/products/logic/inventory_items.h"

#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

QList<Product> catalogue(int count) {
  static const char* const sizes[] = {"500g", "1kg", "2kg", "Large", "Half"};
  QList<Product> out;
  for (int i = 0; out.size() < count; ++i) {
    Product base;
    base.id = out.size() + 1;
    base.name = QStringLiteral("Item %1").arg(i);
    base.sku = QStringLiteral("ITEM-%1").arg(i);
    base.categoryId = i % 40;
    base.price = 10 + i % 90;
    base.stockAvailable = i % 13;
    base.tags = QStringLiteral("Veg, Fresh");
    base.shortcut = QStringLiteral("i%1").arg(i);
    out.append(base);
    for (int v = 0; v < i % 4 && out.size() < count; ++v) {
      Product var = base;
      var.id = out.size() + 1;
      var.name = base.name + QLatin1Char(' ') + QLatin1String(sizes[v]);
      var.sku = QStringLiteral("VAR-17000000000%1_%2-%3").arg(i).arg(v).arg(QLatin1String(sizes[v]));
      var.price = base.price + 50 * (v + 1);
      out.append(var);
    }
  }
  return out;
}

void BM_InventoryGroup(benchmark::State& state) {
  const QList<Product> products = catalogue(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(inventory::groupItems(products, activeCurrencySymbol));
  state.SetItemsProcessed(state.iterations() * products.size());
}
BENCHMARK(BM_InventoryGroup)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_InventorySearch(benchmark::State& state) {
  const QList<inventory::InventoryItem> items = inventory::groupItems(catalogue(20000), activeCurrencySymbol);
  for (auto _ : state)
    benchmark::DoNotOptimize(inventory::narrow(items, inventory::StockFilter::LowStock, {QStringLiteral("Veg")},
                                               QStringLiteral("item 12"), QDateTime::currentDateTime()));
}
BENCHMARK(BM_InventorySearch)->Unit(benchmark::kMillisecond);

}  // namespace
