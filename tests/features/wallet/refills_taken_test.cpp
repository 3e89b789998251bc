// The refills taken at this till, as the day's money counts them: each is on
// disk before its request leaves, once whatever becomes of its answer, still
// there after a restart, and gone when the back end refuses it for good.
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_fixture.h"
#include "features/bills/today/day_figures.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/refills_taken.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/providers/wallet_refunds.h"
#include "support/wallet_passbook.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor {
namespace {

using test::Passbook;
using test::RecordedRequest;

class RefillsTakenTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    money_moves::resetForTesting();
    book = Passbook();
    book.honourKeys = true;
    onDiskAtSend.clear();
    backend().setFallback([this](const RecordedRequest& r) {
      // What a till killed right now would find on its disk.
      if (r.path == "/api/wallet/refill") onDiskAtSend << takenOnDisk();
      return book.answer(r);
    });
    ref->read(apiClientProvider).setTimeouts(5000, 200);
    test::runTask(wallets().fetchWallets());
  }
  void TearDown() override {
    money_moves::resetForTesting();
    SyncTest::TearDown();
  }
  WalletNotifier& wallets() { return ref->read(walletProvider); }
  // A new run of the program on the same folder: the preferences read again from the file.
  void restartTill() {
    money_moves::resetForTesting();
    PreferencesStore::setInstance(PreferencesStore::open(prefs().filePath()));
    restart();
    ref->read(apiClientProvider).setTimeouts(5000, 200);
    test::runTask(wallets().fetchWallets());
  }
  qint64 takenOnDisk() const {
    qint64 paise = 0;
    const auto file = PreferencesStore::openReadOnly(PreferencesStore::instance()->filePath());
    const QJsonArray list =
        QJsonDocument::fromJson(file->getString(refills_taken::kKey, QStringLiteral("[]")).toUtf8()).array();
    for (const QJsonValue& v : list) paise += v.toObject().value("paise").toInteger();
    return paise;
  }
  // The refills as the day screen reads them: one 250.50 cash refill is 25050
  // paise of cash, whatever the till went through.
  DayFigures dayOf(const QDate& day) {
    DayInputs in;
    in.refills = ref->read(refillsTakenProvider).state();
    return computeDayFigures(day, in);
  }

  Passbook book;
  QList<qint64> onDiskAtSend;
};

TEST_F(RefillsTakenTest, ARefillCountsOnceInItsDayUnlessTheBackEndRefusesIt) {
  using Fault = Passbook::Fault;
  enum class Person { Nobody, SaysApplied, SaysNotApplied };
  struct Case {
    const char* name;
    QList<Fault> faults;
    Person person;
    qint64 cashAfter;  // the day's cash in paise, once all is settled
    qsizetype refillPosts;
  };
  const Case cases[] = {
      {"applied at once", {}, Person::Nobody, 25050, 1},
      {"the back end stored it and the answer was lost", {Fault::DropAfterApply}, Person::SaysApplied, 25050, 1},
      // Sent again under its reference: still one refill of the day.
      {"lost before it arrived, sent again", {Fault::DropBeforeApply}, Person::SaysNotApplied, 25050, 2},
      {"the back end stored it, a person wrongly says not", {Fault::DropAfterApply}, Person::SaysNotApplied, 25050, 2},
      {"refused at the till", {Fault::Refuse}, Person::Nobody, 0, 1},
      // Turned away unread, it waits; refused when delivered, it leaves the day.
      {"refused when delivered later", {Fault::Busy, Fault::Refuse}, Person::Nobody, 0, 2},
  };
  const QDate day = clock->now().date();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    book.faults = c.faults;
    const QVariantMap answer = test::runTask(wallets().refillWallet(5, 50, 250.50, "pw", "Cash", ""));
    const bool refusedAtTheTill = c.faults == QList<Fault>{Fault::Refuse};
    EXPECT_EQ(answer.value("success").toBool(), !refusedAtTheTill) << "a refusal shown as success";
    ASSERT_EQ(onDiskAtSend.size(), 1);
    EXPECT_EQ(onDiskAtSend.first(), 25050) << "the refill left before it was on disk";

    // A kill now, and a new run on the same disk.
    restartTill();
    if (c.person != Person::Nobody) {
      ASSERT_EQ(wallets().unconfirmedMoves().size(), 1);
      wallets().resolveUnconfirmed(wallets().unconfirmedMoves().first().value("ref").toString(),
                                   c.person == Person::SaysApplied);
    }
    for (int pass = 0; pass < 3; ++pass) test::runTask(wallets().deliverPendingMoves());
    EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/refill").size(), c.refillPosts);
    EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());

    restartTill();
    const DayFigures today = dayOf(day);
    EXPECT_EQ(paiseOf(today.cashSales), c.cashAfter);
    EXPECT_EQ(paiseOf(today.digitalSales), 0);
    EXPECT_EQ(today.refillsCount, c.cashAfter > 0 ? 1 : 0);
    EXPECT_EQ(today.expectedCashCents(1000), 100000 + c.cashAfter);
    EXPECT_EQ(paiseOf(dayOf(day.addDays(1)).todaysSales()), 0) << "a refill counts on its own day only";
    EXPECT_EQ(takenOnDisk(), c.cashAfter);
  }
}

// A refill's mode decides its drawer, and a refund paid back into a wallet
// is no money in at all, though it goes out as a refill.
TEST_F(RefillsTakenTest, ARefillCountsInItsModeAndARefundIsNoMoneyIn) {
  ASSERT_TRUE(test::runTask(wallets().refillWallet(5, 50, 100.25, "pw", "UPI", "")).value("success").toBool());
  ASSERT_TRUE(test::runTask(wallets().refillWallet(5, 50, 40, "pw", "Cash", "")).value("success").toBool());
  ASSERT_TRUE(wallet_refunds::owe("B-9", wallet_refunds::holderFields(50, "", ""), 1500));
  ASSERT_EQ(wallets().refundsOwed().size(), 1);
  const QVariantMap refund =
      test::runTask(wallets().payRefund(wallets().refundsOwed().first().value("ref").toString(), "pw"));
  ASSERT_TRUE(refund.value("success").toBool()) << refund.value("error").toString().toStdString();
  EXPECT_EQ(backend().requestsTo("POST", "/api/wallet/refill").size(), 3);

  const DayFigures f = dayOf(clock->now().date());
  // By hand: 10025 by UPI, 4000 in cash; the refund's 1500 is neither.
  EXPECT_EQ(paiseOf(f.digitalSales), 10025);
  EXPECT_EQ(paiseOf(f.cashSales), 4000);
  EXPECT_EQ(f.refillsCount, 2);
}

// The list is written whole with every refill: an entry from before the
// first day the money views show goes then, unless its refill is still
// journalled (a refusal must still find it); every day a view can show keeps
// its refills.
TEST_F(RefillsTakenTest, ARefillOlderThanEveryViewGoesUnlessItIsStillOnItsWay) {
  const QString journal = QStringLiteral("refills_taken_test_journal");
  auto at = [](QDate day, QTime time) { return QDateTime(day, time).toMSecsSinceEpoch(); };
  struct Case {
    const char* ref;
    qint64 at;
    bool journalled;
    bool stays;
  };
  const QList<Case> cases = {
      {"before every view, delivered", at(QDate(2019, 12, 31), QTime(23, 59)), false, false},
      {"before every view, still on its way", at(QDate(2019, 6, 1), QTime(10, 0)), true, true},
      {"the first day a view shows", at(QDate(2020, 1, 1), QTime(0, 0)), false, true},
      {"last year", at(QDate(2025, 3, 1), QTime(9, 0)), false, true},
  };
  QJsonArray taken;
  QJsonArray moves;
  for (const Case& c : cases) {
    taken.append(QJsonObject{{"ref", c.ref}, {"at", c.at}, {"paise", 1000}, {"mode", "Cash"}});
    if (c.journalled) moves.append(QJsonObject{{"ref", c.ref}, {"kind", "refill"}});
  }
  prefs().setString(refills_taken::kKey, QString::fromUtf8(QJsonDocument(taken).toJson(QJsonDocument::Compact)));
  prefs().setString(journal, QString::fromUtf8(QJsonDocument(moves).toJson(QJsonDocument::Compact)));

  const QJsonObject move{{"ref", "today"}, {"kind", "refill"}, {"amount", 250.5}, {"created_at", clock->now().toMSecsSinceEpoch()}};
  ASSERT_TRUE(refills_taken::journalWith(journal, move, QStringLiteral("Cash")));

  QStringList left;
  for (const TakenRefill& r : refills_taken::all()) left << r.ref;
  for (const Case& c : cases) EXPECT_EQ(left.contains(c.ref), c.stays) << c.ref;
  EXPECT_TRUE(left.contains("today"));
  // Each day a view can show still counts its refill.
  for (const QDate day : {QDate(2020, 1, 1), QDate(2025, 3, 1), clock->now().date()})
    EXPECT_EQ(dayOf(day).refillsCount, 1) << day.toString(Qt::ISODate).toStdString();
}

}  // namespace
}  // namespace tallimor
