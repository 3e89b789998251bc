#pragma once

#include <QJsonObject>
#include <QJsonValue>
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

  // The process-wide store. Start-up installs it; a reader that comes first
  // opens the default file. When that file cannot be opened the store starts
  // empty on the same path (the damaged file was already copied aside by the
  // start-up repair), so the program keeps working.
  static std::shared_ptr<PreferencesStore> instance();
  static void setInstance(std::shared_ptr<PreferencesStore> store);
  static bool hasInstance();

  QString filePath() const { return path_; }

  bool contains(const QString& key) const { return data_.contains(key); }
  QStringList keys() const { return data_.keys(); }
  QJsonValue value(const QString& key) const { return data_.value(key); }
  QJsonObject toJson() const { return data_; }

  std::optional<bool> getBool(const QString& key) const;
  std::optional<int> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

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
  // Removes every key for which `drop` answers true, in one write.
  bool removeWhere(const std::function<bool(const QString&)>& drop);
  bool clear();

  // Re-reads the file (a second process may have written it).
  void reload();

  QString lastError() const { return lastError_; }

 signals:
  void changed(const QString& key);

 private:
  explicit PreferencesStore(QString path, QJsonObject data);
  bool put(const QString& key, const QJsonValue& value);
  bool persist();

  QString path_;
  QJsonObject data_;
  QString lastError_;
};

}  // namespace tallimor
