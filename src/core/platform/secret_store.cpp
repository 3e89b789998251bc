/*
 * Picks one secret store for the process and keeps secrets in the keyring, in a JSON file, or in a
 * pair of the two. The first call to instance() probes the keyring and builds the store; later
 * calls return the same one until setInstance() swaps it. Keyring calls go as jobs to a worker
 * thread and come back through a future with a time limit. File calls load the whole file, change
 * the map and write it all back. Throughout, a store that could not be read is reported apart from
 * one that lacks the key, because the pair moves and deletes secrets on the strength of that
 * answer.
 */
#include "core/platform/secret_store.h"

#include "core/platform/app_paths.h"
#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#ifdef TALLIMOR_HAVE_KEYCHAIN
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <functional>
#include <future>
#include <qt6keychain/keychain.h>
#endif

namespace tallimor {
namespace {

std::shared_ptr<SecretStore>& slot() {
  static std::shared_ptr<SecretStore> s;
  return s;
}

#ifdef TALLIMOR_HAVE_KEYCHAIN
// Entries are stored under this service name. With another name, reads would answer Absent for
// secrets already kept.
const QString kService = QStringLiteral("Tallimor POS");
constexpr auto kKeyringWait = std::chrono::seconds(5);

// Starts as OtherError, so a result nobody filled in counts as a failure and not as an empty
// secret.
struct JobResult {
  QKeychain::Error error = QKeychain::OtherError;
  QString errorText;
  QString text;
};

// The keyring answers through D-Bus, which needs a running event loop. Its jobs
// run on a thread of their own so the caller never spins a nested loop (which
// would let timers and sockets of the UI thread run inside a PIN check); the
// caller only waits, at most kKeyringWait, for the answer.
class KeyringWorker {
 public:
  KeyringWorker() {
    thread_.setObjectName(QStringLiteral("keyring"));
    context_.moveToThread(&thread_);
    thread_.start();
  }

  // Empty when the keyring did not answer in time; the job then finishes (or
  // not) on its own thread and nobody waits for it.
  std::optional<JobResult> run(std::function<QKeychain::Job*()> make) {
    // Shared with the job's handler: after a time-out run() has returned, and a late answer still
    // needs a live promise to write to.
    auto promise = std::make_shared<std::promise<JobResult>>();
    std::future<JobResult> answer = promise->get_future();
    // context_ belongs to the worker thread, so the queued call builds and starts the job there.
    // run() must not be called from that same thread: it would block the loop that has to deliver
    // the answer.
    QMetaObject::invokeMethod(
        &context_,
        [make = std::move(make), promise] {
          QKeychain::Job* job = make();
          job->setAutoDelete(true);
          // The job deletes itself once finished, so everything the caller needs is copied out
          // here. Only a read job has text; for writes and deletions the cast gives null and text
          // stays empty.
          QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* j) {
            JobResult r;
            r.error = j->error();
            r.errorText = j->errorString();
            if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(j)) r.text = reader->textData();
            promise->set_value(r);
          });
          job->start();
        },
        Qt::QueuedConnection);
    if (answer.wait_for(kKeyringWait) != std::future_status::ready) return std::nullopt;
    return answer.get();
  }

 private:
  QThread thread_;
  QObject context_;
};

// Lives until the process ends: a job still waiting on D-Bus at exit must not
// hold up the exit, so the thread is never joined.
KeyringWorker& keyringWorker() {
  static auto* worker = new KeyringWorker;
  return *worker;
}

class KeychainSecretStore : public SecretStore {
 public:
  SecretRead read(const QString& key) override {
    // The key is captured by value because the job may be built after run() has given up and the
    // caller's string is gone.
    const auto r = keyringWorker().run([key] {
      auto* job = new QKeychain::ReadPasswordJob(kService);
      job->setKey(key);
      return job;
    });
    if (!r) return SecretRead::failed(QStringLiteral("the keyring did not answer in time"));
    if (r->error == QKeychain::NoError) return SecretRead::foundValue(r->text);
    // Only this error means "no such secret". Any other one, such as a locked keyring, falls
    // through to Unreadable.
    if (r->error == QKeychain::EntryNotFound) return SecretRead::absent();
    return SecretRead::failed(r->errorText);
  }
  std::optional<QString> refusedWrite(const QString& key, const QString& value) override {
    const auto r = keyringWorker().run([key, value] {
      auto* job = new QKeychain::WritePasswordJob(kService);
      job->setKey(key);
      job->setTextData(value);
      return job;
    });
    if (!r) return QStringLiteral("the keyring did not answer in time");
    if (r->error == QKeychain::NoError) return std::nullopt;
    return r->errorText.isEmpty() ? QStringLiteral("the keyring refused it") : r->errorText;
  }
  bool remove(const QString& key) override {
    const auto r = keyringWorker().run([key] {
      auto* job = new QKeychain::DeletePasswordJob(kService);
      job->setKey(key);
      return job;
    });
    // A missing entry counts as removed, since the key is gone either way. A time-out leaves r
    // empty and answers false.
    return r && (r->error == QKeychain::NoError || r->error == QKeychain::EntryNotFound);
  }
};

// True when a keyring service really answers on this machine.
bool keyringAnswers() {
  // Without a session bus address the probe is skipped, which spares start-up a wait of up to
  // kKeyringWait.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
  // The probe key need not exist: Absent is proof enough that the service replied. Only a time-out
  // or an error counts as no keyring.
  return !KeychainSecretStore().read(QStringLiteral("__probe__")).unreadable();
}
#endif

}  // namespace

std::shared_ptr<SecretStore> SecretStore::instance() {
  auto& s = slot();
  if (!s) {
    auto file = std::make_shared<FileSecretStore>(AppPaths::secretsFilePath());
#ifdef TALLIMOR_HAVE_KEYCHAIN
    if (keyringAnswers()) {
      auto keyring = std::make_shared<KeychainSecretStore>();
      // The first argument is the store in use, the second the one secrets are moved out of.
      // Forcing the file therefore brings secrets back from the keyring. The variable is read only
      // while the store is being built.
      if (qEnvironmentVariable("TALLIMOR_SECRET_BACKEND") == QStringLiteral("file")) {
        s = std::make_shared<MigratingSecretStore>(file, keyring);
      } else {
        s = std::make_shared<MigratingSecretStore>(keyring, file);
      }
      return s;
    }
#endif
    s = file;
  }
  return s;
}

void SecretStore::setInstance(std::shared_ptr<SecretStore> store) { slot() = std::move(store); }

FileSecretStore::FileSecretStore(QString filePath) : path_(std::move(filePath)) {}

FileSecretStore::Loaded FileSecretStore::load() const {
  Loaded out;
  // No file yet is an empty store without an error, so reads answer Absent and the first write
  // creates it.
  if (!QFileInfo::exists(path_)) return out;
  const auto bytes = readWholeFile(path_, &out.error);
  if (!bytes) return out;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    out.error = QStringLiteral("secret file is damaged");
    return out;
  }
  const QJsonObject obj = doc.object();
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    // One value that is not a string rejects the whole file. Skipping it would lose it at the next
    // save, which writes back only what was loaded.
    if (!it.value().isString()) {
      out.error = QStringLiteral("secret file is damaged");
      out.values.clear();
      return out;
    }
    out.values.insert(it.key(), it.value().toString());
  }
  return out;
}

std::optional<QString> FileSecretStore::save(const QHash<QString, QString>& all) {
  QJsonObject obj;
  for (auto it = all.begin(); it != all.end(); ++it) obj.insert(it.key(), it.value());
  QString err;
  if (!atomicWriteFile(path_, QJsonDocument(obj).toJson(QJsonDocument::Compact), &err)) {
    TWARN(lcStorage) << "Secret store write failed: " << err;
    return err.isEmpty() ? QStringLiteral("the secret file could not be written") : err;
  }
  return std::nullopt;
}

SecretRead FileSecretStore::read(const QString& key) {
  const Loaded all = load();
  if (!all.error.isEmpty()) return SecretRead::failed(all.error);
  auto it = all.values.find(key);
  if (it == all.values.end()) return SecretRead::absent();
  return SecretRead::foundValue(*it);
}

std::optional<QString> FileSecretStore::refusedWrite(const QString& key, const QString& value) {
  Loaded all = load();
  if (!all.error.isEmpty()) {
    TWARN(lcStorage) << "Secret file left as it is, it could not be read: " << all.error;
    return all.error;
  }
  all.values.insert(key, value);
  return save(all.values);
}

bool FileSecretStore::remove(const QString& key) {
  Loaded all = load();
  if (!all.error.isEmpty()) {
    TWARN(lcStorage) << "Secret file left as it is, it could not be read: " << all.error;
    return false;
  }
  // Nothing to remove is a success and leaves the file untouched.
  if (!all.values.remove(key)) return true;
  return !save(all.values);
}

MigratingSecretStore::MigratingSecretStore(std::shared_ptr<SecretStore> primary, std::shared_ptr<SecretStore> fallback)
    : primary_(std::move(primary)), fallback_(std::move(fallback)) {}

// A read can write: a secret found only in the fallback is copied to the primary and then deleted
// from the fallback.
SecretRead MigratingSecretStore::read(const QString& key) {
  SecretRead r = primary_->read(key);
  // An unreadable primary ends the read here. It may hold a newer value, so the fallback's copy
  // must not be passed off as current.
  if (r.status != SecretStatus::Absent) return r;
  SecretRead old = fallback_->read(key);
  // A fallback that cannot be read may hold the secret: not "absent".
  if (!old.found()) return old;
  // The fallback's copy goes only after the primary has accepted the value. If the primary
  // refuses, the secret stays where it was, the caller still gets it, and the next read tries the
  // move again.
  if (primary_->write(key, old.value)) {
    fallback_->remove(key);
    TLOG(lcStorage) << "Secret " << key << " moved to the store in use";
  }
  return old;
}

std::optional<QString> MigratingSecretStore::refusedWrite(const QString& key, const QString& value) {
  // The primary is written first, so a refused write leaves the fallback's copy in place.
  if (auto why = primary_->refusedWrite(key, value)) return why;
  // An older copy left behind would come back once this one is removed.
  if (fallback_->read(key).found()) fallback_->remove(key);
  return std::nullopt;
}

bool MigratingSecretStore::remove(const QString& key) {
  const bool gone = primary_->remove(key);
  const SecretRead old = fallback_->read(key);
  if (old.unreadable()) return false;
  // "gone" is tested last so that the fallback is cleaned even when the primary failed. With gone
  // false and the fallback's copy removed, the answer is still false.
  return (!old.found() || fallback_->remove(key)) && gone;
}

}  // namespace tallimor
