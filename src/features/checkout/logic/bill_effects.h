#pragma once

#include "core/utils/filled_text.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/orders/models/order_model.h"
#include "features/products/models/product.h"
#include "features/products/providers/products_provider.h"
#include "features/receipts/logic/receipt_args.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace tallimor {

class ProviderContainer;
struct Category;
struct LoyaltySettingsModel;

// What follows a bill once it is stored: stock, the customer's record and
// points, the wallet charge, a clear counter and the receipt's arguments.
struct BillEffectsInput {
  CompletedBill bill;
  // The edited order as it stood before the edit; none for a new bill or when
  // the store did not hold it.
  std::optional<OrderModel> previousOrder;
  // The checkout's fields as the cashier left them.
  QString nameField;
  QString phoneField;
  QString addressField;
  QString walletIdField;
  // The wallet holder the checkout found, when it found one.
  std::optional<WalletHolder> wallet;
  bool isCashEntered = false;
};

enum class EffectNoticeKind { Error, Warning };

// The cashier's side of the effects: alerts that wait for a tap, and bars.
struct BillEffectsPrompts {
  std::function<QCoro::Task<void>(QList<FilledText>)> lowStockAlert;
  // The serial number typed for a line, or none when skipped.
  std::function<QCoro::Task<std::optional<QString>>(CartItem)> trackingEntry;
  // A bar on the screen then shown; may be called after the receipt opened.
  std::function<void(QString, EffectNoticeKind)> notice;
};

struct BillEffectsResult {
  ReceiptArgs receipt;
  QList<FilledText> lowStock;
  // The customers table could not be read or written; the bill went on.
  std::optional<QString> customerError;
};

// Runs the effects in the order the cashier sees them and answers the
// receipt's arguments. The wallet charge and the credit reload start without
// being awaited. Never throws.
QCoro::Task<BillEffectsResult> runBillEffects(ProviderContainer& ref, BillEffectsInput input,
                                              BillEffectsPrompts prompts);

// --- The rules, on their own ---

// Quantity per lower-cased name, in the order names first appear: sold
// positive; an edit subtracts the lines of the bill it replaced. An unreadable
// old line list ends the subtraction where it failed.
QList<QPair<QString, qint64>> stockChangesByName(const QList<CartItem>& lines,
                                                 const std::optional<QString>& previousItemsJson);

struct StockPlan {
  // Every product found, with its new count (unchanged when it does not
  // count its stock) and its batches after the sale.
  QList<ProductsNotifier::StockChange> products;
  // Ingredient id and its new stock.
  QList<QPair<qint64, double>> ingredients;
  QList<FilledText> lowStock;
};
// What a bill does to the catalogue; a name no product has is skipped.
StockPlan planStock(const QList<QPair<QString, qint64>>& changes, const QList<Product>& products,
                    const QList<QVariantMap>& ingredients);

// The expiry record with `quantity` taken from its batches in stored order;
// none (and the reason in `error`) when the record cannot be read.
std::optional<QString> deductBatches(const QString& expiryText, qint64 quantity, QString* error = nullptr);

struct CakeOccasion {
  QString message;
  QString dateOfBirth;
  QString anniversary;
  QString namePart;
};
// From the first strict-cake line with a message; empty when there is none.
CakeOccasion cakeOccasionOf(const QList<CartItem>& lines, const QList<Category>& categories, const QDate& today);

// The name a customer record is kept under.
QString customerRecordName(const QString& displayName, const QString& nameField, const QString& namePart);

// What an edited wallet bill still has to charge: the positive difference
// when the old bill was charged to the wallet too, else its whole amount due.
// A negative answer is an amount to refund by hand.
double walletChargeFor(double amountDue, const std::optional<OrderModel>& previous);

}  // namespace tallimor
