// The part of a completed bill's effects that grows with the shop: finding the
// sold products among the catalogue and working out their stock, and finding
// the customer's record among the shop's customers (indexed by phone). The
// writes themselves are the stores' own and not timed here.
#include "bench_folder.h"
#include "features/checkout/logic/bill_effects.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

QList<Product> catalogue(int n) {
  QList<Product> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    Product p;
    p.id = i + 1;
    p.name = QStringLiteral("Product %1").arg(i);
    p.stockAvailable = 100;
    p.autoUpdateStock = true;
    if (i % 10 == 0) p.recipe = QStringLiteral(R"([{"ingredient_id":%1,"quantity":0.5}])").arg(i % 50);
    if (i % 7 == 0) {
      p.trackExpiry = true;
      p.expiryDate = QStringLiteral(R"({"batches":[{"quantity":3},{"quantity":50},{"quantity":50}]})");
    }
    out.append(p);
  }
  return out;
}

QList<CartItem> billOf(int lines, int products) {
  QList<CartItem> out;
  for (int i = 0; i < lines; ++i) {
    CartItem c;
    c.id = QString::number(i);
    // Spread over the catalogue, the last lines near its end.
    c.name = QStringLiteral("Product %1").arg((i * (products / lines) + products / lines - 1) % products);
    c.quantity = 2;
    out.append(c);
  }
  return out;
}

void BM_StockOfABill(benchmark::State& state) {
  const int products = int(state.range(0));
  const QList<Product> list = catalogue(products);
  QList<QVariantMap> ingredients;
  for (int i = 0; i < 50; ++i) ingredients.append({{QStringLiteral("id"), i}, {QStringLiteral("name"), QString::number(i)}, {QStringLiteral("stock"), 1000.0}});
  const QList<CartItem> bill = billOf(50, products);
  const std::optional<QString> old = QStringLiteral(R"([{"name":"Product 1","quantity":1}])");
  for (auto _ : state) {
    const StockPlan plan = planStock(stockChangesByName(bill, old), list, ingredients);
    benchmark::DoNotOptimize(plan.products.size());
  }
}
BENCHMARK(BM_StockOfABill)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_CustomerByPhone(benchmark::State& state) {
  bench::Folder folder;
  QList<QVariantMap> rows;
  for (int i = 0; i < 20000; ++i)
    rows.append({{QStringLiteral("id"), i + 1},
                 {QStringLiteral("full_name"), QStringLiteral("Customer %1").arg(i)},
                 {QStringLiteral("mobile_number"), QStringLiteral("9%1").arg(i, 9, 10, QLatin1Char('0'))},
                 {QStringLiteral("created_at"), QStringLiteral("2026-01-01T10:00:00")}});
  await(DatabaseHelper::instance().replaceAllCustomers(rows));
  int i = 0;
  for (auto _ : state) {
    const QString phone = QStringLiteral("9%1").arg((i++ * 7919) % 20000, 9, 10, QLatin1Char('0'));
    benchmark::DoNotOptimize(await(DatabaseHelper::instance().getCustomerByPhone(phone)));
  }
}
BENCHMARK(BM_CustomerByPhone)->Unit(benchmark::kMillisecond);

}  // namespace
