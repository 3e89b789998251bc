#pragma once

#include "features/checkout/logic/checkout_rules.h"
#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace tallimor {

class ProviderContainer;

// The number an order taken back for editing keeps; none when it needs a new
// one (not found, or an online order whose "ONL" number is the back end's).
std::optional<QString> keptBillNumber(const QList<OrderModel>& orders, std::optional<qint64> editingId);

struct ReservedBillNumber {
  QString number;
  // A number the series pointed at that an earlier bill already carries.
  std::optional<QString> taken;
  // Preferences left for the caller to write with the bill (the offline
  // sequence, when asked to); empty when the reservation stored them itself.
  QJsonObject storeWithBill;
};

// When the offline sequence reaches the disk: before the number is answered,
// or in the one preferences write that queues the bill. The latter saves the
// checkout a synced write; it holds only when the bill goes to the queue in
// that write, which refuses the bill when it fails, so no saved bill carries
// a number the disk does not count.
enum class SequenceWrite { Now, WithBill };

// Gives a new bill its number and stores the next one (the receipt prefix
// online, `offline_est_sequence` offline) before answering, or offline with
// SequenceWrite::WithBill, leaves it in `storeWithBill`: a crash or a failure
// after the store leaves a gap in the series, never a repeat. A next number
// that cannot be stored refuses the bill. The number is held in memory from
// here on, so this process never gives it again either way.
QCoro::Task<std::variant<CheckoutRefusal, ReservedBillNumber>> reserveBillNumber(
    ProviderContainer& ref, bool offline, QDateTime now, SequenceWrite sequence = SequenceWrite::Now);

inline const QString kOfflineEstSequenceKey = QStringLiteral("offline_est_sequence");

}  // namespace tallimor
