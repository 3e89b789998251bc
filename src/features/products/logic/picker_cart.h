#pragma once

#include "features/counter/models/cart_item.h"
#include "features/orders/models/order_model.h"
#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// A variant as it is billed: its name with the offer mark, the price after the
// offer and the undiscounted price.
struct PricedVariant {
  QString displayName;
  double price = 0;
  double listPrice = 0;
};

// An offer of more than 100 % would bill a negative price; such a product is
// sold at its full price and logged once.
PricedVariant priceVariant(const QString& finalName, const Product& product);

// "3" for category id 3, "null" without one: what a picked line carries.
QString pickedCategoryText(const Product& product);
bool isDailyProduct(const Product& product, const QList<Category>& categories);

// The line of a plain (not daily) product picked in the picker; its id is the
// display name and the price with two decimals.
CartItem pickedLine(const QString& displayName, const Product& product, qint64 quantity, double listPrice,
                    double price);
QString pickedLineId(const QString& displayName, double price);
// The line of a daily product in `session`.
CartItem dailyLine(const QString& displayName, const QString& session, const Product& product, qint64 quantity,
                   double listPrice, double price);

// Which session a daily pick goes to, or which question to ask first.
enum class DailyDecision { Morning, Evening, AskMorningTaken, AskEveningTaken };
DailyDecision decideDailySession(const QString& baseName, const QList<CartItem>& cart,
                                 const QList<OrderModel>& orders, const QDateTime& now);

// The cart line of `session` for a daily item's base name, or -1.
int dailySessionLine(const QList<CartItem>& cart, const QString& baseName, const QString& session);

// The cart line that belongs to a shown variant, or -1: the line with the id
// the picker would give it, else a line the cart itself would merge a pick
// into (same lower-cased name and price), so a scanned line counts too. For a
// daily product, the line of the session suggested now, else the other one.
int variantLine(const QList<CartItem>& cart, const QString& finalName, const Product& product,
                const QList<Category>& categories);

}  // namespace tallimor
