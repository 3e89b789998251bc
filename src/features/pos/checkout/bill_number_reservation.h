#pragma once

#include "features/orders/models/order_model.h"
#include "features/pos/checkout/checkout_rules.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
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
};

// Gives a new bill its number and stores the next one (the receipt prefix
// online, `offline_est_sequence` offline) before answering: a crash or a
// failure after this leaves a gap in the series, never a repeat. A next
// number that cannot be stored refuses the bill.
QCoro::Task<std::variant<CheckoutRefusal, ReservedBillNumber>> reserveBillNumber(ProviderContainer& ref, bool offline,
                                                                                QDateTime now);

inline const QString kOfflineEstSequenceKey = QStringLiteral("offline_est_sequence");

}  // namespace tallimor
