#pragma once

#include "features/counter/models/hold_order.h"
#include "features/orders/models/order_model.h"
#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor {

// What each section of the live dashboard shows, worked out afresh at every
// rebuild from the stores and "now"; nothing here is kept between rebuilds.

// A ticket the kitchen still has to make today.
struct KitchenTicket {
  OrderModel order;
  QString label;
  QString customer;  // empty for walk-ins
  QString items;     // empty when the lines cannot be read
  QString timer;
  bool urgent = false;
};

// What the one-second tick keeps from one tick to the next: which orders of
// the store's list are pending. Telling them costs a look at every order the
// shop has kept, and the list changes far less often than once a second. The
// list is held, so a later list can never pass for it by sharing its address.
class KitchenTicketsMemo {
 public:
  const QList<qsizetype>& pendingOf(const QList<OrderModel>& orders);

 private:
  QList<OrderModel> orders_;
  QList<qsizetype> pending_;
  bool known_ = false;
};

// Whether a bill can show in a section of the dashboard on `today`: made
// that day, picked up that day, to be delivered, owing its balance, or a hall
// invoice. The sections read only such bills; the test reads a bill's lines
// only when they name a pickup.
class ShownOnDashboard {
 public:
  explicit ShownOnDashboard(const QDate& today);
  bool operator()(const OrderModel& order) const;

 private:
  QDate today_;
  qint64 from_ = 0;
  qint64 to_ = 0;
};

// Pending orders of today (by pickup line, else by creation day), oldest first.
// With a memo, the pending orders of a list seen before are not looked for again.
QList<KitchenTicket> kitchenTickets(const QList<OrderModel>& orders, const QStringList& selection,
                                    const QList<Category>& categories, const QDateTime& now,
                                    KitchenTicketsMemo* memo = nullptr);
// Token with "#", else the last 6 characters of a long order number.
QString kitchenTicketLabel(const OrderModel& order);
// Token with "#", else the order number with "ORD-" turned into "#".
QString readyTicketLabel(const OrderModel& order);

// Ready, completed or finished orders of today, at most 12, in the list's order.
QList<OrderModel> readyQueue(const QList<OrderModel>& orders, const QStringList& selection,
                             const QList<Category>& categories, const QDate& today);

// Names of at most 5 tracked products that ran out.
QStringList soldOutNames(const QList<Product>& products);

// Share of the fixed daily goal reached by today's bills, 0 to 100, summed in cents.
inline constexpr double kDailySalesGoal = 10000;
int goalPercent(const QList<OrderModel>& orders, const QDate& today);

struct DeliveryRow {
  QString time;
  QString item;
  QString customer;
};
// At most 4 advance or timed orders, in the list's order.
QList<DeliveryRow> deliveryRows(const QList<OrderModel>& orders, const QDateTime& now);

struct BookingRow {
  QString time;
  QString customer;
  QString phone;  // empty when the booking has none
  // What tells this booking from the day's others from one read to the next:
  // its hall, times and customer. Not its id: a booking made here shows under
  // a local id until the back end's answer gives it its own. Two bookings
  // alike in all of these are told apart by their order.
  QString key;
};
// Today's bookings; `orders` is empty while the order list has no value.
QList<BookingRow> bookingRows(const QList<QJsonObject>& bookings, const QList<OrderModel>& orders,
                              const QDate& today);

// One parked bill of the live counter.
struct CounterTile {
  QString id;           // the parked bill's own
  QString label;        // the bill's label, empty when it has none
  QString items;        // first three lines and "+ N more..."
  qint64 ageMinutes = 0;
  bool late = false;
  int lineCount = 0;
  QString tableNo;      // empty when not at a table
  QString amount;       // "₹" and the total without decimals
};
QList<CounterTile> counterTiles(const QList<HoldOrder>& bills, const QDateTime& now);

}  // namespace tallimor
