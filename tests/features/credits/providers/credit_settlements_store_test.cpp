/*
 * Checks how credit bills and their repayments are read from JSON, and how the two notifiers
 * serving them behave when the network, the cache and a queued payment disagree. The reading test
 * calls the models' fromJson directly. The others script a back end, let a notifier load through
 * the container, and compare its state with what was scripted. Loads run asynchronously, so a test
 * waits for the state to settle before it looks, and after restart() it reads the provider again
 * instead of using the earlier notifier.
 */
#include "features/credits/providers/credit_settlements_provider.h"

#include "core/network/sync_fixture.h"
#include "features/wallet/providers/money_moves.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace tallimor {
namespace {

using test::ScriptedResponse;

TEST(CreditRecordReading, DefaultsAndDatesOfRecordsAndRepayments) {
  struct Case {
    QJsonValue id;
    qint64 expected;
  };
  // An id may come as a number or as digits in a string; a fraction, other text or null gives 0
  // and does not fail the record.
  for (const Case& c : QList<Case>{{12, 12}, {"12", 12}, {12.5, 0}, {"abc", 0}, {QJsonValue::Null, 0}})
    EXPECT_EQ(CreditSettlementModel::fromJson({{"id", c.id}}).id, c.expected) << c.id.toVariant().toString().toStdString();
  EXPECT_FALSE(CreditSettlementModel::fromJson({{"order_id", "abc"}}).orderId.has_value());

  const CreditSettlementModel r = CreditSettlementModel::fromJson({});
  EXPECT_EQ(r.customerName, "Walk-in Customer");
  EXPECT_EQ(r.status, "Pending");

  // One second of slack keeps the lower bound below the time fromJson takes as its fallback.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const CreditPaymentTransactionModel t = CreditPaymentTransactionModel::fromJson(
      {{"customer_name", QJsonValue::Null}, {"payment_date", "2024-03-05T04:50:00Z"}, {"created_at", "no date"}});
  EXPECT_EQ(t.paymentMode, "Cash");
  EXPECT_EQ(t.customerName, "Walk-in Customer");
  // A time marked Z is converted to local time, while the one without a zone further down is taken
  // as local already: 10:20 stays 10:20.
  EXPECT_EQ(t.paymentDate, QDateTime(QDate(2024, 3, 5), QTime(4, 50), QTimeZone::utc()).toLocalTime());
  EXPECT_GE(t.createdAt, before) << "a date that cannot be read is the time of reading";
  // Only a null or absent name becomes the walk-in default; an empty string is kept as sent.
  EXPECT_EQ(CreditPaymentTransactionModel::fromJson({{"customer_name", ""}}).customerName, "");
  EXPECT_EQ(CreditPaymentTransactionModel::fromJson({{"payment_date", "2024-03-05 10:20:00"}}).paymentDate,
            QDateTime(QDate(2024, 3, 5), QTime(10, 20)));
}

class CreditStoresTest : public test::SyncTest {
 protected:
  static QJsonObject record(qint64 id, const QString& number) {
    return {{"id", id}, {"order_number", number}, {"total_amount", 100}, {"created_at", "2025-05-30T08:00:00"}};
  }
  QStringList numbers() {
    QStringList out;
    for (const auto& r : ref->read(creditSettlementsProvider).currentList()) out << r.orderNumber;
    return out;
  }
};

TEST_F(CreditStoresTest, AnAnswerThatCannotBeTakenShowsTheCachedList) {
  // Served for one request only, so this load fills the cache and each later load needs its own
  // script.
  backend().once("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{record(1, "A"), record(2, "B")}));
  CreditSettlementsNotifier& s = ref->read(creditSettlementsProvider);
  ASSERT_TRUE(test::waitUntil([&] { return s.state().hasData(); }));
  EXPECT_EQ(numbers(), (QStringList{"A", "B"}));

  // In the first case record C is valid, yet the 5 beside it rejects the whole answer: C must not
  // appear, not even next to A and B.
  const QList<std::pair<const char*, ScriptedResponse>> answers{
      {"element not an object", ScriptedResponse::json(QJsonArray{record(3, "C"), 5})},
      {"error status", ScriptedResponse::json(500, QJsonObject{})},
      {"no connection", ScriptedResponse::dropped()},
  };
  for (const auto& [label, answer] : answers) {
    backend().once("GET", "/api/credit-settlements", answer);
    test::runTask(s.loadCreditSettlements());
    EXPECT_EQ(numbers(), (QStringList{"A", "B"})) << label;
  }
  // Without a usable cache the error shows.
  prefs().setString(CreditSettlementsNotifier::kCacheKey, "{not a list");
  // The cache is spoiled before the restart, so the new notifier has nothing to fall back on when
  // its request is dropped.
  restart();
  backend().on("GET", "/api/credit-settlements", ScriptedResponse::dropped());
  CreditSettlementsNotifier& fresh = ref->read(creditSettlementsProvider);
  // Waits for loading to end, not for data, since the expected outcome is an error.
  ASSERT_TRUE(test::waitUntil([&] { return !fresh.state().isLoading(); }));
  EXPECT_TRUE(fresh.state().hasError());
}

// A settlement still in the journal shows as a repayment of what it applies,
// dated when it was taken, and stays out of the cache: the cache is what the
// back end said, so a restart cannot count it twice.
TEST_F(CreditStoresTest, AJournalledSettlementShowsAsARepaymentButIsNeverCached) {
  QJsonArray three;
  for (int i = 1; i <= 3; ++i)
    three.append(QJsonObject{{"id", i}, {"amount_paid", 10 * i}, {"payment_date", "2025-05-29 10:00:00"}});
  backend().on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(three));
  const QDateTime taken(QDate(2025, 5, 28), QTime(17, 30));
  // The amount is above what the bill can take: 60 of 100 is settled, so only 40 of the 500
  // applies.
  setQueue(QString::fromLatin1(money_moves::kCreditKey),
           {QJsonObject{{"ref", "r1"}, {"kind", "settle"}, {"holder", "s_7"}, {"settlement_id", 7}, {"bill", "B7"},
                        {"mode", "UPI"}, {"amount", 500}, {"base_settled", 60}, {"total", 100},
                        {"state", "queued"}, {"created_at", taken.toMSecsSinceEpoch()}}});
  // The second run starts from the cache the first one wrote; had the journalled entry been stored
  // there, it would show up twice.
  for (int run = 0; run < 2; ++run) {
    restart();
    CreditPaymentTransactionsNotifier& s = ref->read(creditPaymentTransactionsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return s.state().hasData(); }));
    // Three rows from the back end plus the one still in the journal.
    ASSERT_EQ(s.state().value().size(), 4) << run;
    // The journalled repayment stands first although its date, 28 May, is earlier than the 29 May
    // of the other rows.
    const CreditPaymentTransactionModel open = s.state().value()[0];
    EXPECT_EQ(open.amountPaid, 40) << "only what was still due";
    EXPECT_EQ(open.paymentDate, taken);
    EXPECT_EQ(open.orderNumber, "B7");
    EXPECT_EQ(queue(CreditPaymentTransactionsNotifier::kCacheKey).size(), 3) << run;
  }
}

// Reads of the records racing a queued payment: one started before the
// payment was delivered and answered after the read its delivery made must
// not show the bill unpaid again. The payment reaches the back end once.
TEST_F(CreditStoresTest, AReadStartedBeforeAPaymentWasDeliveredDoesNotShowItUnpaidAfterwards) {
  struct Held {
    double settled = 0;
    bool online = false;
    bool slowNext = false;
    int reads = 0;
    int settles = 0;
  };
  // Shared with the handler, whose own copy keeps the counters alive for as long as it can be
  // called.
  auto held = std::make_shared<Held>();
  backend().setFallback([held](const test::RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/credit-settlements") {
      // The body is built when the request arrives, so a delayed answer still carries the settled
      // amount of that moment.
      ScriptedResponse list = ScriptedResponse::json(QJsonArray{QJsonObject{
          {"id", 7}, {"order_number", "B7"}, {"total_amount", 100}, {"settled_amount", held->settled},
          {"created_at", "2025-05-30T08:00:00"}}});
      ++held->reads;
      // Clears the flag as it reads it: one read is held back for three seconds, and the read made
      // by the delivery is not.
      if (std::exchange(held->slowNext, false)) list.delayMs = 3000;
      return list;
    }
    if (r.method == "PUT" && r.path == "/api/credit-settlements/7/settle") {
      if (!held->online) return ScriptedResponse::json(503, QJsonObject{});
      ++held->settles;
      held->settled += r.json().toObject().value("paying_amount").toDouble(40);
      return ScriptedResponse::json(QJsonObject{{"success", true}});
    }
    return ScriptedResponse::json(QJsonArray{});
  });
  CreditSettlementsNotifier& s = ref->read(creditSettlementsProvider);
  ASSERT_TRUE(test::waitUntil([&] { return s.state().hasData() && held->reads == 1; }));
  EXPECT_EQ(test::runTask(s.settleCredit(7, "UPI", "B7", 40)).kind, DeliveryAnswer::Kind::Queued);
  // Gives -1 when bill 7 is not listed, so a missing bill cannot pass for one with 0 settled.
  const auto settledShown = [&] {
    for (const CreditSettlementModel& r : s.currentList())
      if (r.id == 7) return r.settledAmount;
    return -1.0;
  };
  // The back end still holds 0 here; the 40 comes from the queued payment.
  EXPECT_DOUBLE_EQ(settledShown(), 40);

  const int readsBefore = held->reads;
  held->slowNext = true;
  QCoro::Task<void> earlier = s.loadCreditSettlements();
  // The slow read must have reached the back end, fixing its answer at 0 settled, before the
  // payment can go through; otherwise it could carry 40 and the race would not be tested.
  ASSERT_TRUE(test::waitUntil([&] { return held->reads > readsBefore; }));
  held->online = true;
  test::runTask(s.deliverPendingSettlements());
  // Waits for the slow answer, so the checks below run after it has come in.
  test::runTask(std::move(earlier));
  EXPECT_EQ(held->settles, 1);
  EXPECT_DOUBLE_EQ(held->settled, 40);
  EXPECT_TRUE(queue(QString::fromLatin1(money_moves::kCreditKey)).isEmpty());
  // The queue is empty by now, so nothing would add the 40 back if the late answer's 0 were taken.
  EXPECT_DOUBLE_EQ(settledShown(), 40) << "the older read's answer put the bill back as unpaid";
}

}  // namespace
}  // namespace tallimor
