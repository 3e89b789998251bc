#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace tallimor {

enum class SecretStatus { Found, Absent, Unreadable };

// What a read answers. "Absent" means the store was read and holds no such
// key; "Unreadable" means the store could not tell (keyring time-out, damaged
// file), so a caller must not take it for "no secret set".
struct SecretRead {
  SecretStatus status = SecretStatus::Absent;
  QString value;
  QString error;

  bool found() const { return status == SecretStatus::Found; }
  bool unreadable() const { return status == SecretStatus::Unreadable; }

  static SecretRead foundValue(QString v) { return {SecretStatus::Found, std::move(v), {}}; }
  static SecretRead absent() { return {}; }
  static SecretRead failed(QString why) { return {SecretStatus::Unreadable, {}, std::move(why)}; }
};

// Protected storage for secrets (PINs, the queued permissions body). Never the
// preferences file, never a log line.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretRead read(const QString& key) = 0;
  // Why `value` could not be kept under `key`, in the store's own words (the
  // keyring's answer, the file's error), for a person to act on; nothing
  // when it was kept.
  virtual std::optional<QString> refusedWrite(const QString& key, const QString& value) = 0;
  bool write(const QString& key, const QString& value) { return !refusedWrite(key, value); }
  virtual bool remove(const QString& key) = 0;

  // The process store: the OS keyring (through QtKeychain) when one answers,
  // else an owner-only file in the application-support folder. A secret the
  // other of the two holds is moved over on its first read.
  // TALLIMOR_SECRET_BACKEND=file forces the file.
  static std::shared_ptr<SecretStore> instance();
  static void setInstance(std::shared_ptr<SecretStore> store);
};

// Secrets in one JSON file readable and writable by the owner alone (0600),
// written atomically. A file that exists but cannot be read or parsed makes
// every read answer Unreadable and every write fail: it is never replaced by
// one that would lack the secrets it held.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(QString filePath);
  SecretRead read(const QString& key) override;
  std::optional<QString> refusedWrite(const QString& key, const QString& value) override;
  bool remove(const QString& key) override;
  QString filePath() const { return path_; }

 private:
  struct Loaded {
    QHash<QString, QString> values;
    QString error;  // not empty: the file could not be read
  };
  Loaded load() const;
  // Why the file could not be written; nothing when it was.
  std::optional<QString> save(const QHash<QString, QString>& all);
  QString path_;
};

// Reads `primary` first; a secret only `fallback` holds is moved to `primary`
// once and then answered from there. Writes and removals keep the fallback
// from bringing an older value back.
class MigratingSecretStore : public SecretStore {
 public:
  MigratingSecretStore(std::shared_ptr<SecretStore> primary, std::shared_ptr<SecretStore> fallback);
  SecretRead read(const QString& key) override;
  std::optional<QString> refusedWrite(const QString& key, const QString& value) override;
  bool remove(const QString& key) override;

 private:
  std::shared_ptr<SecretStore> primary_;
  std::shared_ptr<SecretStore> fallback_;
};

// Test double: secrets held in memory only. `failReads` makes every read
// answer Unreadable, as a keyring that does not answer would.
class MemorySecretStore : public SecretStore {
 public:
  SecretRead read(const QString& key) override {
    if (failReads) return SecretRead::failed(QStringLiteral("store not answering"));
    auto it = values_.find(key);
    if (it == values_.end()) return SecretRead::absent();
    return SecretRead::foundValue(*it);
  }
  std::optional<QString> refusedWrite(const QString& key, const QString& value) override {
    values_.insert(key, value);
    return std::nullopt;
  }
  bool remove(const QString& key) override {
    values_.remove(key);
    return true;
  }
  bool contains(const QString& key) const { return values_.contains(key); }

  bool failReads = false;

 private:
  QHash<QString, QString> values_;
};

}  // namespace tallimor
