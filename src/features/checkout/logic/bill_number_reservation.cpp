/*
 * Works out a bill's number and moves the series on before the caller gets it. Both routes derive
 * the number from the ledger's known numbers, tell the ledger it is given, and answer either a
 * refusal or a reservation. Offline, the next sequence goes to the preferences at once or back to
 * the caller; online, the next receipt prefix is saved through the business settings, which the
 * coroutine waits for. A bill under edit can keep its old number through keptBillNumber instead.
 */
#include "features/checkout/logic/bill_number_reservation.h"

#include "core/platform/preferences_store.h"
#include "core/providers/business_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/checkout/logic/bill_number_ledger.h"
#include "features/orders/providers/orders_provider.h"

namespace tallimor {

namespace {

CheckoutRefusal notStored(const QString& why) {
  return CheckoutRefusal{QStringLiteral("Error"), QStringLiteral("Could not save the bill: ") + why};
}

using Reservation = std::variant<CheckoutRefusal, ReservedBillNumber>;

// The alternative is picked by position, so 0 must stay the refusal and 1 the reservation, in the
// order the variant lists them.
Reservation refused(const QString& why) { return Reservation(std::in_place_index<0>, notStored(why)); }
Reservation reserved(QString number, std::optional<QString> taken) {
  return Reservation(std::in_place_index<1>, ReservedBillNumber{std::move(number), std::move(taken), QJsonObject()});
}
Reservation reservedWithSequence(QString number, int nextSequence) {
  return Reservation(std::in_place_index<1>, ReservedBillNumber{std::move(number), std::nullopt,
                                                                QJsonObject{{kOfflineEstSequenceKey, nextSequence}}});
}

}  // namespace

std::optional<QString> keptBillNumber(const QList<OrderModel>& orders, std::optional<qint64> editingId) {
  if (!editingId) return std::nullopt;
  for (const OrderModel& o : orders) {
    if (o.id != *editingId) continue;
    if (o.orderNumber.startsWith(QStringLiteral("ONL"))) return std::nullopt;
    return o.orderNumber;
  }
  return std::nullopt;
}

QCoro::Task<std::variant<CheckoutRefusal, ReservedBillNumber>> reserveBillNumber(ProviderContainer& ref, bool offline,
                                                                                QDateTime now, SequenceWrite sequence) {
  BillNumberLedger& ledger = ref.read(billNumberLedgerProvider);
  auto& business = ref.read(businessSettingsProvider);
  const BusinessSettingsModel settings = business.state();

  if (offline) {
    auto prefs = PreferencesStore::instance();
    const OfflineBillNumber n =
        offlineBillNumber(settings.receiptIdPrefix, prefs->getInt(kOfflineEstSequenceKey), ledger.known());
    if (sequence == SequenceWrite::WithBill) {
      ledger.give(n.number, now);
      co_return reservedWithSequence(n.number, n.nextSequence);
    }
    // The write comes before the ledger hears of the number. When it fails the bill is refused and
    // the ledger stays as it was, so a later try may be offered the same number without any bill
    // repeating it.
    if (!prefs->setInt(kOfflineEstSequenceKey, n.nextSequence)) {
      TWARN(lcSync) << "Bill numbering: the offline sequence could not be stored: " << prefs->lastError();
      co_return refused(prefs->lastError().isEmpty() ? QStringLiteral("the bill sequence could not be stored")
                                                     : prefs->lastError());
    }
    ledger.give(n.number, now);
    co_return reserved(n.number, std::nullopt);
  }

  const OnlineBillNumber n = onlineBillNumber(settings.receiptIdPrefix, ledger.known(), now);
  // Given before the wait: a press meanwhile must not give it again.
  ledger.give(n.number, now);
  BusinessSettingsModel::Changes change;
  change.receiptIdPrefix = n.nextPrefix;
  // Other presses can run while this waits. With ZT-0008 given here, the next one finds it in the
  // ledger and moves on to ZT-0009. A refusal does not take the number back, so it stays as a gap.
  const std::optional<QString> error = co_await business.saveSettings(settings.copyWith(change));
  if (error) {
    TWARN(lcSync) << "Bill numbering: the receipt prefix could not be stored: " << *error;
    co_return refused(*error);
  }
  co_return reserved(n.number, n.taken);
}

}  // namespace tallimor
