// A till killed at any moment while the cashier completes bills, online and
// offline in turn, on a quiet day and with a busy day's bills already stored:
// after start-up's repair every bill whose completion answered is queued with
// its vault file or held by the back end, and no two bills carry one number.
#include "app/startup.h"
#include "core/database/database_helper.h"
#include "core/network/connection_status.h"
#include "core/platform/preferences_store.h"
#include "core/providers/business_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/checkout/logic/bill_number_reservation.h"
#include "features/checkout/logic/bill_record.h"
#include "features/counter/providers/cart_provider.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/order_merge.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/kill_harness.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cstdio>

namespace tallimor {
namespace {

const char* const kChildVar = "TALLIMOR_CHECKOUT_KILL_CHILD";

QString customerOf(int n) { return QStringLiteral("C%1").arg(n); }

CartItem tea() {
  CartItem item;
  item.id = QStringLiteral("p-1");
  item.name = QStringLiteral("Tea");
  item.price = 20;
  return item;
}

// The child's side: completes bills until it is killed, printing the index of
// each bill whose completion answered with a saved bill.
TEST(CheckoutKillChild, CompletesBillsUntilKilled) {
  const auto first = test::killChildStart(kChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  auto& status = ref.read(connectionStatusProvider);
  status.dispose();
  test::stepUntilKilled(*first, [&](int n) {
    status.setState(n % 2 ? ConnectionDotStatus::offline : ConnectionDotStatus::online);
    ref.read(cartProvider).restoreCart({tea()});
    CheckoutInput input;
    input.entries.name = customerOf(n);
    input.entries.paymentMode = QStringLiteral("Cash");
    const CompletionResult result = test::runTask(completeBill(ref, input));
    if (const auto* refused = std::get_if<CheckoutRefusal>(&result))
      std::fprintf(stderr, "bill %d refused: %s\n", n, qPrintable(refused->text));
    return std::holds_alternative<CompletedBill>(result);
  });
}

// A busy day as the till left it: the back end holds the first bills (its
// list answers only its newest 1,000), the last ones were made offline and
// wait in the queue with their vault files, the cache is as a merge leaves
// it, and every bill is kept by day. The receipt prefix and the offline
// sequence point past them.
struct StoredDay {
  QHash<QString, QString> held;  // customer → number, of the bills the back end holds
  QJsonArray backEndList;
};

QString dayCustomerOf(int n) { return QStringLiteral("D%1").arg(n); }

QJsonObject daysBill(int n, const QDateTime& at, const QString& number, qint64 id) {
  BillRecordInput record;
  record.tokenNumber = n + 1;
  record.orderNumber = number;
  record.entries.name = dayCustomerOf(n);
  record.entries.paymentMode = QStringLiteral("Cash");
  record.payment.mode = QStringLiteral("Cash");
  record.displayName = dayCustomerOf(n);
  record.subtotal = 20;
  record.grandTotal = 20;
  record.createdAt = at;
  record.lines = {tea()};
  QJsonObject bill = buildOrderMap(record);
  bill.insert(QStringLiteral("id"), static_cast<double>(id));
  return bill;
}

StoredDay storeBusyDay(ProviderContainer& ref, int bills, int queued, const QString& vaultDir) {
  const QDateTime now = QDateTime::currentDateTime();
  const qint64 sinceMidnight = now.time().msecsSinceStartOfDay();
  StoredDay day;
  QList<OrderModel> kept;
  QJsonArray queue;  // newest first, as each new bill goes in front
  QJsonArray newestFirst;
  const int delivered = bills - queued;
  for (int n = 0; n < bills; ++n) {
    const QDateTime at = now.addMSecs(-sinceMidnight + sinceMidnight * n / bills);
    const bool sent = n < delivered;
    const QString number = sent ? QStringLiteral("ZT-%1").arg(n + 1, 4, 10, QLatin1Char('0'))
                                : QStringLiteral("ZT-EST%1").arg(n - delivered + 1, 3, 10, QLatin1Char('0'));
    // Ids made here are the time of the press; the back end numbers its own.
    const QJsonObject bill = daysBill(n, at, number, sent ? 1000000 + n : now.toMSecsSinceEpoch() - bills + n);
    kept.append(OrderModel::fromJson(bill));
    newestFirst.prepend(bill);
    if (sent) {
      day.held.insert(dayCustomerOf(n), number);
      if (n >= delivered - 1000) day.backEndList.prepend(bill);
      continue;
    }
    queue.prepend(bill);
    // The bytes the vault writes; without a sync each, so the day is laid down fast.
    QFile file(QDir(vaultDir).filePath(OfflineVaultService::fileNameOf(bill)));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(bill).toJson(QJsonDocument::Compact)) < 0) return {};
  }
  QJsonArray cache;
  for (qsizetype i = 0; i < kOrderCacheLimit && i < newestFirst.size(); ++i) cache.append(newestFirst.at(i));
  auto& prefs = *PreferencesStore::instance();
  if (!prefs.setString(OrdersNotifier::kPendingOrdersKey,
                       QString::fromUtf8(QJsonDocument(queue).toJson(QJsonDocument::Compact))) ||
      !prefs.setInt(kOfflineEstSequenceKey, queued + 1) || !AppCacheService::saveOrders(cache))
    return {};
  test::runTask(BillHistory::instance().keep(kept));
  auto& business = ref.read(businessSettingsProvider);
  test::runTask(business.loadSettings());
  const QString prefix = QStringLiteral("ZT-%1").arg(delivered + 1, 4, 10, QLatin1Char('0'));
  if (test::runTask(business.saveSettings(business.state().copyWith({.receiptIdPrefix = prefix})))) return {};
  return day;
}

// The bills already made today when the killed till starts.
class CheckoutKillTest : public test::AppTest, public ::testing::WithParamInterface<int> {};

TEST_P(CheckoutKillTest, KilledTillKeepsEveryAnsweredBillAndNeverRepeatsANumber) {
  constexpr int kQueuedOfTheDay = 1000;
  const int billsToday = GetParam();
  QHash<QString, QString> held;  // customer → number, for bills the back end holds
  QJsonArray backEndList;
  QStringList mustKeep;  // customers whose bills must stay queued or held
  test::FakeBackend backend;
  if (billsToday > 0) {
    StoredDay day;
    {
      test::KillRestart till(backend);
      day = storeBusyDay(till.ref(), billsToday, kQueuedOfTheDay, *OfflineVaultService::getVaultDirectory());
    }
    ASSERT_EQ(day.held.size(), billsToday - kQueuedOfTheDay) << "the day's bills were not stored";
    held = day.held;
    backEndList = day.backEndList;
    for (int n = billsToday - kQueuedOfTheDay; n < billsToday; ++n) mustKeep << dayCustomerOf(n);
    // The child opens the files as a till starting up would.
    BillHistory::instance().waitForWrites();
    DatabaseHelper::resetForTests();
  }
  backend.on("GET", "/api/orders", test::ScriptedResponse::json(backEndList));
  backend.on("POST", "/api/sync-log", test::ScriptedResponse::json(QJsonObject{}));
  bool accepting = false;
  int nextId = 1;
  backend.setFallback([&](const test::RecordedRequest& r) {
    if (r.method == "POST" && r.path == "/api/orders" && accepting) {
      const QJsonObject bill = r.json().toObject();
      held.insert(bill.value("customer_name").toString(), bill.value("order_number").toString());
      return test::ScriptedResponse::json(QJsonObject{{"id", nextId++}});
    }
    return test::ScriptedResponse::dropped();
  });

  test::KillHarness kills("CheckoutKillChild.*", kChildVar, dataDir(), backend);
  QSet<int> answered;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    accepting = round % 2 == 1;
    test::KillRound kill{.first = round * 100000, .pauseBelowMs = 80};
    // In a round that takes bills, kill while uploads are going on.
    if (accepting) {
      kill.beforePause = [&] {
        const qsizetype before = held.size();
        test::waitUntil([&] { return held.size() > before; }, 5000);
      };
    }
    ASSERT_TRUE(kills.run(kill)) << "round " << round;
    for (int n : kills.reported()) answered.insert(n);

    // Start-up, as main runs it.
    OfflineVaultService::resetForTesting();
    AppCacheService::resetForTesting();
    auto prefs = test::runTask(runStartup({QStringLiteral("tallimor")}, StartupSteps::defaults())).preferences;
    ASSERT_TRUE(prefs) << "round " << round;
    QHash<QString, QString> queued;  // customer → number
    QHash<QString, QString> fileOf;  // customer → vault file name
    for (const auto& v : QJsonDocument::fromJson(prefs->getString("pending_orders", "[]").toUtf8()).array()) {
      const QJsonObject bill = v.toObject();
      queued.insert(bill.value("customer_name").toString(), OfflineVaultService::queueKey(bill));
      fileOf.insert(bill.value("customer_name").toString(), OfflineVaultService::fileNameOf(bill));
    }
    const QDir vault(dataPath("vault"));
    QStringList kept = mustKeep;
    for (int n : std::as_const(answered)) kept << customerOf(n);
    for (const QString& who : std::as_const(kept)) {
      const bool safe = held.contains(who) || (queued.contains(who) && vault.exists(fileOf.value(who)));
      ASSERT_TRUE(safe) << "round " << round << " lost the bill of " << who.toStdString();
    }
    // Every bill anywhere, answered or cut off, has a number of its own.
    QHash<QString, QString> numberOf = held;
    for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
      ASSERT_TRUE(!numberOf.contains(it.key()) || numberOf.value(it.key()) == it.value())
          << it.key().toStdString() << " changed its number";
      numberOf.insert(it.key(), it.value());
    }
    QHash<QString, QString> ownerOf;
    for (auto it = numberOf.cbegin(); it != numberOf.cend(); ++it) {
      ASSERT_FALSE(ownerOf.contains(it.value()))
          << "round " << round << ": " << it.value().toStdString() << " is carried by "
          << ownerOf.value(it.value()).toStdString() << " and " << it.key().toStdString();
      ownerOf.insert(it.value(), it.key());
    }
  }
  EXPECT_GE(answered.size(), 2 * kRounds);
  EXPECT_GT(nextId, 1) << "no round delivered a bill";
}

INSTANTIATE_TEST_SUITE_P(BillsToday, CheckoutKillTest, ::testing::Values(0, 5000),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("QuietDay") : std::to_string(info.param);
                         });

}  // namespace
}  // namespace tallimor
