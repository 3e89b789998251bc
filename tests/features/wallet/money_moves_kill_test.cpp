// A till killed at any moment while it takes wallet payments, with the back
// end dropping answers in some rounds and taking payments slowly in others:
// after a restart every payment whose call returned is applied by the back
// end or still in the journal, none is applied twice, and no file is torn.
#include "core/network/api_client.h"
#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/wallet_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/kill_harness.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace tallimor {
namespace {

const char* const kChildVar = "TALLIMOR_MONEY_KILL_CHILD";
constexpr int kHolders = 5;

QString billOf(int n) { return QStringLiteral("K%1").arg(n); }
int holderOf(int n) { return n % kHolders + 1; }
double amountOf(int n) { return 1 + n % 4; }

// The child's side: first sends what an earlier run left in the journal, as
// the synchroniser would, then takes payments until it is killed, printing
// the number of each payment whose call returned.
TEST(MoneyMovesKillChild, PaysUntilKilled) {
  const auto first = test::killChildStart(kChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  ref.read(apiClientProvider).setTimeouts(5000, 2000);
  auto& wallets = ref.read(walletProvider);
  test::runTask(wallets.deliverPendingMoves());
  test::stepUntilKilled(*first, [&](int n) {
    const QVariantMap r = test::runTask(wallets.processPayment(billOf(n), holderOf(n), QString(), QString(), amountOf(n)));
    return r.value(QStringLiteral("success")).toBool();
  });
}

// Keeps the purchases per holder; in "dropping" rounds it drops every payment
// before applying it, otherwise it applies it and answers late, so that a kill
// often lands between the back end's apply and the till's record of it.
class Passbooks {
 public:
  test::ScriptedResponse answer(const test::RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/wallet/transactions")
      return test::ScriptedResponse::json(passbook.value(r.query.queryItemValue("customer_id").toInt()));
    if (r.method == "GET" && r.path == "/api/wallet") {
      QJsonArray list;
      for (int i = 1; i <= kHolders; ++i) list.append(QJsonObject{{"id", i}, {"customer_id", i}, {"balance_after", 1000}});
      return test::ScriptedResponse::json(list);
    }
    if (r.method != "POST" || r.path != "/api/wallet/pay") return test::ScriptedResponse::json(QJsonArray{});
    if (dropping) return test::ScriptedResponse::dropped();
    const QJsonObject b = r.json().toObject();
    const QString bill = b.value("bill_number").toString();
    ++applied[bill];
    passbook[b.value("customer_id").toInt()].append(
        QJsonObject{{"type", "PURCHASE"}, {"amount", b.value("amount")}, {"bill_number", bill}});
    test::ScriptedResponse ok = test::ScriptedResponse::json(QJsonObject{{"success", true}});
    ok.delayMs = 25;
    return ok;
  }

  bool dropping = false;
  QHash<QString, int> applied;
  QHash<int, QJsonArray> passbook;
};

// The journal's references as the file holds them; fails the test on a torn file.
QSet<QString> journalRefs(const QByteArray& file) {
  QSet<QString> refs;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(file, &err);
  EXPECT_EQ(err.error, QJsonParseError::NoError) << "torn preferences file";
  const QJsonValue stored = doc.object().value(QLatin1String(money_moves::kWalletKey));
  const QJsonArray list =
      stored.isArray() ? stored.toArray() : QJsonDocument::fromJson(stored.toString().toUtf8()).array();
  for (const QJsonValue& v : list) refs.insert(v.toObject().value("ref").toString());
  return refs;
}

class MoneyMovesKillTest : public test::AppTest {};

TEST_F(MoneyMovesKillTest, KilledTillLosesNoReturnedPaymentAndAppliesNoneTwice) {
  test::FakeBackend backend;
  Passbooks fake;
  backend.setFallback([&](const test::RecordedRequest& r) { return fake.answer(r); });

  test::KillHarness kills("MoneyMovesKillChild.*", kChildVar, dataDir(), backend);
  QSet<int> confirmed;
  constexpr int kRounds = 16;
  for (int round = 0; round < kRounds; ++round) {
    fake.dropping = round % 4 == 1;
    ASSERT_TRUE(kills.run({.first = round * 100000, .pauseBelowMs = 80})) << "round " << round;
    for (int n : kills.reported()) confirmed.insert(n);

    const QSet<QString> journal = journalRefs(readBytes(AppPaths::preferencesFilePath()));
    for (int n : std::as_const(confirmed))
      ASSERT_TRUE(fake.applied.value(billOf(n)) > 0 || journal.contains(billOf(n)))
          << "round " << round << " lost payment " << billOf(n).toStdString();
    for (auto it = fake.applied.cbegin(); it != fake.applied.cend(); ++it)
      ASSERT_EQ(it.value(), 1) << "round " << round << ": applied twice: " << it.key().toStdString();
  }

  // The last start-up: the journal is sent until it is empty.
  fake.dropping = false;
  {
    test::KillRestart till(backend);
    auto& wallets = till.ref().read(walletProvider);
    for (int pass = 0; pass < 20 && !journalRefs(readBytes(AppPaths::preferencesFilePath())).isEmpty(); ++pass)
      test::runTask(wallets.deliverPendingMoves());
  }
  EXPECT_TRUE(journalRefs(readBytes(AppPaths::preferencesFilePath())).isEmpty());
  for (int n : std::as_const(confirmed)) EXPECT_EQ(fake.applied.value(billOf(n)), 1) << billOf(n).toStdString();
  for (auto it = fake.applied.cbegin(); it != fake.applied.cend(); ++it)
    EXPECT_EQ(it.value(), 1) << "applied twice: " << it.key().toStdString();
  EXPECT_GE(confirmed.size(), 2 * kRounds);
}

}  // namespace
}  // namespace tallimor
