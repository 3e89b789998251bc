/*
 * Works out and applies the stock changes of cancelled, refunded, deleted and restored orders, and
 * finishes effects an earlier run left owed in the journal. Requests become runs in one waiting
 * list, which drains in order once products and ingredients have a value to count from. A run
 * turns the order's lines, or a sale's quantities, into new absolute counts, then hands the
 * product changes to the products store together with the journal update, and writes the
 * ingredients one by one afterwards. The journal reference travels with the run from request to
 * last write, so a stop in between leaves something to resume from.
 */
#include "features/orders/providers/order_stock_effects.h"

#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/utils/global_args.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "features/checkout/logic/bill_effects.h"
#include "features/orders/providers/owed_stock_effects.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/products_provider.h"

#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <cmath>

namespace tallimor {

bool givesGoodsBack(const QString& status) {
  return status.compare(QLatin1String("Cancelled"), Qt::CaseInsensitive) == 0 ||
         status.compare(QLatin1String("returned"), Qt::CaseInsensitive) == 0;
}

namespace {

bool gaveStockBack(const OrderModel& order) { return givesGoodsBack(order.status); }

// Whether putting back (+1) or taking again (-1) moves the order's goods.
bool stockMoves(const OrderModel& order, int sign) {
  // The order is passed as it stood before the change. Deleting a bill that already stood
  // "Cancelled" therefore stops here, since its goods went back at the cancellation.
  if (sign > 0 && gaveStockBack(order)) {
    TLOG(lcSync) << "Stock of order " << order.id << " was put back when it became " << order.status
                 << "; not again";
    return false;
  }
  if (sign < 0 && !gaveStockBack(order)) {
    TLOG(lcSync) << "Order " << order.id << " stood " << order.status << ": its stock was never put back";
    return false;
  }
  return true;
}

QString failurePrefix(int sign) {
  return sign < 0 ? QStringLiteral("Error deducting stock: ") : QStringLiteral("Error restoring stock: ");
}

struct Sold {
  QString name;  // lower case
  qint64 quantity = 0;
};

// Quantities per product name, lines differing only in case added up, in the
// order of first appearance. A line that cannot be read is logged and left
// out; the others still count.
QList<Sold> soldPerName(const QJsonArray& lines, const QString& prefix, qint64 orderId) {
  // `at` holds each name's position in `out`, so a repeated name adds to its first entry and the
  // order of first appearance is kept.
  QList<Sold> out;
  QHash<QString, qsizetype> at;
  for (const QJsonValue& v : lines) {
    const QJsonObject line = v.toObject();
    const QJsonValue name = line.value(QLatin1String("name"));
    const auto quantity = json::readReal(line.value(QLatin1String("quantity")));
    if (!name.isString() || !quantity) {
      TWARN(lcSync) << prefix << "order " << orderId << " has a line without a name or a quantity: "
                    << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
      continue;
    }
    const QString key = name.toString().toLower();
    // Each line is cut toward zero before it is added: two lines of 1.5 make 2, not 3.
    const qint64 whole = qint64(std::trunc(*quantity));
    const auto found = at.constFind(key);
    if (found != at.cend()) {
      out[*found].quantity += whole;
    } else {
      at.insert(key, out.size());
      out.append({key, whole});
    }
  }
  return out;
}

// Folds case one UTF-16 unit at a time, without building a text.
size_t foldedHash(const QString& text) {
  // Sold names arrive lower-cased and catalogue names as written, so both must fold to the same
  // value here. Collisions do no harm, because the caller compares the real lower-case names
  // afterwards.
  size_t h = 1469598103934665603ull;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const char16_t lower = u < 0x80 ? (u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u) : c.toLower().unicode();
    h = (h ^ lower) * 1099511628211ull;
  }
  return h;
}

// The first product of each sold name, compared in lower case. One pass over
// the catalogue: a cheap per-unit hash picks the few candidates, and only
// those are lower-cased. Names the fast pass cannot see (a letter whose lower
// case is longer than itself) are looked up the slow way.
QHash<QString, qsizetype> indexByLowerName(const QList<Product>& products, const QList<Sold>& sold) {
  QHash<size_t, QStringList> wanted;
  for (const Sold& s : sold) wanted[foldedHash(s.name)].append(s.name);
  QHash<QString, qsizetype> found;
  // Stops as soon as every sold name has a product. When two products share a lower-case name, the
  // earlier one in the catalogue is kept.
  for (qsizetype i = 0; i < products.size() && found.size() < sold.size(); ++i) {
    const auto candidates = wanted.constFind(foldedHash(products[i].name));
    if (candidates == wanted.cend()) continue;
    const QString lower = products[i].name.toLower();
    if (candidates->contains(lower) && !found.contains(lower)) found.insert(lower, i);
  }
  QSet<QString> missing;
  for (const Sold& s : sold)
    if (!found.contains(s.name)) missing.insert(s.name);
  // Lower-cases catalogue names one by one, so it runs only while a name is still missing.
  // `remove` succeeds once per name, which again keeps the first product.
  for (qsizetype i = 0; i < products.size() && !missing.isEmpty(); ++i) {
    const QString lower = products[i].name.toLower();
    if (missing.remove(lower)) found.insert(lower, i);
  }
  return found;
}

// Written one after the other in the plan's order; the owed entry goes once
// all are, and stays for the next start when one is not.
QCoro::Task<void> writeOwedIngredients(QPointer<IngredientsNotifier> store, QList<QPair<qint64, double>> counts,
                                       QString owed) {
  // The counts are absolute stock values, not differences, so writing the whole list again after a
  // stop ends at the same stock. The list and the reference are taken by value because the
  // coroutine can outlive its caller.
  for (qsizetype i = 0; i < counts.size(); ++i) {
    // The store may be destroyed while a write is awaited, so the pointer is checked again before
    // each one. Leaving here keeps the journal entry.
    if (!store) co_return;
    QVariantMap columns;
    columns.insert(QStringLiteral("stock"), counts.at(i).second);
    const bool written = co_await store->updateIngredient(counts.at(i).first, columns);
    if (!written) co_return;
  }
  owed_stock::forget(owed);
}

}  // namespace

// The entry is dropped only after the effect was made. With the base class's empty putBack and
// takeAgain, this does no more than clear the entry.
void OrderStockEffects::follow(const QJsonObject& owed) {
  const OrderModel order = owed_stock::billOf(owed);
  if (owed_stock::signOf(owed) > 0)
    putBack(order);
  else
    takeAgain(order);
  owed_stock::forget(owed_stock::refOf(owed));
}

CatalogueStockEffects::CatalogueStockEffects(ProviderContainer& ref) : ref_(ref) {
  for (const QJsonObject& owed : owed_stock::takeOver()) followOwed(owed);
}

// The watches use the stores as context object while their lambdas capture this object, so a store
// that outlives it would otherwise call into freed memory.
CatalogueStockEffects::~CatalogueStockEffects() {
  for (const auto& c : std::as_const(watches_)) QObject::disconnect(c);
}

void CatalogueStockEffects::putBack(const OrderModel& order) {
  if (stockMoves(order, +1)) ask(order, +1);
}

void CatalogueStockEffects::takeAgain(const OrderModel& order) {
  if (stockMoves(order, -1)) ask(order, -1);
}

void CatalogueStockEffects::follow(const QJsonObject& owed) { followOwed(owed); }

void CatalogueStockEffects::followOwed(const QJsonObject& owed) {
  const QString ref = owed_stock::refOf(owed);
  // Checked before the sale and the order: an entry that already holds ingredient counts has its
  // product part done, and planning it again would move the products twice.
  if (const auto counts = owed_stock::ingredientsOf(owed)) {
    // The products moved before the stop; the ingredients are written again.
    writeOwedIngredients(&ref_.read(ingredientsProvider), *counts, ref);
    return;
  }
  const OrderModel order = owed_stock::billOf(owed);
  if (auto sold = owed_stock::saleOf(owed)) {
    // A sale skips the status test, and the -1 is not read for it: run() plans from the quantities
    // alone.
    waiting_.append({order, -1, ref, std::move(sold)});
    drain();
    return;
  }
  const int sign = owed_stock::signOf(owed);
  if (stockMoves(order, sign))
    ask(order, sign, ref);
  else
    owed_stock::forget(ref);
}

void CatalogueStockEffects::ask(const OrderModel& order, int sign, const QString& owed) {
  // Without lines there is nothing to move, so the entry is settled at once. This also lets run()
  // dereference itemsJson for every run that is not a sale.
  if (!order.itemsJson || order.itemsJson->isEmpty()) {
    owed_stock::forget(owed);
    return;
  }
  waiting_.append({order, sign, owed});
  drain();
}

void CatalogueStockEffects::drain() {
  ProductsNotifier& products = ref_.read(productsProvider);
  IngredientsNotifier& ingredients = ref_.read(ingredientsProvider);
  // Old watches go first, so several requests made while a store loads do not pile up connections
  // that each call drain().
  for (const auto& c : std::as_const(watches_)) QObject::disconnect(c);
  watches_.clear();
  while (!waiting_.isEmpty()) {
    // Loading with nothing shown yet: the counts to start from are not known.
    const bool productsPending = products.state().isLoading() && !products.state().valueOrNull();
    const bool ingredientsPending = ingredients.state().isLoading() && !ingredients.state().valueOrNull();
    if (productsPending || ingredientsPending) {
      watches_ << QObject::connect(&products, &StateNotifierBase::changed, &products, [this] { drain(); });
      watches_ << QObject::connect(&ingredients, &StateNotifierBase::changed, &ingredients, [this] { drain(); });
      return;
    }
    // Taken off the list before it runs, so a drain() entered again during the run cannot start
    // the same one twice.
    run(waiting_.takeFirst());
  }
}

// Only computes; nothing is written here. Example with sign +1: 3 sold of a product with stock 10
// gives 13, and a recipe using 0.2 of an ingredient with stock 5 gives 5 + 0.2 * 3 = 5.6.
ReturnStockPlan planStockChanges(const QString& itemsJson, int sign, const QList<Product>& products,
                           const QList<QVariantMap>& ingredients, qint64 orderId) {
  const QString prefix = failurePrefix(sign);
  ReturnStockPlan plan;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(itemsJson.toUtf8(), &error);
  if (!doc.isArray()) {
    TWARN(lcSync) << prefix << "items_json of order " << orderId << " is not a JSON list"
                  << (error.error != QJsonParseError::NoError ? QStringLiteral(" (") + error.errorString() + ")"
                                                             : QString());
    return plan;
  }
  const QList<Sold> sold = soldPerName(doc.array(), prefix, orderId);
  if (sold.isEmpty()) return plan;

  const QHash<QString, qsizetype> byName = indexByLowerName(products, sold);

  // Ingredient counts as this run leaves them: one used by two products moves by both.
  QHash<qint64, double> ingredientStock;
  bool ingredientsRead = false;
  for (const Sold& s : sold) {
    const auto found = byName.constFind(s.name);
    if (found == byName.cend()) {
      TWARN(lcSync) << "STATUS UPDATE FAILED: no product named \"" << s.name << "\" for order " << orderId;
      continue;
    }
    const Product& product = products[*found];
    // A product that is not counted automatically leaves its recipe's ingredients alone too.
    if (!product.autoUpdateStock) continue;
    plan.products.append({product, product.stockAvailable + sign * s.quantity});

    const QString recipe = product.recipe.value_or(QString());
    // Text that does not start as a list means no ingredients and passes silently. The product's
    // own change, added above, stands either way.
    if (!recipe.startsWith(QLatin1Char('['))) continue;
    const QJsonDocument entries = QJsonDocument::fromJson(recipe.toUtf8());
    if (!entries.isArray()) {
      TWARN(lcSync) << prefix << "the recipe of " << product.name << " is not a JSON list; its ingredients stay";
      continue;
    }
    if (!ingredientsRead) {
      for (const QVariantMap& row : ingredients) {
        const auto id = json::readWhole(row.value(QStringLiteral("id")));
        // The first row of an id wins, and a stock that cannot be read counts as 0.
        if (id && !ingredientStock.contains(*id))
          ingredientStock.insert(*id, json::readReal(row.value(QStringLiteral("stock"))).value_or(0));
      }
      ingredientsRead = true;
    }
    for (const QJsonValue& v : entries.array()) {
      const QJsonObject entry = v.toObject();
      const auto id = json::readWhole(entry.value(QLatin1String("ingredient_id")));
      const auto perUnit = json::readReal(entry.value(QLatin1String("quantity")));
      if (!id || !ingredientStock.contains(*id)) continue;
      if (!perUnit) {
        TWARN(lcSync) << prefix << "the recipe of " << product.name << " gives no quantity of ingredient " << *id;
        continue;
      }
      const double next = ingredientStock.value(*id) + sign * (*perUnit * double(s.quantity));
      ingredientStock.insert(*id, next);
      // An ingredient used twice appears twice, each time with the running count: from 10, taking
      // 2 and 2 gives 8, then 6. The entries must be written in this order, or the stock would end
      // at 8.
      plan.ingredients.append({*id, next});
    }
  }
  return plan;
}

void CatalogueStockEffects::run(const Run& r) {
  ProductsNotifier& productsStore = ref_.read(productsProvider);
  IngredientsNotifier& ingredientsStore = ref_.read(ingredientsProvider);
  const QList<QVariantMap> ingredients = ingredientsStore.state().valueOrNull().value_or(QList<QVariantMap>{});
  QList<ProductsNotifier::StockChange> changes;
  QList<QPair<qint64, double>> counts;
  if (r.sale) {
    // A sale's move as the checkout makes it: batches and low counts included.
    StockPlan plan = planStock(*r.sale, productsStore.productsForStock(), ingredients);
    changes = std::move(plan.products);
    counts = std::move(plan.ingredients);
  } else {
    const ReturnStockPlan plan =
        planStockChanges(*r.order.itemsJson, r.sign, productsStore.productsForStock(), ingredients, r.order.id);
    for (const auto& [product, stock] : plan.products) changes.append({product, stock});
    counts = plan.ingredients;
  }
  moveOwedStock(productsStore, ingredientsStore, std::move(changes), counts, r.owed);
}

void moveOwedStock(ProductsNotifier& products, IngredientsNotifier& ingredients,
                   QList<ProductsNotifier::StockChange> changes, const QList<QPair<qint64, double>>& counts,
                   const QString& owed) {
  // The products' movements and the end of the owed entry in one write.
  const pending_stock::WrittenWith settled = owed_stock::settledWith(owed, counts);
  // Without product changes no stock write would carry the journal update, so it is written by
  // itself.
  if (!changes.isEmpty())
    products.updateStocks(std::move(changes), settled);
  else
    pending_stock::writeAlone(settled);
  // Comes after the journal update, so that a stop during these writes leaves an entry with the
  // counts, which followOwed() writes again.
  if (!counts.isEmpty()) writeOwedIngredients(&ingredients, counts, owed);
}

const Provider<OrderStockEffects> orderStockEffectsProvider{
    QStringLiteral("orderStockEffectsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<CatalogueStockEffects>(ref); }};

void takeOverOwedStock(ProviderContainer& ref) {
  // The dashboard only reads the till's files: the till takes it over.
  if (isDashboardProcess() || !PreferencesStore::instance()->contains(owed_stock::kKey)) return;
  // Reading the provider is enough: the constructor takes over the owed entries.
  ref.read(orderStockEffectsProvider);
}

}  // namespace tallimor
