#pragma once

#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QList>
#include <QString>
#include <optional>

namespace tallimor::add_item {

inline const QString kSellByUnit = QStringLiteral("Sell by Unit");
inline const QString kSellByFraction = QStringLiteral("Sell By Fraction");

// One variant of an item entered in Advance mode; becomes a product of its own.
struct VariantLine {
  QString name;
  double price = 0;
  qint64 stock = 0;
  bool operator==(const VariantLine&) const = default;
};

// What the add-item form holds when SAVE is pressed. Hidden parts keep their
// values; which of them count depends on the mode.
struct Form {
  QString itemName;
  QString priceText;
  std::optional<Category> category;
  QString sellMode = kSellByUnit;
  QString fractionUnit = QStringLiteral("kg");
  QString weightQty = QStringLiteral("1");
  bool advance = false;
  std::optional<QString> image;
  QList<VariantLine> lines;
  bool autoUpdateStock = false;
  bool barcodeWanted = false;
  QString barcode;
  bool trackExpiry = false;
  std::optional<QString> expiryDate;
  bool addTax = false;
  QString taxText;
  bool includeTax = false;
  bool excludeTax = false;
  bool notesWanted = false;
  QString notes;
  bool modifiersWanted = false;
  bool recipeWanted = false;
  bool tagsWanted = false;
  QString tags;
};

// A decimal read from a field; 0 when it does not read as a finite number.
double readNumber(const QString& text);
// The shortest text that reads back as the same number, always with a point: 250 -> "250.0".
QString plainNumber(double value);
// The price with its fraction cut off: 99.9 -> "99".
QString wholePrice(double value);

// The add-variant sheet's ADD/SAVE: the line, or the refusal to show.
struct SheetOutcome {
  std::optional<VariantLine> line;
  QString error;
};
SheetOutcome readVariantSheet(const QString& itemName, const QString& nameText, const QString& priceText,
                              const QString& stockText);

// The card's title: the line's name, or the price after the currency symbol.
QString variantTitle(const VariantLine& line, const QString& currency);

// The notes saved with the product: the staff's text without tax tags, then
// the tax tag and the weighed-sale tag; none when nothing is left.
std::optional<QString> composeNotes(const Form& form);
double taxPercentage(const Form& form);

// A product of the same name already in the category (Simple mode).
std::optional<Product> sameItem(const QList<Product>& products, qint64 categoryId, const QString& itemName);
// The positions of the lines already in the category by full name and price.
QList<int> existingLines(const QList<Product>& products, qint64 categoryId, const QString& itemName,
                         const QList<VariantLine>& lines);

QString sameItemText(const QString& itemName, const QString& categoryName, double existingPrice, double enteredPrice,
                     const QString& currency);
QString existingVariantsText(const QString& itemName, const QString& categoryName, const QList<VariantLine>& lines,
                             const QList<int>& existing, const QString& currency);

// The products to create. `nowMs` is read afresh for every SKU.
Product simpleProduct(const Form& form, bool asNewPrice, qint64 nowMs);
Product variantProduct(const Form& form, int index, qint64 nowMs);

}  // namespace tallimor::add_item
