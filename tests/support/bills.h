#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace tallimor::test {

// A bill as the bill completion builds it: nested lines, and the lines again as
// JSON text, so that stored inside the queue's own JSON text it is escaped twice.
inline QJsonObject sampleBill(int n) {
  const QJsonArray items{
      QJsonObject{{"product_id", 3}, {"quantity", 2}, {"price", 120.5}, {"name", "Masala Dosa"},
                  {"customText", ""}, {"note", "less \"spicy\"\nno onion"}},
      QJsonObject{{"product_id", 9}, {"quantity", 1}, {"price", 40}, {"name", "Filter Coffee"},
                  {"modifiers", QJsonArray{QJsonObject{{"name", "Extra hot"}}}}},
  };
  return QJsonObject{
      {"id", 1700000000000.0 + n},
      {"order_number", QStringLiteral("INV-%1").arg(n)},
      {"customer_name", "Walk-in"},
      {"subtotal", 281.0},
      {"gst", 14.05},
      {"total", 295.05},
      {"payment_mode", "Cash"},
      {"special_instructions", "PHONE:98450|TABLE:T2"},
      {"status", "Pending"},
      {"created_at", "2025-05-30 09:15:42"},
      {"items", items},
      {"items_json", QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact))},
  };
}

// The preference value of `pending_orders`: the list as JSON text.
inline QString queueText(const QJsonArray& bills) {
  return QString::fromUtf8(QJsonDocument(bills).toJson(QJsonDocument::Compact));
}

}  // namespace tallimor::test
