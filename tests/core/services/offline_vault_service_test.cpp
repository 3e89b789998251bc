#include "core/services/offline_vault_service.h"

#include "core/platform/preferences_store.h"
#include "support/app_test.h"
#include "support/bills.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>

namespace tallimor {
namespace {

class OfflineVaultServiceTest : public test::AppTest {
 protected:
  QString vaultPath(const QString& name) const { return QDir(dataPath(QStringLiteral("vault"))).filePath(name); }
  QStringList vaultFiles() const {
    QStringList files = QDir(dataPath(QStringLiteral("vault"))).entryList(QDir::Files);
    files.sort();
    return files;
  }
  QJsonArray queue() {
    return QJsonDocument::fromJson(prefs().getString(QStringLiteral("pending_orders"), QString()).toUtf8()).array();
  }
  static QStringList keysOf(const QJsonArray& bills) {
    QStringList keys;
    for (const auto& b : bills) keys << OfflineVaultService::queueKey(b.toObject());
    return keys;
  }
};

TEST_F(OfflineVaultServiceTest, SaveNamesTheFileAfterASafeKey) {
  struct Case {
    QJsonObject bill;
    QString file;
  };
  const Case cases[] = {
      {{{"order_number", "A/12 3"}, {"total", 1}}, "order_A_12_3.json"},
      {{{"order_number", "../../etc/passwd"}}, "order_______etc_passwd.json"},
      {{{"id", 77}}, "order_77.json"},
      {{{"order_number", ""}, {"id", 5}}, "order_.json"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(OfflineVaultService::savePendingOrder(c.bill)) << c.file.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(readBytes(vaultPath(c.file))).object(), c.bill) << c.file.toStdString();
  }
  EXPECT_EQ(vaultFiles().size(), 4);
  EXPECT_FALSE(vaultFiles().join(',').contains(QStringLiteral(".tmp")));
}

TEST_F(OfflineVaultServiceTest, ListingSkipsBlankListsTemporaryAndBrokenFiles) {
  OfflineVaultService::savePendingOrder(test::sampleBill(1));
  writeBytes(vaultPath(QStringLiteral("order_blank.json")), "  \n");
  writeBytes(vaultPath(QStringLiteral("order_list.json")), "[1,2]");
  writeBytes(vaultPath(QStringLiteral("order_2.json.tmp")), R"({"order_number":"2"})");
  writeBytes(vaultPath(QStringLiteral("order_torn.json")), R"({"order_number":"3","to)");
  test::LogCapture log;
  const auto orders = OfflineVaultService::getAllVaultOrders();
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(orders.first(), test::sampleBill(1));
  EXPECT_EQ(log.count(QStringLiteral("OfflineVault: Skipping unreadable vault file ")), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("order_torn.json")));
}

TEST_F(OfflineVaultServiceTest, RemoveDeletesTheFileAndALeftoverTemporaryQuietly) {
  OfflineVaultService::savePendingOrder(test::sampleBill(1));
  writeBytes(vaultPath(QStringLiteral("order_INV-1.json.tmp")), "{");
  test::LogCapture log;
  OfflineVaultService::removePendingOrder(QStringLiteral("INV-1"));
  OfflineVaultService::removePendingOrder(QStringLiteral("never-saved"));
  EXPECT_TRUE(vaultFiles().isEmpty());
  EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(OfflineVaultServiceTest, ReconciliationMergesQueueAndVault) {
  const QJsonObject oldCopy{{"order_number", "B"}, {"total", 1}};
  const QJsonObject newCopy{{"order_number", "B"}, {"total", 2}};
  const QJsonObject keyless{{"total", 3}, {"customer_name", "no key"}};
  struct Case {
    const char* name;
    std::optional<QJsonValue> stored;  // pending_orders as stored; nothing = absent
    QList<QJsonObject> vault;
    QStringList keys;        // queue keys afterwards, in order ("" = keyless)
    QString recoveredLine;   // empty = no such line
    std::optional<QJsonObject> first = std::nullopt;  // the queue's first bill afterwards
  };
  const std::vector<Case> cases = {
      {"queue not JSON", QJsonValue("[{oops"), {oldCopy, test::sampleBill(1)}, {"B", "INV-1"}, "recovered 2 unsynced"},
      {"queue is an object", QJsonValue(R"({"order_number":"X"})"), {oldCopy}, {"B"}, "recovered 1 unsynced"},
      {"queue missing", std::nullopt, {test::sampleBill(4)}, {"INV-4"}, "recovered 1 unsynced"},
      {"queue wins over the vault", QJsonValue(test::queueText({newCopy, test::sampleBill(2)})), {oldCopy},
       {"B", "INV-2"}, "", newCopy},
      {"duplicates keep the first place and the last content",
       QJsonValue(test::queueText({oldCopy, test::sampleBill(2), newCopy, 7})), {}, {"B", "INV-2"}, "", newCopy},
      {"a keyless bill stays queued", QJsonValue(test::queueText({keyless, test::sampleBill(2)})), {}, {"", "INV-2"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(dataPath(QStringLiteral("vault"))).removeRecursively();
    prefs().clear();
    if (c.stored) prefs().setString(QStringLiteral("pending_orders"), c.stored->toString());
    for (const auto& bill : c.vault) OfflineVaultService::savePendingOrder(bill);
    test::LogCapture log;
    OfflineVaultService::syncWithPreferences(prefs());

    QStringList keys = keysOf(queue());
    QStringList expectedKeys = c.keys;
    if (c.vault.size() > 1) {
      // Rebuilt from the vault alone, in the order the folder lists its files.
      keys.sort();
      expectedKeys.sort();
    }
    EXPECT_EQ(keys, expectedKeys);
    if (c.first) EXPECT_EQ(queue().first().toObject(), *c.first);
    if (c.recoveredLine.isEmpty()) {
      EXPECT_FALSE(log.contains(QStringLiteral("Successfully recovered")));
    } else {
      EXPECT_TRUE(log.contains(c.recoveredLine));
    }
    // Every keyed bill of the queue has its vault file, holding the queue's version.
    for (const auto& v : queue()) {
      const QJsonObject bill = v.toObject();
      const QString key = OfflineVaultService::queueKey(bill);
      if (key.isEmpty()) continue;
      EXPECT_EQ(QJsonDocument::fromJson(readBytes(vaultPath("order_" + key + ".json"))).object(), bill);
    }
  }
}

TEST_F(OfflineVaultServiceTest, RescueFindsFlatAndNestedBillsAndSkipsWhatDoesNotParse) {
  struct Case {
    const char* name;
    QString text;
    QStringList keys;
  };
  const QString nested = QString::fromUtf8(QJsonDocument(test::sampleBill(1)).toJson(QJsonDocument::Compact));
  const std::vector<Case> cases = {
      {"empty", QString(), {}},
      {"flat", R"(junk {"order_number":"A1","total":5} more {"order_number":"A2","total":6})", {"A1", "A2"}},
      {"nested lines", "garbage" + nested + "garbage", {"INV-1"}},
      {"does not parse", R"({"order_number":"A1","total":5,,} {"order_number":"A2","total":6})", {"A2"}},
      {"total before the number is no bill", R"({"total":5,"order_number":"A1"})", {}},
      {"the preferences object itself is no bill",
       R"({"shop_token":"t","pending_orders":[{"order_number":"Q1","total":1}]})", {"Q1"}},
  };
  for (const Case& c : cases) {
    QStringList keys;
    for (const auto& bill : OfflineVaultService::rescueOrdersFromCorruptedText(c.text)) {
      keys << OfflineVaultService::queueKey(bill);
    }
    EXPECT_EQ(keys, c.keys) << c.name;
  }
  ASSERT_EQ(OfflineVaultService::rescueOrdersFromCorruptedText(nested).size(), 1);
  EXPECT_EQ(OfflineVaultService::rescueOrdersFromCorruptedText(nested).first(), test::sampleBill(1));
}

TEST_F(OfflineVaultServiceTest, RescueUnescapesTheQueueKeptAsTextAndStopsAtTheCut) {
  QJsonArray bills;
  for (int n = 1; n <= 3; ++n) bills.append(test::sampleBill(n));
  const QJsonObject prefsObject{{"shop_token", "t"}, {"pending_orders", test::queueText(bills)}, {"app_language", "English"}};
  const QString whole = QString::fromUtf8(QJsonDocument(prefsObject).toJson(QJsonDocument::Compact));
  ASSERT_TRUE(whole.contains(QStringLiteral(R"(\"order_number\")")));

  const auto all = OfflineVaultService::rescueOrdersFromCorruptedText(whole);
  ASSERT_EQ(all.size(), 3);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(all[n - 1], test::sampleBill(n));

  // Cut inside the third bill: the first two are whole and rescued.
  const QString cut = whole.left(whole.indexOf(QStringLiteral("INV-3")) + 40);
  const auto some = OfflineVaultService::rescueOrdersFromCorruptedText(cut);
  ASSERT_EQ(some.size(), 2);
  EXPECT_EQ(some[1], test::sampleBill(2));
}

TEST_F(OfflineVaultServiceTest, RescueTakesOnlyTheQueuedBillsNotOtherOrderListsOfThePreferences) {
  // The demo store and an old order cache keep whole order lists as JSON text
  // in the preferences too; those bills were never waiting to be sent, and
  // queueing them would post every one of them again.
  const QJsonArray demoOrders{test::sampleBill(50), test::sampleBill(51)};
  const QJsonObject prefsObject{{"demo_db_orders", test::queueText(demoOrders)},
                                {"cache_orders", test::queueText({test::sampleBill(60)})},
                                {"pending_orders", test::queueText({test::sampleBill(1), test::sampleBill(2)})},
                                {"zz_after", test::queueText({test::sampleBill(70)})}};
  const QString whole = QString::fromUtf8(QJsonDocument(prefsObject).toJson(QJsonDocument::Compact));
  QStringList keys;
  for (const auto& bill : OfflineVaultService::rescueOrdersFromCorruptedText(whole)) {
    keys << OfflineVaultService::queueKey(bill);
  }
  EXPECT_EQ(keys, QStringList({QStringLiteral("INV-1"), QStringLiteral("INV-2")}));
}

}  // namespace
}  // namespace tallimor
