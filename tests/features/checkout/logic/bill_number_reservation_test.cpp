/*
 * Checks that each new bill gets a number no earlier bill has, online and offline. A test sets the
 * receipt prefix, puts earlier bills in a queue, the vault, the order list or the back end, and
 * then asks reserveBillNumber for the next number. It then looks at what was stored, because the
 * following number must be on disk before a bill may use the current one. Online numbers advance
 * the prefix, while offline ones run on a sequence of their own.
 */
#include "features/checkout/logic/bill_number_reservation.h"

#include "core/database/database_helper.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/settings_fixture.h"
#include "core/services/offline_vault_service.h"
#include "features/checkout/logic/bill_number_ledger.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Passed to each reservation, as the day of a bill takes part in choosing its number.
const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 0));

// Without a valid time the bill has no created_at at all, so it can stand for a record whose day
// is unknown.
QJsonObject storedBill(const QString& number, const QDateTime& at = {}) {
  QJsonObject m{{QStringLiteral("order_number"), number}};
  if (at.isValid()) m.insert(QStringLiteral("created_at"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  return m;
}

class BillNumberReservation : public test::SettingsTest {
 protected:
  // A fatal check inside a helper leaves the helper and not the test, so a failed save shows as a
  // failure while the test goes on.
  void setPrefix(const QString& prefix) {
    auto& business = ref->read(businessSettingsProvider);
    ASSERT_EQ(test::runTask(business.saveSettings(business.state().copyWith({.receiptIdPrefix = prefix}))),
              std::nullopt);
  }
  // Writes the pending list straight into the preferences and replaces what was there, without
  // going through the orders provider.
  void queue(const QJsonArray& bills) {
    ASSERT_TRUE(prefs().setString(OrdersNotifier::kPendingOrdersKey,
                                  QString::fromUtf8(QJsonDocument(bills).toJson(QJsonDocument::Compact))));
  }
  std::variant<CheckoutRefusal, ReservedBillNumber> reserve(bool offline) {
    return test::runTask(reserveBillNumber(*ref, offline, kNow));
  }
};

TEST_F(BillNumberReservation, OnlineMovesPastAQueuedNumberAndStoresTheNextPrefixFirst) {
  setPrefix(QStringLiteral("ZT-0005"));
  queue(QJsonArray{storedBill(QStringLiteral("ZT-0005"), kNow.addDays(-1))});

  const auto got = reserve(false);
  // The refusal's text is read just when the check fails; reading it from a variant that holds a
  // number would throw.
  ASSERT_TRUE(std::holds_alternative<ReservedBillNumber>(got)) << std::get<CheckoutRefusal>(got).text.toStdString();
  EXPECT_EQ(std::get<ReservedBillNumber>(got).number, QStringLiteral("ZT-0006"));
  // The result also reports ZT-0005, the number that was passed over, although its bill is from
  // the day before.
  EXPECT_EQ(std::get<ReservedBillNumber>(got).taken, QStringLiteral("ZT-0005"));

  // What a restart reads: the next prefix is already on disk.
  restart();
  test::runTask(ref->read(businessSettingsProvider).loadSettings());
  // One past the number given: ZT-0006 went to the bill, so ZT-0007 is stored for the next.
  EXPECT_EQ(ref->read(businessSettingsProvider).state().receiptIdPrefix, QStringLiteral("ZT-0007"));
}

TEST_F(BillNumberReservation, OfflineAfterALostSequenceNeverRepeatsAVaultedNumber) {
  setPrefix(QStringLiteral("ZT-0042"));
  // The vault holds EST004 while no sequence is stored, as after losing the preferences. Starting
  // again from 1 would reach EST004 a second time.
  ASSERT_TRUE(OfflineVaultService::savePendingOrder(storedBill(QStringLiteral("ZT-EST004"))));

  const auto got = reserve(true);
  ASSERT_TRUE(std::holds_alternative<ReservedBillNumber>(got));
  EXPECT_EQ(std::get<ReservedBillNumber>(got).number, QStringLiteral("ZT-EST005"));
  // The stored sequence is the next one to give, 5 + 1 = 6.
  EXPECT_EQ(prefs().getInt(kOfflineEstSequenceKey), 6);
  // Offline bills leave the prefix alone.
  EXPECT_EQ(ref->read(businessSettingsProvider).state().receiptIdPrefix, QStringLiteral("ZT-0042"));
}

TEST_F(BillNumberReservation, ASequenceThatCannotBeStoredRefusesTheBill) {
  setPrefix(QStringLiteral("ZT-0042"));
  // The prefix has to be saved before this, as the store takes no more writes from here on.
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(prefs().filePath()));

  // Both ways need a write of their own, the sequence offline and the prefix online, so both have
  // to refuse.
  for (bool offline : {true, false}) {
    const auto got = reserve(offline);
    ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(got)) << "offline " << offline;
    EXPECT_TRUE(std::get<CheckoutRefusal>(got).text.startsWith(QStringLiteral("Could not save the bill: ")))
        << std::get<CheckoutRefusal>(got).text.toStdString();
  }
  EXPECT_FALSE(prefs().contains(kOfflineEstSequenceKey));
}

// The checkout reads the stored record again only when the state may differ
// from it; a save the disk refused is such a case, and its prefix numbers no bill.
TEST_F(BillNumberReservation, APrefixWhoseSaveWasRefusedNumbersNoBill) {
  setPrefix(QStringLiteral("ZT-0042"));
  auto& business = ref->read(businessSettingsProvider);
  // Brings the state in line with the stored record first, so that the refused save below is what
  // makes them differ.
  test::runTask(business.loadUnlessCurrent());
  // The row can no longer be written; the preferences still hold the stored prefix.
  QSqlQuery drop(test::runTask(DatabaseHelper::instance().database()));
  ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE business_settings")));
  // A value here is the error: the save must fail for the rest to mean anything.
  ASSERT_TRUE(test::runTask(business.saveSettings(business.state().copyWith({.receiptIdPrefix = "QQ-0900"}))));

  test::runTask(business.loadUnlessCurrent());
  EXPECT_EQ(business.state().receiptIdPrefix, QStringLiteral("ZT-0042"));
  const auto got = reserve(true);
  ASSERT_TRUE(std::holds_alternative<ReservedBillNumber>(got));
  // The letters before the dash carry over into offline numbers, so a kept QQ-0900 would show up
  // as QQ here.
  EXPECT_TRUE(std::get<ReservedBillNumber>(got).number.startsWith(QStringLiteral("ZT-EST")))
      << std::get<ReservedBillNumber>(got).number.toStdString();
}

TEST_F(BillNumberReservation, NoNumberIsGivenTwiceWhereverTheBillsComeFrom) {
  // These services are shared by the whole process, so bills left by other tests would change the
  // numbers expected here.
  OfflineVaultService::resetForTesting();
  OrderUploads::instance().resetForTesting();
  OrderDelivery::instance().resetForTesting();
  backend.on("GET", "/api/orders", test::ScriptedResponse::json(QJsonArray{}));
  offline("POST", "/api/orders");
  auto text = [](const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
  QStringList given;
  int stored = 0;
  // A press: the number, then the bill stored as the checkout stores it.
  auto number = [&](std::variant<CheckoutRefusal, ReservedBillNumber> got, const QDateTime& at) {
    // A fatal check cannot be used in a function that returns a value, so the failure is recorded
    // and an empty number returned.
    if (!std::holds_alternative<ReservedBillNumber>(got)) {
      ADD_FAILURE() << std::get<CheckoutRefusal>(got).text.toStdString();
      return QString();
    }
    const QString n = std::get<ReservedBillNumber>(got).number;
    QJsonObject bill{{QStringLiteral("order_number"), n}, {QStringLiteral("created_at"), text(at)},
                     {QStringLiteral("total"), 10.0}};
    // Storing the bill is part of the step: later reservations learn from it that the number is
    // gone.
    EXPECT_EQ(ref->read(ordersProvider).createOrder(bill), std::nullopt) << n.toStdString();
    ++stored;
    given << n;
    return n;
  };
  auto press = [&](bool offline, const QDateTime& at) {
    return number(test::runTask(reserveBillNumber(*ref, offline, at)), at);
  };
  setPrefix(QStringLiteral("ZT-0005"));

  // Two presses in flight.
  auto first = reserveBillNumber(*ref, false, kNow);
  // Both are asked for before either is waited for, so the second must already see the first one's
  // number, though no bill is stored for it yet.
  auto second = reserveBillNumber(*ref, false, kNow);
  EXPECT_EQ(number(test::runTask(std::move(first)), kNow), QStringLiteral("ZT-0005"));
  EXPECT_EQ(number(test::runTask(std::move(second)), kNow), QStringLiteral("ZT-0006"));

  // A bill stored on another path (a balance receipt) with a higher number and a token.
  QJsonObject balance{{QStringLiteral("order_number"), QStringLiteral("ZT-0020")},
                      {QStringLiteral("created_at"), text(kNow)},
                      {QStringLiteral("token_number"), QStringLiteral("7")}};
  ASSERT_EQ(ref->read(ordersProvider).createOrder(balance), std::nullopt);
  ++stored;
  EXPECT_EQ(press(false, kNow), QStringLiteral("ZT-0021"));
  // The balance receipt carried token 7, so the next token of that day is 8.
  EXPECT_EQ(ref->read(billNumberLedgerProvider).known().nextToken(kNow.date()), 8);

  // Another till's bill of today, higher still, arrives with the back end's list.
  backend.on("GET", "/api/orders",
             test::ScriptedResponse::json(QJsonArray{QJsonObject{{QStringLiteral("id"), 900},
                                                                 {QStringLiteral("order_number"), QStringLiteral("ZT-0040")},
                                                                 {QStringLiteral("created_at"), text(kNow)},
                                                                 {QStringLiteral("status"), QStringLiteral("Pending")},
                                                                 {QStringLiteral("total"), 50}}}));
  auto& orders = ref->read(ordersProvider);
  // A fetch begun earlier could still bring the empty list, so it has to end before the new one
  // starts.
  ASSERT_TRUE(test::waitUntil([&] { return !orders.isFetching(); }));
  test::runTask(orders.fetchOrders());
  EXPECT_EQ(press(false, kNow), QStringLiteral("ZT-0041"));

  // Offline, with the stored sequence lost in between.
  EXPECT_EQ(press(true, kNow), QStringLiteral("ZT-EST001"));
  // EST001 is known from its stored bill alone now, and the next number is still EST002.
  ASSERT_TRUE(prefs().remove(kOfflineEstSequenceKey));
  EXPECT_EQ(press(true, kNow), QStringLiteral("ZT-EST002"));

  // A new day whose prefix points at numbers given yesterday.
  const QDateTime tomorrow = kNow.addDays(1);
  setPrefix(QStringLiteral("ZT-0005"));
  // On a new day the prefix is followed and just the numbers already given are skipped: 0005 and
  // 0006 are gone, 0007 is free, although the day before reached 0041.
  EXPECT_EQ(press(false, tomorrow), QStringLiteral("ZT-0007"));

  // After a restart only the disk knows what was given.
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("POST", "/api/orders").size() >= stored; }));
  restart();
  setPrefix(QStringLiteral("ZT-0005"));
  EXPECT_EQ(press(false, tomorrow), QStringLiteral("ZT-0008"));
  setPrefix(QStringLiteral("ZT-0005"));
  // Back on the first day the count goes on from that day's highest, ZT-0041, and not from the gap
  // after the prefix.
  EXPECT_EQ(press(false, kNow), QStringLiteral("ZT-0042"));
  ASSERT_TRUE(prefs().remove(kOfflineEstSequenceKey));
  EXPECT_EQ(press(true, kNow), QStringLiteral("ZT-EST003"));
  // A set drops repeats, so equal sizes mean that no number was given twice.
  EXPECT_EQ(QSet<QString>(given.begin(), given.end()).size(), given.size()) << given.join(' ').toStdString();
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("POST", "/api/orders").size() >= stored; }));
}

// An edit keeps its number when the order is in the list and was numbered at the counter. The ONL
// number, an id that is not loaded and no id at all each give nothing.
TEST(KeptBillNumber, OnlyALoadedCounterBillKeepsItsNumber) {
  OrderModel counter;
  counter.id = 3;
  counter.orderNumber = QStringLiteral("ZT-0003");
  OrderModel online;
  online.id = 4;
  online.orderNumber = QStringLiteral("ONL-0044");
  const QList<OrderModel> orders{counter, online};
  EXPECT_EQ(keptBillNumber(orders, 3), QStringLiteral("ZT-0003"));
  EXPECT_EQ(keptBillNumber(orders, 4), std::nullopt);
  EXPECT_EQ(keptBillNumber(orders, 9), std::nullopt);
  EXPECT_EQ(keptBillNumber(orders, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tallimor
