#include "features/orders/providers/order_stock_effects.h"

#include "core/state/provider_container.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/products_provider.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace tallimor {
namespace {

const QString kCancelled = QStringLiteral("Cancelled");
const QString kReturned = QStringLiteral("returned");

bool gaveStockBack(const OrderModel& order) { return order.status == kCancelled || order.status == kReturned; }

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
QList<Sold> soldPerName(const QJsonArray& lines, int sign, const OrderModel& order) {
  QList<Sold> out;
  QHash<QString, qsizetype> at;
  for (const QJsonValue& v : lines) {
    const QJsonObject line = v.toObject();
    const QJsonValue name = line.value(QLatin1String("name"));
    const auto quantity = json::readReal(line.value(QLatin1String("quantity")));
    if (!name.isString() || !quantity) {
      TWARN(lcSync) << failurePrefix(sign) << "order " << order.id << " has a line without a name or a quantity: "
                    << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
      continue;
    }
    const QString key = name.toString().toLower();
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

}  // namespace

CatalogueStockEffects::CatalogueStockEffects(ProviderContainer& ref) : ref_(ref) {}

CatalogueStockEffects::~CatalogueStockEffects() {
  for (const auto& c : std::as_const(watches_)) QObject::disconnect(c);
}

void CatalogueStockEffects::putBack(const OrderModel& order) {
  if (gaveStockBack(order)) {
    TLOG(lcSync) << "Stock of order " << order.id << " was put back when it became " << order.status
                 << "; not again";
    return;
  }
  ask(order, +1);
}

void CatalogueStockEffects::takeAgain(const OrderModel& order) {
  if (!gaveStockBack(order)) {
    TLOG(lcSync) << "Order " << order.id << " stood " << order.status << ": its stock was never put back";
    return;
  }
  ask(order, -1);
}

void CatalogueStockEffects::ask(const OrderModel& order, int sign) {
  if (!order.itemsJson || order.itemsJson->isEmpty()) return;
  waiting_.append({order, sign});
  drain();
}

void CatalogueStockEffects::drain() {
  ProductsNotifier& products = ref_.read(productsProvider);
  IngredientsNotifier& ingredients = ref_.read(ingredientsProvider);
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
    run(waiting_.takeFirst());
  }
}

void CatalogueStockEffects::run(const Run& r) {
  const QString prefix = failurePrefix(r.sign);
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.order.itemsJson->toUtf8(), &error);
  if (!doc.isArray()) {
    TWARN(lcSync) << prefix << "items_json of order " << r.order.id << " is not a JSON list"
                  << (error.error != QJsonParseError::NoError ? QStringLiteral(" (") + error.errorString() + ")"
                                                             : QString());
    return;
  }
  const QList<Sold> sold = soldPerName(doc.array(), r.sign, r.order);
  if (sold.isEmpty()) return;

  ProductsNotifier& productsStore = ref_.read(productsProvider);
  IngredientsNotifier& ingredientsStore = ref_.read(ingredientsProvider);
  const QList<Product> products = productsStore.state().valueOrNull().value_or(QList<Product>{});
  QHash<QString, qsizetype> byName;
  byName.reserve(products.size());
  // Backwards, so the first product of a name is the one left standing.
  for (qsizetype i = products.size() - 1; i >= 0; --i) byName.insert(products[i].name.toLower(), i);

  // Ingredient counts as this run leaves them: one used by two products moves by both.
  QHash<qint64, double> ingredientStock;
  bool ingredientsRead = false;
  QList<ProductsNotifier::StockChange> changes;
  for (const Sold& s : sold) {
    const auto found = byName.constFind(s.name);
    if (found == byName.cend()) {
      TWARN(lcSync) << "STATUS UPDATE FAILED: no product named \"" << s.name << "\" for order " << r.order.id;
      continue;
    }
    const Product& product = products[*found];
    if (!product.autoUpdateStock) continue;
    changes.append({product, product.stockAvailable + r.sign * s.quantity});

    const QString recipe = product.recipe.value_or(QString());
    if (!recipe.startsWith(QLatin1Char('['))) continue;
    const QJsonDocument entries = QJsonDocument::fromJson(recipe.toUtf8());
    if (!entries.isArray()) {
      TWARN(lcSync) << prefix << "the recipe of " << product.name << " is not a JSON list; its ingredients stay";
      continue;
    }
    if (!ingredientsRead) {
      for (const QVariantMap& row : ingredientsStore.state().valueOrNull().value_or(QList<QVariantMap>{})) {
        const auto id = json::readWhole(row.value(QStringLiteral("id")));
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
      const double next = ingredientStock.value(*id) + r.sign * (*perUnit * double(s.quantity));
      ingredientStock.insert(*id, next);
      QVariantMap columns;
      columns.insert(QStringLiteral("stock"), next);
      ingredientsStore.updateIngredient(*id, columns);
    }
  }
  if (!changes.isEmpty()) productsStore.updateStocks(std::move(changes));
}

const Provider<OrderStockEffects> orderStockEffectsProvider{
    QStringLiteral("orderStockEffectsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<CatalogueStockEffects>(ref); }};

}  // namespace tallimor
