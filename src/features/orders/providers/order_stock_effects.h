#pragma once

#include "core/state/provider.h"
#include "features/orders/models/order_model.h"
#include "features/products/models/product.h"
#include "features/products/providers/products_provider.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPair>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace tallimor {

class ProviderContainer;
class IngredientsNotifier;

// Whether a bill that reached `status` has given its goods back to stock.
bool givesGoodsBack(const QString& status);

// What cancelling, refunding, deleting and restoring an order do to stock.
// Each is given the order as it stood before the change.
class OrderStockEffects {
 public:
  virtual ~OrderStockEffects() = default;
  // The goods of a cancelled, refunded or deleted order go back into stock.
  virtual void putBack(const OrderModel& order) { (void)order; }
  // The goods of a restored order are taken again.
  virtual void takeAgain(const OrderModel& order) { (void)order; }
  // The effect a status step owes (an entry of owed_stock, or one kept in
  // memory only when it could not be written): made, then gone from the journal.
  virtual void follow(const QJsonObject& owed);
};

// The writes one run makes: new counts of products and ingredients.
struct ReturnStockPlan {
  QList<QPair<Product, qint64>> products;      // product as it stood, new count
  QList<QPair<qint64, double>> ingredients;   // ingredient id, new stock, in write order
};

// What putting back (sign +1) or taking again (sign -1) the lines of
// `itemsJson` does to `products` and `ingredients` (rows with `id` and
// `stock`). Problems are logged; nothing when the text is not a JSON list.
ReturnStockPlan planStockChanges(const QString& itemsJson, int sign, const QList<Product>& products,
                           const QList<QVariantMap>& ingredients, qint64 orderId = 0);

// Moves the stock of automatically counted products and of their recipes'
// ingredients through the products store's queued stock writer and the
// ingredients store. An order that already stood "Cancelled" or "returned"
// has given its goods back once: putting it back again changes nothing, and
// only such an order is taken again on restore. Runs wait while a store has
// not loaded yet, so a change made in the first seconds after start is not
// lost, and they run one after the other in the order asked. An owed effect
// leaves the journal in the write that queues its product movements.
// Built before any status step of its run notes an effect, it takes over the
// effects a stopped run left owed.
class CatalogueStockEffects : public OrderStockEffects {
 public:
  explicit CatalogueStockEffects(ProviderContainer& ref);
  ~CatalogueStockEffects() override;

  void putBack(const OrderModel& order) override;
  void takeAgain(const OrderModel& order) override;
  void follow(const QJsonObject& owed) override;

  // Runs waiting for a store to load.
  int waitingRuns() const { return int(waiting_.size()); }

 private:
  struct Run {
    OrderModel order;
    int sign = 1;
    QString owed;  // the journal entry it settles; none when not journaled
    // A sale's quantities per name, moved as the checkout moves them.
    std::optional<QList<QPair<QString, qint64>>> sale;
  };
  void followOwed(const QJsonObject& owed);
  void ask(const OrderModel& order, int sign, const QString& owed = {});
  void drain();
  void run(const Run& r);

  ProviderContainer& ref_;
  QList<Run> waiting_;
  QList<QMetaObject::Connection> watches_;
};

extern const Provider<OrderStockEffects> orderStockEffectsProvider;

// Queues the product movements with the end of journal entry `owed` (none:
// not journaled) in one write, then writes the ingredient counts one after
// the other; the entry, holding only the counts, goes once all are written.
void moveOwedStock(ProductsNotifier& products, IngredientsNotifier& ingredients,
                   QList<ProductsNotifier::StockChange> changes, const QList<QPair<qint64, double>>& counts,
                   const QString& owed);

// Builds the effects when a stopped run left stock owed, so that they take it
// over while the status changes it follows are still queued as they were
// left: called before anything delivers bills or their changes.
void takeOverOwedStock(ProviderContainer& ref);

}  // namespace tallimor
