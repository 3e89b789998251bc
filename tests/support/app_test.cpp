#include "support/app_test.h"

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/platform/secret_store.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/utils/global_args.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/order_uploads.h"
#include "support/task_runner.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>

namespace tallimor::test {

void AppTest::SetUp() {
  ASSERT_TRUE(root_.isValid());
  for (const char* sub : {"support", "documents", "tmp"}) QDir(root_.path()).mkpath(QString::fromLatin1(sub));
  qputenv("TALLIMOR_DATA_DIR", dataDir().toUtf8());
  qputenv("TALLIMOR_DOCUMENTS_DIR", docsDir().toUtf8());
  qputenv("TALLIMOR_TEMP_DIR", tempDir().toUtf8());
  PreferencesStore::setInstance(nullptr);
  DatabaseHelper::resetForTests();
  SecretStore::setInstance(std::make_shared<FileSecretStore>(dataPath(QStringLiteral("secrets.json"))));
  Clock::setInstance(nullptr);
  // Each test starts as the till's own process: one that played the live
  // dashboard would otherwise leave every later test unable to write.
  globalAppArgs() = {QStringLiteral("tallimor")};
  activeCurrencySymbol = GeneralSettingsModel::defaultSettings().currency;
  // Both remember their folder; each test has folders of its own.
  AppCacheService::resetForTesting();
  OfflineVaultService::resetForTesting();
  // What a run posted and delivered is named by bill numbers, which every
  // test (and every repeat of one) hands out again from the start.
  OrderUploads::instance().resetForTesting();
  OrderDelivery::instance().resetForTesting();
  // A till past its first sign-in has read its shop's permissions (here: the
  // shop set none, so the defaults stand). Until a till has read them every
  // restricted feature stays locked; the tests of that first start take this
  // away.
  QJsonObject rules;
  const QMap<QString, QStringList> defaults = defaultRolePermissions();
  for (auto it = defaults.begin(); it != defaults.end(); ++it) rules.insert(it.key(), QJsonArray::fromStringList(it.value()));
  PreferencesStore::instance()->setString(QStringLiteral("role_permissions"),
                                          QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact)));
}

void AppTest::TearDown() {
  // A bill-history write still out would land in the next test's folder.
  if (!waitUntil([] { return BillHistory::instance().idle(); }, 60000))
    ADD_FAILURE() << "a bill-history write was still out at the end of the test";
  // Its worker keeps a connection into this test's folder, which goes away.
  BillHistory::instance().waitForWrites();
  // A products cache write still queued would land in a folder that goes away.
  AppCacheService::waitForProductWrites();
  // The back end's address a fixture gave goes with its back end: a later
  // test in this process would otherwise send to a closed port.
  qunsetenv("TALLIMOR_API_BASE");
  // The shared connection points into this test's folder, which goes away.
  DatabaseHelper::resetForTests();
  PreferencesStore::setInstance(nullptr);
  SecretStore::setInstance(nullptr);
  Clock::setInstance(nullptr);
}

void AppTest::writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray AppTest::readBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace tallimor::test
