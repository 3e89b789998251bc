#include "core/platform/preferences_store.h"

#include "core/platform/app_paths.h"
#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

namespace tallimor {
namespace {

std::shared_ptr<PreferencesStore>& slot() {
  static std::shared_ptr<PreferencesStore> s;
  return s;
}

QJsonObject readObject(const QString& filePath) {
  if (!QFileInfo::exists(filePath)) return {};
  QString error;
  const auto read = readWholeFile(filePath, &error);
  if (!read) throw PreferencesError(QStringLiteral("cannot read %1: %2").arg(filePath, error).toStdString());
  const QByteArray& bytes = *read;
  if (bytes.isEmpty()) throw PreferencesError("preferences file is empty");
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError) {
    throw PreferencesError(QStringLiteral("invalid JSON at offset %1: %2").arg(err.offset).arg(err.errorString()).toStdString());
  }
  if (!doc.isObject()) throw PreferencesError("preferences file is not a JSON object");
  return doc.object();
}

}  // namespace

PreferencesStore::PreferencesStore(QString path, QJsonObject data, QString refusal)
    : path_(std::move(path)), data_(std::move(data)), refusal_(std::move(refusal)) {}

std::shared_ptr<PreferencesStore> PreferencesStore::open(const QString& filePath) {
  return std::shared_ptr<PreferencesStore>(new PreferencesStore(filePath, readObject(filePath)));
}

std::shared_ptr<PreferencesStore> PreferencesStore::openReadOnly(const QString& filePath) {
  return std::shared_ptr<PreferencesStore>(
      new PreferencesStore(filePath, readObject(filePath), QStringLiteral("preferences are open for reading only")));
}

std::shared_ptr<PreferencesStore> PreferencesStore::instance() {
  auto& s = slot();
  if (!s) {
    const QString path = AppPaths::preferencesFilePath();
    try {
      s = open(path);
    } catch (const std::exception& e) {
      TWARN(lcStorage) << "Preferences could not be opened (" << e.what() << "), starting empty; the file is left as it is";
      s = std::shared_ptr<PreferencesStore>(new PreferencesStore(
          path, {}, QStringLiteral("the preferences file could not be read: %1").arg(QString::fromUtf8(e.what()))));
    }
  }
  return s;
}

void PreferencesStore::setInstance(std::shared_ptr<PreferencesStore> store) { slot() = std::move(store); }

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
  const QJsonValue v = data_.value(key);
  if (v.isBool()) return v.toBool();
  return std::nullopt;
}

std::optional<int> PreferencesStore::getInt(const QString& key) const {
  const QJsonValue v = data_.value(key);
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (std::trunc(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(d);
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const {
  const QJsonValue v = data_.value(key);
  if (v.isDouble()) return v.toDouble();
  return std::nullopt;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
  const QJsonValue v = data_.value(key);
  if (v.isString()) return v.toString();
  return std::nullopt;
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
  const QJsonValue v = data_.value(key);
  if (!v.isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& e : v.toArray()) {
    if (!e.isString()) return std::nullopt;
    out << e.toString();
  }
  return out;
}

bool PreferencesStore::setBool(const QString& key, bool value) { return put(key, value); }
bool PreferencesStore::setInt(const QString& key, int value) { return put(key, value); }
bool PreferencesStore::setDouble(const QString& key, double value) { return put(key, value); }
bool PreferencesStore::setString(const QString& key, const QString& value) { return put(key, value); }
bool PreferencesStore::setStringList(const QString& key, const QStringList& value) {
  return put(key, QJsonArray::fromStringList(value));
}

bool PreferencesStore::put(const QString& key, const QJsonValue& value) {
  QJsonObject next = data_;
  next.insert(key, value);
  if (!commit(next)) return false;
  emit changed(key);
  return true;
}

bool PreferencesStore::remove(const QString& key) {
  if (!data_.contains(key)) return true;
  QJsonObject next = data_;
  next.remove(key);
  if (!commit(next)) return false;
  emit changed(key);
  return true;
}

bool PreferencesStore::setMany(const QJsonObject& values, const QStringList& removals) {
  QJsonObject next = data_;
  QStringList touched;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (removals.contains(it.key())) continue;
    if (next.value(it.key()) == it.value() && next.contains(it.key())) continue;
    next.insert(it.key(), it.value());
    touched << it.key();
  }
  for (const QString& k : removals) {
    if (!next.contains(k)) continue;
    next.remove(k);
    touched << k;
  }
  if (touched.isEmpty()) return true;
  if (!commit(next)) return false;
  for (const QString& k : touched) emit changed(k);
  return true;
}

bool PreferencesStore::removeWhere(const std::function<bool(const QString&)>& drop) {
  QStringList removed;
  for (const QString& k : data_.keys()) {
    if (drop(k)) removed << k;
  }
  return setMany({}, removed);
}

bool PreferencesStore::clear() {
  return removeWhere([](const QString&) { return true; });
}

bool PreferencesStore::commit(const QJsonObject& next) {
  if (!refusal_.isEmpty()) {
    lastError_ = refusal_;
    TWARN(lcStorage) << "Preferences write refused: " << refusal_;
    return false;
  }
  QString err;
  const QByteArray bytes = QJsonDocument(next).toJson(QJsonDocument::Compact);
  if (!atomicWriteFile(path_, bytes, &err)) {
    lastError_ = err;
    TWARN(lcStorage) << "Preferences write failed: " << err;
    return false;
  }
  data_ = next;
  lastError_.clear();
  return true;
}

}  // namespace tallimor
