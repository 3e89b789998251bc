// Two hot paths of the counter's back office:
// - putting back the stock of a 50-line order over a catalogue of 20,000
//   products: the plan alone, and the whole local part (plan, queued counts,
//   published and cached list) with the requests failing at once;
// - one pull's worth of remote bills (100 bills of 20 lines) taken into 100
//   parked ones, from the decoded answer to the published list and its file.
#include "core/network/api_client.h"
#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/providers/products_provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

// Answers every request with a connection failure before it leaves.
class Offline : public ApiInterceptor {
 public:
  std::optional<ApiResponse> onRequest(ApiRequest& request) override {
    throw ApiException(ApiErrorKind::ConnectionError, QStringLiteral("offline"), request);
  }
};

// Per-benchmark environment. Declare it before the ProviderContainer, as both users do, so that
// the container is destroyed first, while the folder and the preferences store still exist.
struct Folder {
  QTemporaryDir dir{QDir::temp().filePath(QStringLiteral("holds_bench_XXXXXX"))};
  Folder() {
    qputenv("TALLIMOR_DATA_DIR", dir.filePath("support").toUtf8());
    // The pull benchmark installs no interceptor, so this loopback base is what keeps its
    // requests, if it makes any, on the machine.
    qputenv("TALLIMOR_API_BASE", "http://127.0.0.1:9");
    PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
    AppCacheService::resetForTesting();
  }
  // The body runs before dir is destroyed, so the store is let go while its folder is still on
  // disk.
  ~Folder() { PreferencesStore::setInstance(nullptr); }
};

QJsonArray catalogue(int count) {
  QJsonArray list;
  for (int n = 0; n < count; ++n) {
    QJsonObject p{{"id", n + 1}, {"name", QStringLiteral("Product %1").arg(n)}, {"price", 10 + n % 90},
                  {"stock_available", 100}, {"auto_update_stock", true}};
    // The recipe is JSON text inside a string field, not a nested array. n is a multiple of 10
    // here, so n % 40 gives only 0, 10, 20 or 30, ids that ingredientRows() holds.
    if (n % 10 == 0) p.insert("recipe", QStringLiteral(R"([{"ingredient_id":%1,"quantity":0.25}])").arg(n % 40));
    list.append(p);
  }
  return list;
}

// The lines carry no product id, only a lowercase name where the catalogue writes "Product", so
// finding the product by name has to ignore case. The 50 names are distinct, since 49 * 397 =
// 19453 stays below 20000. Every tenth line hits a product with a recipe: n = 10 gives "product
// 3970", quantity 2, ingredient 10.
QString fiftyLines() {
  QJsonArray lines;
  for (int n = 0; n < 50; ++n)
    lines.append(QJsonObject{{"name", QStringLiteral("product %1").arg(n * 397 % 20000)}, {"quantity", 1 + n % 3}});
  return QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
}

QList<QVariantMap> ingredientRows() {
  QList<QVariantMap> rows;
  for (int n = 0; n < 40; ++n) rows.append(QVariantMap{{"id", n}, {"stock", 500.0}});
  return rows;
}

}  // namespace

static void BM_PlanStockOf50LinesOver20kProducts(benchmark::State& state) {
  QList<Product> products;
  for (const QJsonValue& v : catalogue(20000)) products.append(Product::fromJson(v.toObject()));
  const QString items = fiftyLines();
  const QList<QVariantMap> ingredients = ingredientRows();
  for (auto _ : state) {
    const ReturnStockPlan plan = planStockChanges(items, +1, products, ingredients);
    benchmark::DoNotOptimize(plan.products.size());
  }
}
BENCHMARK(BM_PlanStockOf50LinesOver20kProducts)->Unit(benchmark::kMicrosecond);

static void BM_PutBackStockOf50LinesOver20kProducts(benchmark::State& state) {
  Folder folder;
  ProviderContainer ref;
  // Goes in before the first read, so that whatever reads the client afterwards gets the one that
  // fails at once.
  ref.overrideWith(apiClientProvider, [](ProviderContainer&) {
    auto c = std::make_shared<ApiClient>();
    c->addInterceptor(std::make_shared<Offline>());
    return c;
  });
  auto& products = ref.read(productsProvider);
  products.publishFromJson(catalogue(20000));
  auto& ingredients = ref.read(ingredientsProvider);
  ingredients.setState(AsyncValue<QList<QVariantMap>>::data(ingredientRows()));
  OrderModel order;
  order.id = 1;
  order.status = QStringLiteral("Completed");
  order.itemsJson = fiftyLines();
  OrderStockEffects& effects = ref.read(orderStockEffectsProvider);
  for (auto _ : state) {
    effects.putBack(order);
    state.PauseTiming();
    // Work that putBack left on the event loop runs here, untimed, and before the removal below,
    // so that pending counts it writes are removed too. Without the removal the queue could grow
    // from one iteration to the next. The published list is not reset.
    QCoreApplication::processEvents();
    PreferencesStore::instance()->remove(pending_stock::kKey);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PutBackStockOf50LinesOver20kProducts)->Unit(benchmark::kMillisecond);

static void BM_Pull100RemoteBillsInto100Parked(benchmark::State& state) {
  Folder folder;
  QJsonArray remote;
  for (int b = 0; b < 100; ++b) {
    QJsonArray lines;
    for (int l = 0; l < 20; ++l)
      lines.append(QJsonObject{{"product_id", l + b}, {"name", QStringLiteral("Item %1").arg(l)}, {"price", "12.5"},
                               {"quantity", 2}, {"taxPercentage", 5}, {"customText", "x"}});
    remote.append(QJsonObject{{"id", 5000 + b}, {"customer_name", QStringLiteral("Online • Guest %1 (98765%2)").arg(b).arg(10000 + b)},
                              {"customer_phone", ""}, {"total_amount", "250"}, {"created_at", "2025-05-30T10:00:00Z"},
                              {"items_json", QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact))}});
  }
  const QDateTime now = QDateTime::currentDateTime();
  for (auto _ : state) {
    state.PauseTiming();
    {
      ProviderContainer ref;
      auto& holds = ref.read(holdOrderProvider);
      holds.clearAll();
      for (int b = 0; b < 100; ++b) {
        QList<CartItem> lines;
        for (int l = 0; l < 20; ++l) {
          CartItem c;
          // Overlaps the remote ids (l + b) less as b grows: bill 0 shares all 20, bill 2 shares
          // 18 (4 to 21), and from bill 20 on none.
          c.id = QString::number(l + 2 * b);
          c.name = QStringLiteral("Item %1").arg(l);
          c.price = 12.5;
          lines.append(c);
        }
        // Half of them share a label with a remote bill, so both merge paths run.
        holds.holdCart(lines, b % 2 ? QStringLiteral("T%1").arg(b) : QStringLiteral("Online • Guest %1 (98765%2)").arg(b).arg(10000 + b), {}, 250);
      }
      state.ResumeTiming();
      // pullStarted() is called once the carts are parked, and its cost counts in the measured
      // time.
      holds.takeInPulled(remote, holds.pullStarted(), now);
      // Stops the clock before the scope closes, so destroying the container is not measured.
      state.PauseTiming();
    }
    // The next iteration opens with PauseTiming, which needs a running timer.
    state.ResumeTiming();
  }
}
// The count is fixed because each iteration also parks 100 carts of 20 lines untimed, work that a
// count chosen from the measured time alone would not take into account.
BENCHMARK(BM_Pull100RemoteBillsInto100Parked)->Iterations(20)->Unit(benchmark::kMillisecond);
