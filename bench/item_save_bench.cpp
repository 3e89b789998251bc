// The item editor's Advance save of an item in five variants, one price
// changed, in a shop of 20,000 products on a back end over loopback that
// answers every GET /api/products with the whole catalogue: the wall time of
// one save and the product list reads it makes.
#include "answering_back_end.h"
#include "bench_folder.h"
#include "core/state/provider_container.h"
#include "features/products/logic/item_editor.h"
#include "features/products/providers/products_provider.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

constexpr int kProducts = 20000;
const QStringList kSizes = {"250g", "500g", "1kg", "2kg", "3kg"};

// Products 1 to 5 are the item "Cake" in its five sizes; the rest fill the shop.
QByteArray catalogueBody() {
  QJsonArray list;
  for (int id = 1; id <= kProducts; ++id) {
    Product p;
    p.id = id;
    p.categoryId = id % 200;
    p.price = 50 + id % 900;
    p.stockAvailable = 100;
    p.barcode = QString::number(890000000000LL + id);
    if (id <= kSizes.size()) {
      p.name = QStringLiteral("Cake ") + kSizes[id - 1];
      p.sku = QStringLiteral("VAR-1700-") + kSizes[id - 1];
    } else {
      p.name = QStringLiteral("Item %1").arg(id);
      p.sku = QStringLiteral("ITEM-%1").arg(id);
    }
    list.append(p.toJson());
  }
  return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

void BM_AdvanceSaveOfFiveVariants(benchmark::State& state) {
  const QByteArray body = catalogueBody();
  std::atomic<int> reads{0};
  bench::AnsweringBackEnd backEnd([&](const QByteArray& method, const QByteArray& path, const QByteArray& sent) {
    if (method == "GET" && path.startsWith("/api/products")) {
      ++reads;
      return bench::AnsweringBackEnd::Reply{200, body};
    }
    return bench::AnsweringBackEnd::Reply{200, sent.isEmpty() ? QByteArray("{}") : sent};
  });
  bench::Folder folder;
  qputenv("TALLIMOR_API_BASE", backEnd.url());
  ProviderContainer ref;
  ProductsNotifier& products = ref.read(productsProvider);
  while (!products.state().hasData()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QList<Product> given;
  for (const Product& p : products.currentProducts())
    if (p.id <= kSizes.size()) given.append(p);
  if (given.size() != kSizes.size()) {
    state.SkipWithError("the item's variants did not load");
    return;
  }
  int saves = 0;
  reads = 0;
  for (auto _ : state) {
    ItemEditorState s = loadItemEditor(QStringLiteral("Cake"), given);
    s.variants.first().price += 1;
    const ItemSaveOutcome out = QCoro::waitFor(saveItem(&products, s, given));
    if (out.result != ItemSaveOutcome::Result::Saved) {
      state.SkipWithError("the save failed");
      return;
    }
    ++saves;
  }
  state.counters["product_list_reads_per_save"] = double(reads.load()) / std::max(saves, 1);
}
BENCHMARK(BM_AdvanceSaveOfFiveVariants)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
