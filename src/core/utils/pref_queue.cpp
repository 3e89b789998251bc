/*
 * Loads and saves a whole JSON list under one preference key. Reading accepts a stored array or a
 * string holding one, and clears anything else out of the key so that the next read starts empty.
 */
#include "core/utils/pref_queue.h"

#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"

#include <QJsonDocument>

namespace tallimor::pref_queue {

std::optional<QJsonArray> read(const QString& key) {
  auto prefs = PreferencesStore::instance();
  const QJsonValue stored = prefs->value(key);
  if (isAbsentJson(stored)) return QJsonArray();
  if (stored.isArray()) return stored.toArray();
  // A value of another kind is turned into text only to be kept in the copy put aside.
  const QString text = stored.isString() ? stored.toString() : jsonValueText(stored);
  if (stored.isString()) {
    if (text.trimmed().isEmpty()) return QJsonArray();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isArray()) return doc.array();
  }
  const QString aside = key + QStringLiteral("_corrupt_") + QString::number(Clock::instance().nowMs());
  // The copy must be stored before the key is removed; if storing fails, the value stays where it
  // was.
  if (prefs->setString(aside, text) && prefs->remove(key))
    TWARN(lcSync) << key << " is not a JSON list; moved aside to " << aside;
  else
    TWARN(lcSync) << key << " is not a JSON list and could not be moved aside: " << prefs->lastError();
  // Differs from an empty list: something was stored but could not be read.
  return std::nullopt;
}

bool write(const QString& key, const QJsonArray& list) {
  auto prefs = PreferencesStore::instance();
  const bool ok = prefs->setString(key, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
  if (!ok) TWARN(lcSync) << "Could not write " << key << ": " << prefs->lastError();
  return ok;
}

}  // namespace tallimor::pref_queue
