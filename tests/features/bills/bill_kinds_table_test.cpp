// What makes one bill count differently from another: the tags written on a
// bill's instructions, the markers of the rows made in memory, and the places
// that make a bill. Each is found by scanning the sources and needs a row
// saying how every view counts such a bill, with the tests that show it, or
// why it changes no figure. A new tag or a new kind of bill without a row
// fails with its name, so it cannot start counting as a sale unnoticed (as
// the receipt of a collected balance once did).
#include "support/source_texts.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

struct Row {
  const char* key;  // a tag, or a file under src/
  bool counts;      // changes a figure of some view; `how` then names its tests
  const char* how;
};

// Tags, as written in a bill's instructions or a row made in memory.
const QList<Row> kTags = {
    {"ADVANCE:", true,
     "its advance is money received on its day, the rest owed: DayFigures.OneBillOfTheDayGoesWhereItsModeAndTagsSay, "
     "ReportsEngine.WhatABillCounts, BillPaymentRules.SummaryAndModeOfEachKindOfBill"},
    {"BALANCE_CLEARED", true,
     "no longer owed for, still the one sale: DayFigures.OneBillOfTheDayGoesWhereItsModeAndTagsSay, "
     "CollectedBalanceViewsTest.TheAdvanceBillCountsOnceAndItsBalanceIsMoneyReceived"},
    {"BALANCE_DUE_RECEIPT", true,
     "money received for its advance bill; no sale, order or item: "
     "CollectedBalanceViewsTest.TheAdvanceBillCountsOnceAndItsBalanceIsMoneyReceived"},
    {"PARTIAL_PAYMENT:", true,
     "credit paid back in part, received once on the day paid: "
     "ReportsEngine.ARepaymentOnABillsTagsCountsOnceWhereverTheBillIsHeld, "
     "BillsList.MoneyOutsideTheSalesIsCollectedOnceInEveryView"},
    {"SETTLED_FROM_CREDIT:", true,
     "a credit bill settled; the rest received once on the settling day: "
     "DayFigures.OneBillOfTheDayGoesWhereItsModeAndTagsSay, BillsList.ACreditBillSettledTheSameDayIsBilledAndCollectedOnce"},
    {"SETTLED_AT:", true,
     "the day a settlement's money counts on: BillsList.ACreditBillSettledTheSameDayIsBilledAndCollectedOnce, "
     "BillPaymentRules.SummaryAndModeOfEachKindOfBill"},
    {"CREDIT_REPLICATED_SETTLED_", true,
     "a row for credit paid on the day: money received, never a sale: "
     "BillsList.CreditPaidTodayForAnOlderBillBecomesASettlementRow, BillsList.SettlementRecordsGiveRowsForCreditPaidThatDay"},
    {"CREDIT_REPLICATED_SETTLED_FULL", true, "as CREDIT_REPLICATED_SETTLED_: BillsList.SettlementRecordsGiveRowsForCreditPaidThatDay"},
    {"CREDIT_REPLICATED_SETTLED_PARTIAL", true,
     "as CREDIT_REPLICATED_SETTLED_: BillsList.SettlementRecordsGiveRowsForCreditPaidThatDay, "
     "BillReceiptArgs.PartSettlementOpensAsBalanceReceipt"},
    {"SETTLED_AMT:", true, "a settlement row's amount: BillsList.CreditPaidTodayForAnOlderBillBecomesASettlementRow"},
    {"DUE:", true, "what a settlement row leaves owed: BillsList.SettlementRecordsGiveRowsForCreditPaidThatDay"},
    {"INSTANT_OFFER:", false, "a discount given after the sale, already in the stored total every view reads"},
    {"PERCENT:", false, "the instant discount's rate, shown on its receipt"},
    {"OFFER:", false, "the offer's name, shown on a reprint"},
    {"BALANCE_CLEARED_BY:", false, "the receipt that cleared the bill, shown on its receipt"},
    {"CLEARED_AT:", false, "when the bill was cleared, shown on its receipt"},
    {"ORIG_INV:", false, "the advance bill a balance receipt collects for, shown on its receipt"},
    {"ORIG_ADV:", false, "the advance bill's advance, shown on the balance receipt"},
    {"ORIG_TOT:", false, "the advance bill's total, shown on the balance receipt"},
    {"ORIG_DATE:", false, "the first bill's day, shown on a balance or settlement receipt"},
    {"ORIG_BILL:", false, "a settlement row's bill, shown on its receipt"},
    {"PHONE:", false, "who bought; names through the one matcher"},
    {"TABLE:", false, "where the bill was served"},
    {"DELIVERY_ADDRESS:", false, "where the bill goes"},
    {"PARTY_HALL_TEXT:", false, "the hall booking the bill belongs to"},
    {"GSTIN:", false, "a printed label of the shop's tax number, no tag"},
    {"MRP:", false, "a printed label of a line's list price, no tag"},
    {"VID:", false, "a printer's vendor id in the printer list, no tag"},
    {"OVERLAP:", false, "the back end's word for a hall booking clash, no tag"},
};

// Every place that makes a bill: each kind must count as what it is.
const QList<Row> kMakers = {
    {"features/checkout/logic/bill_completion.cpp", true,
     "a sale, counted by its mode and tags (rows above): "
     "OneSetOfBillsTest.EveryViewCountsTheKeptBillsOnceAndNotTheOneDeletedElsewhere"},
    {"features/receipts/screens/receipt_screen/receipt_screen_balance.cpp", true,
     "the receipt of a collected balance: CollectedBalanceViewsTest.TheAdvanceBillCountsOnceAndItsBalanceIsMoneyReceived"},
};

// Fails for each found key without a row, each row whose key is no longer
// found, and each row naming a test the test sources do not define.
void expectEveryKeyHasARow(const char* what, const QMap<QString, QString>& found, const QList<Row>& rows) {
  ASSERT_FALSE(found.isEmpty()) << "the sources were not found next to this test";
  static const QRegularExpression testName(QStringLiteral(R"(\b([A-Z]\w+\.[A-Z]\w+)\b)"));
  QSet<QString> listed;
  for (const Row& r : rows) {
    const QString key = QString::fromUtf8(r.key);
    listed.insert(key);
    EXPECT_TRUE(found.contains(key)) << what << ": the row for " << r.key << " finds nothing in the sources";
    QStringList tests;
    for (auto m = testName.globalMatch(QString::fromUtf8(r.how)); m.hasNext();) tests << m.next().captured(1);
    EXPECT_EQ(r.counts, !tests.isEmpty()) << what << ": " << r.key
                                          << (r.counts ? " changes a figure but names no test" : " names a test but changes no figure");
    for (const QString& t : tests)
      EXPECT_TRUE(test::testNamesInSources().contains(t)) << what << ": " << r.key << " names " << t.toStdString()
                                                          << ", which no test source defines";
  }
  for (auto it = found.cbegin(); it != found.cend(); ++it)
    EXPECT_TRUE(listed.contains(it.key())) << what << ": " << it.key().toStdString() << " (" << it.value().toStdString()
                                           << ") has no row saying how the views count it";
}

TEST(BillKindsTable, EveryTagABillCanCarryHasARow) {
  // A tag with its colon in any text of the features; a bare marker as a
  // constant of the tag vocabulary.
  static const QRegularExpression withColon(QStringLiteral(R"re("[ |]*([A-Z][A-Z_]{2,}:))re"));
  static const QRegularExpression bare(QStringLiteral(R"re(const QString k\w+ = QStringLiteral\("([A-Z][A-Z_]{3,})"\))re"));
  QMap<QString, QString> found;
  for (auto it = test::programSources().cbegin(); it != test::programSources().cend(); ++it) {
    if (!it.key().startsWith(QLatin1String("features/"))) continue;
    for (auto m = withColon.globalMatch(it.value()); m.hasNext();) found.insert(m.next().captured(1), it.key());
    const bool vocabulary = it.key().startsWith(QLatin1String("features/orders/models/")) ||
                            it.key().startsWith(QLatin1String("features/bills/logic/"));
    if (!vocabulary) continue;
    for (auto m = bare.globalMatch(it.value()); m.hasNext();) found.insert(m.next().captured(1), it.key());
  }
  expectEveryKeyHasARow("tags", found, kTags);
}

TEST(BillKindsTable, EveryPlaceThatMakesABillHasARow) {
  static const QRegularExpression makes(QStringLiteral(R"(\bcreateOrder\()"));
  QMap<QString, QString> found;
  for (auto it = test::programSources().cbegin(); it != test::programSources().cend(); ++it) {
    // The store itself keeps what the others make.
    if (!it.key().startsWith(QLatin1String("features/")) || it.key().startsWith(QLatin1String("features/orders/")))
      continue;
    if (makes.match(it.value()).hasMatch()) found.insert(it.key(), QStringLiteral("createOrder"));
  }
  expectEveryKeyHasARow("bill makers", found, kMakers);
}

}  // namespace
}  // namespace tallimor
