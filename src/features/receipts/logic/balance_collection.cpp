/*
 * Works out what is needed to collect the rest of a partly paid bill as an order of its own:
 * receipt numbers, a token, a single cart line and the entries to store. The line from balanceLine
 * fits into a BalanceOrderInput, which balanceOrderEntries turns into key and value pairs and
 * toJsonObject into an object. balanceAlreadyCollected searches stored orders for an earlier
 * collection of the same bill. The functions work only on what they are given and change none of
 * it.
 */
#include "features/receipts/logic/balance_collection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringMatcher>

namespace tallimor {

namespace {

// Fills with zeros up to width but never cuts: 7 at width 4 gives "0007", 12345 stays "12345".
QString padded(qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

// QChar::isDigit would also accept the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool standing(const OrderModel& o) {
  return o.status.compare(QLatin1String("cancelled"), Qt::CaseInsensitive) != 0 &&
         o.status.compare(QLatin1String("deleted"), Qt::CaseInsensitive) != 0;
}

}  // namespace

// Digits at the end of the prefix give the first number and the width. "A0100" has stem "A", start
// 100 and width 4: with no matching orders the result is A0100 and A0101, and with A0120 stored it
// is A0121 and A0122. The start counts only while no stored number is found.
BalanceReceiptNumber nextBalanceReceiptNumber(const QString& receiptIdPrefix, const QList<OrderModel>& orders) {
  // The lazy first group leaves all closing digits to the second; a greedy one would leave it just
  // the last digit.
  static const QRegularExpression trailing(QStringLiteral("^(.*?)([0-9]+)$"));
  const QString prefix = receiptIdPrefix.trimmed();
  QString stem = prefix;
  qint64 start = 1;
  int width = 4;
  if (const QRegularExpressionMatch m = trailing.match(prefix); m.hasMatch()) {
    stem = m.captured(1);
    bool ok = false;
    start = m.captured(2).toLongLong(&ok);
    if (!ok) start = 1;
    width = int(m.captured(2).size());
  }
  qint64 highest = 0;
  for (const OrderModel& o : orders) {
    if (!o.orderNumber.startsWith(stem)) continue;
    const QStringView rest = QStringView(o.orderNumber).mid(stem.size());
    qsizetype digits = 0;
    while (digits < rest.size() && isAsciiDigit(rest[digits])) ++digits;
    // The digits must follow the stem directly: with stem "A", "AB12" is passed over, while
    // "A12-X" counts as 12.
    if (digits == 0) continue;
    bool ok = false;
    qint64 candidate = rest.first(digits).toLongLong(&ok);
    // A number too large for 64 bits becomes 0 and so can't be the highest.
    if (!ok) candidate = 0;
    if (candidate > highest) {
      highest = candidate;
      width = std::max(width, int(digits));
    }
  }
  const qint64 next = highest > 0 ? highest + 1 : start;
  return {stem + padded(next, width), stem + padded(next + 1, width)};
}

// Gives one more than the highest token of the day, or 1 when there is none: tokens 4 and 7 give
// 8. Orders numbered "ONL…" and tokens that are not whole numbers are left out.
int balanceTokenNumber(const QList<OrderModel>& orders, const QDate& today) {
  int highest = 0;
  bool any = false;
  for (const OrderModel& o : orders) {
    if (o.orderNumber.startsWith(QLatin1String("ONL")) || !o.createdAt.isValid()) continue;
    // The day is the local one, so the stored time is converted before its date is compared.
    if (o.createdAt.toLocalTime().date() != today || !o.tokenNumber) continue;
    bool ok = false;
    const int t = o.tokenNumber->trimmed().toInt(&ok);
    if (!ok) continue;
    if (!any || t > highest) highest = t;
    any = true;
  }
  return any ? highest + 1 : 1;
}

double balanceAmount(const ReceiptArgs& bill) { return bill.grandTotal - bill.advancePaid.value_or(0); }

// Quantity 1 and zero tax make the line come to exactly the balance. The names of the first bill's
// items survive only as custom text.
CartItem balanceLine(const ReceiptArgs& bill) {
  QStringList names;
  for (const CartItem& item : bill.items)
    if (!item.name.isEmpty()) names << item.name;
  CartItem line;
  line.id = QStringLiteral("balance_") + bill.orderNumber;
  line.name = bill.orderNumber + QStringLiteral(" (Balance)");
  line.price = balanceAmount(bill);
  line.quantity = 1;
  line.category = QStringLiteral("Balance");
  line.customText = names.join(QStringLiteral(", "));
  line.taxPercentage = 0;
  line.isTaxInclusive = false;
  return line;
}

// Text that is not a JSON array comes back unchanged. In an array, each object gets both keys as
// null, even if it lacked them, and other elements stay as they are.
QString withoutPickupTimes(const QString& itemsJson) {
  const QJsonDocument doc = QJsonDocument::fromJson(itemsJson.toUtf8());
  if (!doc.isArray()) return itemsJson;
  QJsonArray lines = doc.array();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (!lines.at(i).isObject()) continue;
    QJsonObject line = lines.at(i).toObject();
    line.insert(QStringLiteral("pickupDate"), QJsonValue::Null);
    line.insert(QStringLiteral("pickupTime"), QJsonValue::Null);
    // toObject() gave a copy, so the changed line has to be put back.
    lines[i] = line;
  }
  return QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
}

// A cancelled or deleted collection does not count, so the bill can be collected again.
bool balanceAlreadyCollected(const QList<OrderModel>& orders, const QString& billNumber) {
  static const QStringMatcher marker(order_tags::kBalanceDueReceipt);
  for (const OrderModel& o : orders) {
    // Runs over every stored bill whenever the list changes: most carry no
    // such marker and are passed over without splitting their tags.
    if (!o.specialInstructions || marker.indexIn(*o.specialInstructions) < 0 || !standing(o)) continue;
    const QString& tags = *o.specialInstructions;
    if (!order_tags::hasMarker(tags, order_tags::kBalanceDueReceipt)) continue;
    // Only the stored number is trimmed; billNumber must come without spaces around it.
    if (order_tags::firstValue(tags, order_tags::kOrigInv).value_or(QString()).trimmed() == billNumber) return true;
  }
  return false;
}

// A list of pairs keeps the entries in this order, which a QJsonObject would sort by key. The
// items go in as a string holding a JSON array, not as a nested array. Total and cash received are
// both the line's price, so the order is stored as paid in full.
QList<QPair<QString, QJsonValue>> balanceOrderEntries(const BalanceOrderInput& in) {
  const QString items = QString::fromUtf8(QJsonDocument(QJsonArray{in.line.toJson()}).toJson(QJsonDocument::Compact));
  return {
      {QStringLiteral("token_number"), in.tokenNumber},
      {QStringLiteral("order_number"), in.receiptNumber},
      {QStringLiteral("total"), in.line.price},
      {QStringLiteral("discount"), 0.0},
      {QStringLiteral("items_json"), items},
      {QStringLiteral("customer_name"), in.customerName.value_or(QStringLiteral("Customer"))},
      {QStringLiteral("customer_phone"), in.phone},
      {QStringLiteral("special_instructions"),
       order_tags::balanceReceiptText(in.firstBillNumber, in.advancePaid, in.firstBillTotal, in.phone,
                                      in.firstBillCreatedAt)},
      {QStringLiteral("payment_mode"), QStringLiteral("Cash")},
      {QStringLiteral("advance_payment"), 0.0},
      {QStringLiteral("cash_received"), in.line.price},
      {QStringLiteral("source"), QStringLiteral("POS")},
      {QStringLiteral("is_offline"), false},
  };
}

// The order of the entries is lost here, and of two equal keys the later one wins.
QJsonObject toJsonObject(const QList<QPair<QString, QJsonValue>>& entries) {
  QJsonObject o;
  for (const auto& [key, value] : entries) o.insert(key, value);
  return o;
}

}  // namespace tallimor
