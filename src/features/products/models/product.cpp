/*
 * Reads products from JSON, writes them back and answers questions about their offer and note
 * tags. A single object and the bytes of a list go through the same field walk and end in
 * productFrom, so both follow the same value rules. A list is first read object by object from its
 * bytes; if that does not succeed, the whole text is parsed as one document and the list is built
 * anew.
 */
#include "features/products/models/product.h"

#include "core/utils/json_fields.h"
#include "core/utils/json_list_reader.h"
#include "core/utils/json_read.h"
#include "features/receipts/logic/bill_charges.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

namespace tallimor {
namespace {

// Where each field lands in one walk over a product's keys.
namespace product_field {
// The order must match the key names in productFieldWalk, since each value is fetched by position;
// `count` stays last because it is the number of fields.
enum : std::size_t {
  id, sku, name, category_id, price, image_url, cost_price, stock_available, auto_update_stock, barcode,
  track_expiry, expiry_date, tax_percentage, internal_notes, modifiers, recipe, tags, compare_price, item_offer,
  shortcut, count
};
}  // namespace product_field

// Built on the first call and shared afterwards. "price" is the fifth name and
// product_field::price is 4, counted from 0; a name out of place would put its value in another
// field.
const json::FieldWalk<product_field::count>& productFieldWalk() {
  static const json::FieldWalk<product_field::count> walk(
      "id", "sku", "name", "category_id", "price", "image_url", "cost_price", "stock_available", "auto_update_stock",
      "barcode", "track_expiry", "expiry_date", "tax_percentage", "internal_notes", "modifiers", "recipe", "tags",
      "compare_price", "item_offer", "shortcut");
  return walk;
}

// The fields read by the number, text and flag rules, from either a
// QJsonObject's values or those read straight from a list's bytes.
template <typename Values>
Product productFrom(const Values& v) {
  Product p;
  p.id = json::readWhole(v[product_field::id], 0);
  p.sku = json::readText(v[product_field::sku], QString());
  p.name = json::readText(v[product_field::name], QStringLiteral("Unnamed Item"));
  // Called without a fallback a reader gives an optional, so a missing category stays distinct
  // from category 0.
  p.categoryId = json::readWhole(v[product_field::category_id]);
  p.price = json::readReal(v[product_field::price], 0);
  p.imageUrl = json::readText(v[product_field::image_url], QString());
  p.costPrice = json::readReal(v[product_field::cost_price]);
  p.stockAvailable = json::readWhole(v[product_field::stock_available], 0);
  p.autoUpdateStock = json::readFlag(v[product_field::auto_update_stock], false);
  p.barcode = json::readText(v[product_field::barcode]);
  p.trackExpiry = json::readFlag(v[product_field::track_expiry], false);
  p.expiryDate = json::readText(v[product_field::expiry_date]);
  p.taxPercentage = json::readReal(v[product_field::tax_percentage], 0);
  p.internalNotes = json::readText(v[product_field::internal_notes]);
  p.modifiers = json::readText(v[product_field::modifiers]);
  p.recipe = json::readText(v[product_field::recipe]);
  p.tags = json::readText(v[product_field::tags]);
  p.comparePrice = json::readReal(v[product_field::compare_price]);
  p.itemOffer = json::readReal(v[product_field::item_offer]);
  p.shortcut = json::readText(v[product_field::shortcut]);
  return p;
}

}  // namespace

Product Product::fromJson(const QJsonObject& m) { return productFrom(productFieldWalk().read(m)); }

std::optional<QList<Product>> Product::listFromJson(QByteArrayView utf8, const LayOver& lay) {
  QList<Product> out;
  // Each product opens a brace, and a nested one is rare: enough room, and
  // the list is never moved while it fills.
  out.reserve(utf8.count('{'));
  // Parses one object's bytes into a small document of its own, because `change` needs a
  // QJsonObject to work on. fromRawData does not copy, so the bytes must stay valid during the
  // call.
  const auto readObject = [&out, &lay](QByteArrayView bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size()));
    if (!doc.isObject()) return false;
    QJsonObject object = doc.object();
    // `changes` is not asked here, nor in the loop over the whole document below, so `change` must
    // leave alone the objects it has nothing to alter in.
    if (lay.change) lay.change(object);
    out.append(fromJson(object));
    return true;
  };
  const bool read = json::readObjectList(
      utf8, productFieldWalk(),
      [&](const auto& values, QByteArrayView bytes) {
        // An empty std::function must not be called, hence the test. Only products that `changes`
        // picks pay for a document; the others are built straight from the values already read.
        if (lay.changes) {
          const auto id = json::readWhole(values[product_field::id]);
          if (id && lay.changes(*id)) return readObject(bytes);
        }
        out.append(productFrom(values));
        return true;
      },
      readObject);
  if (read) return out;
  // Something this reader leaves to the document (a byte order mark, a looser
  // number, a fault): the document decides, for the whole list.
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &error);
  // Nothing is returned only for text that is no list; "[]" gives an empty list.
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  // The first attempt may have added products before it stopped, and they would appear twice.
  out.clear();
  for (const QJsonValue& v : doc.array()) {
    // One entry that is not an object rejects the whole list, not just that entry.
    if (!v.isObject()) return std::nullopt;
    QJsonObject object = v.toObject();
    if (lay.change) lay.change(object);
    out.append(fromJson(object));
  }
  return out;
}

// Writes under the key names that productFieldWalk reads, so a key renamed in only one of them
// would be lost on the way back and the field would get its default.
QJsonObject Product::toJson() const {
  using json::orNull;
  QJsonObject o;
  o.insert(QLatin1String("id"), id);
  o.insert(QLatin1String("sku"), sku);
  o.insert(QLatin1String("name"), name);
  o.insert(QLatin1String("category_id"), orNull(categoryId));
  o.insert(QLatin1String("price"), price);
  o.insert(QLatin1String("image_url"), imageUrl);
  o.insert(QLatin1String("cost_price"), orNull(costPrice));
  o.insert(QLatin1String("stock_available"), stockAvailable);
  o.insert(QLatin1String("auto_update_stock"), autoUpdateStock);
  o.insert(QLatin1String("barcode"), orNull(barcode));
  o.insert(QLatin1String("track_expiry"), trackExpiry);
  o.insert(QLatin1String("expiry_date"), orNull(expiryDate));
  o.insert(QLatin1String("tax_percentage"), taxPercentage);
  o.insert(QLatin1String("internal_notes"), orNull(internalNotes));
  o.insert(QLatin1String("modifiers"), orNull(modifiers));
  o.insert(QLatin1String("recipe"), orNull(recipe));
  o.insert(QLatin1String("tags"), orNull(tags));
  o.insert(QLatin1String("compare_price"), orNull(comparePrice));
  o.insert(QLatin1String("item_offer"), orNull(itemOffer));
  o.insert(QLatin1String("shortcut"), orNull(shortcut));
  return o;
}

bool Product::isTaxInclusive() const { return internalNotes && internalNotes->contains(kInclusiveTag); }

// The tag constant has no closing bracket, so it also matches a tag with more text after "true".
bool Product::isFraction() const { return internalNotes && internalNotes->contains(kFractionTag); }

double Product::salePrice() const {
  if (!hasItemOffer()) return price;
  // A price of 200 with an offer of 10 gives 200 - 10 / 100 * 200 = 180, unrounded. The check
  // above also guarantees that comparePrice holds a value.
  return price - *comparePrice / 100 * price;
}

QString Product::offerName() const {
  if (!hasItemOffer()) return name;
  return name + QStringLiteral(" (") + percentText(*comparePrice) + QStringLiteral("% OFF)");
}

QString notesWithoutFractionTag(const QString& notes) {
  // The lazy match ends at the first "]", so notes after the tag survive: "[fraction:true] soft"
  // becomes "soft".
  static const QRegularExpression fractionTag(QStringLiteral("\\[fraction:true.*?\\]"));
  return QString(notes).remove(fractionTag).trimmed();
}

}  // namespace tallimor
