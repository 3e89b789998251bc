#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tallimor {

class DemoStoreError : public std::runtime_error {
 public:
  explicit DemoStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The local stand-in for the back end while the demo mode is on: a few tables
// of JSON records, each kept as the JSON text of a list under the preference
// key "demo_db_" + table. Records carry whole-number ids unique per table.
//
// Every operation reads, changes and writes its table without yielding to the
// event loop, so two operations on the same table can never interleave and
// lose a change. A table whose stored value is not the JSON text of a list
// makes every operation on it throw DemoStoreError.
class DemoDatabase {
 public:
  DemoDatabase() = delete;

  static QString keyFor(const QString& table) { return QStringLiteral("demo_db_") + table; }
  static QString initializedKey() { return QStringLiteral("demo_db_initialized"); }
  // Stands in for every image the demo hands out.
  static QString placeholderImageUrl() { return QStringLiteral("https://placehold.co/150x150.png"); }

  // An unset key is an empty table.
  static QJsonArray getList(const QString& table);
  // Replaces the whole table.
  static void saveList(const QString& table, const QJsonArray& list);
  // Appends a copy of `record` with a new id (1, or the largest id + 1) and
  // returns the copy as stored. Throws when a stored id is not a whole number.
  static QJsonObject insert(const QString& table, const QJsonObject& record);
  // Merges `changes` into the first record with that id; writes nothing when
  // there is none.
  static void update(const QString& table, qint64 id, const QJsonObject& changes);
  // Removes every record with that id; always writes the table back.
  static void remove(const QString& table, qint64 id);
  // The first record with that id.
  static std::optional<QJsonObject> find(const QString& table, qint64 id);
  // Writes the sample data once per preferences store.
  static void initializeIfEmpty();

  // A JSON number with no fraction, as a whole number.
  static std::optional<qint64> wholeNumber(const QJsonValue& v);
};

}  // namespace tallimor
