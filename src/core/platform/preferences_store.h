#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tallimor {

class PreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The key-value preferences store: one JSON object in one file of the
// application-support folder. The file is read once when the store opens;
// every change is written at once through the atomic write helper, so a power
// cut leaves the previous or the new file, never a torn one.
//
// Getters are typed: a value of another type reads as absent. Numbers are read
// by value, so 12.0 is the integer 12.
class PreferencesStore : public QObject {
  Q_OBJECT
 public:
  // Opens the store kept in `filePath`. A missing file is an empty store.
  // Throws PreferencesError when the file exists but cannot be read or is not
  // a JSON object.
  static std::shared_ptr<PreferencesStore> open(const QString& filePath);

  // Opens the store for reading only: every write answers false and leaves
  // the file alone (a second process over another's files).
  static std::shared_ptr<PreferencesStore> openReadOnly(const QString& filePath);

  // The process-wide store. Start-up installs it; a reader that comes first
  // opens the default file. When that file cannot be read the store starts
  // empty and refuses every write, so it never replaces a file start-up could
  // not repair with one that lacks what the file held.
  static std::shared_ptr<PreferencesStore> instance();
  static void setInstance(std::shared_ptr<PreferencesStore> store);

  QString filePath() const { return path_; }

  bool contains(const QString& key) const;
  QStringList keys() const;
  QJsonValue value(const QString& key) const;
  QJsonObject toJson() const;

  std::optional<bool> getBool(const QString& key) const;
  std::optional<int> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;
  // The text a key holds, or the JSON text of any other value under it (a
  // list some older write stored as JSON); none when absent or null.
  std::optional<QString> storedText(const QString& key) const;

  bool getBool(const QString& key, bool fallback) const { return getBool(key).value_or(fallback); }
  int getInt(const QString& key, int fallback) const { return getInt(key).value_or(fallback); }
  double getDouble(const QString& key, double fallback) const { return getDouble(key).value_or(fallback); }
  QString getString(const QString& key, const QString& fallback) const { return getString(key).value_or(fallback); }

  // Each setter returns true when the value is on disk.
  bool setBool(const QString& key, bool value);
  bool setInt(const QString& key, int value);
  bool setDouble(const QString& key, double value);
  bool setString(const QString& key, const QString& value);
  bool setStringList(const QString& key, const QStringList& value);
  bool remove(const QString& key);
  // Sets every key of `values` and removes every key of `removals`, in one
  // write: all of them reach the disk or none. A key in both is removed.
  bool setMany(const QJsonObject& values, const QStringList& removals = {});
  // The same with text values given as texts: a long one (the offline queue,
  // written with every bill) goes to the disk without a turn through a JSON
  // value. A key in `texts` and in `values` takes the text.
  bool setMany(const QJsonObject& values, const QHash<QString, QString>& texts, const QStringList& removals = {});
  // Removes every key for which `drop` answers true, in one write.
  bool removeWhere(const std::function<bool(const QString&)>& drop);
  bool clear();

  // False when writes are refused (read-only, or a file that could not be read).
  bool writable() const { return refusal_.isEmpty(); }
  QString lastError() const { return lastError_; }

 signals:
  void changed(const QString& key);

 private:
  explicit PreferencesStore(QString path, QJsonObject data, QString refusal = {});
  bool put(const QString& key, const QJsonValue& value);
  bool unchanged(const QString& key, const QJsonValue& value) const;
  bool unchangedText(const QString& key, const QString& text) const;
  // Writes the store with `values` and `texts` set and `removals` gone, then
  // makes that its content; on failure nothing changes.
  bool commit(const QJsonObject& values, const QHash<QString, QString>& texts, const QStringList& removals);

  QString path_;
  // Every value but texts, which are kept in `texts_` alone: a long text is
  // converted once when the file is read and never copied into a JSON value.
  QJsonObject data_;
  QString refusal_;  // not empty: why writes are refused
  QString lastError_;
  // Each key as the file holds it (`"key":value`): a write encodes only the
  // keys it changes, not every large value the store keeps.
  QMap<QString, QByteArray> encoded_;
  QByteArray fileBytes_;
  mutable QMutex textsLock_;
  QHash<QString, QString> texts_;
};

}  // namespace tallimor
