/*
 * Turns a product chosen in the picker into a priced cart line and finds the line it already has
 * in the cart. A pick is priced first, because the resulting name and price go into the line and,
 * for a plain product, into its id. Daily products take another path: their lines are identified
 * by base name and session, and the session comes from the cart, the day's orders and the clock.
 * The cart and orders passed in are only read, so adding or changing a line is left to the caller.
 */
#include "features/products/logic/picker_cart.h"

#include "core/utils/logging.h"
#include "features/counter/utils/daily_product_helper.h"
#include "features/receipts/logic/bill_charges.h"

#include <QSet>

namespace tallimor {

PricedVariant priceVariant(const QString& finalName, const Product& product) {
  PricedVariant v{finalName, product.price, product.price};
  // `comparePrice` is read as a percentage off, not as an amount: a price of 200 with 10 here
  // gives 180, and `listPrice` stays 200. A missing, zero or negative value leaves name and price
  // untouched.
  const double percent = product.comparePrice.value_or(0);
  if (percent <= 0) return v;
  if (percent > 100) {
    static QSet<qint64> logged;
    if (!logged.contains(product.id)) {
      logged.insert(product.id);
      TWARN(lcUi) << "Item offer above 100% ignored for product " << product.id << " (" << product.name << ")";
    }
    return v;
  }
  v.displayName = finalName + QStringLiteral(" (") + percentText(percent) + QStringLiteral("% OFF)");
  v.price = product.price - percent / 100 * product.price;
  return v;
}

QString pickedCategoryText(const Product& product) {
  return product.categoryId ? QString::number(*product.categoryId) : QStringLiteral("null");
}

bool isDailyProduct(const Product& product, const QList<Category>& categories) {
  if (!product.categoryId) return false;
  return daily::isDailyProductCategory(QString::number(*product.categoryId), categories);
}

// The price is part of the id, so one name at two prices gives two ids: "Tea" at 12.5 becomes
// "Tea__12.50".
QString pickedLineId(const QString& displayName, double price) {
  return displayName + QStringLiteral("__") + QString::number(price, 'f', 2);
}

CartItem pickedLine(const QString& displayName, const Product& product, qint64 quantity, double listPrice,
                    double price) {
  CartItem line;
  line.id = pickedLineId(displayName, price);
  line.name = displayName;
  line.price = price;
  line.mrp = listPrice;
  line.quantity = quantity;
  line.category = pickedCategoryText(product);
  line.taxPercentage = product.taxPercentage;
  line.isTaxInclusive = product.isTaxInclusive();
  return line;
}

CartItem dailyLine(const QString& displayName, const QString& session, const Product& product, qint64 quantity,
                   double listPrice, double price) {
  const QString base = daily::getBaseItemName(displayName);
  CartItem line = pickedLine(displayName, product, quantity, listPrice, price);
  // Replaces the id set by `pickedLine`. The price is not passed on here, so a changed offer does
  // not change the line's id.
  line.id = daily::formatDailyProductId(base, session);
  line.name = daily::formatDailyProductName(base, session);
  line.dailySession = session;
  return line;
}

int dailySessionLine(const QList<CartItem>& cart, const QString& baseName, const QString& session) {
  const QString base = baseName.toLower();
  const QString mark = QLatin1Char('(') + session.toLower() + QLatin1Char(')');
  for (int i = 0; i < cart.size(); ++i) {
    const CartItem& l = cart[i];
    if (daily::getBaseItemName(l.name).toLower() != base) continue;
    // The name is checked too, so a line whose `dailySession` differs still counts if its name
    // holds, say, "(morning)" in any case.
    if (l.dailySession == session || l.name.toLower().contains(mark)) return i;
  }
  return -1;
}

DailyDecision decideDailySession(const QString& baseName, const QList<CartItem>& cart,
                                 const QList<OrderModel>& orders, const QDateTime& now) {
  const QString soldMorning = baseName.toLower() + QStringLiteral(" (morning)");
  bool billedMorning = false;
  for (const OrderModel& o : orders) {
    if (o.createdAt.date() != now.date() || o.status.compare(QLatin1String("cancelled"), Qt::CaseInsensitive) == 0)
      continue;
    if (o.itemsSummary.value_or(QString()).toLower().contains(soldMorning) ||
        o.itemsJson.value_or(QString()).toLower().contains(soldMorning)) {
      billedMorning = true;
      break;
    }
  }
  const bool morning = billedMorning || dailySessionLine(cart, baseName, daily::kMorning) >= 0;
  const bool evening = dailySessionLine(cart, baseName, daily::kEvening) >= 0;
  // With both sessions taken, or neither, there is nothing to ask and the clock decides. Only past
  // morning sales are looked up in the orders; evening counts from the cart alone.
  if (morning == evening)
    return daily::getAutoSuggestedDailySession() == daily::kEvening ? DailyDecision::Evening : DailyDecision::Morning;
  return morning ? DailyDecision::AskMorningTaken : DailyDecision::AskEveningTaken;
}

int variantLine(const QList<CartItem>& cart, const QString& finalName, const Product& product,
                const QList<Category>& categories) {
  const PricedVariant v = priceVariant(finalName, product);
  if (isDailyProduct(product, categories)) {
    const QString base = daily::getBaseItemName(v.displayName);
    const QString suggested = daily::getAutoSuggestedDailySession();
    const int at = dailySessionLine(cart, base, suggested);
    if (at >= 0) return at;
    return dailySessionLine(cart, base, suggested == daily::kMorning ? daily::kEvening : daily::kMorning);
  }
  // Must be built from the same priced name and price as in `pickedLine`, or the line would not be
  // found.
  const QString id = pickedLineId(v.displayName, v.price);
  for (int i = 0; i < cart.size(); ++i) {
    if (cart[i].id == id) return i;
  }
  // The cart merges a pick into a line of the same name and price; such a
  // line (a scanned one, say) is the variant's line as well.
  const QString name = daily::stripTrailingPrice(v.displayName).toLower();
  // Runs only after the whole cart was searched by id, so an exact id further down wins over an
  // earlier line that merely shares name and price.
  for (int i = 0; i < cart.size(); ++i) {
    if (cart[i].price == v.price && cart[i].name.toLower() == name) return i;
  }
  return -1;
}

}  // namespace tallimor
