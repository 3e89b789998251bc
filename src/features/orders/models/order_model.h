#pragma once

#include "core/utils/json_fields.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor {

// The fields of an order map that a bill is read from.
namespace order_field {
enum : std::size_t {
  id, order_number, customer_id, delivery_time, subtotal, discount, gst, total, special_instructions, status,
  items_summary, items_json, items, payment_mode, advance_payment, cash_received, split_upi_amount, token_number,
  customer_name, customer_phone, created_at, count
};
}  // namespace order_field

// Where each field sits in one order map, or in an unchanged copy of it.
using OrderFields = json::FieldWalk<order_field::count>::Found;
OrderFields findOrderFields(const QJsonObject& map);

// One bill as every screen sees it. Built leniently from the order maps of the
// back end, the cache and the offline queue: a missing or malformed value never
// fails, it falls back as documented per field.
struct OrderModel {
  qint64 id = 0;
  QString orderNumber;
  // The customer as displayed, never empty ("Walk-in" when nothing names one).
  QString customerId = QStringLiteral("Walk-in");
  std::optional<QString> deliveryTime;
  double subtotal = 0;
  double discount = 0;
  double gst = 0;
  double total = 0;
  std::optional<QString> specialInstructions;
  QString status = QStringLiteral("Completed");
  std::optional<QString> itemsSummary;
  std::optional<QString> itemsJson;
  std::optional<QString> paymentMode;
  std::optional<double> advancePayment;
  std::optional<double> cashReceived;
  std::optional<double> splitUpiAmount;
  std::optional<QString> tokenNumber;
  std::optional<QString> customerName;
  std::optional<QString> customerPhone;
  QDateTime createdAt;

  static OrderModel fromJson(const QJsonObject& map);
  // The same, its fields already found in the map: a reader that looked at
  // the map first walks its keys once.
  static OrderModel fromJson(const QJsonObject& map, const OrderFields& fields);
  // The twenty keys in their fixed order; absent values are written as null.
  QJsonObject toJson() const;

  struct Changes {
    std::optional<QString> paymentMode;
    std::optional<QString> specialInstructions;
    std::optional<QString> status;
    std::optional<QString> tokenNumber;
  };
  // A copy with the given fields replaced: copyWith({.status = "Accepted"}).
  OrderModel copyWith(const Changes& changes = {}) const;

  // True while the balance of a credit or advance bill is still to be collected.
  bool isPendingAdvance() const;
  // Who the bill is for, as a list shows it: `customerId`, unless that is a
  // wallet or account record number or a placeholder; then the bill's own
  // name as the receipt prints it, else "Customer (<phone>)".
  QString shownCustomer() const;

  bool operator==(const OrderModel&) const = default;
};

// Reading and writing the tagged text of `special_instructions`: segments split
// at "|", each a tag name followed by its value, or a bare marker.
// A date and time as the back end, the caches and the local tables write it:
// "yyyy-MM-dd HH:mm:ss" as local time, or ISO-8601 (a "Z" or an offset is
// converted to local time). None when absent or unreadable.
std::optional<QDateTime> readDateTime(const QJsonValue& v);

namespace order_tags {

inline const QString kAdvance = QStringLiteral("ADVANCE:");
inline const QString kPartyHallText = QStringLiteral("PARTY_HALL_TEXT:");
inline const QString kTable = QStringLiteral("TABLE:");
inline const QString kPhone = QStringLiteral("PHONE:");
inline const QString kDeliveryAddress = QStringLiteral("DELIVERY_ADDRESS:");
inline const QString kCustomer = QStringLiteral("Customer: ");
inline const QString kBalanceCleared = QStringLiteral("BALANCE_CLEARED");
inline const QString kBalanceClearedBy = QStringLiteral("BALANCE_CLEARED_BY:");
inline const QString kClearedAt = QStringLiteral("CLEARED_AT:");
inline const QString kBalanceDueReceipt = QStringLiteral("BALANCE_DUE_RECEIPT");
inline const QString kOrigInv = QStringLiteral("ORIG_INV:");
inline const QString kOrigAdv = QStringLiteral("ORIG_ADV:");
inline const QString kOrigTot = QStringLiteral("ORIG_TOT:");
inline const QString kOrigDate = QStringLiteral("ORIG_DATE:");
inline const QString kInstantOffer = QStringLiteral("INSTANT_OFFER:");
inline const QString kPercent = QStringLiteral("PERCENT:");
inline const QString kPartialPayment = QStringLiteral("PARTIAL_PAYMENT:₹");
inline const QString kSettledFromCredit = QStringLiteral("SETTLED_FROM_CREDIT:");
inline const QString kSettledAt = QStringLiteral("SETTLED_AT:");

// The trimmed segments of a tag text.
QStringList segments(const QString& text);
// The value of the first segment that begins with `tag`.
std::optional<QString> firstValue(const QString& text, const QString& tag);
// The values of every segment that begins with `tag`, in order.
QStringList allValues(const QString& text, const QString& tag);
// True when a segment is exactly the bare marker.
bool hasMarker(const QString& text, const QString& marker);

// A bill's tag text as a person reads it: known tags in words ("Credit
// settled in Cash", "Phone: 98…"), a note typed at the till as typed, tags
// the program does not know (or keeps for itself) dropped; parts joined by
// " · ". Every screen that shows the text shows this.
QString readable(const QString& text);

// The shortest text that reads back as `value`, with at least one decimal (500 -> "500.0").
QString shortestDecimal(double value);
// "ADVANCE:" segment of a bill paid in part.
QString advanceSegment(double advance);
// Appends the segments a full credit settlement writes, after " | ".
QString appendSettledFromCredit(const std::optional<QString>& text, const QString& paymentMode, const QDateTime& at);
// Appends the segment of a part payment, after " | ".
QString appendPartialPayment(const std::optional<QString>& text, double paid, const QString& paymentMode,
                             const QDateTime& at, double remaining);
// Appends the markers of a collected balance to the advance order's text.
QString appendBalanceCleared(const std::optional<QString>& text, const QString& balanceReceiptNumber,
                             const QDateTime& at);
// The text of the separate order that records a collected balance.
QString balanceReceiptText(const QString& originalNumber, double originalAdvance, double originalTotal,
                           const QString& phone, const QDateTime& originalCreatedAt);
// Replaces any earlier instant discount with the new amount and percentage.
QString withInstantDiscount(const std::optional<QString>& text, double amount, double percent, bool showDecimal);

}  // namespace order_tags
}  // namespace tallimor
