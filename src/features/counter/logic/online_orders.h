#pragma once

#include "core/network/delivery_answer.h"
#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace tallimor {

class ProviderContainer;

// What the counter does with orders placed on the shop's online menu: ask
// once about each, cancel it, or accept it and park its lines as a held bill.
namespace online {

// The orders of `list` waiting for acceptance that nobody was asked about in
// this run; they count as asked from now on. The record is process-wide, so
// a counter built again (another page, a new window) never asks twice, and an
// order already waiting when the first counter appears is still asked.
QList<OrderModel> takeNewPending(const QList<OrderModel>& list);
void resetAskedForTesting();

struct AcceptOutcome {
  bool parked = false;
  QString table;           // the table the bill was parked under
  DeliveryAnswer answer;   // how the change to "Accepted" ended; refused when nothing was parked
  QString message;         // what the cashier is told when the back end took it
};

// Reads the order's lines first: when they cannot be read the order stays
// waiting (so it can be taken by hand) and nothing is parked. Otherwise marks
// it "Accepted" and, once the back end took that or it waits on this device,
// parks its lines under its table, name and phone. A refusal parks nothing
// and the order keeps waiting.
QCoro::Task<AcceptOutcome> accept(ProviderContainer& ref, OrderModel order);
// Marks the order "Cancelled"; a refusal keeps its status.
QCoro::Task<DeliveryAnswer> reject(ProviderContainer& ref, qint64 id);

}  // namespace online
}  // namespace tallimor
