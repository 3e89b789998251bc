#pragma once

#include "core/utils/filled_text.h"
#include "features/counter/models/cart_item.h"
#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor {

// The rules of the instant-add form, kept apart from the page so they can be
// checked without one.
namespace instant_add {

inline const QStringList kVariantChips = {
    QStringLiteral("500g"), QStringLiteral("1kg"),   QStringLiteral("2kg"),         QStringLiteral("Half"),
    QStringLiteral("Full"), QStringLiteral("Small"), QStringLiteral("Large"),       QStringLiteral("Slice"),
    QStringLiteral("With Design"), QStringLiteral("Eggless")};
inline const QList<double> kTaxChoices = {0, 5, 12, 18, 28};

// A price the form accepts: a finite number above 0. "inf", "nan" and
// overflowing texts such as "1e999" are refused, since any of them would
// poison every total of the bill.
std::optional<double> parsePrice(const QString& text);

// The SKU of a saved item: "VAR-<ms>-<variant without spaces>" for a variant,
// "INST-<ms>" otherwise. The picker reads the variant label back from "VAR-".
QString sku(const QString& variant, qint64 nowMs);

// The category the form starts with: the one named like the picker's
// category (ignoring case; "All" exactly means none in particular), else the
// first; none while the list is empty.
std::optional<qint64> initialCategory(const QList<Category>& categories, const QString& pickerCategory);

// The category the drop-down shows: the chosen one when listed, else the first.
std::optional<qint64> shownCategory(const QList<Category>& categories, std::optional<qint64> chosen);

std::optional<Category> categoryById(const QList<Category>& categories, std::optional<qint64> id);

// A product of that category already named fullName, ignoring case and the
// stored name's surrounding spaces.
std::optional<Product> existingProduct(const QList<Product>& products, std::optional<qint64> categoryId,
                                       const QString& fullName);

struct Form {
  QString name;
  QString variant;
  QString price;
  bool saveToDatabase = false;
  std::optional<qint64> shownCategory;  // what the drop-down shows
};

// The messages under the fields, empty where a field is fine.
struct FormErrors {
  QString price;
  QString name;
  QString category;
  bool ok() const { return price.isEmpty() && name.isEmpty() && category.isEmpty(); }
};
FormErrors check(const Form& form);

// The product a save creates.
Product newProduct(const QString& fullName, const QString& variant, double price, qint64 categoryId,
                   double taxPercentage, bool taxInclusive, qint64 nowMs);

// The line of a one-off or freshly saved item.
CartItem newLine(const QString& fullName, double price, const std::optional<QString>& categoryName,
                 double taxPercentage, bool taxInclusive);

// The line that bills an existing product: its stored name, the typed price
// when that is a valid one, else its own.
CartItem existingLine(const Product& product, const QString& typedPrice, const QString& categoryName,
                      double formTaxPercentage);

FilledText existingItemText(const QString& fullName, const QString& categoryName, double existingPrice);

QString successText(bool saved, const QString& itemName, const QString& variant, const QString& fullName,
                    const std::optional<QString>& categoryName);

}  // namespace instant_add
}  // namespace tallimor
