#pragma once

#include "core/platform/preferences_store.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>
#include <QVariantMap>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tallimor {

// The currency symbol shown with every amount. Set by the general settings and
// the shop profile, read by every screen that shows money; UI thread only.
inline QString activeCurrencySymbol = QString::fromUtf8("\u20B9");

// A switch the back end sent: on for the boolean true or the number 1 only,
// so the text "1" is off.
bool jsonSwitch(const QJsonValue& v);
inline int switchInt(bool on) { return on ? 1 : 0; }

// Write-when-changed: the key is written only when the stored value differs
// (an absent key always differs). Returns true when a write happened.
bool setIfChangedBool(PreferencesStore& prefs, const QString& key, bool value);
bool setIfChangedString(PreferencesStore& prefs, const QString& key, const QString& value);

// A JSON object read from a body that may be a text holding one; nullopt for
// anything else.
std::optional<QJsonObject> jsonObjectFromBody(const QJsonValue& body);
QString compactJson(const QJsonObject& o);

// After a successful send: the queued copy is older than what the back end now
// has, so it goes, unless a later send failed meanwhile and queued a newer one.
void clearDeliveredPending(PreferencesStore& prefs, const QString& key, const std::optional<QString>& queuedBefore);

// Sends of one record can finish out of order on a flaky line. Each send takes
// a number when it starts; a failed send queues its copy only when no later
// send of the same record has finished before it, so an older copy never
// replaces a newer one on the back end later.
quint64 beginSend(const QString& pendingKey);
// True when no later send of `pendingKey` finished before this one.
bool finishSend(const QString& pendingKey, quint64 sendNumber);

// {"setting_type": type, "payload": payload}, the body of a settings post.
QJsonObject settingsPostBody(const QString& type, const QJsonValue& payload);
// ?type=<type> of the app-settings route.
QUrlQuery typeQuery(const QString& type);

// Local edits of one record that the back end may not have yet. The settings
// pull leaves the record alone while one is on its way, and when one was made
// after the pull asked: the answer is then older than the local copy.
class UnsentEdits {
 public:
  void begin() {
    ++serial_;
    ++unsent_;
  }
  void end() {
    if (unsent_ > 0) --unsent_;
  }
  quint64 serial() const { return serial_; }
  bool any() const { return unsent_ > 0; }

 private:
  quint64 serial_ = 0;
  int unsent_ = 0;
};

class SettingsFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One field of a settings record: its name (the key in rows and JSON, and the
// preference key after the record's prefix) and where it lives in the record.
// Exactly one of the three member pointers is set.
template <typename M>
struct SettingField {
  const char* name;
  QString M::*text = nullptr;
  bool M::*flag = nullptr;
  std::optional<QString> M::*image = nullptr;

  QString key() const { return QString::fromLatin1(name); }
};

template <typename M>
using SettingFields = std::vector<SettingField<M>>;

// The record as the database row or the back end body wants it: switches as
// 1/0, images as text or null. Fields in `skip` are left out.
template <typename M>
QJsonObject fieldsToJson(const M& m, const SettingFields<M>& fields, const QStringList& skip = {}) {
  QJsonObject o;
  for (const auto& f : fields) {
    if (skip.contains(f.key())) continue;
    if (f.text) o.insert(f.key(), m.*f.text);
    else if (f.flag) o.insert(f.key(), switchInt(m.*f.flag));
    else o.insert(f.key(), (m.*f.image) ? QJsonValue(*(m.*f.image)) : QJsonValue(QJsonValue::Null));
  }
  return o;
}

template <typename M>
QVariantMap fieldsToRow(const M& m, const SettingFields<M>& fields, const QStringList& skip = {}) {
  return fieldsToJson(m, fields, skip).toVariantMap();
}

// A database row over `base` (the record as the preferences hold it): a
// column the table does not have keeps the base value, a null column gives
// the default, switches are on when the integer is 1.
template <typename M>
M fieldsFromRow(const QVariantMap& row, const SettingFields<M>& fields, M base, const M& defaults) {
  for (const auto& f : fields) {
    if (!row.contains(f.key())) continue;
    const QVariant v = row.value(f.key());
    if (f.image) {
      base.*f.image = v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
    } else if (f.text) {
      base.*f.text = v.isNull() ? defaults.*f.text : v.toString();
    } else {
      base.*f.flag = v.isNull() ? defaults.*f.flag : v.toInt() == 1;
    }
  }
  return base;
}

// The preferences under `prefix`: an absent key keeps the default (an empty
// stored text stays empty). Images are not preferences.
template <typename M>
M fieldsFromPrefs(const PreferencesStore& prefs, const QString& prefix, const SettingFields<M>& fields, M out) {
  for (const auto& f : fields) {
    if (f.text) out.*f.text = prefs.getString(prefix + f.key(), out.*f.text);
    else if (f.flag) out.*f.flag = prefs.getBool(prefix + f.key(), out.*f.flag);
  }
  return out;
}

// A section the back end sent. Texts: null or absent keeps the default; with
// `strictText` a value of another kind throws, otherwise it is turned into
// text. Switches: jsonSwitch, so an absent switch is off. Images: absent or
// null gives none.
template <typename M>
M fieldsFromServer(const QJsonObject& o, const SettingFields<M>& fields, M out, bool strictText) {
  for (const auto& f : fields) {
    const QJsonValue v = o.value(f.key());
    if (f.flag) {
      out.*f.flag = jsonSwitch(v);
      continue;
    }
    if (v.isNull() || v.isUndefined()) {
      if (f.image) out.*f.image = std::nullopt;
      continue;
    }
    if (strictText && !v.isString()) throw SettingsFormatError(std::string(f.name) + " is not a text");
    const QString s = v.isString() ? v.toString() : v.toVariant().toString();
    if (f.text) out.*f.text = s;
    else out.*f.image = s;
  }
  return out;
}

// Write-when-changed over every text and switch field. Returns the number of
// keys written.
template <typename M>
int writeFieldsIfChanged(PreferencesStore& prefs, const QString& prefix, const M& m, const SettingFields<M>& fields) {
  int written = 0;
  for (const auto& f : fields) {
    if (f.text) written += setIfChangedString(prefs, prefix + f.key(), m.*f.text) ? 1 : 0;
    else if (f.flag) written += setIfChangedBool(prefs, prefix + f.key(), m.*f.flag) ? 1 : 0;
  }
  return written;
}

}  // namespace tallimor
