#pragma once

#include "core/platform/preferences_store.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>
#include <QVariantMap>
#include <optional>
#include <variant>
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

// A JSON object read from a body that may be a text holding one; nullopt for
// anything else.
std::optional<QJsonObject> jsonObjectFromBody(const QJsonValue& body);
QString compactJson(const QJsonObject& o);

// {"setting_type": type, "payload": payload}, the body of a settings post.
QJsonObject settingsPostBody(const QString& type, const QJsonValue& payload);
// ?type=<type> of the app-settings route.
QUrlQuery typeQuery(const QString& type);

class SettingsFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A time of day of a reminder.
struct ReminderTime {
  int hour = 0;
  int minute = 0;
  // "8:5" for five past eight: no leading zeros.
  QString toStored() const { return QString::number(hour) + QLatin1Char(':') + QString::number(minute); }
  // An absent or empty text, one without exactly two parts, or parts that are
  // not whole numbers in range give `fallback`.
  static ReminderTime parse(const std::optional<QString>& stored, ReminderTime fallback);
  bool operator==(const ReminderTime&) const = default;
};

// One field of a settings record: its name (the key in rows and JSON, and the
// preference key after the record's prefix) and where it lives in the record,
// whose kind says how it is stored. Images are not preferences; whole numbers
// and times are preferences only.
template <typename M>
struct SettingField {
  using Member = std::variant<QString M::*, bool M::*, std::optional<QString> M::*, int M::*, ReminderTime M::*>;
  const char* name;
  Member member;

  QString key() const { return QString::fromLatin1(name); }
  template <typename T>
  T M::*as() const {
    const auto* p = std::get_if<T M::*>(&member);
    return p ? *p : nullptr;
  }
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
    if (auto text = f.template as<QString>()) o.insert(f.key(), m.*text);
    else if (auto flag = f.template as<bool>()) o.insert(f.key(), switchInt(m.*flag));
    else if (auto image = f.template as<std::optional<QString>>())
      o.insert(f.key(), (m.*image) ? QJsonValue(*(m.*image)) : QJsonValue(QJsonValue::Null));
  }
  return o;
}

template <typename M>
QVariantMap fieldsToRow(const M& m, const SettingFields<M>& fields, const QStringList& skip = {}) {
  return fieldsToJson(m, fields, skip).toVariantMap();
}

// The preference values of the record under `prefix`: texts, switches as
// booleans, whole numbers, times as "h:m". Images stay out.
template <typename M>
QJsonObject fieldsToPreferences(const M& m, const QString& prefix, const SettingFields<M>& fields) {
  QJsonObject o;
  for (const auto& f : fields) {
    const QString key = prefix + f.key();
    if (auto text = f.template as<QString>()) o.insert(key, m.*text);
    else if (auto flag = f.template as<bool>()) o.insert(key, m.*flag);
    else if (auto number = f.template as<int>()) o.insert(key, m.*number);
    else if (auto time = f.template as<ReminderTime>()) o.insert(key, (m.*time).toStored());
  }
  return o;
}

// A database row over `base` (the record as the preferences hold it): a
// column the table does not have keeps the base value, a null column gives
// the default, switches are on when the integer is 1.
template <typename M>
M fieldsFromRow(const QVariantMap& row, const SettingFields<M>& fields, M base, const M& defaults) {
  for (const auto& f : fields) {
    if (!row.contains(f.key())) continue;
    const QVariant v = row.value(f.key());
    if (auto image = f.template as<std::optional<QString>>()) {
      base.*image = v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
    } else if (auto text = f.template as<QString>()) {
      base.*text = v.isNull() ? defaults.*text : v.toString();
    } else if (auto flag = f.template as<bool>()) {
      base.*flag = v.isNull() ? defaults.*flag : v.toInt() == 1;
    }
  }
  return base;
}

// The preferences under `prefix`: an absent key keeps the default (an empty
// stored text stays empty).
template <typename M>
M fieldsFromPrefs(const PreferencesStore& prefs, const QString& prefix, const SettingFields<M>& fields, M out) {
  for (const auto& f : fields) {
    const QString key = prefix + f.key();
    if (auto text = f.template as<QString>()) out.*text = prefs.getString(key, out.*text);
    else if (auto flag = f.template as<bool>()) out.*flag = prefs.getBool(key, out.*flag);
    else if (auto number = f.template as<int>()) out.*number = prefs.getInt(key, out.*number);
    else if (auto time = f.template as<ReminderTime>()) out.*time = ReminderTime::parse(prefs.getString(key), out.*time);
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
    if (auto flag = f.template as<bool>()) {
      out.*flag = jsonSwitch(v);
      continue;
    }
    auto text = f.template as<QString>();
    auto image = f.template as<std::optional<QString>>();
    if (!text && !image) continue;
    if (v.isNull() || v.isUndefined()) {
      if (image) out.*image = std::nullopt;
      continue;
    }
    if (strictText && !v.isString()) throw SettingsFormatError(std::string(f.name) + " is not a text");
    const QString s = v.isString() ? v.toString() : v.toVariant().toString();
    if (text) out.*text = s;
    else out.*image = s;
  }
  return out;
}

}  // namespace tallimor
