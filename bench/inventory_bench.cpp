// The inventory's items tab: grouping a 20,000-product catalogue into items
// with their variants (once per list change), narrowing them by a search
// text (per keystroke), and the screen that shows them.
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

// The inventory screen itself over the same 20,000 products, offscreen:
// opening it with its rows shown and painted, and one typed search letter
// with the list redrawn.
#include "quiet_shop.h"
#include "features/products/providers/products_provider.h"
#include "features/products/screens/inventory_management_screen.h"

namespace {

struct InventoryShop : bench::QuietShop {
  InventoryShop() { refill(); }
  void refill() {
    static const QList<Product> products = catalogue(20000);
    const auto& state = ref.read(productsProvider).state();
    if (state.hasData() && state.value().size() == products.size()) return;
    ref.read(productsProvider).setState(AsyncValue<QList<Product>>::data(products));
  }
};

InventoryManagementScreen* openInventory(InventoryShop& shop) {
  return bench::shown(new InventoryManagementScreen(shop.ref, shop.nav), 480, 900);
}

void BM_InventoryScreenOpen(benchmark::State& state) {
  InventoryShop shop;
  bench::timeOpening(state, [&] { return openInventory(shop); }, bench::AnyRows(), [&] { shop.refill(); });
}
BENCHMARK(BM_InventoryScreenOpen)->Unit(benchmark::kMillisecond);

// Typing "item 12" a key at a time, then clearing it again.
void BM_InventoryScreenKeystroke(benchmark::State& state) {
  InventoryShop shop;
  InventoryManagementScreen* s = openInventory(shop);
  bench::timeKeystrokes(state, s->searchEdit(), QStringLiteral("item 12"), [&] { shop.refill(); });
  delete s;
}
BENCHMARK(BM_InventoryScreenKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
