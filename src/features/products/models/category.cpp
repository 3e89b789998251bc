/*
 * Reads a category from a JSON object, with a fallback for id, name and advance. The image must be
 * real text; null or a number leaves it absent.
 */
#include "features/products/models/category.h"

#include "core/utils/json_read.h"

namespace tallimor {

Category Category::fromJson(const QJsonObject& m) {
  using namespace json;
  Category c;
  c.id = readWhole(m.value(QLatin1String("id")), 0);
  c.name = readText(m.value(QLatin1String("name")), QString());
  c.advancePayment = readReal(m.value(QLatin1String("advance_payment")), 0);
  const QJsonValue image = m.value(QLatin1String("image_url"));
  if (image.isString()) c.imageUrl = image.toString();
  return c;
}

}  // namespace tallimor
