/*
 * Checks how a checkout gets its bill number and that the counter behind it is stored by the time
 * the number is handed out. The fixture writes a receipt prefix and queued bills into the
 * preferences, then reserve() runs the reservation at a fixed time and returns either a refusal or
 * a number. Online bills advance the prefix and offline bills a separate sequence, so the tests
 * read these back from the store. The last test needs no store: it looks in a list of loaded
 * orders for a number to keep.
 */
#include "features/pos/checkout/bill_number_reservation.h"

#include "core/providers/business_settings_provider.h"
#include "core/services/offline_vault_service.h"
#include "features/orders/providers/orders_provider.h"
#include "core/providers/settings_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 0));

// Without a valid time the bill has no created_at at all, like a stored bill whose day is unknown.
QJsonObject storedBill(const QString& number, const QDateTime& at = {}) {
  QJsonObject m{{QStringLiteral("order_number"), number}};
  if (at.isValid()) m.insert(QStringLiteral("created_at"), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  return m;
}

class BillNumberReservation : public test::SettingsTest {
 protected:
  void setPrefix(const QString& prefix) {
    auto& business = ref->read(businessSettingsProvider);
    ASSERT_EQ(test::runTask(business.saveSettings(business.state().copyWith({.receiptIdPrefix = prefix}))),
              std::nullopt);
  }
  void queue(const QJsonArray& bills) {
    ASSERT_TRUE(prefs().setString(OrdersNotifier::kPendingOrdersKey,
                                  QString::fromUtf8(QJsonDocument(bills).toJson(QJsonDocument::Compact))));
  }
  std::variant<CheckoutRefusal, ReservedBillNumber> reserve(bool offline) {
    return test::runTask(reserveBillNumber(*ref, offline, kNow));
  }
};

// The queue holds 0005, so the bill gets 0006, taken reports the number passed over, and the
// stored prefix becomes 0007, one past the number given.
TEST_F(BillNumberReservation, OnlineMovesPastAQueuedNumberAndStoresTheNextPrefixFirst) {
  setPrefix(QStringLiteral("ZT-0005"));
  queue(QJsonArray{storedBill(QStringLiteral("ZT-0005"), kNow.addDays(-1))});

  const auto got = reserve(false);
  ASSERT_TRUE(std::holds_alternative<ReservedBillNumber>(got)) << std::get<CheckoutRefusal>(got).text.toStdString();
  EXPECT_EQ(std::get<ReservedBillNumber>(got).number, QStringLiteral("ZT-0006"));
  EXPECT_EQ(std::get<ReservedBillNumber>(got).taken, QStringLiteral("ZT-0005"));

  // What a restart reads: the next prefix is already on disk.
  restart();
  test::runTask(ref->read(businessSettingsProvider).loadSettings());
  EXPECT_EQ(ref->read(businessSettingsProvider).state().receiptIdPrefix, QStringLiteral("ZT-0007"));
}

// No sequence is stored, so the vaulted EST004 decides: this bill gets 005, and the value stored
// is the next one to use, 6.
TEST_F(BillNumberReservation, OfflineAfterALostSequenceNeverRepeatsAVaultedNumber) {
  setPrefix(QStringLiteral("ZT-0042"));
  ASSERT_TRUE(OfflineVaultService::savePendingOrder(storedBill(QStringLiteral("ZT-EST004"))));

  const auto got = reserve(true);
  ASSERT_TRUE(std::holds_alternative<ReservedBillNumber>(got));
  EXPECT_EQ(std::get<ReservedBillNumber>(got).number, QStringLiteral("ZT-EST005"));
  EXPECT_EQ(prefs().getInt(kOfflineEstSequenceKey), 6);
  // Offline bills leave the prefix alone.
  EXPECT_EQ(ref->read(businessSettingsProvider).state().receiptIdPrefix, QStringLiteral("ZT-0042"));
}

TEST_F(BillNumberReservation, ASequenceThatCannotBeStoredRefusesTheBill) {
  setPrefix(QStringLiteral("ZT-0042"));
  // Comes after setPrefix, which needs a store it can write. From here on saving fails, for the
  // offline sequence as for the online prefix.
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(prefs().filePath()));

  for (bool offline : {true, false}) {
    const auto got = reserve(offline);
    ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(got)) << "offline " << offline;
    EXPECT_TRUE(std::get<CheckoutRefusal>(got).text.startsWith(QStringLiteral("Could not save the bill: ")))
        << std::get<CheckoutRefusal>(got).text.toStdString();
  }
  EXPECT_FALSE(prefs().contains(kOfflineEstSequenceKey));
}

// Order 4 is loaded, but its ONL- number marks an online order; 9 is not in the list, and the last
// call has no id. None of these three yields a number.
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
