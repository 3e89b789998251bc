/*
 * Checks how a typed or scanned code leads to a wallet holder. matchLocalWallet searches the
 * holders already loaded, pickWalletHit chooses among the JSON results of the search, and
 * lookupWallet joins the two: the loaded list first, the back end when that has no match. The
 * fixture runs lookupWallet against a fake back end and counts the search requests, which shows
 * which of the two paths gave the answer.
 */
#include "features/checkout/logic/wallet_match.h"

#include "core/network/api_client.h"
#include "core/platform/host_resolver.h"
#include "core/state/provider_container.h"
#include "features/wallet/providers/wallet_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// A null code leaves rfidQrCode unset, which is not the same as an empty code.
WalletCustomer holder(qint64 id, const char* idNo, const char* name, const char* phone, const char* code = nullptr) {
  WalletCustomer w;
  w.id = id;
  w.idNo = QString::fromUtf8(idNo);
  w.customerName = QString::fromUtf8(name);
  w.customerPhone = QString::fromUtf8(phone);
  if (code) w.rfidQrCode = QString::fromUtf8(code);
  return w;
}

// Holder 2 has blank texts throughout, so an empty query would find it if blank fields were
// compared. Ignoring case does not mean loose matching: +9198 misses the stored +91 98, because
// inner spaces count.
TEST(MatchLocalWallet, FindsTheHolderByIdPhoneCardOrName) {
  const QList<WalletCustomer> holders{holder(1, "STU-7A", "Asha Rao", "9876543210", "RF00FF"),
                                      holder(2, "", "", "", nullptr), holder(3, "B-2", "Ravi", "+91 98")};
  struct Case {
    const char* query;
    qint64 expected;  // 0: no match
  } cases[] = {
      {"stu-7a", 1},        // roll number typed in lower case
      {" 9876543210 ", 1},  // the query is trimmed
      {"rf00ff", 1},        {"asha rao", 1},  {"RAVI", 3},
      {"+91 98", 3},        {"+9198", 0},     // a phone matches only as stored
      {"", 0},              {"  ", 0},        // an empty holder field never matches an empty query
  };
  for (const Case& c : cases) {
    const auto got = matchLocalWallet(holders, QString::fromUtf8(c.query));
    EXPECT_EQ(got ? got->id : 0, c.expected) << '"' << c.query << '"';
  }
}

// STU-9 picks the second result by its id_no, whatever the case; a query that matches none falls
// back to the first result. wallet_id becomes the holder's id and id the customerId, and either
// may come as a number or as text.
TEST(PickWalletHit, PrefersTheExactHitAndReadsLooseFields) {
  const QList<QJsonObject> results{
      QJsonObject{{"wallet_id", 10}, {"id", "71"}, {"id_no", "X-1"}, {"name", "First"}, {"available_balance", "12.5"}},
      QJsonObject{{"wallet_id", "11"}, {"id", 72}, {"id_no", "stu-9"}, {"name", "Exact"}, {"phone", 98765},
                  {"balance_after", 40}, {"available_balance", 999}, {"rfid_qr_code", "C9"}},
  };
  const auto exact = pickWalletHit(results, QStringLiteral("STU-9"));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->id, 11);
  EXPECT_EQ(exact->customerId, 72);
  EXPECT_EQ(exact->customerPhone, QStringLiteral("98765"));
  // The result carries both balance_after 40 and available_balance 999, so the value shows which
  // field was read.
  EXPECT_EQ(exact->availableBalance, 40.0);  // the balance after the last move wins
  EXPECT_EQ(exact->rfidQrCode, QStringLiteral("C9"));

  const auto first = pickWalletHit(results, QStringLiteral("nobody"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->customerId, 71);
  EXPECT_EQ(first->availableBalance, 12.5);
  EXPECT_FALSE(first->rfidQrCode);

  EXPECT_FALSE(pickWalletHit({}, QStringLiteral("X-1")));
}

// Gives lookupWallet a loaded list of two holders, one of them frozen, and a fake back end for
// whatever the list lacks.
class WalletLookupTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Set before the container is created, so that no provider in it can be built with another
    // address.
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    backend.on("GET", "/api/wallet", test::ScriptedResponse::json(QJsonArray{}));
    ref = std::make_unique<ProviderContainer>();
    ref->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<test::ScriptedHostResolver>());
    auto& wallets = ref->read(walletProvider);
    // Waits for the provider's own first load to end. If it were still running, its empty answer
    // could replace the holders set below.
    ASSERT_TRUE(test::waitUntil([&] { return !wallets.state().isLoading(); }));
    WalletCustomer frozen = holder(2, "ICE-1", "Ravi", "9000000002");
    frozen.isFrozen = true;
    wallets.setState(AsyncValue<QList<WalletCustomer>>::data({holder(1, "STU-7A", "Asha", "9000000001"), frozen}));
  }
  void TearDown() override {
    // Releases the providers before the base fixture is taken down, the reverse of the order in
    // SetUp.
    ref.reset();
    AppTest::TearDown();
  }
  WalletLookup lookup(const char* q) { return test::runTask(lookupWallet(*ref, QString::fromUtf8(q))); }
  // Counts the searches since the start of the test, not since the last lookup.
  qsizetype searches() const { return backend.requestsTo("GET", "/api/wallet/search").size(); }

  // Declared before ref, so it is destroyed after the container that sends requests to it.
  test::FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
};

// The count of 0 at the end covers all three lookups: a match, a frozen match and a blank query.
TEST_F(WalletLookupTest, CachedHoldersAnswerWithoutTheSearch) {
  const WalletLookup asha = lookup(" stu-7a ");
  ASSERT_TRUE(asha.holder);
  EXPECT_EQ(asha.holder->id, 1);
  EXPECT_FALSE(asha.message);

  // A frozen card stays frozen whatever the search would say.
  backend.on("GET", "/api/wallet/search",
             test::ScriptedResponse::json(QJsonArray{QJsonObject{{"wallet_id", 2}, {"id_no", "ICE-1"}}}));
  // The scripted search result carries no frozen flag, so falling through to it would turn the
  // refusal into a usable holder.
  const WalletLookup ice = lookup("ice-1");
  EXPECT_FALSE(ice.holder);
  EXPECT_EQ(ice.message, QStringLiteral("CARD FROZEN: Student ID card is locked/frozen. Cannot process purchase."));

  // Blank input is neither a miss nor a failure, so no message is given.
  const WalletLookup blank = lookup("   ");
  EXPECT_FALSE(blank.holder);
  EXPECT_FALSE(blank.message);
  EXPECT_FALSE(blank.failed);
  EXPECT_EQ(searches(), 0);
}

// NEW-9 is not among the loaded holders, so exactly one search is sent.
TEST_F(WalletLookupTest, TheSearchFindsWhatTheCacheLacks) {
  backend.on("GET", "/api/wallet/search",
             test::ScriptedResponse::json(QJsonArray{QJsonObject{
                 {"wallet_id", 9}, {"id", "31"}, {"id_no", "NEW-9"}, {"name", "Mina"}, {"available_balance", "75.5"}}}));
  const WalletLookup mina = lookup("NEW-9");
  ASSERT_TRUE(mina.holder);
  // The search result's id arrives as the text 31 and must come through both conversions as a
  // number.
  EXPECT_EQ(walletHolderOf(*mina.holder).customerId, 31);
  EXPECT_EQ(mina.holder->availableBalance, 75.5);
  EXPECT_EQ(searches(), 1);

  backend.on("GET", "/api/wallet/search", test::ScriptedResponse::json(QJsonArray{}));
  // With no match in the list and an empty search result, the message repeats the query so that it
  // can be checked for typing errors.
  const WalletLookup none = lookup("ghost");
  EXPECT_FALSE(none.holder);
  EXPECT_EQ(none.message, QStringLiteral("No wallet account found for \"ghost\". Please check ID / Roll No or "
                                         "assign one in Customer Profile."));
}

}  // namespace
}  // namespace tallimor
