// Wallet moves that need a person, against a back end that keeps balances:
// a refill without a clear answer holds up nothing and is not counted, a
// payment refused after it was queued waits on the "Not delivered" list, and a
// payment applied while the journal cannot be written is never sent again.
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_fixture.h"
#include "core/platform/app_paths.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/wallet_provider.h"
#include "support/wallet_passbook.h"

#include <QJsonArray>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::ScriptedResponse;

using test::Passbook;

class WalletMovesTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    money_moves::resetForTesting();
    backend().setFallback([this](const RecordedRequest& r) { return book.answer(r); });
    ref->read(apiClientProvider).setTimeouts(5000, 200);
    test::runTask(wallets().fetchWallets());
  }
  void TearDown() override {
    money_moves::resetForTesting();
    SyncTest::TearDown();
  }
  WalletNotifier& wallets() { return ref->read(walletProvider); }
  // A new run of the program on the same folder.
  void restartTill() {
    money_moves::resetForTesting();
    restart();
    ref->read(apiClientProvider).setTimeouts(5000, 200);
    test::runTask(wallets().fetchWallets());
  }
  WalletCustomer asha() {
    const auto list = wallets().state().valueOrNull().value_or(QList<WalletCustomer>());
    return list.isEmpty() ? WalletCustomer{} : list.first();
  }
  qsizetype posts(const char* path) { return backend().requestsTo("POST", path).size(); }

  Passbook book;
};

// A refill whose answer was lost holds up none of the holder's later
// payments, is shown beside the balance rather than in it, and is settled by
// a person: "Applied" counts once, "Not applied" sends the same reference.
TEST_F(WalletMovesTest, AnUnconfirmedRefillBlocksNothingAndIsSettledByAPerson) {
  struct Case {
    const char* name;
    Passbook::Fault refillFault;
    bool personSaysApplied;
    bool honourKeys;
    double balanceAfter;
    qsizetype refillPosts;
  };
  // Each "once" holds against a back end that ignores the key (a resend would
  // show as a second ₹200) as well as against one that honours it.
  const Case cases[] = {
      {"applied, answer lost", Passbook::Fault::DropAfterApply, true, false, 270, 1},
      {"applied, answer lost; the back end honours keys", Passbook::Fault::DropAfterApply, true, true, 270, 1},
      {"lost before it was applied", Passbook::Fault::DropBeforeApply, false, false, 270, 2},
      {"lost before it was applied; the back end honours keys", Passbook::Fault::DropBeforeApply, false, true, 270, 2},
      // A person wrongly says "not applied": the resend under the same
      // reference is taken once by a back end that honours it.
      {"applied, but a person says not", Passbook::Fault::DropAfterApply, false, true, 270, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    book = Passbook();
    book.honourKeys = c.honourKeys;
    fresh();

    book.faults = {c.refillFault};
    EXPECT_TRUE(test::runTask(wallets().refillWallet(5, 50, 200, "pw", "Cash", "")).value("pending").toBool());
    const QVariantMap paid = test::runTask(wallets().processPayment("B-1", 50, "", "", 30));
    EXPECT_TRUE(paid.value("success").toBool());
    EXPECT_FALSE(paid.value("pending").toBool()) << "the payment waited behind the refill";
    for (int pass = 0; pass < 5; ++pass) test::runTask(wallets().deliverPendingMoves());
    restartTill();
    for (int pass = 0; pass < 3; ++pass) test::runTask(wallets().deliverPendingMoves());

    EXPECT_EQ(posts("/api/wallet/pay"), 1);
    EXPECT_EQ(posts("/api/wallet/refill"), 1) << "a refill in doubt went again without a person";
    const double backendBefore = c.refillFault == Passbook::Fault::DropAfterApply ? 270 : 70;
    EXPECT_DOUBLE_EQ(asha().availableBalance, backendBefore);
    EXPECT_DOUBLE_EQ(asha().unconfirmedRefills, 200);
    ASSERT_EQ(wallets().unconfirmedMoves().size(), 1);
    const QString refillRef = wallets().unconfirmedMoves().first().value("ref").toString();

    wallets().resolveUnconfirmed(refillRef, c.personSaysApplied);
    wallets().resolveUnconfirmed(refillRef, c.personSaysApplied);  // a second press
    wallets().resolveUnconfirmed(refillRef, true);                  // a stale banner
    for (int pass = 0; pass < 2; ++pass) test::runTask(wallets().deliverPendingMoves());
    test::runTask(wallets().fetchWallets());
    EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
    EXPECT_EQ(posts("/api/wallet/refill"), c.refillPosts);
    EXPECT_EQ(book.keys.count(refillRef), c.refillPosts) << "a resend carries the same reference";
    EXPECT_DOUBLE_EQ(book.balance, c.balanceAfter);
    EXPECT_DOUBLE_EQ(asha().availableBalance, c.balanceAfter);
    EXPECT_DOUBLE_EQ(asha().unconfirmedRefills, 0);
  }
}

// A queued payment the back end refuses later leaves the journal for the
// "Not delivered" list, which outlives a restart; "Charge again" sends it once
// under a new reference and a second press sends nothing.
TEST_F(WalletMovesTest, APaymentRefusedAtDeliveryWaitsForAPerson) {
  book.faults = {Passbook::Fault::Unavailable, Passbook::Fault::Refuse};
  EXPECT_TRUE(test::runTask(wallets().processPayment("B-1", 50, "", "", 30)).value("pending").toBool());
  test::runTask(wallets().deliverPendingMoves());
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
  EXPECT_TRUE(syncErrors().isEmpty());
  restartTill();
  const QList<NotDelivered> listed = wallets().refusedMoves();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed.first().reason, "Insufficient balance");
  EXPECT_EQ(listed.first().amountCents, 3000);
  EXPECT_TRUE(listed.first().what.contains("B-1"));
  test::runTask(wallets().deliverPendingMoves());
  EXPECT_EQ(posts("/api/wallet/pay"), 2) << "a refused payment went again by itself";

  const QVariantMap again = test::runTask(wallets().chargeAgain(listed.first().key));
  EXPECT_TRUE(again.value("success").toBool());
  EXPECT_FALSE(test::runTask(wallets().chargeAgain(listed.first().key)).value("success").toBool());
  EXPECT_EQ(posts("/api/wallet/pay"), 3);
  EXPECT_NE(book.keys.last(), "B-1");
  EXPECT_TRUE(wallets().refusedMoves().isEmpty());
  EXPECT_DOUBLE_EQ(book.balance, 70);

  // Refused again, it is back on the list rather than gone.
  book.faults = {Passbook::Fault::Unavailable, Passbook::Fault::Refuse};
  test::runTask(wallets().processPayment("B-2", 50, "", "", 500));
  test::runTask(wallets().deliverPendingMoves());
  ASSERT_EQ(wallets().refusedMoves().size(), 1);
  book.faults = {Passbook::Fault::Refuse};
  EXPECT_FALSE(test::runTask(wallets().chargeAgain(wallets().refusedMoves().first().key)).value("success").toBool());
  EXPECT_EQ(wallets().refusedMoves().size(), 1);
}

// Reads of the holders' list racing a queued payment: one started before it
// was queued and one answered after its delivery began show the balance with
// the payment counted once, and it is sent once.
TEST_F(WalletMovesTest, AListReadRacingAQueuedPaymentCountsItOnceAndItIsSentOnce) {
  bool slowList = false;
  backend().setFallback([&](const RecordedRequest& r) {
    ScriptedResponse a = book.answer(r);
    if (slowList && r.method == "GET" && r.path == "/api/wallet") a.delayMs = 300;
    return a;
  });
  const auto listReads = [&] { return backend().requestsTo("GET", "/api/wallet").size(); };
  book.faults = {Passbook::Fault::Busy};
  slowList = true;
  qsizetype reads = listReads();
  QCoro::Task<void> before = wallets().fetchWallets();
  ASSERT_TRUE(test::waitUntil([&] { return listReads() > reads; }));
  EXPECT_TRUE(test::runTask(wallets().processPayment("B-1", 50, "", "", 30)).value("pending").toBool());
  test::runTask(std::move(before));
  EXPECT_DOUBLE_EQ(asha().availableBalance, 70) << "a read started before the payment";

  reads = listReads();
  QCoro::Task<void> during = wallets().fetchWallets();
  ASSERT_TRUE(test::waitUntil([&] { return listReads() > reads; }));
  test::runTask(wallets().deliverPendingMoves());
  test::runTask(std::move(during));
  ASSERT_TRUE(test::waitUntil([&] { return !wallets().state().isLoading(); }));
  EXPECT_DOUBLE_EQ(asha().availableBalance, 70) << "reads around its delivery";
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
  EXPECT_EQ(posts("/api/wallet/pay"), 2);  // turned away once, then applied
  EXPECT_DOUBLE_EQ(book.balance, 70);
}

// The back end applies a payment while the journal on this device cannot be
// written: it is never sent again, neither later in the run nor after a
// restart, and it leaves the journal once writing works again.
TEST_F(WalletMovesTest, AnAppliedPaymentTheJournalCouldNotRecordIsNotSentAgain) {
  const QString path = AppPaths::preferencesFilePath();
  book.onApplied = [path] { PreferencesStore::setInstance(PreferencesStore::openReadOnly(path)); };
  const QVariantMap paid = test::runTask(wallets().processPayment("B-9", 50, "", "", 30));
  book.onApplied = nullptr;
  EXPECT_TRUE(paid.value("success").toBool());
  EXPECT_FALSE(wallets().journalProblem().isEmpty());
  test::runTask(wallets().deliverPendingMoves());
  EXPECT_EQ(posts("/api/wallet/pay"), 1);
  test::runTask(wallets().fetchWallets());
  EXPECT_DOUBLE_EQ(asha().availableBalance, 70) << "an applied payment counted twice";

  restartTill();
  for (int pass = 0; pass < 2; ++pass) test::runTask(wallets().deliverPendingMoves());
  EXPECT_EQ(posts("/api/wallet/pay"), 1) << "a payment left \"sending\" went again as it was";
  EXPECT_FALSE(wallets().journalProblem().isEmpty());

  PreferencesStore::setInstance(PreferencesStore::open(path));
  test::runTask(wallets().deliverPendingMoves());
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
  EXPECT_TRUE(wallets().journalProblem().isEmpty());
  EXPECT_EQ(posts("/api/wallet/pay"), 1);
  EXPECT_DOUBLE_EQ(book.balance, 70);
}

// How an answer leaves a payment made at the till: a sign-in problem or a
// busy back end applied nothing, so it waits queued and counts in the
// balance; a conflict may have been applied, so it is looked up first.
TEST_F(WalletMovesTest, TheAnswerDecidesWhatAPaymentWaitsAs) {
  struct Case {
    int status;
    bool success;
    const char* state;  // empty: out of the journal
    double shownBalance;
  };
  const Case cases[] = {
      {401, true, "queued", 70}, {429, true, "queued", 70}, {409, true, "doubt", 100},
      {503, true, "doubt", 100}, {422, false, "", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    fresh();
    backend().on("GET", "/api/wallet",
                 ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 5}, {"customer_id", 50}, {"balance_after", 100}}}));
    backend().on("POST", "/api/wallet/pay", ScriptedResponse::json(c.status, QJsonObject{{"error", "No"}}));
    const QVariantMap r = test::runTask(wallets().processPayment("B-1", 50, "", "", 30));
    EXPECT_EQ(r.value("success").toBool(), c.success);
    const QJsonArray journal = queue("pending_wallet_moves");
    EXPECT_EQ(journal.isEmpty() ? QString() : journal.first().toObject().value("state").toString(), QString(c.state));
    EXPECT_DOUBLE_EQ(asha().availableBalance, c.shownBalance);
    EXPECT_TRUE(wallets().refusedMoves().isEmpty()) << "a refusal at the till is shown there";
  }
}

// A payment whose answer was lost, judged after a restart by the purchases of
// its bill and amount on the passbook. The till's own count of such purchases
// can be behind the back end (another till charged the same bill) or ahead of
// it (the back end no longer lists one the till saw applied); only the
// passbook as it stood right before the payment went out tells whether it
// arrived. A back end ignoring keys shows a resend as a second purchase; one
// keeping them must see the payment's one key again only when it never arrived.
TEST_F(WalletMovesTest, APaymentWhoseAnswerWasLostArrivesOnceWhateverTheTillCounted) {
  struct Case {
    const char* name;
    bool tillChargedBefore;  // this till charged the same bill and amount once, answered
    int listedBefore;        // such purchases the passbook lists when the payment goes out
    bool arrived;            // applied, answer lost; else lost before it was applied
  };
  const Case cases[] = {
      {"till's count behind, the payment never arrived", false, 1, false},
      {"till's count behind, the payment arrived", false, 1, true},
      {"till's count ahead, the payment arrived", true, 0, true},
      {"till's count ahead, the payment never arrived", true, 0, false},
      {"till's count right, the payment never arrived", true, 1, false},
      {"till's count right, the payment arrived", true, 1, true},
  };
  const QJsonObject purchase{{"type", "PURCHASE"}, {"amount", 30}, {"bill_number", "B-7"}};
  const auto purchasesOfTheBill = [&] {
    int n = 0;
    for (const QJsonValue& v : book.entries) n += v.toObject() == purchase;
    return n;
  };
  for (const bool honourKeys : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (honourKeys ? ", a back end keeping keys" : ", a keyless back end"));
    book = Passbook();
    book.honourKeys = honourKeys;
    fresh();
    if (c.tillChargedBefore)
      ASSERT_FALSE(test::runTask(wallets().processPayment("B-7", 50, "", "", 30, "R-1")).value("pending").toBool());
    book.entries = QJsonArray();
    for (int i = 0; i < c.listedBefore; ++i) book.entries.append(purchase);
    book.faults = {c.arrived ? Passbook::Fault::DropAfterApply : Passbook::Fault::DropBeforeApply};
    ASSERT_TRUE(test::runTask(wallets().processPayment("B-7", 50, "", "", 30, "R-2")).value("pending").toBool());

    restartTill();
    for (int pass = 0; pass < 2; ++pass) test::runTask(wallets().deliverPendingMoves());

    EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
    EXPECT_EQ(purchasesOfTheBill(), c.listedBefore + 1) << "the payment was not applied exactly once";
    EXPECT_EQ(book.keys.count("R-2"), c.arrived ? 1 : 2);
  }
}

// A move left "sending" by a request nobody carries any more may have been
// applied: it is not claimed as it is, but waits to be looked up.
TEST_F(WalletMovesTest, OnlyQueuedOrDoubtfulMovesAreClaimed) {
  const QString key = QLatin1String(money_moves::kWalletKey);
  for (const char* state : {"queued", "doubt", "sending", "unconfirmed"})
    ASSERT_TRUE(money_moves::add(key, QJsonObject{{"ref", state}, {"holder", state}, {"state", state}}));
  EXPECT_TRUE(money_moves::startSending(key, "queued", "queued"));
  EXPECT_TRUE(money_moves::startSending(key, "doubt", "doubt"));
  EXPECT_FALSE(money_moves::startSending(key, "queued", "sending")) << "claimed twice";
  EXPECT_FALSE(money_moves::startSending(key, "sending", "sending"));
  EXPECT_FALSE(money_moves::startSending(key, "unconfirmed", "unconfirmed"));
  EXPECT_EQ(money_moves::find(key, "sending")->value("state").toString(), "doubt");
  EXPECT_EQ(money_moves::find(key, "unconfirmed")->value("state").toString(), "unconfirmed");
}

}  // namespace
}  // namespace tallimor
