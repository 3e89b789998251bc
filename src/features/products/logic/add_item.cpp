/*
 * Turns the values of a filled-in item form into products ready to be created, without storing
 * anything itself. Sheet input is first read into variant lines; the form and those lines are then
 * compared with a given product list, and the question texts are worded from the matches. The
 * product builders come last and share one base for category, notes and tax. The functions keep no
 * changing state, so the caller supplies the clock and the product list and decides what a match
 * means.
 */
#include "features/products/logic/add_item.h"

#include "core/utils/paise.h"

#include <QRegularExpression>
#include <cmath>

namespace tallimor::add_item {
namespace {

// A blank name and the placeholder words "default" and "variant", in any case, count as no name,
// so variantProduct leaves them out of the product's name.
bool unnamed(const QString& name) {
  const QString n = name.trimmed();
  return n.isEmpty() || n.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0 ||
         n.compare(QLatin1String("variant"), Qt::CaseInsensitive) == 0;
}

QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

QString fullLineName(const QString& itemName, const VariantLine& line) {
  const QString n = line.name.trimmed();
  // The outer trim drops the leading space that an empty item name would leave.
  return n.isEmpty() ? itemName : (itemName + QLatin1Char(' ') + n).trimmed();
}

void append(QString& text, const QString& tag) { text = text.isEmpty() ? tag : text + QLatin1Char(' ') + tag; }

}  // namespace

double readNumber(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

QString plainNumber(double value) {
  QString s = QString::number(value, 'g', 17);
  // The shortest form that reads back the same.
  for (int precision = 1; precision <= 17; ++precision) {
    const QString t = QString::number(value, 'g', precision);
    // Tries rising precision until the text reads back equal. For 250, one digit gives 2e+02,
    // which is 200; two digits give 2.5e+02, which matches.
    if (t.toDouble() == value) {
      s = t;
      break;
    }
  }
  // Round numbers can match in exponent form, so 2.5e+02 is written out again as "250.0".
  if (s.contains(QLatin1Char('e'))) s = QString::number(value, 'f', 1);
  if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
  return s;
}

// Formatting with no decimals would round 99.9 up to "100"; cutting first gives "99".
QString wholePrice(double value) { return QString::number(std::trunc(value), 'f', 0); }

SheetOutcome readVariantSheet(const QString& itemName, const QString& nameText, const QString& priceText,
                              const QString& stockText) {
  QString name = nameText.trimmed();
  const double price = readNumber(priceText);
  bool ok = false;
  const qint64 stock = stockText.trimmed().toLongLong(&ok);
  // Unreadable price text arrives here as 0, so this one test refuses it along with zero and
  // negative prices. Unreadable stock is not refused: it becomes 0.
  if (price <= 0) return {std::nullopt, QStringLiteral("Please enter a valid price")};
  const QString item = itemName.trimmed();
  // A variant named like its item loses its name, otherwise the product would be called "Cake
  // Cake".
  if (!item.isEmpty() && item.compare(name, Qt::CaseInsensitive) == 0) name.clear();
  return {VariantLine{name, price, ok ? stock : 0}, {}};
}

QString variantTitle(const VariantLine& line, const QString& currency) {
  if (!line.name.trimmed().isEmpty()) return line.name;
  return currency + moneyAmountText(line.price);
}

std::optional<QString> composeNotes(const Form& form) {
  QString text;
  if (form.notesWanted) {
    text = form.notes.trimmed();
    // Tax tags already in the staff's text are removed before the current one is added, so there
    // are never two or a contradicting one.
    text.remove(Product::kInclusiveTag);
    text.remove(Product::kExclusiveTag);
    text = text.trimmed();
  }
  // includeTax alone picks the tag; excludeTax is not consulted.
  if (form.addTax) append(text, form.includeTax ? Product::kInclusiveTag : Product::kExclusiveTag);
  if (form.sellMode == kSellByFraction) {
    const QString qty = form.weightQty.trimmed().isEmpty() ? QStringLiteral("1") : form.weightQty.trimmed();
    // Both values go in with one arg call, so a "%2" inside the unit is not taken for a
    // placeholder. With unit kg and a blank quantity the tag is [fraction:true,unit:kg,qty:1].
    append(text, QStringLiteral("[fraction:true,unit:%1,qty:%2]").arg(form.fractionUnit, qty));
  }
  if (text.isEmpty()) return std::nullopt;
  return text;
}

double taxPercentage(const Form& form) { return form.addTax ? readNumber(form.taxText) : 0; }

std::optional<Product> sameItem(const QList<Product>& products, qint64 categoryId, const QString& itemName) {
  const QString name = itemName.trimmed().toLower();
  for (const Product& p : products)
    if (p.categoryId == categoryId && p.name.trimmed().toLower() == name) return p;
  return std::nullopt;
}

QList<int> existingLines(const QList<Product>& products, qint64 categoryId, const QString& itemName,
                         const QList<VariantLine>& lines) {
  QList<int> out;
  const QString item = itemName.trimmed();
  for (int i = 0; i < lines.size(); ++i) {
    const QString full = fullLineName(item, lines[i]).toLower();
    for (const Product& p : products) {
      // Prices must be exactly equal: "Large" at 250 for item "Cake" matches a product "cake
      // large" at 250 but not at 260.
      if (p.categoryId == categoryId && p.name.trimmed().toLower() == full && p.price == lines[i].price) {
        out.append(i);
        // Stops at the first match, so a line's position is listed once however many products
        // match it.
        break;
      }
    }
  }
  return out;
}

QString sameItemText(const QString& itemName, const QString& categoryName, double existingPrice, double enteredPrice,
                     const QString& currency) {
  return QStringLiteral("An item named ") + quoted(itemName) + QStringLiteral(" already exists in the ") +
         quoted(categoryName) + QStringLiteral(" category (Current Price: ") + currency + moneyAmountText(existingPrice) +
         QStringLiteral(").\n\nDo you want to add this as an additional price option (") + currency +
         moneyAmountText(enteredPrice) + QStringLiteral(") for ") + quoted(itemName) + QStringLiteral("?");
}

QString existingVariantsText(const QString& itemName, const QString& categoryName, const QList<VariantLine>& lines,
                             const QList<int>& existing, const QString& currency) {
  QStringList labels;
  // Each position must be valid in `lines`, as existingLines returns them for the same list.
  for (int i : existing) {
    const VariantLine& l = lines[i];
    labels.append(l.name.trimmed().isEmpty() ? QStringLiteral("Price ") + currency + plainNumber(l.price) : l.name);
  }
  return QStringLiteral("The following variant(s) already exist for ") + quoted(itemName) + QStringLiteral(" in ") +
         quoted(categoryName) + QStringLiteral(":\n\u2022 ") + labels.join(QStringLiteral("\n\u2022 ")) +
         QStringLiteral("\n\nDo you still want to save these variants?");
}

namespace {

Product common(const Form& form) {
  Product p;
  p.id = -1;
  p.categoryId = form.category ? std::optional<qint64>(form.category->id) : std::nullopt;
  p.internalNotes = composeNotes(form);
  p.taxPercentage = taxPercentage(form);
  return p;
}

}  // namespace

Product simpleProduct(const Form& form, bool asNewPrice, qint64 nowMs) {
  Product p = common(form);
  const double price = readNumber(form.priceText);
  p.name = form.itemName.trimmed();
  p.imageUrl = form.image.value_or(QString());
  p.price = price;
  // At 1000 ms a new price of 99.9 gives "VAR-1000-price99", an ordinary item "ITEM-1000".
  p.sku = asNewPrice ? QStringLiteral("VAR-%1-price%2").arg(nowMs).arg(wholePrice(price))
                     : QStringLiteral("ITEM-%1").arg(nowMs);
  p.autoUpdateStock = form.autoUpdateStock;
  const QString barcode = form.barcode.trimmed();
  // A blank barcode leaves the field unset even when one was asked for.
  if (form.barcodeWanted && !barcode.isEmpty()) p.barcode = barcode;
  p.trackExpiry = form.trackExpiry;
  if (form.trackExpiry) p.expiryDate = form.expiryDate;
  if (form.modifiersWanted) p.modifiers = QStringLiteral("enabled");
  if (form.recipeWanted) p.recipe = QStringLiteral("enabled");
  if (form.tagsWanted) p.tags = form.tags.trimmed();
  return p;
}

Product variantProduct(const Form& form, int index, qint64 nowMs) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  // `index` must be a valid position in form.lines.
  const VariantLine& line = form.lines.at(index);
  Product p = common(form);
  const QString item = form.itemName.trimmed();
  const bool plain = unnamed(line.name);
  p.name = plain ? item : item + QLatin1Char(' ') + line.name.trimmed();
  // Only the first variant carries the form's image.
  p.imageUrl = index == 0 ? form.image.value_or(QString()) : QString();
  p.price = line.price;
  p.stockAvailable = line.stock;
  QString label = plain ? QStringLiteral("price") + wholePrice(line.price) : line.name;
  label.remove(spaces);
  // The index keeps SKUs apart when variants share a millisecond: "Extra Large" at index 1 and
  // 1000 ms gives "VAR-1000_1-ExtraLarge". The label is filled in last, so a "%" sequence in it is
  // not replaced.
  p.sku = QStringLiteral("VAR-%1_%2-%3").arg(nowMs).arg(index).arg(label);
  return p;
}

}  // namespace tallimor::add_item
