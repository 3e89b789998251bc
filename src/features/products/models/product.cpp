#include "features/products/models/product.h"

#include "core/utils/json_read.h"

#include <QJsonValue>
#include <QRegularExpression>

namespace tallimor {
Product Product::fromJson(const QJsonObject& m) {
  using namespace json;
  Product p;
  p.id = readWhole(m.value(QLatin1String("id")), 0);
  p.sku = readText(m.value(QLatin1String("sku")), QString());
  p.name = readText(m.value(QLatin1String("name")), QStringLiteral("Unnamed Item"));
  p.categoryId = readWhole(m.value(QLatin1String("category_id")));
  p.price = readReal(m.value(QLatin1String("price")), 0);
  p.imageUrl = readText(m.value(QLatin1String("image_url")), QString());
  p.costPrice = readReal(m.value(QLatin1String("cost_price")));
  p.stockAvailable = readWhole(m.value(QLatin1String("stock_available")), 0);
  p.autoUpdateStock = readFlag(m.value(QLatin1String("auto_update_stock")), false);
  p.barcode = readText(m.value(QLatin1String("barcode")));
  p.trackExpiry = readFlag(m.value(QLatin1String("track_expiry")), false);
  p.expiryDate = readText(m.value(QLatin1String("expiry_date")));
  p.taxPercentage = readReal(m.value(QLatin1String("tax_percentage")), 0);
  p.internalNotes = readText(m.value(QLatin1String("internal_notes")));
  p.modifiers = readText(m.value(QLatin1String("modifiers")));
  p.recipe = readText(m.value(QLatin1String("recipe")));
  p.tags = readText(m.value(QLatin1String("tags")));
  p.comparePrice = readReal(m.value(QLatin1String("compare_price")));
  p.itemOffer = readReal(m.value(QLatin1String("item_offer")));
  p.shortcut = readText(m.value(QLatin1String("shortcut")));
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
