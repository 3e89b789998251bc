#pragma once

#include "features/checkout/logic/checkout_rules.h"
#include "features/checkout/models/party_hall_cart_model.h"
#include "features/counter/models/cart_item.h"
#include "features/customers/models/customer.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor {

// "2x Chocolate Cake (Msg: Happy Birthday, Date: 05 Jun 2025), 1x Tea".
QString itemsSummary(const QList<CartItem>& lines);

// "Party Hall : Lotus 05-06-2025 ( 18:30 to 22:00 pm )".
QString partyHallText(const PartyHallCartModel& booking);

// The name a bill's customer is shown and recorded under.
QString customerDisplayName(const QString& typedName, const QString& activeTable);

// A new phone under a name other customers already carry gets the first free
// "-n", so the customer list can tell the two people apart.
QString distinctCustomerName(const QString& displayName, const QString& phone, const QList<Customer>& customers);

struct BillTagsInput {
  double advance = 0;
  std::optional<QString> partyHallText;
  QString activeTable;
  QString phone;
  QString address;
  bool isPickup = true;
  std::optional<QString> offerName;
};
QStringList billTags(const BillTagsInput& in);

// Everything the order map is made of, already decided.
struct BillRecordInput {
  // A new bill's id; an edited bill keeps the one it has.
  std::optional<qint64> id;
  int tokenNumber = 1;
  QString orderNumber;
  CheckoutEntries entries;
  SettledPayment payment;
  std::optional<WalletHolder> wallet;
  QString displayName;  // after the suffix
  double subtotal = 0;
  double discount = 0;
  double gst = 0;
  double grandTotal = 0;
  QStringList tags;
  QString status = QStringLiteral("Pending");
  QDateTime createdAt;  // local
  QList<CartItem> lines;
};
QJsonObject buildOrderMap(const BillRecordInput& in);

// The order map with its compact JSON text, the bytes the queue, the vault and
// the cache store: written from the lines' own texts rather than encoded again
// from the map, whose lines are most of it and are there twice.
struct BillOrder {
  QJsonObject map;
  QByteArray text;  // byte for byte what Qt's JSON writer makes of `map`
};
BillOrder buildBillOrder(const BillRecordInput& in);

}  // namespace tallimor
