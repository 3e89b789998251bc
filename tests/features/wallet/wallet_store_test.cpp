#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/sync_fixture.h"
#include "core/platform/secret_store.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/wallet/providers/wallet_lists.h"
#include "features/wallet/providers/wallet_provider.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QScopeGuard>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::ScriptedResponse;

WalletCustomer holder(const char* json) { return WalletCustomer::fromJson(QJsonDocument::fromJson(json).object()); }

TEST(WalletRecords, ReadingAndKeys) {
  EXPECT_EQ(holder(R"({"id":"12"})").id, 12);
  EXPECT_EQ(holder(R"({"id":"12.0"})").id, 12) << "read by value";
  EXPECT_EQ(holder(R"({"id":"x"})").id, 0);
  EXPECT_DOUBLE_EQ(holder(R"({"balance_after":5,"available_balance":9})").availableBalance, 5);
  for (const char* frozen : {R"({"is_frozen":1})", R"({"is_frozen":true})", R"({"is_frozen":"1"})"})
    EXPECT_TRUE(holder(frozen).isFrozen) << frozen;
  for (const char* thawed : {R"({"is_frozen":"true"})", R"({"is_frozen":0})", "{}"})
    EXPECT_FALSE(holder(thawed).isFrozen) << thawed;
  EXPECT_FALSE(WalletTransaction::fromJson(QJsonDocument::fromJson(R"({"id":"abc"})").object()).id);
  EXPECT_EQ(WalletTransaction::fromJson({}).id, 0);
  EXPECT_EQ(WalletTransaction::fromJson({}).type, "REFILL");

  // Two siblings on one parent's phone stay two holders.
  const auto merged = wallet_lists::merge(
      {holder(R"({"id":1,"customer_id":10,"phone":"99"})"), holder(R"({"id":2,"customer_id":11,"phone":"99"})"),
       holder(R"({"id":1,"customer_id":10,"phone":"99","balance_after":7})")},
      {QVariantMap{{"id", 3}, {"customer_id", 12}, {"id_no", "R-3"}}, QVariantMap{{"id", 2}, {"customer_id", 11}}});
  ASSERT_EQ(merged.size(), 3);
  EXPECT_DOUBLE_EQ(merged[0].availableBalance, 7) << "a later holder of the same key replaces it in its place";
  EXPECT_EQ(merged[1].customerId, 11);
  EXPECT_EQ(merged[2].idNo, "R-3");
}

// The search reads each field where the row keeps it: the phone under either
// name, the name under either, the ID / roll number and the card code; a
// field present but empty of a value (SQL NULL) gives way to its
// alternative. A hit's wallet is found by its customer whether the ids were
// stored as numbers or as text.
TEST(WalletRecords, TheSearchReadsEachFieldWhereTheRowKeepsIt) {
  const QVariant null = QVariant(QMetaType(QMetaType::QString));
  const struct {
    const char* name;
    QVariantMap row;
    const char* typed;
    bool hit;
  } cases[] = {
      {"phone under its own name", {{"id", 1}, {"mobile_number", "9812345670"}}, "12345", true},
      {"phone under the other name", {{"id", 1}, {"phone", "9812345670"}}, "12345", true},
      {"phone NULL, the other there", {{"id", 1}, {"mobile_number", null}, {"phone", "9812345670"}}, "12345", true},
      {"phone stored as a number", {{"id", 1}, {"mobile_number", qint64(9812345670)}}, "12345", true},
      {"name under the other name", {{"id", 1}, {"name", "Asha Rao"}}, "rao", true},
      {"ID / roll number", {{"id", 1}, {"id_no", "R-77"}}, "r-77", true},
      {"card code", {{"id", 1}, {"rfid_qr_code", "CARD-9"}}, "card-9", true},
      {"nothing that matches", {{"id", 1}, {"full_name", "Asha"}, {"created_at", "12345"}}, "12345", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wallet_lists::searchLocal({c.row}, {}, QString::fromUtf8(c.typed)).size(), c.hit ? 1 : 0);
  }
  const QList<QVariantMap> customers{{{"id", 5}, {"full_name", "Asha"}}, {{"id", "6"}, {"full_name", "Asha"}}};
  const QList<QVariantMap> wallets{{{"id", 50}, {"customer_id", "5"}, {"balance_after", 12.5}},
                                   {{"id", 60}, {"customer_id", 6}, {"balance_after", 7}}};
  const QList<QJsonObject> hits = wallet_lists::searchLocal(customers, wallets, "asha");
  ASSERT_EQ(hits.size(), 2);
  EXPECT_EQ(hits[0].value("wallet_id").toInteger(), 50);
  EXPECT_EQ(hits[1].value("wallet_id").toInteger(), 60);
  EXPECT_DOUBLE_EQ(hits[1].value("available_balance").toDouble(), 7);
}

// A back end keeping wallet balances and settlement records, which cycles
// through failures: 500s before applying, answers later than the client waits
// (after applying), connections dropped before and after applying, and
// refusals. It ignores the Idempotency-Key, so only the journal keeps a move
// from applying twice.
class MoneyBackend {
 public:
  static constexpr int kWallets = 20;
  static constexpr int kRecords = 30;

  MoneyBackend() {
    for (int i = 1; i <= kWallets; ++i) balance[i] = 1000;
    for (int i = 1; i <= kRecords; ++i) settled[i] = 0;
  }

  ScriptedResponse answer(const RecordedRequest& r) {
    if (r.path == "/api/sync-log") return ScriptedResponse::json(QJsonObject{});
    if (r.method == "GET") return read(r);
    const QString key = QString::fromUtf8(r.header("Idempotency-Key"));
    const int fault = tick_++ % 9;
    if (fault == 1) return ScriptedResponse::json(500, QJsonObject{});
    if (fault == 2) return ScriptedResponse::dropped();
    if (fault == 3) {
      ++refused[key];
      return ScriptedResponse::json(400, QJsonObject{{"error", "Refused"}});
    }
    apply(r, key);
    if (fault == 5) {
      ScriptedResponse late = ok(r);
      late.delayMs = 90;
      return late;
    }
    if (fault == 7) return ScriptedResponse::dropped();
    return ok(r);
  }

  QHash<int, double> balance;
  QHash<int, double> settled;
  QHash<QString, int> applied;
  QHash<QString, int> refused;

 private:
  static ScriptedResponse ok(const RecordedRequest& r) {
    if (r.path == "/api/wallet/pay") return ScriptedResponse::json(QJsonObject{{"success", true}});
    return ScriptedResponse::json(QJsonObject{{"message", "ok"}});
  }
  void apply(const RecordedRequest& r, const QString& key) {
    ++applied[key];
    const QJsonObject b = r.json().toObject();
    if (r.path == "/api/wallet/pay") {
      const int c = b.value("customer_id").toInt();
      balance[c] -= b.value("amount").toDouble();
      passbook[c].append(QJsonObject{{"type", "PURCHASE"}, {"amount", b.value("amount")}, {"bill_number", b.value("bill_number")}});
    } else if (r.path == "/api/wallet/refill") {
      balance[b.value("customer_id").toInt()] += b.value("amount").toDouble();
    } else {
      const int id = r.path.section('/', 3, 3).toInt();
      settled[id] = std::min(100.0, settled[id] + b.value("paying_amount").toDouble());
    }
  }
  ScriptedResponse read(const RecordedRequest& r) {
    if (r.path == "/api/wallet/transactions")
      return ScriptedResponse::json(passbook.value(r.query.queryItemValue("customer_id").toInt()));
    if (r.path == "/api/credit-settlements") {
      QJsonArray list;
      for (int i = 1; i <= kRecords; ++i)
        list.append(QJsonObject{{"id", i}, {"order_number", QString("C%1").arg(i)}, {"total_amount", 100},
                                {"settled_amount", settled[i]}});
      return ScriptedResponse::json(list);
    }
    if (r.path == "/api/wallet") {
      QJsonArray list;
      for (int i = 1; i <= kWallets; ++i)
        list.append(QJsonObject{{"id", i}, {"customer_id", i}, {"id_no", QString("R%1").arg(i)}, {"balance_after", balance[i]}});
      return ScriptedResponse::json(list);
    }
    return ScriptedResponse::json(QJsonArray{});
  }
  int tick_ = 0;
  QHash<int, QJsonArray> passbook;
};

class WalletStoreTest : public test::SyncTest {
 protected:
  WalletNotifier& wallets() { return ref->read(walletProvider); }
  CreditSettlementsNotifier& credits() { return ref->read(creditSettlementsProvider); }
};

TEST_F(WalletStoreTest, EveryMoneyMoveAppliesOnceThroughFaults) {
  QLoggingCategory::setFilterRules("tallimor.*=false");
  // Later tests in the same process read the log: the rules go back at the end.
  const auto restoreLogs = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
  MoneyBackend money;
  backend().setFallback([&](const RecordedRequest& r) { return money.answer(r); });
  ref->read(apiClientProvider).setTimeouts(5000, 60);
  test::runTask(wallets().fetchWallets());
  test::runTask(credits().loadCreditSettlements());
  ASSERT_EQ(credits().currentList().size(), MoneyBackend::kRecords);

  QStringList refs;
  // Enough moves to meet every fault of the nine-step cycle several times.
  constexpr int kPayments = 60;
  for (int i = 0; i < kPayments; ++i) {
    const int c = i % MoneyBackend::kWallets + 1;
    const QString bill = QString("B%1").arg(i);
    test::runTask(wallets().processPayment(bill, c, QString("R%1").arg(c), "", 1 + i % 5));
    refs << bill;
  }
  for (int i = 0; i < 15; ++i) {
    const int w = i % MoneyBackend::kWallets + 1;
    test::runTask(wallets().refillWallet(w, w, 10, "pw-secret", "Cash", ""));
  }
  for (int i = 1; i <= MoneyBackend::kRecords; ++i) test::runTask(credits().settleCredit(i, "Cash", "", 30));

  for (int pass = 0; pass < 60; ++pass) {
    for (const QJsonObject& move : wallets().unconfirmedMoves()) {
      const QString ref = move.value("ref").toString();
      wallets().resolveUnconfirmed(ref, money.applied.value(ref) > 0);
    }
    test::runTask(wallets().deliverPendingMoves());
    test::runTask(credits().deliverPendingSettlements());
    if (queue("pending_wallet_moves").isEmpty() && queue("pending_credit_settlements").isEmpty()) break;
  }
  ASSERT_TRUE(queue("pending_wallet_moves").isEmpty());
  ASSERT_TRUE(queue("pending_credit_settlements").isEmpty());

  QHash<int, double> expected;
  for (int i = 1; i <= MoneyBackend::kWallets; ++i) expected[i] = 1000;
  for (auto it = money.applied.cbegin(); it != money.applied.cend(); ++it)
    EXPECT_LE(it.value(), 1) << "applied twice: " << it.key().toStdString() << " refused " << money.refused.value(it.key());
  for (int i = 0; i < kPayments; ++i) {
    const QString bill = QString("B%1").arg(i);
    const int times = money.applied.value(bill);
    EXPECT_TRUE(times == 1 || money.refused.value(bill) > 0) << bill.toStdString() << " lost";
    expected[i % MoneyBackend::kWallets + 1] -= times * (1 + i % 5);
  }
  int refillsApplied = 0;
  for (auto it = money.applied.cbegin(); it != money.applied.cend(); ++it)
    if (!it.key().startsWith('B') && it.value() == 1) ++refillsApplied;
  int settlementsApplied = 0;
  for (int i = 1; i <= MoneyBackend::kRecords; ++i) {
    EXPECT_TRUE(money.settled[i] == 0 || money.settled[i] == 30) << i;
    if (money.settled[i] == 30) ++settlementsApplied;
  }
  EXPECT_GT(settlementsApplied, MoneyBackend::kRecords / 2);
  // Refill keys are fresh references; each wallet got 10 per applied one.
  double refilled = 0;
  for (int i = 1; i <= MoneyBackend::kWallets; ++i) refilled += money.balance[i] - expected[i];
  EXPECT_DOUBLE_EQ(refilled, 10.0 * (refillsApplied - settlementsApplied));
  EXPECT_FALSE(prefs().toJson().contains("pw-secret")) << "the password waits only in the secret store";
}

TEST_F(WalletStoreTest, AnUnlistedHolderGetsNoRefillOrFreeze) {
  backend().on("GET", "/api/wallet", ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 5}, {"customer_id", 50}}}));
  test::runTask(wallets().fetchWallets());
  EXPECT_FALSE(test::runTask(wallets().refillWallet(6, 60, 10, "pw", "Cash", "")).value("success").toBool());
  EXPECT_FALSE(test::runTask(wallets().toggleFreeze(true, 6)).value("success").toBool());
  EXPECT_TRUE(backend().requestsTo("POST", "/api/wallet/refill").isEmpty());
  EXPECT_TRUE(backend().requestsTo("POST", "/api/wallet/toggle-freeze").isEmpty());
}

// A payment that may have reached the back end is shown beside the balance,
// not taken off it: counting it would be wrong whenever it was applied.
TEST_F(WalletStoreTest, APaymentInDoubtShowsPendingBesideTheBalance) {
  backend().on("GET", "/api/wallet",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 5}, {"customer_id", 50}, {"balance_after", 100}}}));
  test::runTask(wallets().fetchWallets());
  backend().once("POST", "/api/wallet/pay", ScriptedResponse::json(503, QJsonObject{}));
  const QVariantMap r = test::runTask(wallets().processPayment("B-1", 50, "", "", 30));
  EXPECT_TRUE(r.value("pending").toBool());
  ASSERT_TRUE(wallets().state().hasData());
  EXPECT_DOUBLE_EQ(wallets().state().value().first().availableBalance, 100);
  EXPECT_DOUBLE_EQ(wallets().state().value().first().doubtfulPayments, 30);

  // A 503 leaves doubt: the passbook shows no purchase of that bill, so it goes again.
  backend().on("GET", "/api/wallet/transactions", ScriptedResponse::json(QJsonArray{}));
  backend().on("POST", "/api/wallet/pay", ScriptedResponse::json(QJsonObject{{"success", true}}));
  test::runTask(wallets().deliverPendingMoves());
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/pay").size(), 2);
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/pay").last().header("Idempotency-Key"), "B-1");
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
}

TEST_F(WalletStoreTest, ARefusedPaymentIsShownAndNeverResent) {
  backend().on("POST", "/api/wallet/pay", ScriptedResponse::json(QJsonObject{{"success", false}}));
  const QVariantMap r = test::runTask(wallets().processPayment("B-2", 50, "", "", 30));
  EXPECT_FALSE(r.value("success").toBool());
  EXPECT_EQ(r.value("error").toString(), "Payment failed");
  test::runTask(wallets().deliverPendingMoves());
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/pay").size(), 1);
}

TEST(CreditRecords, SettledRuleAndTheLocalStep) {
  const auto record = [](const char* json) {
    return CreditSettlementModel::fromJson(QJsonDocument::fromJson(json).object());
  };
  EXPECT_TRUE(record(R"({"status":"SETTLED","settled_amount":0})").isSettled());
  EXPECT_FALSE(record(R"({"total_amount":0,"status":"Pending"})").isSettled());
  EXPECT_TRUE(record(R"({"total_amount":500,"settled_amount":499.995})").isSettled());
  EXPECT_FALSE(record(R"({"total_amount":500,"settled_amount":499.98})").isSettled());
  EXPECT_DOUBLE_EQ(record(R"({"total_amount":"1,200"})").totalAmount, 0);
  EXPECT_EQ(record(R"({"id":"12.5"})").id, 0);
  EXPECT_FALSE(record(R"({"order_id":"abc"})").orderId);

  QList<CreditSettlementModel> list{record(R"({"id":1,"order_number":"X","total_amount":100,"settled_amount":60})"),
                                    record(R"({"id":2,"order_number":"X","total_amount":100})")};
  const QDateTime at(QDate(2025, 5, 30), QTime(18, 0));
  // More than owed: settled to the total, and the repayment is what was applied.
  auto paid = applySettlement(list, 1, "Cash", "", 500, at);
  EXPECT_EQ(list[0].settledAt, at);
  ASSERT_TRUE(paid);
  EXPECT_DOUBLE_EQ(paid->amountPaid, 40);
  EXPECT_EQ(list[0].status, "Settled");
  EXPECT_DOUBLE_EQ(list[1].settledAmount, 0) << "one record only";
  // By bill number: the first open one.
  paid = applySettlement(list, 99, "UPI", "X", 0, at);
  ASSERT_TRUE(paid);
  EXPECT_EQ(paid->creditSettlementId, 2);
  EXPECT_DOUBLE_EQ(paid->amountPaid, 100);
  // Nothing left: no repayment of 0.
  EXPECT_FALSE(applySettlement(list, 2, "Cash", "", 0, at));
  EXPECT_FALSE(applySettlement(list, 99, "Cash", "", 10, at));
}

// A holder the back end lists without an ID number (or a name) is saved with
// empty texts: it does not fail the save of the whole list.
TEST_F(WalletStoreTest, AHolderListedWithoutAnIdNumberIsSavedWithTheRest) {
  backend().on("GET", "/api/wallet",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"id", 1}, {"customer_id", 10}, {"id_no", "R1"}, {"balance_after", 50}},
                   QJsonObject{{"id", 2}, {"customer_id", 11}, {"id_no", QJsonValue()}, {"balance_after", 70}},
                   QJsonObject{{"id", 3}, {"customer_id", 12}, {"balance_after", 90}}}));
  test::runTask(wallets().fetchWallets());
  const QList<QVariantMap> rows = test::runTask(DatabaseHelper::instance().allRows("wallets"));
  ASSERT_EQ(rows.size(), 3);
  for (const QVariantMap& row : rows) EXPECT_FALSE(row.value("id_no").isNull()) << row.value("id").toInt();
}

TEST_F(WalletStoreTest, ALoadWithoutAListKeepsTheCache) {
  backend().once("GET", "/api/credit-settlements",
                 ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"total_amount", 50}}}));
  test::runTask(credits().loadCreditSettlements());
  backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonObject{{"data", QJsonObject{}}}));
  test::runTask(credits().loadCreditSettlements());
  EXPECT_EQ(credits().currentList().size(), 1);
  EXPECT_EQ(QJsonDocument::fromJson(prefs().getString("cache_credit_settlements").value_or("").toUtf8()).array().size(), 1);
}

}  // namespace
}  // namespace tallimor

namespace tallimor {
namespace {

// Without the back end the search looks in this device's customers: the
// store does the matching, only the first matches are returned with the
// count of the rest, and typed wildcards match only themselves.
TEST_F(WalletStoreTest, TheLocalSearchReturnsTheFirstMatchesAndCountsTheRest) {
  QList<QVariantMap> rows;
  for (int i = 1; i <= 60; ++i)
    rows << QVariantMap{{"id", i},
                        {"full_name", QStringLiteral("Asha %1").arg(i)},
                        {"mobile_number", QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'))},
                        {"created_at", QStringLiteral("2025-01-01T10:%1:00").arg(i, 2, 10, QLatin1Char('0'))}};
  rows << QVariantMap{{"id", 61}, {"full_name", "Ravi 100%"}, {"mobile_number", "9700000061"}, {"id_no", " R_7 "},
                      {"created_at", "2024-01-01T10:00:00"}};
  test::runTask(DatabaseHelper::instance().replaceAllCustomers(rows));
  test::runTask(DatabaseHelper::instance().saveWallets(
      {QVariantMap{{"id", 9}, {"customer_id", 61}, {"id_no", "R_7"}, {"customer_name", "Ravi"}, {"available_balance", 45.5}}}));
  backend().on("GET", "/api/wallet/search", ScriptedResponse::json(503, QJsonObject{}));

  struct Case { const char* typed; qsizetype hits; qsizetype more; const char* first; };
  const Case cases[] = {
      {"asha", 50, 10, "Asha 60"},      // newest first, the rest counted
      {"ASHA 5", 11, 0, "Asha 59"},    // letters in either case
      {"98000000", 50, 10, "Asha 60"},  // a phone's digits
      {"%", 1, 0, "Ravi 100%"},         // a wildcard typed is a character
      {"r_7", 1, 0, "Ravi 100%"},       // the ID / roll number, trimmed
      {"_", 1, 0, "Ravi 100%"},
      {"zz", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const QList<QJsonObject> hits = test::runTask(wallets().searchCustomers(QString::fromUtf8(c.typed)));
    ASSERT_EQ(hits.size(), c.hits);
    EXPECT_EQ(wallets().localHitsMore(), c.more);
    if (c.first) EXPECT_EQ(hits.first().value("name").toString(), QString::fromUtf8(c.first));
  }
  // A hit that holds a wallet carries it.
  const QList<QJsonObject> ravi = test::runTask(wallets().searchCustomers("9700000061"));
  ASSERT_EQ(ravi.size(), 1);
  EXPECT_EQ(ravi.first().value("wallet_id").toInteger(), 9);
  EXPECT_EQ(ravi.first().value("id_no").toString(), "R_7");
  EXPECT_DOUBLE_EQ(ravi.first().value("available_balance").toDouble(), 45.5);
}

// A search still waiting on the back end when the shop's stores go (a logout,
// a restart) ends without touching the store that is gone.
TEST_F(WalletStoreTest, ASearchWhoseStoreWentWhileItWaitedEndsQuietly) {
  auto slow = ScriptedResponse::json(QJsonArray{});  // no hits: the store would look on this device next
  slow.delayMs = 300;
  backend().on("GET", "/api/wallet/search", slow);
  bool ended = false;
  QList<QJsonObject> hits{QJsonObject{{"stale", true}}};
  auto run = [&]() -> QCoro::Task<void> {
    hits = co_await wallets().searchCustomers("asha");
    ended = true;
  };
  QCoro::Task<void> searching = run();
  ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", "/api/wallet/search").size() == 1; }));
  restart();
  ASSERT_TRUE(test::waitUntil([&] { return ended; }));
  EXPECT_TRUE(hits.isEmpty());
}

}  // namespace
}  // namespace tallimor
