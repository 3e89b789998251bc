#include "core/platform/secret_store.h"

#include "core/platform/app_paths.h"
#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <sys/stat.h>

#ifdef TALLIMOR_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace tallimor {
namespace {

std::shared_ptr<SecretStore>& slot() {
  static std::shared_ptr<SecretStore> s;
  return s;
}

#ifdef TALLIMOR_HAVE_KEYCHAIN
const QString kService = QStringLiteral("Tallimor POS");

// The keyring answers through D-Bus; secrets are read rarely (PIN checks, the
// permissions load), so a short local wait for the job keeps the callers simple.
template <typename Job>
bool runJob(Job& job) {
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  return job.error() == QKeychain::NoError;
}

class KeychainSecretStore : public SecretStore {
 public:
  std::optional<QString> read(const QString& key) override {
    QKeychain::ReadPasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(key);
    if (!runJob(job)) return std::nullopt;
    return job.textData();
  }
  bool write(const QString& key, const QString& value) override {
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(key);
    job.setTextData(value);
    return runJob(job);
  }
  bool remove(const QString& key) override {
    QKeychain::DeletePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(key);
    runJob(job);
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
  }
};

// True when a keyring service really answers on this machine.
bool keyringAnswers() {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
  QKeychain::ReadPasswordJob job(kService);
  job.setAutoDelete(false);
  job.setKey(QStringLiteral("__probe__"));
  runJob(job);
  return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}
#endif

}  // namespace

std::shared_ptr<SecretStore> SecretStore::instance() {
  auto& s = slot();
  if (!s) {
    const QString filePath = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("secrets.json"));
#ifdef TALLIMOR_HAVE_KEYCHAIN
    if (qEnvironmentVariable("TALLIMOR_SECRET_BACKEND") != QStringLiteral("file") && keyringAnswers()) {
      s = std::make_shared<KeychainSecretStore>();
      return s;
    }
#endif
    s = std::make_shared<FileSecretStore>(filePath);
  }
  return s;
}

void SecretStore::setInstance(std::shared_ptr<SecretStore> store) { slot() = std::move(store); }

FileSecretStore::FileSecretStore(QString filePath) : path_(std::move(filePath)) {}

QHash<QString, QString> FileSecretStore::load() const {
  QHash<QString, QString> out;
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
  for (auto it = obj.begin(); it != obj.end(); ++it) out.insert(it.key(), it.value().toString());
  return out;
}

bool FileSecretStore::save(const QHash<QString, QString>& all) {
  QJsonObject obj;
  for (auto it = all.begin(); it != all.end(); ++it) obj.insert(it.key(), it.value());
  const QByteArray native = QFile::encodeName(path_);
  // Create the file owner-only before the first write; the atomic write keeps the mode.
  if (!QFile::exists(path_)) {
    QFile f(path_);
    if (f.open(QIODevice::WriteOnly)) f.close();
  }
  ::chmod(native.constData(), S_IRUSR | S_IWUSR);
  QString err;
  if (!atomicWriteFile(path_, QJsonDocument(obj).toJson(QJsonDocument::Compact), &err)) {
    TWARN(lcStorage) << "Secret store write failed: " << err;
    return false;
  }
  return true;
}

std::optional<QString> FileSecretStore::read(const QString& key) {
  const auto all = load();
  auto it = all.find(key);
  if (it == all.end()) return std::nullopt;
  return *it;
}

bool FileSecretStore::write(const QString& key, const QString& value) {
  auto all = load();
  all.insert(key, value);
  return save(all);
}

bool FileSecretStore::remove(const QString& key) {
  auto all = load();
  if (!all.remove(key)) return true;
  return save(all);
}

}  // namespace tallimor
