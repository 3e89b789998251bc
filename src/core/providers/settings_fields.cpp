#include "core/providers/settings_fields.h"

#include <QHash>

#include <QJsonDocument>

namespace tallimor {

bool jsonSwitch(const QJsonValue& v) {
  if (v.isBool()) return v.toBool();
  return v.isDouble() && v.toDouble() == 1.0;
}

bool setIfChangedBool(PreferencesStore& prefs, const QString& key, bool value) {
  if (prefs.getBool(key) == std::optional<bool>(value)) return false;
  prefs.setBool(key, value);
  return true;
}

bool setIfChangedString(PreferencesStore& prefs, const QString& key, const QString& value) {
  if (prefs.getString(key) == std::optional<QString>(value)) return false;
  prefs.setString(key, value);
  return true;
}

std::optional<QJsonObject> jsonObjectFromBody(const QJsonValue& body) {
  if (body.isObject()) return body.toObject();
  if (!body.isString()) return std::nullopt;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(body.toString().toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

void clearDeliveredPending(PreferencesStore& prefs, const QString& key, const std::optional<QString>& queuedBefore) {
  const auto now = prefs.getString(key);
  if (now && now == queuedBefore) prefs.remove(key);
}

namespace {
struct SendCounters {
  quint64 started = 0;
  quint64 newestFinished = 0;
};
QHash<QString, SendCounters>& sendCounters() {
  static QHash<QString, SendCounters> counters;
  return counters;
}
}  // namespace

quint64 beginSend(const QString& pendingKey) { return ++sendCounters()[pendingKey].started; }

bool finishSend(const QString& pendingKey, quint64 sendNumber) {
  SendCounters& c = sendCounters()[pendingKey];
  if (sendNumber < c.newestFinished) return false;
  c.newestFinished = sendNumber;
  return true;
}

QJsonObject settingsPostBody(const QString& type, const QJsonValue& payload) {
  return QJsonObject{{QStringLiteral("setting_type"), type}, {QStringLiteral("payload"), payload}};
}

QUrlQuery typeQuery(const QString& type) { return QUrlQuery{{QStringLiteral("type"), type}}; }

QString compactJson(const QJsonObject& o) {
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace tallimor
