// A logout stopped at each of its steps, with every kind of work a shop can
// leave undelivered waiting on the till: the till is left as it was, and a
// logout that then runs to its end gives the same shop back, at its next
// sign-in, exactly the work it had not delivered, once.
#include "features/auth/data/logout.h"

#include "core/database/database_helper.h"
#include "core/platform/app_paths.h"
#include "core/platform/secret_store.h"
#include "core/services/offline_vault_service.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/order_uploads.h"
#include "features/settings/providers/kept_print_jobs.h"
#include "support/backend_test.h"
#include "support/cart_lines.h"
#include "support/delivery_table.h"
#include "support/task_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace tallimor {
namespace {

// What a person would find of the shop on the till: its preferences, its
// secrets, and every file and table the logout keeps or sets aside. The
// shop's copies of the back end's data are left out: a logout cut short
// after emptying them leaves them to be read again.
struct TillSeen {
  QJsonObject prefs;
  QJsonObject secrets;
  QMap<QString, QByteArray> files;
  QMap<QString, QList<QVariantMap>> tables;
  bool operator==(const TillSeen&) const = default;
};

class LogoutStopTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // Nothing answers: whatever the logout sent would show here.
    backend.setFallback([](const test::RecordedRequest&) { return test::ScriptedResponse::json(500, QJsonObject{}); });
    makeContainer();
  }

  static QJsonValue filling(const QString& key) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{QJsonObject{{"filled", key}}}).toJson(QJsonDocument::Compact));
  }

  // Shop 1 signed in, with each queue, mark and ledger of the delivery table
  // holding one entry of its own, a held bill, a bill in the vault, a kept
  // print job, an offer made here, and its PINs and unsent permissions.
  void fillEveryQueue() {
    // Held before the shop's token is there, so that nothing is sent for it.
    ref->read(holdOrderProvider).holdCart({test::cartLine("Tea", 20, 1)}, "Table 4", {}, 20);
    ASSERT_TRUE(QFile::exists(HoldOrderNotifier::filePath()));
    prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
    QJsonObject all;
    for (const QString& key : test::keysALogoutSetsAside()) all.insert(key, filling(key));
    ASSERT_TRUE(prefs().setMany(all));
    ASSERT_TRUE(OfflineVaultService::savePendingOrder(QJsonObject{{"order_number", "A-7"}, {"total", 70}}));
    writeBytes(QDir(KeptPrintJobs::folder()).filePath("job-1.json"), R"({"kind":"receipt","order":"A-7"})");
    test::runTask(DatabaseHelper::instance().insertRows(
        "offers", {QVariantMap{{"id", 5}, {"title", "Happy hour"}, {"offer_type", "flat"}, {"discount_value", 10}}}));
    ASSERT_TRUE(SecretStore::instance()->write("admin_pin", "1111"));
    ASSERT_TRUE(SecretStore::instance()->write("pending_permissions", R"({"Cashier":["billing"]})"));
    // What this run learnt of the shop's bills: one the back end renumbered,
    // one it was seen to hold. Forgotten, a change of the first would go to
    // a number the back end does not know, the second be looked up again.
    OrderDelivery::instance().remember("-7", "907");
    OrderUploads::instance().settle("A-7", OrderUploads::instance().era());
  }

  static QString billsForgotten() {
    QStringList out;
    if (OrderDelivery::instance().backEndIdOf("-7") != "907") out << "the renumbered bill";
    if (OrderUploads::instance().unconfirmed("A-7")) out << "the bill seen delivered";
    return out.join(", ");
  }

  TillSeen seen() {
    TillSeen till;
    for (const QString& key : prefs().keys()) till.prefs.insert(key, prefs().value(key));
    till.secrets = QJsonDocument::fromJson(readBytes(AppPaths::secretsFilePath())).object();
    const QDir support(dataDir());
    QDirIterator it(dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString relative = support.relativeFilePath(it.next());
      const auto kind = logout::classOfFile(relative);
      if (kind == logout::Keep::Cleared) continue;
      // The stores are compared by what they hold, not by their bytes.
      if (relative.startsWith(QLatin1String("dolvane.db")) || relative == AppPaths::preferencesFileName() ||
          relative == QLatin1String("secrets.json"))
        continue;
      till.files.insert(relative, readBytes(it.filePath()));
    }
    auto& db = DatabaseHelper::instance();
    for (const QString& table : test::runTask(db.tableNames()))
      if (logout::classOfTable(table) != logout::Keep::Cleared) till.tables.insert(table, test::runTask(db.allRows(table)));
    return till;
  }

  static QString differences(const TillSeen& a, const TillSeen& b) {
    QStringList out;
    for (const QString& key : a.prefs.keys() + b.prefs.keys())
      if (a.prefs.value(key) != b.prefs.value(key) && !out.contains("preference " + key)) out << "preference " + key;
    if (a.secrets != b.secrets) out << "secrets";
    for (const QString& f : a.files.keys() + b.files.keys())
      if (a.files.value(f) != b.files.value(f) && !out.contains("file " + f)) out << "file " + f;
    for (const QString& t : a.tables.keys())
      if (a.tables.value(t) != b.tables.value(t)) out << "table " + t;
    return out.join(", ");
  }

  // The steps a logout goes through while the shop is still signed in: a
  // stop at any of them must leave the shop as it was.
  QStringList stepsBeforeTheShopLeaves() {
    QStringList steps;
    logout::setStepHook([&](const QString& step) {
      if (!prefs().getString("shop_token", "").isEmpty()) steps << step;
    });
    const auto error = test::runTask(logout::leaveAccount(*ref));
    logout::setStepHook({});
    EXPECT_EQ(error, std::nullopt);
    return steps;
  }

  void startAfresh() {
    ref.reset();
    PreferencesStore::setInstance(nullptr);
    DatabaseHelper::resetForTests();
    OfflineVaultService::resetForTesting();
    QDir(dataDir()).removeRecursively();
    QDir().mkpath(dataDir());
    SecretStore::setInstance(std::make_shared<FileSecretStore>(AppPaths::secretsFilePath()));
    makeContainer();
  }
};

TEST_F(LogoutStopTest, AStopAtAnyStepLeavesTheTillAsItWasAndTheShopGetsItsWorkBackOnce) {
  const QStringList keys = test::keysALogoutSetsAside();
  ASSERT_TRUE(keys.contains("pending_orders")) << "the table's keys were not read";
  fillEveryQueue();
  const QStringList steps = stepsBeforeTheShopLeaves();
  ASSERT_GE(steps.size(), 6) << steps.join(", ").toStdString();

  TillSeen before;
  for (const QString& stop : steps) {
    SCOPED_TRACE(stop.toStdString());
    startAfresh();
    fillEveryQueue();
    before = seen();
    logout::setStepHook([&](const QString& step) {
      if (step == stop) throw std::runtime_error("stopped");
    });
    std::optional<QString> error;
    bool threw = false;
    try {
      error = test::runTask(logout::leaveAccount(*ref));
    } catch (const std::exception&) {
      threw = true;
    }
    logout::setStepHook({});
    EXPECT_FALSE(threw) << "the stop reached the logout's caller";
    EXPECT_TRUE(error.has_value()) << "a stopped logout answered success";
    EXPECT_EQ(differences(before, seen()), QString());
    EXPECT_EQ(billsForgotten(), QString());
  }

  // Delivered while the shop stays signed in; then a logout that finishes.
  const QString delivered = keys.first();
  prefs().remove(delivered);
  ASSERT_EQ(test::runTask(logout::leaveAccount(*ref)), std::nullopt);
  for (const QString& key : keys) EXPECT_FALSE(prefs().contains(key)) << key.toStdString();
  // The next shop's bills start afresh.
  EXPECT_EQ(billsForgotten(), QString("the renumbered bill, the bill seen delivered"));

  prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
  test::runTask(logout::takeBackSetAside(QStringLiteral("1")));
  for (const QString& key : keys) {
    SCOPED_TRACE(key.toStdString());
    if (key == delivered) EXPECT_FALSE(prefs().contains(key));
    else EXPECT_EQ(prefs().value(key).toString(), filling(key).toString());
  }
  // The files and rows it left come back as they were; the PINs went with it.
  TillSeen back = seen();
  back.prefs = {};
  back.secrets = {};
  TillSeen expected = before;
  expected.prefs = {};
  expected.secrets = {};
  EXPECT_EQ(differences(expected, back), QString());
  EXPECT_EQ(SecretStore::instance()->read("pending_permissions").value, R"({"Cashier":["billing"]})");
}

}  // namespace
}  // namespace tallimor
