#pragma once

#include <QString>
#include <QHash>
#include <memory>
#include <optional>

namespace tallimor {

// Protected storage for secrets (PINs, the queued permissions body). Never the
// preferences file, never a log line.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::optional<QString> read(const QString& key) = 0;
  virtual bool write(const QString& key, const QString& value) = 0;
  virtual bool remove(const QString& key) = 0;

  // The process store: the OS keyring (through QtKeychain) when one answers,
  // else an owner-only file in the application-support folder.
  // TALLIMOR_SECRET_BACKEND=file forces the file.
  static std::shared_ptr<SecretStore> instance();
  static void setInstance(std::shared_ptr<SecretStore> store);
};

// Secrets in one JSON file readable and writable by the owner alone (0600),
// written atomically.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(QString filePath);
  std::optional<QString> read(const QString& key) override;
  bool write(const QString& key, const QString& value) override;
  bool remove(const QString& key) override;
  QString filePath() const { return path_; }

 private:
  QHash<QString, QString> load() const;
  bool save(const QHash<QString, QString>& all);
  QString path_;
};

// Test double: secrets held in memory only.
class MemorySecretStore : public SecretStore {
 public:
  std::optional<QString> read(const QString& key) override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
  }
  bool write(const QString& key, const QString& value) override {
    values_.insert(key, value);
    return true;
  }
  bool remove(const QString& key) override {
    values_.remove(key);
    return true;
  }

 private:
  QHash<QString, QString> values_;
};

}  // namespace tallimor
