#include "features/reports/models/raw_material.h"

#include "core/utils/json_read.h"

#include <cmath>

namespace tallimor {

namespace {

// Absent and null give `fallback`; a value of another kind makes the read fail.
bool readText(const QJsonObject& o, const char* key, const QString& fallback, QString& out) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) {
    out = fallback;
    return true;
  }
  if (!v.isString()) return false;
  out = v.toString();
  return true;
}

}  // namespace

std::optional<RawMaterial> RawMaterial::fromJson(const QJsonObject& o) {
  const QJsonValue id = o.value(QStringLiteral("id"));
  if (!id.isDouble()) return std::nullopt;
  const double whole = id.toDouble();
  if (!std::isfinite(whole) || std::trunc(whole) != whole) return std::nullopt;
  RawMaterial m;
  m.id = static_cast<qint64>(whole);
  if (!readText(o, "name", {}, m.name) || !readText(o, "supplier", {}, m.supplier) ||
      !readText(o, "notes", {}, m.notes) || !readText(o, "unit", QStringLiteral("kg"), m.unit) ||
      !readText(o, "status", QStringLiteral("Need"), m.status))
    return std::nullopt;
  m.quantityRequired = json::readReal(o.value(QStringLiteral("quantity_required")), 0.0);
  return m;
}

std::optional<RawMaterial> RawMaterial::fromMap(const QVariantMap& row) {
  // SQL NULL counts as absent, like JSON null.
  QJsonObject o;
  for (auto it = row.cbegin(); it != row.cend(); ++it) o.insert(it.key(), json::fromVariant(it.value()));
  return fromJson(o);
}

QVariantMap RawMaterial::toMap() const {
  // A default QString binds as SQL NULL, which the table's NOT NULL name
  // refuses: the blank row the stock report adds must still store.
  QVariantMap m{{QStringLiteral("name"), name.isNull() ? QStringLiteral("") : name},
                {QStringLiteral("supplier"), supplier},
                {QStringLiteral("quantity_required"), quantityRequired},
                {QStringLiteral("unit"), unit},
                {QStringLiteral("status"), status},
                {QStringLiteral("notes"), notes}};
  if (id > 0) m.insert(QStringLiteral("id"), id);
  return m;
}

RawMaterial RawMaterial::copyWith(const Changes& c) const {
  RawMaterial m = *this;
  if (c.id) m.id = *c.id;
  if (c.name) m.name = *c.name;
  if (c.supplier) m.supplier = *c.supplier;
  if (c.quantityRequired) m.quantityRequired = *c.quantityRequired;
  if (c.unit) m.unit = *c.unit;
  if (c.status) m.status = *c.status;
  return m;
}

}  // namespace tallimor
