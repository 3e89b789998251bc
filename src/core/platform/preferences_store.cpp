/*
 * Keeps the preferences in memory and rewrites the whole JSON file on each change. readObject
 * loads the file when a store opens, and the constructor splits it into texts_ for strings and
 * data_ for the rest, with each key's ready bytes in encoded_. The setters and removals end in
 * commit, which joins those bytes, writes the file and updates the members only after the write
 * succeeded; changed is emitted after that. A key lives in texts_ or in data_, never in both. A
 * store with a refusal still answers reads but turns every commit away.
 */
#include "core/platform/preferences_store.h"

#include "core/platform/app_paths.h"
#include "core/utils/atomic_file.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tallimor {
namespace {

// Empty until setInstance fills it or instance() opens the default file.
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
  // An existing file of zero bytes is an error, unlike a missing one: taken as an empty store, it
  // would let the next write go ahead as if nothing had been lost.
  if (bytes.isEmpty()) throw PreferencesError("preferences file is empty");
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError) {
    throw PreferencesError(QStringLiteral("invalid JSON at offset %1: %2").arg(err.offset).arg(err.errorString()).toStdString());
  }
  if (!doc.isObject()) throw PreferencesError("preferences file is not a JSON object");
  return doc.object();
}

QByteArray encodeText(const QString& key, const QString& text) {
  QByteArray out;
  appendJsonString(out, key);
  out += ':';
  appendJsonString(out, text);
  // The writer sizes for the worst case; a long queue would keep that room.
  out.squeeze();
  return out;
}

// The same, given the text the key held before and its bytes. A text that is
// the one before with its first character replaced (a bill put in front of
// the queue) takes the bytes already made for the rest: escaping a whole
// day's queue again on every press costs more than the press. Escaping goes
// unit by unit except for surrogate pairs, so the rest's bytes are the same
// unless it starts with the second half of a pair.
QByteArray encodeText(const QString& key, const QString& text, const QString& before, const QByteArray& beforeBytes) {
  // With fewer than two units there is no rest to reuse, and rest.front() below needs at least
  // one.
  if (before.size() < 2) return encodeText(key, text);
  const char16_t first = before.front().unicode();
  const QStringView rest = QStringView(before).mid(1);
  // Characters outside this range, the quote and the backslash can take more than one byte in the
  // file, and restStart would then point into the middle of them.
  const bool firstIsOneByte = first >= 0x20 && first < 0x80 && first != u'"' && first != u'\\';
  if (!firstIsOneByte || rest.front().isLowSurrogate() || text.size() <= rest.size() ||
      !QStringView(text).endsWith(rest))
    return encodeText(key, text);
  const QByteArray quotedKey = jsonQuoted(key);
  // `"key":"` and the first character's one byte come before the rest's bytes.
  const qsizetype restStart = quotedKey.size() + 3;
  if (beforeBytes.size() <= restStart) return encodeText(key, text);
  const QStringView head = QStringView(text).left(text.size() - rest.size());
  QByteArray out;
  // Room for the longest head the writer can make: the rest is not moved again.
  out.reserve(quotedKey.size() + 3 + 6 * head.size() + beforeBytes.size() - restStart);
  out += quotedKey;
  out += ':';
  appendJsonString(out, head);
  out.chop(1);  // the closing quote: the rest follows
  out.append(beforeBytes.constData() + restStart, beforeBytes.size() - restStart);
  return out;
}

QByteArray encodeEntry(const QString& key, const QJsonValue& value) {
  if (value.isString()) return encodeText(key, value.toString());
  const QByteArray whole = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
  // Drops the outer braces, so {"n":12} becomes "n":12, ready to be joined with the other entries.
  return whole.mid(1, whole.size() - 2);
}

}  // namespace

PreferencesStore::PreferencesStore(QString path, QJsonObject data, QString refusal)
    : path_(std::move(path)), refusal_(std::move(refusal)) {
  for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
    encoded_.insert(it.key(), encodeEntry(it.key(), it.value()));
    if (it.value().isString())
      texts_.insert(it.key(), it.value().toString());
    else
      data_.insert(it.key(), it.value());
  }
}

bool PreferencesStore::contains(const QString& key) const {
  if (data_.contains(key)) return true;
  QMutexLocker lock(&textsLock_);
  return texts_.contains(key);
}

QStringList PreferencesStore::keys() const {
  QStringList out = data_.keys();
  {
    QMutexLocker lock(&textsLock_);
    out += texts_.keys();
  }
  // In the file's order, as a JSON object lists them.
  std::sort(out.begin(), out.end());
  return out;
}

QJsonValue PreferencesStore::value(const QString& key) const {
  if (const auto text = getString(key)) return *text;
  // An absent key gives an undefined QJsonValue, not a null one.
  return data_.value(key);
}

QJsonObject PreferencesStore::toJson() const {
  QJsonObject out = data_;
  QMutexLocker lock(&textsLock_);
  for (auto it = texts_.cbegin(); it != texts_.cend(); ++it) out.insert(it.key(), it.value());
  return out;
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
      // The fallback stays in the slot, so later calls get this same store and the file is not
      // tried again unless setInstance(nullptr) empties the slot.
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
  // The range is checked before the cast, which is undefined for a double that does not fit: 12.0
  // gives 12, while 12.5 and 3000000000 read as absent.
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
  QMutexLocker lock(&textsLock_);
  if (const auto it = texts_.constFind(key); it != texts_.cend()) return *it;
  return std::nullopt;
}

std::optional<QString> PreferencesStore::storedText(const QString& key) const {
  if (auto text = getString(key)) return text;
  const QJsonValue v = data_.value(key);
  if (isAbsentJson(v)) return std::nullopt;
  return jsonValueText(v);
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
  const QJsonValue v = data_.value(key);
  if (!v.isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& e : v.toArray()) {
    // One element that is not a string makes the whole list read as absent; an empty array still
    // gives an empty list.
    if (!e.isString()) return std::nullopt;
    out << e.toString();
  }
  return out;
}

// The setters for a single key do not compare with the value held: each call writes the file and
// emits changed, where setMany skips keys that stay the same.
bool PreferencesStore::setBool(const QString& key, bool value) { return put(key, value); }
bool PreferencesStore::setInt(const QString& key, int value) { return put(key, value); }
bool PreferencesStore::setDouble(const QString& key, double value) { return put(key, value); }
bool PreferencesStore::setString(const QString& key, const QString& value) {
  if (!commit({}, {{key, value}}, {})) return false;
  emit changed(key);
  return true;
}
bool PreferencesStore::setStringList(const QString& key, const QStringList& value) {
  return put(key, QJsonArray::fromStringList(value));
}

bool PreferencesStore::put(const QString& key, const QJsonValue& value) {
  if (!commit(QJsonObject{{key, value}}, {}, {})) return false;
  emit changed(key);
  return true;
}

bool PreferencesStore::remove(const QString& key) {
  // Removing an absent key succeeds without a write or a signal.
  if (!contains(key)) return true;
  if (!commit({}, {}, {key})) return false;
  emit changed(key);
  return true;
}

bool PreferencesStore::unchanged(const QString& key, const QJsonValue& value) const {
  if (value.isString()) return unchangedText(key, value.toString());
  return data_.contains(key) && data_.value(key) == value;
}

bool PreferencesStore::unchangedText(const QString& key, const QString& text) const {
  // An absent key, or one holding another type, gives no text and so never equals the new one, not
  // even an empty one.
  return getString(key) == text;
}

bool PreferencesStore::setMany(const QJsonObject& values, const QStringList& removals) {
  return setMany(values, QHash<QString, QString>(), removals);
}

bool PreferencesStore::setMany(const QJsonObject& values, const QHash<QString, QString>& texts,
                               const QStringList& removals) {
  QJsonObject changes;
  QHash<QString, QString> textChanges;
  QStringList gone;
  QStringList touched;
  for (auto it = values.begin(); it != values.end(); ++it) {
    // Removal wins over a text and a text over a value, so each key ends up in one group and is
    // reported once.
    if (removals.contains(it.key()) || texts.contains(it.key())) continue;
    if (unchanged(it.key(), it.value())) continue;
    changes.insert(it.key(), it.value());
    touched << it.key();
  }
  for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
    if (removals.contains(it.key())) continue;
    if (unchangedText(it.key(), it.value())) continue;
    textChanges.insert(it.key(), it.value());
    touched << it.key();
  }
  for (const QString& k : removals) {
    // A key listed twice in removals is taken once, and an absent one is passed over.
    if (!contains(k) || gone.contains(k)) continue;
    gone << k;
    touched << k;
  }
  // Nothing to change counts as success without a write, even in a store that refuses writes.
  if (touched.isEmpty()) return true;
  if (!commit(changes, textChanges, gone)) return false;
  // Signals wait until the whole batch is committed, so a slot that reads another key of the batch
  // finds its new value.
  for (const QString& k : touched) emit changed(k);
  return true;
}

bool PreferencesStore::removeWhere(const std::function<bool(const QString&)>& drop) {
  QStringList removed;
  // The predicate runs over a copy of the keys with textsLock_ released, so it may call the
  // getters; QMutex is not recursive.
  for (const QString& k : keys()) {
    if (drop(k)) removed << k;
  }
  return setMany({}, removed);
}

bool PreferencesStore::clear() {
  return removeWhere([](const QString&) { return true; });
}

bool PreferencesStore::commit(const QJsonObject& values, const QHash<QString, QString>& texts,
                              const QStringList& removals) {
  if (!refusal_.isEmpty()) {
    lastError_ = refusal_;
    TWARN(lcStorage) << "Preferences write refused: " << refusal_;
    return false;
  }
  // Changes go into a copy, so a failed write leaves encoded_ matching the file.
  QMap<QString, QByteArray> next = encoded_;
  for (auto it = values.begin(); it != values.end(); ++it) next.insert(it.key(), encodeEntry(it.key(), it.value()));
  for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
    // texts_ and encoded_ both still hold the previous content here, and the reuse in encodeText
    // depends on that pair belonging together.
    const auto before = texts_.constFind(it.key());
    const auto beforeBytes = encoded_.constFind(it.key());
    next.insert(it.key(), before != texts_.cend() && beforeBytes != encoded_.cend()
                              ? encodeText(it.key(), it.value(), *before, *beforeBytes)
                              : encodeText(it.key(), it.value()));
  }
  for (const QString& k : removals) next.remove(k);
  // Two bytes for the braces and one comma per entry, which is one more than needed: "a":1 and
  // "b":2 reserve 2 + 6 + 6 = 14 and use 13.
  qsizetype size = 2;
  for (const QByteArray& entry : std::as_const(next)) size += entry.size() + 1;
  // The buffer of the last write is filled again: a long queue makes the
  // file large, and fresh pages for it on every bill cost more than copying.
  QByteArray& bytes = fileBytes_;
  // resize(0) keeps the allocated room, where clear() would give it back.
  bytes.resize(0);
  bytes.reserve(size);
  bytes += '{';
  // QMap iterates in key order, so the file's order does not depend on the order in which keys
  // were set.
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
    // Held over the whole batch, so a reader on another thread finds the texts as they were before
    // it or after it, not halfway.
    QMutexLocker lock(&textsLock_);
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (it.value().isString()) {
        texts_.insert(it.key(), it.value().toString());
        data_.remove(it.key());
      } else {
        data_.insert(it.key(), it.value());
        // value() looks in texts_ first, so a text left here would hide the new value.
        texts_.remove(it.key());
      }
    }
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
      texts_.insert(it.key(), it.value());
      data_.remove(it.key());
    }
    for (const QString& k : removals) {
      data_.remove(k);
      texts_.remove(k);
    }
  }
  // After a successful write lastError() no longer tells of an earlier failure.
  lastError_.clear();
  return true;
}

}  // namespace tallimor
