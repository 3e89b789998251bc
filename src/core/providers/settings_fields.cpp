/*
 * Converts settings values to and from the JSON and text forms they are stored or sent in.
 * Unusable input gives nullopt, false or the caller's fallback instead of an exception.
 */
#include "core/providers/settings_fields.h"

#include <QJsonDocument>

namespace tallimor {

bool jsonSwitch(const QJsonValue& v) {
  if (v.isBool()) return v.toBool();
  return v.isDouble() && v.toDouble() == 1.0;
}

std::optional<QJsonObject> jsonObjectFromBody(const QJsonValue& body) {
  if (body.isObject()) return body.toObject();
  if (!body.isString()) return std::nullopt;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(body.toString().toUtf8(), &err);
  // A text such as "[1]" parses without error but holds an array, so the object check is needed as
  // well.
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QJsonObject settingsPostBody(const QString& type, const QJsonValue& payload) {
  return QJsonObject{{QStringLiteral("setting_type"), type}, {QStringLiteral("payload"), payload}};
}

QUrlQuery typeQuery(const QString& type) { return QUrlQuery{{QStringLiteral("type"), type}}; }

ReminderTime ReminderTime::parse(const std::optional<QString>& stored, ReminderTime fallback) {
  if (!stored || stored->isEmpty()) return fallback;
  // Empty parts are kept: "8:" splits into two and fails at toInt, while "8:5:0" has three and
  // stops at the size check.
  const QStringList parts = stored->split(QLatin1Char(':'));
  if (parts.size() != 2) return fallback;
  bool okH = false, okM = false;
  const int h = parts[0].toInt(&okH);
  const int m = parts[1].toInt(&okM);
  // "23:59" passes, "24:0" gives the fallback.
  if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59) return fallback;
  return {h, m};
}

QString compactJson(const QJsonObject& o) {
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace tallimor
