/*
 * Reads settlement records and their payments from JSON, writes them back under the same keys, and
 * decides when a record counts as settled. Small helpers give fields a fallback, so a missing
 * value does not stop the reading: an amount becomes 0, a text its default, and an optional id
 * stays empty. Both kinds write their times through creditTimeText.
 */
#include "features/credits/models/credit_settlement_model.h"

#include "core/platform/clock.h"
#include "core/utils/json_read.h"
#include "features/orders/models/order_model.h"

#include <QLocale>

namespace tallimor {
namespace {

QString text(const QJsonObject& o, const char* key, const QString& fallback = {}) {
  return json::readText(o.value(QLatin1String(key))).value_or(fallback);
}
// A whole number written as one: 12, "12", 12.0; 12.5 and "1,200" are not.
std::optional<qint64> whole(const QJsonObject& o, const char* key) { return json::readWhole(o.value(QLatin1String(key))); }
// A missing amount and a real 0 look alike from here on; the credit book uses the order's total
// when a record's is not positive.
double amount(const QJsonObject& o, const char* key) { return json::readReal(o.value(QLatin1String(key))).value_or(0); }
// Without a readable time the current one stands in, so reading the same JSON again later gives
// another time.
QDateTime timeOrNow(const QJsonObject& o, const char* key) {
  return readDateTime(o.value(QLatin1String(key))).value_or(Clock::instance().now());
}
QJsonValue orNull(const std::optional<qint64>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

}  // namespace

// The offset is dropped: on a device at UTC+2, 10:00 UTC is written as 12:00, and a reader must
// take it as local time.
QString creditTimeText(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

bool CreditSettlementModel::isSettled() const {
  // The status alone is enough, even when the amounts fall short.
  if (status.compare(QLatin1String("settled"), Qt::CaseInsensitive) == 0) return true;
  // With a total of 100, 99.995 paid is settled whatever the status says. Without the test for a
  // positive total, a record with both amounts 0 would count as settled.
  return totalAmount > 0 && settledAmount >= totalAmount - 0.01;
}

CreditSettlementModel CreditSettlementModel::fromJson(const QJsonObject& o) {
  CreditSettlementModel m;
  m.id = whole(o, "id").value_or(0);
  m.orderId = whole(o, "order_id");
  m.orderNumber = text(o, "order_number");
  // The struct's own default is passed as the fallback, so it is written in one place.
  m.customerName = text(o, "customer_name", m.customerName);
  m.customerPhone = text(o, "customer_phone");
  m.productsSummary = text(o, "products_summary");
  m.totalAmount = amount(o, "total_amount");
  m.settledAmount = amount(o, "settled_amount");
  m.status = text(o, "status", m.status);
  m.settledPaymentMode = json::readText(o.value(QStringLiteral("settled_payment_mode")));
  m.settledAt = readDateTime(o.value(QStringLiteral("settled_at")));
  m.createdAt = timeOrNow(o, "created_at");
  return m;
}

// The keys must stay the same as in fromJson; absent optional values are written as null rather
// than left out.
QJsonObject CreditSettlementModel::toJson() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("order_id"), orNull(orderId)},
          {QStringLiteral("order_number"), orderNumber},
          {QStringLiteral("customer_name"), customerName},
          {QStringLiteral("customer_phone"), customerPhone},
          {QStringLiteral("products_summary"), productsSummary},
          {QStringLiteral("total_amount"), totalAmount},
          {QStringLiteral("settled_amount"), settledAmount},
          {QStringLiteral("status"), status},
          {QStringLiteral("settled_payment_mode"), json::orNull(settledPaymentMode)},
          {QStringLiteral("settled_at"), settledAt ? QJsonValue(creditTimeText(*settledAt)) : QJsonValue(QJsonValue::Null)},
          {QStringLiteral("created_at"), creditTimeText(createdAt)}};
}

CreditPaymentTransactionModel CreditPaymentTransactionModel::fromJson(const QJsonObject& o) {
  CreditPaymentTransactionModel m;
  m.id = whole(o, "id").value_or(0);
  m.shopId = whole(o, "shop_id");
  // The settlement id is not optional here, so 0 means that none was read.
  m.creditSettlementId = whole(o, "credit_settlement_id").value_or(0);
  m.orderId = whole(o, "order_id");
  m.orderNumber = text(o, "order_number");
  m.customerName = text(o, "customer_name", m.customerName);
  m.customerPhone = text(o, "customer_phone");
  m.amountPaid = amount(o, "amount_paid");
  m.remainingBalance = amount(o, "remaining_balance");
  m.paymentMode = text(o, "payment_mode", m.paymentMode);
  m.paymentDate = timeOrNow(o, "payment_date");
  m.createdAt = timeOrNow(o, "created_at");
  return m;
}

QJsonObject CreditPaymentTransactionModel::toJson() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("shop_id"), orNull(shopId)},
          {QStringLiteral("credit_settlement_id"), creditSettlementId},
          {QStringLiteral("order_id"), orNull(orderId)},
          {QStringLiteral("order_number"), orderNumber},
          {QStringLiteral("customer_name"), customerName},
          {QStringLiteral("customer_phone"), customerPhone},
          {QStringLiteral("amount_paid"), amountPaid},
          {QStringLiteral("remaining_balance"), remainingBalance},
          {QStringLiteral("payment_mode"), paymentMode},
          {QStringLiteral("payment_date"), creditTimeText(paymentDate)},
          {QStringLiteral("created_at"), creditTimeText(createdAt)}};
}

}  // namespace tallimor
