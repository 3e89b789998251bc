/*
 * Checks what was typed into a quick-add form and builds the product and cart line that follow
 * from it. check judges the fields, existingProduct looks for a namesake in the category,
 * newProduct and newLine build a fresh item, and existingLine bills one already stored. No state
 * is kept here: lists and the time are passed in, so equal inputs give equal results.
 */
#include "features/products/logic/instant_add.h"

#include <cmath>

namespace tallimor::instant_add {

std::optional<double> parsePrice(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

// At time 1700 the variant "With Design" gives "VAR-1700-WithDesign" and an empty variant gives
// "INST-1700".
QString sku(const QString& variant, qint64 nowMs) {
  const QString compact = variant.trimmed().remove(QLatin1Char(' '));
  if (variant.isEmpty()) return QStringLiteral("INST-%1").arg(nowMs);
  return QStringLiteral("VAR-%1-%2").arg(nowMs).arg(compact);
}

// A picker name that matches no category is no error: the loop runs out and the first category is
// used.
std::optional<qint64> initialCategory(const QList<Category>& categories, const QString& pickerCategory) {
  if (categories.isEmpty()) return std::nullopt;
  if (pickerCategory != QLatin1String("All")) {
    for (const Category& c : categories) {
      if (c.name.compare(pickerCategory, Qt::CaseInsensitive) == 0) return c.id;
    }
  }
  return categories.first().id;
}

std::optional<Category> categoryById(const QList<Category>& categories, std::optional<qint64> id) {
  if (!id) return std::nullopt;
  for (const Category& c : categories) {
    if (c.id == *id) return c;
  }
  return std::nullopt;
}

// A chosen id that has left the list falls back to the first category, so the result is empty only
// when the list is.
std::optional<qint64> shownCategory(const QList<Category>& categories, std::optional<qint64> chosen) {
  if (categoryById(categories, chosen)) return chosen;
  if (!categories.isEmpty()) return categories.first().id;
  return std::nullopt;
}

// An empty categoryId matches only products without a category. With several matches the first in
// list order is returned, as a copy.
std::optional<Product> existingProduct(const QList<Product>& products, std::optional<qint64> categoryId,
                                       const QString& fullName) {
  const QString wanted = fullName.toLower();
  for (const Product& p : products) {
    if (p.categoryId == categoryId && p.name.trimmed().toLower() == wanted) return p;
  }
  return std::nullopt;
}

// No test stops the others, so all messages can show at once. A name is needed even for a one-off
// item, a category only when the item is saved.
FormErrors check(const Form& form) {
  FormErrors errors;
  if (!parsePrice(form.price)) errors.price = QStringLiteral("Invalid price");
  if (form.name.trimmed().isEmpty()) errors.name = QStringLiteral("Please enter item name");
  if (form.saveToDatabase && !form.shownCategory) errors.category = QStringLiteral("Please select a category");
  return errors;
}

Product newProduct(const QString& fullName, const QString& variant, double price, qint64 categoryId,
                   double taxPercentage, bool taxInclusive, qint64 nowMs) {
  Product p;
  p.categoryId = categoryId;
  p.imageUrl = QString();
  // The tax mode is stored as a tag in the notes, not as a field of its own.
  p.internalNotes = taxInclusive ? Product::kInclusiveTag : QString();
  p.name = fullName;
  p.sku = sku(variant, nowMs);
  p.price = price;
  p.taxPercentage = taxPercentage;
  return p;
}

CartItem newLine(const QString& fullName, double price, const std::optional<QString>& categoryName,
                 double taxPercentage, bool taxInclusive) {
  CartItem line;
  // The name doubles as the line's id, so lines built from the same name carry the same id.
  line.id = fullName;
  line.name = fullName;
  line.price = price;
  line.quantity = 1;
  line.category = categoryName;
  line.taxPercentage = taxPercentage;
  line.isTaxInclusive = taxInclusive;
  return line;
}

// The stored tax wins over the form's when it is above 0: a product at 5 stays at 5 with 18
// chosen, while one at 0 takes the 18. Whether tax is included comes from the product alone.
CartItem existingLine(const Product& product, const QString& typedPrice, const QString& categoryName,
                      double formTaxPercentage) {
  CartItem line = newLine(product.name, parsePrice(typedPrice).value_or(product.price), categoryName,
                          product.taxPercentage > 0 ? product.taxPercentage : formTaxPercentage,
                          product.isTaxInclusive());
  return line;
}

FilledText existingItemText(const QString& fullName, const QString& categoryName, double existingPrice) {
  // The rupee sign is part of the sentence, whatever currency the shop shows.
  return FilledText{QStringLiteral("An item named \"%1\" already exists in \"%2\" (Price: ₹%3)."),
                    {fullName, categoryName, QString::number(static_cast<qint64>(existingPrice))}};
}

QString successText(bool saved, const QString& itemName, const QString& variant, const QString& fullName,
                    const std::optional<QString>& categoryName) {
  if (!saved) return QStringLiteral("Item added to Cart (One-off)!");
  if (!variant.isEmpty()) return QStringLiteral("Variant \"%1\" saved for \"%2\" & added to Cart!").arg(variant, itemName);
  return QStringLiteral("Item \"%1\" saved to %2 & added to Cart!")
      .arg(fullName, categoryName.value_or(QStringLiteral("Inventory")));
}

}  // namespace tallimor::instant_add
