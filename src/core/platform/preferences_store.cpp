#include "core/platform/preferences_store.h"

#include "core/platform/app_paths.h"
#include "core/utils/atomic_file.h"
#include "core/utils/json_text.h"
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

QByteArray encodeEntry(const QString& key, const QJsonValue& value) {
  if (value.isString()) {
    QByteArray out;
    appendJsonString(out, key);
    out += ':';
    appendJsonString(out, value.toString());
    return out;
  }
  const QByteArray whole = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
  return whole.mid(1, whole.size() - 2);
}

}  // namespace

PreferencesStore::PreferencesStore(QString path, QJsonObject data, QString refusal)
    : path_(std::move(path)), data_(std::move(data)), refusal_(std::move(refusal)) {
  for (auto it = data_.constBegin(); it != data_.constEnd(); ++it) encoded_.insert(it.key(), encodeEntry(it.key(), it.value()));
}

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
  QMutexLocker lock(&stringsLock_);
  if (const auto it = strings_.constFind(key); it != strings_.cend()) return *it;
  const QJsonValue v = data_.value(key);
  if (!v.isString()) return std::nullopt;
  return *strings_.insert(key, v.toString());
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
  if (!commit(QJsonObject{{key, value}}, {})) return false;
  emit changed(key);
  return true;
}

bool PreferencesStore::remove(const QString& key) {
  if (!data_.contains(key)) return true;
  if (!commit({}, {key})) return false;
  emit changed(key);
  return true;
}

bool PreferencesStore::unchanged(const QString& key, const QJsonValue& value) const {
  if (!data_.contains(key)) return false;
  // A long text is compared as text: the stored value would be decoded first.
  if (value.isString()) return getString(key) == value.toString();
  return data_.value(key) == value;
}

bool PreferencesStore::setMany(const QJsonObject& values, const QStringList& removals) {
  QJsonObject changes;
  QStringList gone;
  QStringList touched;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (removals.contains(it.key())) continue;
    if (unchanged(it.key(), it.value())) continue;
    changes.insert(it.key(), it.value());
    touched << it.key();
  }
  for (const QString& k : removals) {
    if (!data_.contains(k) || gone.contains(k)) continue;
    gone << k;
    touched << k;
  }
  if (touched.isEmpty()) return true;
  if (!commit(changes, gone)) return false;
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

bool PreferencesStore::commit(const QJsonObject& values, const QStringList& removals) {
  if (!refusal_.isEmpty()) {
    lastError_ = refusal_;
    TWARN(lcStorage) << "Preferences write refused: " << refusal_;
    return false;
  }
  QMap<QString, QByteArray> next = encoded_;
  for (auto it = values.begin(); it != values.end(); ++it) next.insert(it.key(), encodeEntry(it.key(), it.value()));
  for (const QString& k : removals) next.remove(k);
  qsizetype size = 2;
  for (const QByteArray& entry : std::as_const(next)) size += entry.size() + 1;
  QByteArray bytes;
  bytes.reserve(size);
  bytes += '{';
  for (auto it = next.cbegin(); it != next.cend(); ++it) {
    if (it != next.cbegin()) bytes += ',';
    bytes += *it;
  }
  bytes += '}';
  QString err;
  if (!atomicWriteFile(path_, bytes, &err)) {
    lastError_ = err;
    TWARN(lcStorage) << "Preferences write failed: " << err;
    return false;
  }
  encoded_ = std::move(next);
  {
    QMutexLocker lock(&stringsLock_);
    for (auto it = values.begin(); it != values.end(); ++it) {
      data_.insert(it.key(), it.value());
      // The text just written is the one read next (the offline queue is
      // read back on every bill), so it is kept rather than decoded again.
      if (it.value().isString())
        strings_.insert(it.key(), it.value().toString());
      else
        strings_.remove(it.key());
    }
    for (const QString& k : removals) {
      data_.remove(k);
      strings_.remove(k);
    }
  }
  lastError_.clear();
  return true;
}

}  // namespace tallimor
