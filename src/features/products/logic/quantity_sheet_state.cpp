/*
 * Holds the state of the quantity sheet for one item: the chosen variant, its quantity or typed
 * weight, the total, and the cart line these become. Choosing a variant reloads the quantity from
 * the cart, and select writes the result back. Weighed products take the typed text through a
 * strict parser that counts in whole grams; the others use the quantity.
 */
#include "features/products/logic/quantity_sheet_state.h"

#include "features/counter/providers/cart_provider.h"
#include "features/products/logic/picker_cart.h"
#include "core/utils/paise.h"

#include <QRegularExpression>
#include <cmath>

namespace tallimor {

// Opens on the variant whose final name was tapped; if none matches, selected_ keeps its initial
// value.
QuantitySheetState::QuantitySheetState(PickerItem item, const QString& chosenName, const QList<CartItem>& cart,
                                       QList<Category> categories, QString currency)
    : item_(std::move(item)), categories_(std::move(categories)), currency_(std::move(currency)) {
  for (int i = 0; i < item_.variants.size(); ++i) {
    if (finalName(i) == chosenName) {
      selected_ = i;
      break;
    }
  }
  updateQuantityFromCart(cart);
}

QString QuantitySheetState::finalName(int index) const {
  return buildFinalItemName(item_.name, item_.variants.value(index), currency_);
}

void QuantitySheetState::selectVariant(int index, const QList<CartItem>& cart) {
  // Choosing the same variant again is ignored, as reloading would overwrite a quantity already
  // changed on the sheet.
  if (index == selected_ || index < 0 || index >= item_.variants.size()) return;
  selected_ = index;
  updateQuantityFromCart(cart);
}

// Starts from the quantity in the cart, or from 1 when the variant has no line there.
void QuantitySheetState::updateQuantityFromCart(const QList<CartItem>& cart) {
  quantity_ = 1;
  if (item_.products.isEmpty()) return;
  const int at = variantLine(cart, finalName(selected_), item_.products[selected_], categories_);
  if (at >= 0) quantity_ = cart[at].quantity;
}

bool QuantitySheetState::isWeighable() const {
  return !item_.products.isEmpty() && item_.products[selected_].isFraction();
}

namespace {

constexpr qint64 kMaxGrams = 999999;  // 999.999 kg

// Grams of a typed weight, or nothing. Decimal commas, fractions, signs and
// exponents are not weights: a text that is not plainly one is never guessed.
std::optional<qint64> typedGrams(const QString& text) {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(
      QStringLiteral("\\s*([0-9]+)(?:\\.([0-9]{1,3}))?\\s*(kg|g)?\\s*")),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QString whole = m.captured(1);
  const QString decimals = m.captured(2);
  // A missing unit means kilograms: "0.25" is 250 grams, and so is "250 g".
  const bool grams = m.captured(3).compare(QLatin1String("g"), Qt::CaseInsensitive) == 0;
  // At most nine digits keep the multiplication by 1000 far inside 64 bits.
  if (whole.size() > 9) return std::nullopt;
  // Thousandths are built from digits, without floating point: "0.25" pads its decimals to "250"
  // and gives 250, "1.5" gives 1500. For kilograms these are grams already.
  qint64 milli = whole.toLongLong() * 1000 + (decimals + QStringLiteral("00")).left(3).toLongLong();
  if (grams) {
    // "250 g" arrives as 250000 and becomes 250, while "0.5 g" arrives as 500 and is refused.
    if (milli % 1000 != 0) return std::nullopt;  // no fractions of a gram
    milli /= 1000;
  }
  if (milli <= 0 || milli > kMaxGrams) return std::nullopt;
  return milli;
}

}  // namespace

// Kilograms, or nothing for text that is no weight. A product sold by the piece gives 1, so it
// never counts as an error.
std::optional<double> QuantitySheetState::parsedWeight() const {
  if (!isWeighable()) return 1.0;
  const auto grams = typedGrams(weightText_);
  if (!grams) return std::nullopt;
  return double(*grams) / 1000;
}

QString QuantitySheetState::weightError() const {
  if (!isWeighable() || parsedWeight()) return {};
  if (weightText_.contains(QLatin1Char(',')))
    return QStringLiteral("Use a point for decimals, as in 0.25");
  return QStringLiteral("Enter a weight above 0 and up to 999.999 kg, as in 0.25 or 250 g");
}

// A weight that cannot be read makes the total 0.
double QuantitySheetState::total() const {
  const double unit = item_.prices.value(selected_);
  if (!isWeighable()) return unit * double(quantity_);
  return unit * parsedWeight().value_or(0);
}

QString QuantitySheetState::chipLabel(int index) const {
  const QString price = currency_ + QLatin1Char(' ') + moneyAmountText(item_.prices.value(index));
  const QString& label = item_.variants[index];
  // A variant whose label is itself a price shows the price once, not again in brackets.
  if (label.startsWith(currency_)) return price;
  return label + QStringLiteral(" (") + price + QLatin1Char(')');
}

// Writes the choice to the cart. Weighed goods become a new line of quantity 1 priced for the
// whole weight; others set the quantity of their line.
void QuantitySheetState::select(CartNotifier& cart) const {
  if (item_.products.isEmpty()) return;
  const Product& product = item_.products[selected_];
  const QString name = finalName(selected_);
  // The list price comes only from the offer: `compare_price` is a percentage,
  // never an amount to bill against.
  const PricedVariant priced = priceVariant(name, product);
  std::optional<double> listPrice;
  // A changed display name is the sign that an offer applies; without one the line has no list
  // price.
  if (priced.displayName != name) listPrice = priced.listPrice;
  QString lineName = priced.displayName;
  double unit = priced.price;

  if (isWeighable()) {
    const std::optional<double> typed = parsedWeight();
    if (!typed) return;
    const double w = *typed;
    const QString weight = QStringLiteral(" (") + QString::number(w, 'f', 3) + QStringLiteral(" kg)");
    if (listPrice) *listPrice *= w;
    lineName += weight;
    unit *= w;
    CartItem line = pickedLine(lineName, product, 1, 0, unit);
    // Weight and price are part of the id: 0.25 kg at 80 ends in " (0.250 kg)__20.00", so a
    // different weighing gets a different id.
    line.id = name + weight + QStringLiteral("__") + QString::number(unit, 'f', 2);
    line.mrp = listPrice;
    line.category = item_.category;
    cart.addItem(line);
    return;
  }

  const int at = variantLine(cart.state(), name, product, categories_);
  const QString existing = at >= 0 ? cart.state()[at].id : QString();
  // A quantity below 1 takes the line out, or does nothing if there is none.
  if (quantity_ < 1) {
    if (at >= 0) cart.removeItem(existing);
    return;
  }
  CartItem line = pickedLine(lineName, product, quantity_, 0, unit);
  line.mrp = listPrice;
  line.category = item_.category;
  // Sets the quantity rather than adding to it, because the sheet began with the cart's own: 3
  // raised to 5 must give 5, not 8.
  cart.setItemQuantity(at >= 0 ? existing : line.id, line, quantity_);
}

// Blank text keeps the current quantity; "0", "-2", "abc" or a number too large for 64 bits gives
// 1.
qint64 quantityFromDialog(const QString& text, qint64 current) {
  if (text.trimmed().isEmpty()) return current;
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok && n > 0 ? n : 1;
}

}  // namespace tallimor
