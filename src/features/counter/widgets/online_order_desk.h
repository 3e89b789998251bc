#pragma once

#include "features/counter/models/hold_order.h"
#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace tallimor {

class ProviderContainer;

// The counter's ear for the online menu: asks the cashier about each order
// waiting for acceptance (once per run), and announces online orders that
// arrive as held bills.
class OnlineOrderDesk : public QObject {
  Q_OBJECT
 public:
  OnlineOrderDesk(ProviderContainer& ref, QWidget* anchor);

  void showOnlineOrderPopup(const OrderModel& order);
  QCoro::Task<void> acceptOnlineOrder(OrderModel order);
  void announce(const HoldOrder& hold);

  // What the announcement says, one text per line.
  static QString announcementText(const HoldOrder& hold, const QString& currency);

 private:
  void askAboutNew();

  ProviderContainer& ref_;
  QWidget* anchor_;
};

}  // namespace tallimor
