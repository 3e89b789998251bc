#include "core/network/sync_fixture.h"
#include "features/pos/providers/cash_counts_provider.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

const QString kPath = QStringLiteral("/api/cash-counts");

class CashCountsSyncTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
    backend().on("GET", kPath, ScriptedResponse::json(QJsonArray{}));
  }
  QJsonArray queue() {
    return QJsonDocument::fromJson(prefs().getString(CashCountsNotifier::kPendingKey, QStringLiteral("[]")).toUtf8())
        .array();
  }
};

// The synchroniser reads the queue, waits on the back end, then writes the
// queue back without what it delivered; a count the store queued meanwhile
// must still be there afterwards.
TEST_F(CashCountsSyncTest, ACountQueuedWhileADeliveryWaitsSurvivesIt) {
  const QDateTime earlier(QDate(2026, 3, 6), QTime(20, 0));
  const QDateTime later(QDate(2026, 3, 7), QTime(21, 0));
  prefs().setString(CashCountsNotifier::kPendingKey,
                    QString::fromUtf8("[" + cashCountObjectText(earlier, {{500, 1}}, 500) + "]"));
  ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{});
  slow.delayMs = 400;
  backend().once("POST", kPath, slow);                         // the synchroniser's delivery
  backend().once("POST", kPath, ScriptedResponse::dropped());  // the store's own send

  CashCountsNotifier& store = ref->read(cashCountsProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !store.state().isLoading(); }));
  QCoro::Task<void> delivery = sync().syncPendingCashCounts();
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("POST", kPath).size() == 1; }));
  EXPECT_TRUE(test::runTask(store.saveCount(later, {{100, 3}}, 300)));
  ASSERT_EQ(queue().size(), 2);
  test::runTask(std::move(delivery));

  const QJsonArray left = queue();
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].toObject().value("date").toString(), "2026-03-07");
  EXPECT_EQ(left[0].toObject().value("denominations_json").toString(), R"({"100":3})");
}

}  // namespace
}  // namespace tallimor
