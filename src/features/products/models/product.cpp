#include "features/products/models/product.h"

#include "core/utils/json_fields.h"
#include "core/utils/json_read.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace tallimor {
namespace {

// Where each field lands in one walk over a product's keys.
namespace product_field {
enum : std::size_t {
  id, sku, name, category_id, price, image_url, cost_price, stock_available, auto_update_stock, barcode,
  track_expiry, expiry_date, tax_percentage, internal_notes, modifiers, recipe, tags, compare_price, item_offer,
  shortcut, count
};
}  // namespace product_field

const json::FieldWalk<product_field::count>& productFieldWalk() {
  static const json::FieldWalk<product_field::count> walk(
      "id", "sku", "name", "category_id", "price", "image_url", "cost_price", "stock_available", "auto_update_stock",
      "barcode", "track_expiry", "expiry_date", "tax_percentage", "internal_notes", "modifiers", "recipe", "tags",
      "compare_price", "item_offer", "shortcut");
  return walk;
}

}  // namespace

Product Product::fromJson(const QJsonObject& m) {
  using namespace json;
  const auto v = productFieldWalk().read(m);
  Product p;
  p.id = readWhole(v[product_field::id], 0);
  p.sku = readText(v[product_field::sku], QString());
  p.name = readText(v[product_field::name], QStringLiteral("Unnamed Item"));
  p.categoryId = readWhole(v[product_field::category_id]);
  p.price = readReal(v[product_field::price], 0);
  p.imageUrl = readText(v[product_field::image_url], QString());
  p.costPrice = readReal(v[product_field::cost_price]);
  p.stockAvailable = readWhole(v[product_field::stock_available], 0);
  p.autoUpdateStock = readFlag(v[product_field::auto_update_stock], false);
  p.barcode = readText(v[product_field::barcode]);
  p.trackExpiry = readFlag(v[product_field::track_expiry], false);
  p.expiryDate = readText(v[product_field::expiry_date]);
  p.taxPercentage = readReal(v[product_field::tax_percentage], 0);
  p.internalNotes = readText(v[product_field::internal_notes]);
  p.modifiers = readText(v[product_field::modifiers]);
  p.recipe = readText(v[product_field::recipe]);
  p.tags = readText(v[product_field::tags]);
  p.comparePrice = readReal(v[product_field::compare_price]);
  p.itemOffer = readReal(v[product_field::item_offer]);
  p.shortcut = readText(v[product_field::shortcut]);
  return p;
}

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

bool Product::isFraction() const { return internalNotes && internalNotes->contains(kFractionTag); }

double Product::salePrice() const {
  if (!hasItemOffer()) return price;
  return price - *comparePrice / 100 * price;
}

QString Product::offerName() const {
  if (!hasItemOffer()) return name;
  return name + QStringLiteral(" (") + QString::number(*comparePrice, 'f', 0) + QStringLiteral("% OFF)");
}

QString notesWithoutFractionTag(const QString& notes) {
  static const QRegularExpression fractionTag(QStringLiteral("\\[fraction:true.*?\\]"));
  return QString(notes).remove(fractionTag).trimmed();
}

}  // namespace tallimor
