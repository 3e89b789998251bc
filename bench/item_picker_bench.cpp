// The item picker over a large catalogue (20,000 products in 200 categories,
// with size words and VAR- SKUs): from the products cache file to the
// picker's model ready, one keystroke of the search, and a cart change.
#include "answering_back_end.h"
#include "core/database/database_helper.h"
#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "features/counter/providers/cart_provider.h"
#include "features/products/logic/picker_cart.h"
#include "features/products/logic/picker_search.h"
#include "features/products/logic/picker_state.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/item_search_providers.h"
#include "features/products/providers/products_provider.h"
#include "features/shell/providers/navigation_providers.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

using namespace tallimor;

namespace {

constexpr int kProducts = 20000;
constexpr int kCategories = 200;

struct Folder {
  QTemporaryDir dir;
  Folder() {
    qputenv("TALLIMOR_DATA_DIR", dir.filePath(QStringLiteral("support")).toUtf8());
    qputenv("TALLIMOR_API_BASE", "http://127.0.0.1:9");  // nothing listens: requests fail at once
    PreferencesStore::setInstance(nullptr);
    DatabaseHelper::resetForTests();
    AppCacheService::resetForTesting();
  }
  ~Folder() {
    DatabaseHelper::resetForTests();
    PreferencesStore::setInstance(nullptr);
  }
};

const QStringList kWords = {"Black", "Forest", "Plum", "Cake", "Veg", "Puff", "Choco", "Truffle", "Butter", "Scotch",
                            "Red", "Velvet", "Fruit", "Tart", "Cream", "Bun", "Milk", "Bread", "Rusk", "Cookie"};
const QStringList kSizes = {"500g", "1kg", "2kg", "Small", "Large", "half", "6 pcs", "250 ml"};

// Items of two or three words; about half come in sizes (by name or by a
// VAR- SKU), so the grouping and the base-product search both have work.
QJsonArray catalogue() {
  QJsonArray list;
  int id = 1;
  int item = 0;
  while (id <= kProducts) {
    const QString base = kWords[item % kWords.size()] + QLatin1Char(' ') + kWords[(item / 7) % kWords.size()] +
                         QLatin1Char(' ') + QString::number(item);
    const int sizes = item % 2 ? 1 + item % 3 : 1;
    for (int s = 0; s < sizes && id <= kProducts; ++s, ++id) {
      Product p;
      p.id = id;
      p.categoryId = item % kCategories;
      p.price = 50 + (item * 7 + s * 40) % 900;
      p.barcode = QString::number(890000000000LL + id);
      p.shortcut = QStringLiteral("c%1, k%1").arg(id);
      p.taxPercentage = 5;
      if (sizes == 1) {
        p.name = base;
      } else if (item % 4 == 1) {
        p.name = base + QLatin1Char(' ') + kSizes[(item + s) % kSizes.size()];
      } else {
        p.name = base;
        p.sku = QStringLiteral("VAR-%1-%2").arg(item).arg(kSizes[(item + s) % kSizes.size()]);
      }
      if (item % 10 == 0) p.comparePrice = 10;
      list.append(p.toJson());
    }
    ++item;
  }
  return list;
}

QList<Category> categories() {
  QList<Category> out;
  for (int i = 0; i < kCategories; ++i) out.append({i, QStringLiteral("Category %1").arg(i), 0, std::nullopt});
  return out;
}

struct Picker {
  Folder folder;
  ProviderContainer ref;
  ProductsNotifier& products = ref.read(productsProvider);
  std::unique_ptr<PickerState> picker;
  Picker() {
    AppCacheService::saveProducts(catalogue());
    auto& cats = ref.read(categoriesProvider);
    while (products.state().isLoading() || cats.state().isLoading())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    cats.setState(AsyncValue<QList<Category>>::data(categories()));
    ref.read(productViewModeProvider).setState(ProductViewMode::grid);
    picker = std::make_unique<PickerState>(ref);
  }
};

void BM_CacheFileToPickerModel(benchmark::State& state) {
  Picker p;
  for (auto _ : state) {
    state.PauseTiming();
    AppCacheService::resetForTesting();
    p.products.setState(AsyncValue<QList<Product>>::loading());
    QCoreApplication::processEvents();
    state.ResumeTiming();
    // The products store decodes the cache; the picker regroups and fills its model.
    p.products.publishFromCache();
  }
  if (p.picker->shown().size() < kProducts / 3) state.SkipWithError("picker not filled");
  state.counters["items"] = double(p.picker->shown().size());
}
BENCHMARK(BM_CacheFileToPickerModel)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The two halves of the above: the cache file decoded into products, and the
// products grouped into picker items.
void BM_DecodeProductsCache(benchmark::State& state) {
  Picker p;
  for (auto _ : state) {
    state.PauseTiming();
    AppCacheService::resetForTesting();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ProductsNotifier::readCache().size());
  }
}
BENCHMARK(BM_DecodeProductsCache)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_GroupCatalogue(benchmark::State& state) {
  Picker p;
  const QList<Product> products = p.products.currentProducts();
  const QList<Category> cats = categories();
  for (auto _ : state) benchmark::DoNotOptimize(groupPickerItems(products, cats, QStringLiteral("₹")).size());
}
BENCHMARK(BM_GroupCatalogue)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// What a regrouping adds for the keystrokes that follow: the codes and names
// laid into blocks.
void BM_SearchIndexOfCatalogue(benchmark::State& state) {
  Picker p;
  const QList<PickerItem> items = groupPickerItems(p.products.currentProducts(), categories(), QStringLiteral("₹"));
  for (auto _ : state) benchmark::DoNotOptimize(PickerSearchIndex(items));
  state.counters["items"] = double(items.size());
}
BENCHMARK(BM_SearchIndexOfCatalogue)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// One keystroke: the search text changes, every item is matched (checkMatch
// and the filter), the model is refilled and the queued highlight upkeep runs.
void BM_Keystroke(benchmark::State& state, const char* text) {
  Picker p;
  auto& query = p.ref.read(itemSearchQueryProvider);
  const QString typed = QString::fromLatin1(text);
  for (auto _ : state) {
    state.PauseTiming();
    query.setState(QString());
    QCoreApplication::processEvents();
    state.ResumeTiming();
    query.setState(typed);
    QCoreApplication::processEvents();
  }
  state.counters["shown"] = double(p.picker->shown().size());
  if (p.picker->groupings() != 1) state.SkipWithError("a keystroke regrouped the catalogue");
}
BENCHMARK_CAPTURE(BM_Keystroke, one_letter_nearly_all, "e")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Keystroke, three_letters, "pud")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Keystroke, six_letters, "velvet")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Keystroke, weight_pick, "c1231")->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// A cart change: the picker is told and the visible tiles (a screenful of 48)
// find their lines again for their badges and borders.
void BM_CartChange(benchmark::State& state) {
  Picker p;
  auto& cart = p.ref.read(cartProvider);
  QList<CartItem> lines;
  for (int i = 0; i < 60; ++i) {
    const PickerItem& item = *p.picker->shown()[i * 50];
    const PricedVariant v = priceVariant(p.picker->shownFinalName(item), p.picker->shownProduct(item));
    lines.append(pickedLine(v.displayName, p.picker->shownProduct(item), 1, v.listPrice, v.price));
  }
  cart.restoreCart(lines);
  const CartItem added = lines.last();
  qint64 sink = 0;
  for (auto _ : state) {
    cart.addItem(added);
    for (int row = 0; row < 48; ++row) sink += p.picker->cartQuantity(*p.picker->shown()[row]);
  }
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_CartChange)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// One of each of three products far apart in the catalogue, from the counts shown now.
QList<ProductsNotifier::StockChange> threeLineSale(const ProductsNotifier& products) {
  QList<ProductsNotifier::StockChange> sale;
  const QList<Product> shown = products.currentProducts();
  for (int i : {7, 9000, 19000}) sale.append({shown[i], shown[i].stockAvailable - 1});
  return sale;
}

// A 3-line sale on the whole catalogue with both pickers of the combined page
// built: the counts are kept and published, both pickers lay them over the
// one grouping, and the delivery fails at once (nothing listens). The cache
// write waits for its timer, outside the measured time.
void BM_SaleOnTwoPickers(benchmark::State& state) {
  Picker p;
  PickerState second(p.ref);
  QCoreApplication::processEvents();
  const int groupedBefore = p.picker->groupings();
  for (auto _ : state) {
    state.PauseTiming();
    const QList<ProductsNotifier::StockChange> sale = threeLineSale(p.products);
    state.ResumeTiming();
    benchmark::DoNotOptimize(QCoro::waitFor(p.products.updateStocks(sale)));
    QCoreApplication::processEvents();
  }
  state.counters["regroupings"] = double(p.picker->groupings() - groupedBefore);
  if (p.picker->groupings() != groupedBefore) state.SkipWithError("a sale regrouped the catalogue");
}
BENCHMARK(BM_SaleOnTwoPickers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same sale with the back end answering on loopback, as a shop online has
// it: the stock delivery reads the whole catalogue (20,000 products, about
// 6 MB of JSON) and sends the three counts, and the back end agrees with them.
// CPU is the till's thread's own, from the press until the pickers have
// settled on the back end's answers; the back end serves from a thread of its own.
void BM_OnlineSaleOnTwoPickers(benchmark::State& state) {
  // The back end's catalogue: the counts it was last sent, in the JSON it answers.
  QJsonArray held = catalogue();
  QHash<qint64, qsizetype> at;
  for (qsizetype i = 0; i < held.size(); ++i) at.insert(held[i].toObject().value("id").toInteger(), i);
  QByteArray answer = QJsonDocument(held).toJson(QJsonDocument::Compact);
  bool stale = false;
  static const QRegularExpression productPath(QStringLiteral("^/api/products/(\\d+)$"));
  bench::AnsweringBackEnd backEnd([&](const QByteArray& method, const QByteArray& path, const QByteArray& body) {
    if (method == "GET" && path == "/api/products") {
      if (stale) answer = QJsonDocument(held).toJson(QJsonDocument::Compact);
      stale = false;
      return bench::AnsweringBackEnd::Reply{200, answer};
    }
    const auto m = productPath.match(QString::fromLatin1(path));
    if (method == "PUT" && m.hasMatch() && at.contains(m.captured(1).toLongLong())) {
      QJsonObject record = QJsonDocument::fromJson(body).object();
      record.insert("id", m.captured(1).toLongLong());
      held[at.value(m.captured(1).toLongLong())] = record;
      stale = true;
      return bench::AnsweringBackEnd::Reply{200, QJsonDocument(record).toJson(QJsonDocument::Compact)};
    }
    return bench::AnsweringBackEnd::Reply{404, R"({"error":"Not found"})"};
  });
  Picker p;
  qputenv("TALLIMOR_API_BASE", backEnd.url());
  PickerState second(p.ref);
  QCoreApplication::processEvents();
  const int groupedBefore = p.picker->groupings();
  int delivered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QList<ProductsNotifier::StockChange> sale = threeLineSale(p.products);
    state.ResumeTiming();
    delivered += QCoro::waitFor(p.products.updateStocks(sale));
    QCoreApplication::processEvents();
  }
  state.counters["delivered_per_sale"] = double(delivered) / double(state.iterations());
  state.counters["regroupings"] = double(p.picker->groupings() - groupedBefore);
  if (delivered != 3 * int(state.iterations())) state.SkipWithError("the back end did not take every count");
  if (p.picker->groupings() != groupedBefore) state.SkipWithError("a sale regrouped the catalogue");
}
BENCHMARK(BM_OnlineSaleOnTwoPickers)->Unit(benchmark::kMillisecond)->UseRealTime();


// The thread CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A back end on loopback whose catalogue moved since the till last read it:
// each read answers the 20,000 products with three counts lower than the
// read before, as after a sale made here or on another till.
struct MovingCatalogue {
  QJsonArray held = catalogue();
  int reads = 0;
  bench::AnsweringBackEnd backEnd{[this](const QByteArray& method, const QByteArray& path, const QByteArray&) {
    if (method != "GET" || path != "/api/products") return bench::AnsweringBackEnd::Reply{404, R"({"error":"Not found"})"};
    ++reads;
    for (qsizetype i : {qsizetype(7), qsizetype(9000), qsizetype(19000)}) {
      QJsonObject p = held[i].toObject();
      p.insert(QStringLiteral("stock_available"), p.value(QStringLiteral("stock_available")).toInteger() - 1);
      held[i] = p;
    }
    return bench::AnsweringBackEnd::Reply{200, QJsonDocument(held).toJson(QJsonDocument::Compact)};
  }};
};

// Runs one catalogue reload to its landing; answers the CPU of the longest
// turn of the till's thread while it ran (the turn the answer lands in).
double reloadLanded(Picker& p) {
  p.products.fetchProducts();
  double longest = 0;
  while (p.products.state().isLoading()) {
    const double before = threadCpuMs();
    // Sleeps until something arrives: with a time limit the call returns at
    // once when nothing waits, and the loop's own spinning was most of the
    // CPU counted as the till's while the worker read the answer.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    longest = std::max(longest, threadCpuMs() - before);
  }
  return longest;
}

// The reload that follows an online sale, with both pickers of the combined
// page built: CPU of the till's thread from the request until the pickers
// show the new list (the socket's reads and every turn of the landing), and
// the longest single turn among them, which is what a keystroke would wait
// behind. The back end serves from a thread of its own.
void BM_CatalogueReloadLanding(benchmark::State& state) {
  MovingCatalogue back;
  Picker p;
  qputenv("TALLIMOR_API_BASE", back.backEnd.url());
  PickerState second(p.ref);
  reloadLanded(p);
  QCoreApplication::processEvents();
  const int groupedBefore = p.picker->groupings();
  double longest = 0;
  for (auto _ : state) longest = std::max(longest, reloadLanded(p));
  state.counters["longest_turn_ms"] = longest;
  state.counters["regroupings"] = double(p.picker->groupings() - groupedBefore);
  if (!p.products.state().hasData() || p.products.state().value().size() != kProducts)
    state.SkipWithError("the reload did not land");
  if (p.picker->groupings() != groupedBefore) state.SkipWithError("a reload regrouped the catalogue");
  const Product moved = p.products.state().value()[7];
  for (const PickerItem* item : p.picker->shown())
    for (const Product& shown : item->products)
      if (shown.id == moved.id && shown.stockAvailable != moved.stockAvailable)
        state.SkipWithError("the pickers show the count from before the reload");
}
BENCHMARK(BM_CatalogueReloadLanding)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// A keystroke in the picker right after a reload has landed: the search runs
// over the items the reload laid its counts on.
void BM_KeystrokeAfterReload(benchmark::State& state) {
  MovingCatalogue back;
  Picker p;
  qputenv("TALLIMOR_API_BASE", back.backEnd.url());
  PickerState second(p.ref);
  auto& query = p.ref.read(itemSearchQueryProvider);
  reloadLanded(p);
  const int groupedBefore = p.picker->groupings();
  for (auto _ : state) {
    state.PauseTiming();
    query.setState(QString());
    QCoreApplication::processEvents();
    reloadLanded(p);
    state.ResumeTiming();
    query.setState(QStringLiteral("velvet"));
    QCoreApplication::processEvents();
  }
  state.counters["shown"] = double(p.picker->shown().size());
  if (p.picker->groupings() != groupedBefore) state.SkipWithError("a reload regrouped the catalogue");
}
BENCHMARK(BM_KeystrokeAfterReload)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(4);

}  // namespace
