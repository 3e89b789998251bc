/*
 * Carries a variant from the item editor into a form and back into a product. variantInputsFor
 * gathers the reference price, weight and tax, openVariantForm fills the form from them, and
 * buildVariant makes the product from the form and the same inputs. Whether tax is inclusive or
 * exclusive lives as a tag inside the notes: opening turns the tag into a tick, building turns the
 * tick into a tag again.
 */
#include "features/products/logic/variant_editor.h"

#include "core/utils/number_text.h"
#include "core/utils/paise.h"
#include "features/products/logic/item_editor.h"

#include <QRegularExpression>
#include <cmath>

namespace tallimor {

namespace {

// Expects the number in group 1 and the unit in group 2. Litres count as kilograms, and the other
// units the patterns let through are thousandths: "500g" and "500ml" both give 0.5.
std::optional<double> weightOf(const QRegularExpressionMatch& m) {
  bool ok = false;
  double n = m.captured(1).toDouble(&ok);
  if (!ok) n = 0;
  const QString unit = m.captured(2).toLower();
  if (unit == QLatin1String("kg") || unit == QLatin1String("l")) return n;
  return n / 1000.0;
}

std::optional<double> readDouble(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

QString stripTaxTags(QString notes) {
  notes.remove(Product::kInclusiveTag);
  notes.remove(Product::kExclusiveTag);
  return notes.trimmed();
}

}  // namespace

std::optional<double> parseWeightInKg(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t.isEmpty()) return std::nullopt;
  // The fractions go before the patterns: in "1/2 kg" the search below would find "2 kg" and
  // answer 2.
  if (t == QLatin1String("half") || t == QLatin1String("1/2") || t.contains(QLatin1String("half kg")) ||
      t.contains(QLatin1String("1/2 kg")))
    return 0.5;
  if (t == QLatin1String("quarter") || t == QLatin1String("1/4") || t.contains(QLatin1String("1/4 kg"))) return 0.25;
  // The word end after the unit keeps "2 large" from being read as 2 l.
  static const QRegularExpression spaced(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*(kg|g|gm|gms|l|ml)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (const auto m = spaced.match(t); m.hasMatch()) return weightOf(m);
  // Without the word end "500grams" reads as 500 g, but the unit must now touch the number, so "2
  // large" still finds nothing.
  static const QRegularExpression joined(QStringLiteral("(\\d+(?:\\.\\d+)?)(kg|g|gm|gms|l|ml)"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (const auto m = joined.match(t); m.hasMatch()) return weightOf(m);
  // A number without a unit is taken as kilograms only when it is the whole text: "2" is 2, "size
  // 2" is no weight.
  static const QRegularExpression bare(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)\\s*$"));
  if (const auto m = bare.match(t); m.hasMatch()) return m.captured(1).toDouble();
  return std::nullopt;
}

QString variantPriceText(double price) { return moneyAmountText(price); }

// Switching tax off leaves both ticks as they were, so switching it on again brings the earlier
// choice back; buildVariant ignores them meanwhile.
void VariantForm::setHasTax(bool on) {
  hasTax = on;
  if (on && !taxInclusive && !taxExclusive) taxExclusive = true;
}
// This setter and the next keep the ticks opposite: clearing one sets the other.
void VariantForm::setTaxInclusive(bool on) {
  taxInclusive = on;
  taxExclusive = !on;
}
void VariantForm::setTaxExclusive(bool on) {
  taxExclusive = on;
  taxInclusive = !on;
}

// The reference weight is the base weight, else one named in the item name, else 1 kg. With 500 g
// priced at 100, the label "1kg" gives 1 / 0.5 * 100 = 200.
std::optional<QString> priceFromWeight(const VariantInputs& in, const VariantForm& form) {
  const QString label = form.label.trimmed();
  if (form.manualPrice || label.isEmpty() || !(in.basePrice > 0)) return std::nullopt;
  double reference = 1;
  if (in.baseWeightKg) reference = *in.baseWeightKg;
  else if (const auto w = parseWeightInKg(in.itemName)) reference = *w;
  const auto weight = parseWeightInKg(label);
  if (!weight || !(*weight > 0) || !(reference > 0)) return std::nullopt;
  return variantPriceText(*weight / reference * in.basePrice);
}

// The order of steps matters: priceFromWeight reads the label set in step 1, and the last tax step
// may override the ticks set in step 2.
VariantForm openVariantForm(const VariantInputs& in) {
  const Product& p = in.product;
  VariantForm f;
  // 1. The label: what follows the item name.
  const QString lowerName = p.name.toLower();
  const QString lowerItem = in.itemName.toLower();
  // For the item "Cake" the variant "cake 500g" leaves "500g". The second test catches names that
  // differ only by outer spaces, and a name unrelated to the item becomes the label whole.
  if (lowerName.startsWith(lowerItem)) f.label = p.name.mid(in.itemName.size()).trimmed();
  else if (p.name.trimmed().toLower() == in.itemName.trimmed().toLower()) f.label.clear();
  else f.label = p.name;
  // 2. Tax ticks from the notes.
  QString notes = p.internalNotes.value_or(QString());
  if (notes.contains(Product::kInclusiveTag)) {
    f.taxInclusive = true;
    notes = notes.remove(Product::kInclusiveTag).trimmed();
  } else if (notes.contains(Product::kExclusiveTag)) {
    f.taxExclusive = true;
    notes = notes.remove(Product::kExclusiveTag).trimmed();
  } else if (p.taxPercentage > 0) {
    // A rate without a tag counts as exclusive.
    f.taxExclusive = true;
  }
  // 3. Price, or the weight rule for a variant without one.
  if (p.price > 0) {
    f.price = variantPriceText(p.price);
  } else if (in.basePrice > 0) {
    if (const auto fromWeight = priceFromWeight(in, f)) f.price = *fromWeight;
  }
  // 4-7.
  if (p.costPrice) f.cost = exactNumberText(*p.costPrice);
  // Presence decides, not the amount: a cost price of 0 still sets the tick.
  f.trackProfit = p.costPrice.has_value();
  f.stock = QString::number(p.stockAvailable);
  f.autoUpdateStock = p.autoUpdateStock;
  f.hasBarcode = p.barcode && !p.barcode->isEmpty();
  f.barcode = p.barcode.value_or(QString());
  f.trackExpiry = p.trackExpiry;
  f.expiryDate = p.expiryDate;
  // 8. The item's tax for a variant without its own.
  if (!(p.taxPercentage > 0) && in.baseTaxPercentage > 0) {
    f.hasTax = true;
    f.tax = variantPriceText(in.baseTaxPercentage);
    if (in.baseTaxInclusive) {
      f.taxInclusive = true;
      f.taxExclusive = false;
    } else if (in.baseTaxExclusive) {
      f.taxExclusive = true;
      f.taxInclusive = false;
    }
  } else {
    f.hasTax = p.taxPercentage > 0 || f.taxInclusive || f.taxExclusive;
    f.tax = p.taxPercentage > 0 ? variantPriceText(p.taxPercentage) : QString();
  }
  // 9-11.
  f.hasNotes = !notes.isEmpty();
  f.notes = notes;
  f.hasModifiers = p.modifiers && !p.modifiers->isEmpty();
  f.hasRecipe = p.recipe && !p.recipe->isEmpty();
  // "enabled" marks a recipe without lines. It is left out of the form, and buildVariant writes it
  // back when no recipe text is set.
  if (f.hasRecipe && *p.recipe != QLatin1String("enabled")) f.recipe = p.recipe;
  f.hasTags = p.tags && !p.tags->isEmpty();
  f.tags = p.tags.value_or(QString());
  if (p.comparePrice) f.comparePrice = exactNumberText(*p.comparePrice);
  if (!p.sku.startsWith(QLatin1String("VAR-")) && !p.sku.startsWith(QLatin1String("MOCK-"))) f.sku = p.sku;
  // Looks at the product's own code, so it is true even when a generated one was held back above.
  // buildVariant then finds an empty sku and makes a new code, yet still carries the compare price
  // over.
  f.keepCode = p.comparePrice.value_or(0) > 0 || !p.sku.isEmpty();
  return f;
}

std::optional<Product> buildVariant(const VariantInputs& in, const VariantForm& f, qint64 nowMs) {
  const QString label = f.label.trimmed();
  // Text that does not read as a number counts as 0 and so gives no product.
  const double price = readDouble(f.price).value_or(0);
  if (!(price > 0)) return std::nullopt;

  Product p;
  p.id = in.product.id;
  p.name = label.isEmpty() ? in.itemName : in.itemName + QLatin1Char(' ') + label;
  p.categoryId = in.product.categoryId;
  p.imageUrl = in.product.imageUrl;
  p.price = price;
  if (f.trackProfit) p.costPrice = readDouble(f.cost);
  bool ok = false;
  const qint64 stock = f.stock.trimmed().toLongLong(&ok);
  // Only whole numbers read: "2.5" or an empty text gives a stock of 0.
  p.stockAvailable = ok ? stock : 0;
  p.autoUpdateStock = f.autoUpdateStock;
  if (f.hasBarcode) p.barcode = f.barcode.trimmed();
  p.trackExpiry = f.trackExpiry;
  if (f.trackExpiry) p.expiryDate = f.expiryDate;
  if (f.hasModifiers) p.modifiers = QStringLiteral("enabled");
  if (f.hasRecipe) p.recipe = f.recipe.value_or(QStringLiteral("enabled"));
  if (f.hasTags) p.tags = f.tags.trimmed();

  double rate = f.hasTax ? readDouble(f.tax).value_or(0) : 0;
  bool inclusive = f.hasTax && f.taxInclusive;
  // Both flags can be true, as with a rate of 5 and the inclusive tick; the inclusive one is
  // tested first below, so a single tag is written.
  bool exclusive = f.hasTax && (f.taxExclusive || rate > 0);
  // Without a rate above 0, also when tax is switched off, the variant takes the item's rate and
  // ticks together.
  if (!(rate > 0) && in.baseTaxPercentage > 0) {
    rate = in.baseTaxPercentage;
    inclusive = in.baseTaxInclusive;
    exclusive = in.baseTaxExclusive;
  }
  p.taxPercentage = rate;
  std::optional<QString> notes;
  if (f.hasNotes) {
    // Tags still in the text go first, so that the notes end up with just the tag chosen here.
    const QString cleaned = stripTaxTags(f.notes.trimmed());
    if (!cleaned.isEmpty()) notes = cleaned;
  }
  if (inclusive) notes = appendTag(notes, Product::kInclusiveTag);
  else if (exclusive || rate > 0) notes = appendTag(notes, Product::kExclusiveTag);
  p.internalNotes = notes;

  if (f.keepCode && !f.sku.trimmed().isEmpty()) {
    p.sku = f.sku.trimmed();
  } else {
    // The label "500 g" with nowMs 1700 gives "VAR-1700-500g"; a label with no usable character
    // gives "variant" in its place. The prefix is what openVariantForm recognises as generated.
    QString code = label;
    code.remove(QRegularExpression(QStringLiteral("\\s")));
    code.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
    if (code.isEmpty()) code = QStringLiteral("variant");
    p.sku = QStringLiteral("VAR-%1-%2").arg(nowMs).arg(code);
  }
  if (f.keepCode) p.comparePrice = f.comparePrice.trimmed().isEmpty() ? std::nullopt : readDouble(f.comparePrice);
  return p;
}

VariantInputs variantInputsFor(const ItemEditorState& editor, const Product& product, bool trimItemName) {
  VariantInputs in;
  in.product = product;
  in.itemName = trimItemName ? editor.name.trimmed() : editor.name;
  const Product* first = editor.variants.isEmpty() ? nullptr : &editor.variants.first();
  if (first && first->price > 0) in.basePrice = first->price;
  else in.basePrice = readDouble(editor.price).value_or(0);
  // With variants present only the first one's name is read here, so that the weight belongs to
  // the price taken above; if it names none, priceFromWeight goes on to the item name.
  in.baseWeightKg = parseWeightInKg(first ? first->name : editor.name);
  if (first && first->taxPercentage > 0) in.baseTaxPercentage = first->taxPercentage;
  else in.baseTaxPercentage = readDouble(editor.tax).value_or(0);
  const QString firstNotes = first ? first->internalNotes.value_or(QString()) : QString();
  // Editor and notes may disagree and set both flags; openVariantForm and buildVariant let
  // inclusive win.
  in.baseTaxInclusive = editor.isTaxInclusive || firstNotes.contains(Product::kInclusiveTag);
  in.baseTaxExclusive = editor.isTaxExclusive || firstNotes.contains(Product::kExclusiveTag);
  return in;
}

}  // namespace tallimor
