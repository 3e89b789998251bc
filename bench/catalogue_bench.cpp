// The counter's hot paths over the catalogue: adding a line to a 200-line
// cart and reading its totals (settings, offers and clock as the counter has
// them), and reading a 20,000-product cache into the products store, which is
// what an offline start does.
#include "bench_folder.h"
#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/platform/preferences_store.h"
#include "core/providers/business_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "features/counter/providers/cart_provider.h"
#include "features/offers/providers/offers_provider.h"
#include "features/products/providers/products_provider.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

using bench::Folder;

CartItem cartLine(int i) {
  CartItem l;
  l.id = QStringLiteral("Item %1__%2.00").arg(i).arg(10 + i % 90);
  l.name = QStringLiteral("Item %1").arg(i);
  l.price = 10 + i % 90;
  l.quantity = 1 + i % 3;
  l.taxPercentage = i % 2 ? 5 : 18;
  l.isTaxInclusive = i % 4 == 0;
  if (i % 5 == 0) l.modifierPrice = 15;
  if (i % 7 == 0) l.internalNotes = QStringLiteral("fresh [exclusive:true]");
  return l;
}

OfferModel offer(const QString& type) {
  OfferModel o;
  o.title = type;
  o.offerType = type;
  o.discountValue = 5;
  o.isPercentage = true;
  o.minOrderValue = 500;
  o.startTime = QStringLiteral("00:00");
  o.endTime = QStringLiteral("23:59");
  o.buyQuantity = 3;
  o.getQuantity = 1;
  return o;
}

void BM_CartAddLineAndTotals(benchmark::State& state) {
  Folder folder;
  ProviderContainer ref;
  OffersNotifier& offers = ref.read(offersProvider);
  for (const QString& type : {OfferModel::kThreshold, OfferModel::kHappyHour, OfferModel::kBogo})
    QCoro::waitFor(offers.addOffer(offer(type)));
  BusinessSettingsNotifier& settings = ref.read(businessSettingsProvider);
  QCoro::waitFor(settings.loadSettings());
  BusinessSettingsModel s = settings.state();
  s.enableGst = true;
  s.taxSettings = QStringLiteral("GST (Customized)");
  s.discountSettings = QStringLiteral("2%");
  s.packingFeeSettings = QStringLiteral("Rs. 20");
  s.roundOff = true;
  settings.setState(s);

  CartNotifier& cart = ref.read(cartProvider);
  QList<CartItem> lines;
  for (int i = 0; i < 200; ++i) lines.append(cartLine(i));
  cart.restoreCart(lines);
  // The line merges with the bottom one: the longest search of the cart.
  const CartItem added = cartLine(199);
  double sink = 0;
  for (auto _ : state) {
    cart.addItem(added);
    sink += cart.totals().grandTotal;
  }
  benchmark::DoNotOptimize(sink);
  if (cart.state().size() != 200 || offers.currentOffers().size() != 3) state.SkipWithError("cart not as set up");
}
BENCHMARK(BM_CartAddLineAndTotals)->Unit(benchmark::kMicrosecond);

QJsonArray productsCache(int n) {
  QJsonArray list;
  for (int i = 1; i <= n; ++i) {
    Product p;
    p.id = i;
    p.sku = QStringLiteral("ITEM-%1").arg(i);
    p.name = QStringLiteral("Product %1").arg(i);
    p.categoryId = i % 40;
    p.price = 10 + i % 500 + 0.5;
    p.imageUrl = QStringLiteral("/uploads/p%1.jpg").arg(i);
    p.stockAvailable = i % 100;
    p.autoUpdateStock = i % 2;
    p.barcode = QString::number(890000000000LL + i);
    p.taxPercentage = 5;
    p.internalNotes = QStringLiteral("[inclusive:true]");
    p.shortcut = QStringLiteral("P%1").arg(i);
    list.append(p.toJson());
  }
  return list;
}

void BM_DecodeProductsCache(benchmark::State& state) {
  Folder folder;
  const int n = int(state.range(0));
  if (!AppCacheService::saveProducts(productsCache(n))) state.SkipWithError("cache not written");
  ProviderContainer ref;
  ProductsNotifier& products = ref.read(productsProvider);
  // Let the first fetch fail against the closed port before timing.
  while (products.state().isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  for (auto _ : state) {
    // As at start: nothing in memory, the file read afresh. Freeing the last
    // round's copies is not part of what is timed.
    state.PauseTiming();
    AppCacheService::resetForTesting();
    products.setState(AsyncValue<QList<Product>>::loading());
    state.ResumeTiming();
    products.publishFromCache();
  }
  if (products.currentProducts().size() != n) state.SkipWithError("products not decoded");
}
BENCHMARK(BM_DecodeProductsCache)->Arg(20000)->Unit(benchmark::kMillisecond);

// The way through a JSON document that the readers of the cached list take
// (the start above reads the file's bytes straight into records): the file
// to a JSON list, and the list to records.
void BM_ReadProductsCacheFile(benchmark::State& state) {
  Folder folder;
  AppCacheService::saveProducts(productsCache(int(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    AppCacheService::resetForTesting();
    state.ResumeTiming();
    benchmark::DoNotOptimize(AppCacheService::getProductsList().size());
  }
}
BENCHMARK(BM_ReadProductsCacheFile)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ProductsFromJson(benchmark::State& state) {
  const QJsonArray list = productsCache(int(state.range(0)));
  for (auto _ : state) {
    QList<Product> out;
    out.reserve(list.size());
    for (const QJsonValue& v : list) out.append(Product::fromJson(v.toObject()));
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_ProductsFromJson)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

