#include "features/table_management/models/table_model.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tallimor {
namespace {

const QString kDefault = QStringLiteral("DEFAULT");

// Missing and null take the fallback; anything but a text is an error.
QString textField(const QVariantMap& map, const QString& key, const QString& fallback = {}) {
  const auto it = map.constFind(key);
  if (it == map.constEnd() || it->isNull() || !it->isValid()) return fallback;
  if (it->typeId() != QMetaType::QString) {
    throw TableRecordError{QStringLiteral("%1 is not a text").arg(key)};
  }
  return it->toString();
}

bool flagField(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  if (it == map.constEnd() || it->isNull() || !it->isValid()) return false;
  if (it->typeId() != QMetaType::Bool) throw TableRecordError{QStringLiteral("%1 is not a boolean").arg(key)};
  return it->toBool();
}

QVariantMap objectOf(const QString& json) {
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    throw TableRecordError{QStringLiteral("not a JSON object")};
  }
  return doc.object().toVariantMap();
}

QString jsonText(const QVariantMap& map) {
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

}  // namespace

QVariantMap TableModel::toMap() const {
  return {{QStringLiteral("id"), id},           {QStringLiteral("tableNo"), tableNo},
          {QStringLiteral("size"), size},       {QStringLiteral("shape"), shape},
          {QStringLiteral("spaceId"), spaceId}, {QStringLiteral("label"), label}};
}

QString TableModel::toJson() const { return jsonText(toMap()); }

TableModel TableModel::fromMap(const QVariantMap& map) {
  TableModel t;
  t.id = textField(map, QStringLiteral("id"));
  t.tableNo = textField(map, QStringLiteral("tableNo"));
  t.size = textField(map, QStringLiteral("size"));
  t.shape = textField(map, QStringLiteral("shape"), QStringLiteral("Rectangle"));
  t.spaceId = textField(map, QStringLiteral("spaceId"));
  t.label = textField(map, QStringLiteral("label"));
  return t;
}

TableModel TableModel::fromJson(const QString& json) { return fromMap(objectOf(json)); }

TableModel TableModel::copyWith(const QString& newSpaceId) const {
  TableModel t = *this;
  t.spaceId = newSpaceId;
  return t;
}

QVariantMap SpaceModel::toMap() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("title"), title},
          {QStringLiteral("uniqueId"), uniqueId},
          {QStringLiteral("restrictItems"), restrictItems}};
}

QString SpaceModel::toJson() const { return jsonText(toMap()); }

SpaceModel SpaceModel::fromMap(const QVariantMap& map) {
  SpaceModel s;
  s.id = textField(map, QStringLiteral("id"));
  s.title = textField(map, QStringLiteral("title"));
  s.uniqueId = textField(map, QStringLiteral("uniqueId"));
  s.restrictItems = flagField(map, QStringLiteral("restrictItems"));
  return s;
}

SpaceModel SpaceModel::fromJson(const QString& json) { return fromMap(objectOf(json)); }

SpaceModel SpaceModel::copyWith(const QString& newId) const {
  SpaceModel s = *this;
  s.id = newId;
  return s;
}

SpaceModel SpaceModel::standIn() { return {kDefault, kDefault, kDefault, false}; }

TableManagementState TableManagementState::copyWith(std::optional<QList<SpaceModel>> newSpaces,
                                                    std::optional<QList<TableModel>> newTables,
                                                    std::optional<bool> loading) const {
  TableManagementState s = *this;
  if (newSpaces) s.spaces = std::move(*newSpaces);
  if (newTables) {
    s.tables = std::move(*newTables);
    s.unreadable = false;
  }
  if (loading) s.isLoading = *loading;
  return s;
}

SpaceModel spaceOf(const TableModel& table, const QList<SpaceModel>& spaces) {
  for (const auto& s : spaces) {
    if (s.id == table.spaceId) return s;
  }
  return SpaceModel::standIn();
}

}  // namespace tallimor
