#include "core/platform/preferences_store.h"

#include "core/platform/app_paths.h"
#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"

#include <QFile>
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
  QFile f(filePath);
  if (!f.exists()) return {};
  if (!f.open(QIODevice::ReadOnly)) {
    throw PreferencesError(QStringLiteral("cannot open %1: %2").arg(filePath, f.errorString()).toStdString());
  }
  const QByteArray bytes = f.readAll();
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

PreferencesStore::PreferencesStore(QString path, QJsonObject data)
    : path_(std::move(path)), data_(std::move(data)) {}

std::shared_ptr<PreferencesStore> PreferencesStore::open(const QString& filePath) {
  return std::shared_ptr<PreferencesStore>(new PreferencesStore(filePath, readObject(filePath)));
}

std::shared_ptr<PreferencesStore> PreferencesStore::instance() {
  auto& s = slot();
  if (!s) {
    const QString path = AppPaths::preferencesFilePath();
    try {
      s = open(path);
    } catch (const std::exception& e) {
      TWARN(lcStorage) << "Preferences could not be opened (" << e.what() << "), starting empty";
      s = std::shared_ptr<PreferencesStore>(new PreferencesStore(path, {}));
    }
  }
  return s;
}

void PreferencesStore::setInstance(std::shared_ptr<PreferencesStore> store) { slot() = std::move(store); }

bool PreferencesStore::hasInstance() { return static_cast<bool>(slot()); }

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
  const QJsonValue before = data_.value(key);
  const bool existed = data_.contains(key);
  data_.insert(key, value);
  if (!persist()) {
    // Keep memory and disk telling the same story.
    if (existed) data_.insert(key, before); else data_.remove(key);
    return false;
  }
  emit changed(key);
  return true;
}

bool PreferencesStore::remove(const QString& key) {
  if (!data_.contains(key)) return true;
  const QJsonValue before = data_.take(key);
  if (!persist()) {
    data_.insert(key, before);
    return false;
  }
  emit changed(key);
  return true;
}

bool PreferencesStore::removeWhere(const std::function<bool(const QString&)>& drop) {
  const QJsonObject before = data_;
  QStringList removed;
  for (const QString& k : before.keys()) {
    if (drop(k)) {
      data_.remove(k);
      removed << k;
    }
  }
  if (removed.isEmpty()) return true;
  if (!persist()) {
    data_ = before;
    return false;
  }
  for (const QString& k : removed) emit changed(k);
  return true;
}

bool PreferencesStore::clear() {
  return removeWhere([](const QString&) { return true; });
}

void PreferencesStore::reload() {
  try {
    data_ = readObject(path_);
  } catch (const std::exception& e) {
    TWARN(lcStorage) << "Preferences reload failed: " << e.what();
  }
}

bool PreferencesStore::persist() {
  QString err;
  const QByteArray bytes = QJsonDocument(data_).toJson(QJsonDocument::Compact);
  if (!atomicWriteFile(path_, bytes, &err)) {
    lastError_ = err;
    TWARN(lcStorage) << "Preferences write failed: " << err;
    return false;
  }
  lastError_.clear();
  return true;
}

}  // namespace tallimor
