/*
 * Converts clients and their product lines to and from JSON. Reading is lenient with numbers and
 * strict with text: an unreadable number becomes 0, none or, for a quantity, 1, while a text field
 * of another type or a product line that is not an object throws ClientReadError and abandons the
 * whole client. ClientItem hands its lines to ClientDeductedProduct in both directions.
 */
#include "features/clients/data/client_model.h"

#include <QJsonArray>
#include <QLocale>
#include <cmath>

namespace tallimor {
namespace {

// An integer as it is; anything else by its text as a decimal integer (null reads "0").
std::optional<qint64> parseWhole(const QJsonValue& v) {
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Casting a double outside the qint64 range is undefined, hence the limit just below 2^63. 7.0
    // gives 7; 7.5 falls through to the text "7.5", which is no integer and gives none.
    if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.2e18) return static_cast<qint64>(d);
  }
  QString text;
  if (v.isNull() || v.isUndefined()) text = QStringLiteral("0");
  else if (v.isString()) text = v.toString();
  else if (v.isBool()) text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  else if (v.isDouble()) text = QString::number(v.toDouble(), 'g', 17);
  bool ok = false;
  const qint64 out = text.toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(out) : std::nullopt;
}

qint64 wholeOr0(const QJsonValue& v) { return parseWhole(v).value_or(0); }

QString textField(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isString()) throw ClientReadError(std::string("not a text: ") + key);
  return v.toString();
}

}  // namespace

QString clientQuantityText(double q) {
  // 3.0 shows as "3" and 2.5 as "2.5"; infinity and NaN must not reach the cast.
  if (std::isfinite(q) && std::fmod(q, 1.0) == 0) return QString::number(static_cast<qint64>(q));
  return QString::number(q, 'g', QLocale::FloatingPointShortest);
}

ClientDeductedProduct ClientDeductedProduct::fromJson(const QJsonObject& o) {
  ClientDeductedProduct p;
  p.id = wholeOr0(o.value(QStringLiteral("id")));
  p.clientId = wholeOr0(o.value(QStringLiteral("client_id")));
  p.shopId = wholeOr0(o.value(QStringLiteral("shop_id")));
  p.productName = textField(o, "product_name");
  const QJsonValue q = o.value(QStringLiteral("quantity"));
  if (q.isDouble()) {
    p.quantity = q.toDouble();
  } else if (q.isString()) {
    bool ok = false;
    const double d = q.toString().trimmed().toDouble(&ok);
    // " 2.5 " gives 2.5, and "abc" or "inf" gives 1; a readable 0 stays 0.
    p.quantity = ok && std::isfinite(d) ? d : 1;
  } else {
    p.quantity = 1;
  }
  p.sortOrder = wholeOr0(o.value(QStringLiteral("sort_order")));
  return p;
}

QJsonObject ClientDeductedProduct::toJson() const {
  return QJsonObject{{QStringLiteral("id"), id},           {QStringLiteral("client_id"), clientId},
                     {QStringLiteral("shop_id"), shopId},  {QStringLiteral("product_name"), productName},
                     {QStringLiteral("quantity"), quantity}, {QStringLiteral("sort_order"), sortOrder}};
}

QString ClientDeductedProduct::displayQuantity() const { return clientQuantityText(quantity); }

ClientItem ClientItem::fromJson(const QJsonObject& o) {
  ClientItem c;
  c.id = wholeOr0(o.value(QStringLiteral("id")));
  c.shopId = wholeOr0(o.value(QStringLiteral("shop_id")));
  const QJsonValue customer = o.value(QStringLiteral("customer_id"));
  // Null is kept apart because parseWhole reads it as 0, which would tie the client to a customer
  // 0 instead of none.
  if (!customer.isUndefined() && !customer.isNull()) c.customerId = parseWhole(customer);
  c.name = textField(o, "name");
  c.phone = textField(o, "phone");
  c.email = textField(o, "email");
  c.address = textField(o, "address");
  const QJsonValue site = o.value(QStringLiteral("website_url"));
  // The "website" key is read only when website_url is missing or null, and an empty website_url
  // stays empty; toJson writes website_url alone.
  c.websiteUrl = textField(o, site.isUndefined() || site.isNull() ? "website" : "website_url");
  const QJsonValue products = o.value(QStringLiteral("products"));
  if (products.isArray()) {
    for (const QJsonValue& line : products.toArray()) {
      if (!line.isObject()) throw ClientReadError("a product line is not an object");
      c.products << ClientDeductedProduct::fromJson(line.toObject());
    }
  }
  return c;
}

QJsonObject ClientItem::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), id);
  o.insert(QStringLiteral("shop_id"), shopId);
  // Left out when there is none, which fromJson reads back as none.
  if (customerId) o.insert(QStringLiteral("customer_id"), *customerId);
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("phone"), phone);
  o.insert(QStringLiteral("email"), email);
  o.insert(QStringLiteral("address"), address);
  o.insert(QStringLiteral("website_url"), websiteUrl);
  QJsonArray lines;
  for (const ClientDeductedProduct& p : products) lines.append(p.toJson());
  o.insert(QStringLiteral("products"), lines);
  return o;
}

ClientItem ClientItem::copyWith(QList<ClientDeductedProduct> newProducts) const {
  // Works on a copy, so this client keeps its own lines.
  ClientItem c = *this;
  c.products = std::move(newProducts);
  return c;
}

}  // namespace tallimor
