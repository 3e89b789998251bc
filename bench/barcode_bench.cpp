#include "core/providers/permissions_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/services/scan_line.h"
#include "features/shell/services/barcode_index.h"
#include "features/shell/services/barcode_wedge.h"

#include <benchmark/benchmark.h>

namespace tallimor {
namespace {

QList<Product> catalogue(int n) {
  QList<Product> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    Product p;
    p.id = i;
    p.name = QStringLiteral("Product %1").arg(i);
    p.price = 10 + i % 90;
    p.categoryId = i % 40;
    // A few products carry no code, and every hundredth shares its neighbour's.
    if (i % 17 != 0) p.barcode = QStringLiteral(" 89%1 ").arg(i - (i % 100 == 99 ? 1 : 0), 11, 10, QLatin1Char('0'));
    out << p;
  }
  return out;
}

// The index is rebuilt whenever a new product list is published: two lists
// of the same products in turn, each a publish of its own.
void BM_BarcodeIndexRebuild(benchmark::State& state) {
  const QList<Product> products = catalogue(int(state.range(0)));
  QList<Product> republished = products;
  republished.detach();
  const QList<Product>* lists[] = {&products, &republished};
  BarcodeIndex index;
  size_t turn = 0;
  for (auto _ : state) {
    index.rebuild(*lists[turn++ % 2]);
    benchmark::DoNotOptimize(index.size());
  }
}
BENCHMARK(BM_BarcodeIndexRebuild)->Arg(20000)->Unit(benchmark::kMillisecond);

// From the Enter that ends a scan to the line in a cart of 200 lines: the
// capture's verdict, the look-up, the line and the cart's merge. With the
// argument 1 the billing gate every way into the cart asks comes first too:
// the role's permission for the counter, under a role table of every feature.
void BM_EnterToCartLine(benchmark::State& state) {
  const bool gate = state.range(0) != 0;
  const QList<Product> products = catalogue(20000);
  BarcodeIndex index;
  index.rebuild(products);
  QList<Category> categories;
  for (int i = 0; i < 40; ++i) categories << Category{i, QStringLiteral("Category %1").arg(i), 0, std::nullopt};
  CartNotifier cart;
  for (int i = 1; i <= 200; ++i) cart.addItem(scannedLine(products[i * 50], categories));
  PermissionsState permissions;
  permissions.loaded = true;
  permissions.activeRole = QStringLiteral("Cashier");
  permissions.rolePermissions = defaultRolePermissions();
  permissions.rolePermissions.insert(QStringLiteral("Cashier"), allFeatureKeys());
  const QString code = products[5000].barcode->trimmed();
  BarcodeWedge wedge(0);
  qint64 now = 0;
  for (auto _ : state) {
    wedge.reset();
    for (const QChar ch : code) {
      BarcodeWedge::Key k;
      k.text = QString(ch);
      wedge.feed(k, now += 10, -100000);
    }
    BarcodeWedge::Key enter;
    enter.enter = true;
    const auto out = wedge.feed(enter, now += 10, -100000);
    if (gate && !permissions.hasPermission(QStringLiteral("pos_billing"))) {
      state.SkipWithError("the gate refused the counter");
      break;
    }
    const qsizetype at = index.find(out.code);
    cart.addItem(scannedLine(products[at], categories));
    benchmark::DoNotOptimize(cart.state().size());
  }
  state.counters["lines"] = double(cart.state().size());
}
BENCHMARK(BM_EnterToCartLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tallimor
