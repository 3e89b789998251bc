#pragma once

#include "features/counter/models/cart_item.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// A parked bill. `customerName` is its display label: a table, "Walk-in", or
// for online orders table + " • " + name + " (" + phone + ")"; the name, phone
// and table are parsed back from it when not given separately.
struct HoldOrder {
  QString id;  // "H" + at least three digits when parked here, else the back end's id
  QString customerName;
  QString realCustomerName;
  QString customerPhone;
  QList<CartItem> items;
  double totalAmount = 0;
  QDateTime createdAt;
  std::optional<qint64> onlineOrderId;
  std::optional<QString> tableNo;

  // The body the back end keeps: id, label, phone, total and the lines.
  QJsonObject toBackendJson() const;
  // Every field, for the held-bills file.
  QJsonObject toJson() const;
  // Nothing when `json` is not a held bill as toJson() writes it.
  static std::optional<HoldOrder> fromJson(const QJsonObject& json);

  bool operator==(const HoldOrder&) const = default;
};

namespace hold_label {
// The first 6 to 15 digits in parentheses; empty when none.
QString phone(const QString& label);
// The text after "•" up to the next "(", trimmed; empty when none.
QString name(const QString& label);
// The part before the first " • ", trimmed; empty when the label has none.
QString table(const QString& label);
}  // namespace hold_label

// A cart line from its JSON form as the back end returns it in a held bill's
// `items_json`: `product_id` may stand for `id`, numbers may come as texts,
// and only the fields a held bill carries are read.
CartItem cartLineFromRemoteJson(const QJsonObject& json);

// A cart line from its full JSON form (CartItem::toJson), every field kept.
CartItem cartLineFromJson(const QJsonObject& json);

// One bill of the back end's held-bills list as the pull reads it: numbers
// may come as texts, a "Z" time is kept as clock time, and `items_json` that
// is missing, empty, not a text or not a list gives no lines.
struct RemoteHold {
  QString id;
  QString label;
  QString phone;
  double total = 0;
  QDateTime createdAt;
  QList<CartItem> items;
};
RemoteHold readRemoteHold(const QJsonObject& json, const QDateTime& now);

// True for an id a held bill may carry: "H" + digits, or digits alone.
bool isValidHoldId(const QString& id);

}  // namespace tallimor
