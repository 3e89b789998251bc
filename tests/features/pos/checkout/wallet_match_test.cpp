/*
 * Checks how a query finds a wallet holder in two kinds of input: a list of WalletCustomer records
 * and a list of raw JSON results. The local search gives nothing when no field matches. The JSON
 * search falls back to the first result instead, so its caller still gets a holder for an unknown
 * query, and an empty result list gives no hit.
 */
#include "features/pos/checkout/wallet_match.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

WalletCustomer holder(qint64 id, const char* idNo, const char* name, const char* phone, const char* code = nullptr) {
  WalletCustomer w;
  w.id = id;
  w.idNo = QString::fromUtf8(idNo);
  w.customerName = QString::fromUtf8(name);
  w.customerPhone = QString::fromUtf8(phone);
  // A null code leaves rfidQrCode unset, which differs from a code that is present but empty.
  if (code) w.rfidQrCode = QString::fromUtf8(code);
  return w;
}

TEST(MatchLocalWallet, FindsTheHolderByIdPhoneCardOrName) {
  // Holder 2 has blank fields on purpose: comparing them with a blank query would wrongly return
  // id 2.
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

TEST(PickWalletHit, PrefersTheExactHitAndReadsLooseFields) {
  const QList<QJsonObject> results{
      QJsonObject{{"wallet_id", 10}, {"id", "71"}, {"id_no", "X-1"}, {"name", "First"}, {"available_balance", "12.5"}},
      QJsonObject{{"wallet_id", "11"}, {"id", 72}, {"id_no", "stu-9"}, {"name", "Exact"}, {"phone", 98765},
                  {"balance_after", 40}, {"available_balance", 999}, {"rfid_qr_code", "C9"}},
  };
  // The query differs in case from "stu-9" and belongs to the second result, so list order must
  // not decide.
  const auto exact = pickWalletHit(results, QStringLiteral("STU-9"));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->id, 11);
  EXPECT_EQ(exact->customerId, 72);
  EXPECT_EQ(exact->customerPhone, QStringLiteral("98765"));
  EXPECT_EQ(exact->availableBalance, 40.0);  // the balance after the last move wins
  EXPECT_EQ(exact->rfidQrCode, QStringLiteral("C9"));

  // Nothing equals "nobody", so the first result is taken, with its text id "71" and balance
  // "12.5" read as numbers.
  const auto first = pickWalletHit(results, QStringLiteral("nobody"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->customerId, 71);
  EXPECT_EQ(first->availableBalance, 12.5);
  EXPECT_FALSE(first->rfidQrCode);

  EXPECT_FALSE(pickWalletHit({}, QStringLiteral("X-1")));
}

}  // namespace
}  // namespace tallimor
