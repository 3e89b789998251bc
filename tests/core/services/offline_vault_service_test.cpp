/*
 * Exercises, against real files and a preferences store, the two homes of an unsent bill: a JSON
 * file in the vault folder and a queue kept as JSON text under pending_orders. The tests follow a
 * bill through saving, listing and removal, then through the merge that rebuilds queue and vault
 * from each other, and last through the rescue that picks bills out of damaged text. The fixture
 * reads vault files and queue text directly, so a fault in the service's own listing cannot hide a
 * wrong result.
 */
#include "core/services/offline_vault_service.h"

#include "core/platform/preferences_store.h"
#include "support/app_test.h"
#include "support/bills.h"
#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QSet>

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
  // Absent or broken text comes back as an empty array, so a lost queue shows up as a wrong count
  // or key list in the test that asked.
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
  // Unsafe characters are replaced one for one: the six of ../../ become six underscores, which
  // after order_ makes seven before etc. In the last row the id follows the number, and though
  // held as a double it must be written with all its digits, not with an exponent.
  const Case cases[] = {
      {{{"order_number", "A/12 3"}, {"total", 1}}, "order_A_12_3.json"},
      {{{"order_number", "../../etc/passwd"}}, "order_______etc_passwd.json"},
      {{{"id", 77}}, "order_77.json"},
      // A blank number counts as none: blank bills never share one file.
      {{{"order_number", ""}, {"id", 5}}, "order_5.json"},
      {{{"order_number", " "}, {"id", 6}}, "order_6.json"},
      {{{"order_number", "INV-1"}, {"id", 1700000000001.0}}, "order_INV-1_1700000000001.json"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(OfflineVaultService::savePendingOrder(c.bill)) << c.file.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(readBytes(vaultPath(c.file))).object(), c.bill) << c.file.toStdString();
  }
  // Six rows must give six files. Had two names met, the later save would have replaced the
  // earlier bill, and the check right after each save would not have noticed.
  EXPECT_EQ(vaultFiles().size(), 6);
  EXPECT_FALSE(vaultFiles().join(',').contains(QStringLiteral(".tmp")));
}

TEST_F(OfflineVaultServiceTest, ListingSkipsBlankListsTemporaryAndBrokenFiles) {
  OfflineVaultService::savePendingOrder(test::sampleBill(1));
  writeBytes(vaultPath(QStringLiteral("order_blank.json")), "  \n");
  writeBytes(vaultPath(QStringLiteral("order_list.json")), "[1,2]");
  // This file holds a valid bill, so its name alone must keep it out of the listing.
  writeBytes(vaultPath(QStringLiteral("order_2.json.tmp")), R"({"order_number":"2"})");
  writeBytes(vaultPath(QStringLiteral("order_torn.json")), R"({"order_number":"3","to)");
  test::LogCapture log;
  const auto orders = OfflineVaultService::getAllVaultOrders();
  ASSERT_EQ(orders.size(), 1);
  EXPECT_EQ(orders.first(), test::sampleBill(1));
  // Exactly one line is expected: the blank, list and temporary files are passed over in silence,
  // and just the torn bill is reported.
  EXPECT_EQ(log.count(QStringLiteral("OfflineVault: Skipping unreadable vault file ")), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("order_torn.json")));
}

TEST_F(OfflineVaultServiceTest, RemoveDeletesTheFileAndALeftoverTemporaryQuietly) {
  OfflineVaultService::savePendingOrder(test::sampleBill(1));
  writeBytes(vaultPath(QStringLiteral("order_INV-1_1700000000001.json.tmp")), "{");
  // The same bill under the name an older version gave it goes too.
  writeBytes(vaultPath(QStringLiteral("order_INV-1.json")), QJsonDocument(test::sampleBill(1)).toJson());
  test::LogCapture log;
  OfflineVaultService::removeBill(test::sampleBill(1));
  OfflineVaultService::removePendingOrder(QStringLiteral("never-saved"));
  EXPECT_TRUE(vaultFiles().isEmpty());
  EXPECT_TRUE(log.lines().isEmpty());

  // An old file of that number that holds another bill stays.
  QJsonObject other = test::sampleBill(1);
  // The name order_INV-1.json tells only the number, so removal has to look inside before it
  // deletes. Going by the name would lose the unsent bill with id 99.
  other.insert("id", 99);
  writeBytes(vaultPath(QStringLiteral("order_INV-1.json")), QJsonDocument(other).toJson());
  OfflineVaultService::removeBill(test::sampleBill(1));
  EXPECT_EQ(vaultFiles(), QStringList{"order_INV-1.json"});
}

// Two bills that share a number (two tills, or a number given out again) stay
// two through a restart: each keeps its own file and its own place.
TEST_F(OfflineVaultServiceTest, BillsSharingANumberOrWithBlankNumbersStayApartAcrossARestart) {
  QJsonObject first = test::sampleBill(1);
  QJsonObject second = test::sampleBill(1);
  second.insert("id", 1700000000099.0);
  second.insert("total", 10);
  QJsonObject blankA{{"order_number", ""}, {"id", 7}, {"total", 1}};
  QJsonObject blankB{{"order_number", ""}, {"id", 8}, {"total", 2}};
  for (const QJsonObject& b : {first, second, blankA, blankB}) OfflineVaultService::savePendingOrder(b);
  // The id separates the two INV-1 bills, as order_INV-1_1700000000001.json and
  // order_INV-1_1700000000099.json, and names the blank ones order_7.json and order_8.json.
  EXPECT_EQ(vaultFiles().size(), 4);
  // The preferences were lost: the queue comes back from the vault alone.
  OfflineVaultService::syncWithPreferences(prefs());
  EXPECT_EQ(queue().size(), 4);
  // The queue kept, the vault copies agree and nothing collapses.
  prefs().setString(QStringLiteral("pending_orders"), test::queueText({first, second}));
  OfflineVaultService::syncWithPreferences(prefs());
  // No two of the four bills share a total, so the totals tell them apart; 295.05 is the sample
  // bill's. The queue was cut back to the INV-1 pair, so 1 and 2 must have returned from the
  // vault.
  QSet<double> totals;
  for (const auto& v : queue()) totals.insert(v.toObject().value("total").toDouble());
  EXPECT_EQ(totals, (QSet<double>{295.05, 10, 1, 2}));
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
  // For a key in both places the queue's copy wins: B queued with total 2 and saved with total 1
  // ends as 2. Inside a queue of B(1), INV-2, B(2), 7 the later B moves into the earlier slot and
  // the bare number is dropped, which leaves B(2), INV-2. A queue that is an object is discarded
  // whole, so X does not appear.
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
    // Without this, vault bills of the row before would be recovered into this row's queue.
    QDir(dataPath(QStringLiteral("vault"))).removeRecursively();
    prefs().clear();
    if (c.stored) prefs().setString(QStringLiteral("pending_orders"), c.stored->toString());
    for (const auto& bill : c.vault) OfflineVaultService::savePendingOrder(bill);
    // Capture starts after the vault is filled, so the lines judged below come from the merge
    // alone.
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
      if (OfflineVaultService::billKey(bill).isEmpty()) continue;
      // In the row where the queue wins, this shows that the stale file with total 1 was rewritten
      // too.
      EXPECT_EQ(QJsonDocument::fromJson(readBytes(vaultPath(OfflineVaultService::fileNameOf(bill)))).object(), bill);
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
  // The scan wants order_number before total, the order QJsonDocument writes because it sorts
  // keys. A broken object costs only itself: A1 with its double comma is dropped, and A2 behind it
  // is still found.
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
  // The table compares keys only; here the whole bill must come back equal. The count is asserted
  // first because first() needs a list that is not empty.
  ASSERT_EQ(OfflineVaultService::rescueOrdersFromCorruptedText(nested).size(), 1);
  EXPECT_EQ(OfflineVaultService::rescueOrdersFromCorruptedText(nested).first(), test::sampleBill(1));
}

TEST_F(OfflineVaultServiceTest, RescueUnescapesTheQueueKeptAsTextAndStopsAtTheCut) {
  QJsonArray bills;
  for (int n = 1; n <= 3; ++n) bills.append(test::sampleBill(n));
  const QJsonObject prefsObject{{"shop_token", "t"}, {"pending_orders", test::queueText(bills)}, {"app_language", "English"}};
  const QString whole = QString::fromUtf8(QJsonDocument(prefsObject).toJson(QJsonDocument::Compact));
  // Guards the input: without escaped quotes in it, the unescaping would not be exercised.
  ASSERT_TRUE(whole.contains(QStringLiteral(R"(\"order_number\")")));

  const auto all = OfflineVaultService::rescueOrdersFromCorruptedText(whole);
  ASSERT_EQ(all.size(), 3);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(all[n - 1], test::sampleBill(n));

  // Cut inside the third bill: the first two are whole and rescued.
  const QString cut = whole.left(whole.indexOf(QStringLiteral("INV-3")) + 40);
  const auto some = OfflineVaultService::rescueOrdersFromCorruptedText(cut);
  // The cut also removes the closing quote of the queue text. The third bill has no end, so it is
  // dropped, and it must not spoil the two before it.
  ASSERT_EQ(some.size(), 2);
  EXPECT_EQ(some[1], test::sampleBill(2));
}

TEST_F(OfflineVaultServiceTest, RescueTakesOnlyTheQueuedBillsNotOtherOrderListsOfThePreferences) {
  // The demo store and an old order cache keep whole order lists as JSON text
  // in the preferences too; those bills were never waiting to be sent, and
  // queueing them would post every one of them again.
  const QJsonArray demoOrders{test::sampleBill(50), test::sampleBill(51)};
  // Sorted keys put cache_orders and demo_db_orders before the queue in the text and zz_after
  // behind it, so the scan has to respect both the start and the end of pending_orders.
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
