#pragma once

#include "features/orders/models/order_model.h"
#include "features/receipts/logic/receipt_args.h"

#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// An amount taken off a reopened bill's grand total, kept in the bill's tags.

// What the discount dialog shows for the field's current entry. Applying a
// discount again starts from the same base: the earlier offer is added back.
struct InstantDiscountValues {
  double previousOffer = 0;
  double base = 0;
  double amount = 0;  // 0 when the entry is not a finite number
  double newTotal = 0;
  double percent = 0;

  // Above 0 and not above the base.
  bool valid() const { return amount > 0 && amount <= base; }
};

InstantDiscountValues instantDiscountValues(double currentGrandTotal, const std::optional<QString>& currentTags,
                                            const QString& entry);

// The tags after applying the values: earlier offer tags replaced.
QString appliedInstantDiscountTags(const std::optional<QString>& currentTags, const InstantDiscountValues& v,
                                   bool showDecimal);

// What saving the screen's discount writes to the stored bill.
struct InstantDiscountSave {
  qint64 orderId = 0;
  QString tags;
  double discount = 0;
  double total = 0;
  std::optional<double> cashReceived;  // a balance receipt only
};

// None when the store does not hold the bill. The bill's discount keeps the
// offers of earlier saves: the offer it was opened with is replaced by the
// current one.
std::optional<InstantDiscountSave> instantDiscountSave(const QList<OrderModel>& orders, const ReceiptArgs& bill,
                                                       double currentGrandTotal,
                                                       const std::optional<QString>& currentTags);

}  // namespace tallimor
