#pragma once

#include "features/counter/models/cart_item.h"
#include "features/counter/models/hold_order.h"
#include "features/table_management/models/table_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

struct OrderModel;

// What the counter makes of held bills, tables and online orders, kept apart
// from the widgets so each rule can be checked on its own.
namespace held {

// The label a cart is parked under from the Hold button.
QString holdLabel(const std::optional<QString>& activeTable);

// --- which bills belong to which table --------------------------------------
//
// A bill names its table by its table number or by the start of its label.
// Matching is by whole names only: a table "Table-1" must never claim the
// bills of "Table-10", or parking one table's bill would light up another's
// chip and the wrong bill would be billed or cleared with it.

// True when `text` is `name`, or `name` followed by " •", "(" or " ".
bool labelNames(const QString& label, const QString& name);

// The bar's test: `shortName` and `fullName` of one table.
bool belongsToTable(const HoldOrder& hold, const QString& shortName, const QString& fullName);
// The strip's test against the active table's text.
bool stripMatches(const HoldOrder& hold, const QString& activeTable);
// The card's test against the active table's text, which is a full name.
bool cardMatches(const HoldOrder& hold, const QString& activeTable);

// --- tables ----------------------------------------------------------------

// The bar's full name: an empty or "DEFAULT" space adds nothing.
QString barFullName(const TableModel& table, const QList<SpaceModel>& spaces);
// The picker's full name, the text stored as the active table.
QString sheetFullName(const TableModel& table, const QList<SpaceModel>& spaces);
// The title the picker shows over a space's tables.
QString sheetSectionTitle(const SpaceModel& space);

QList<HoldOrder> tableHolds(const TableModel& table, const QList<SpaceModel>& spaces, const QList<HoldOrder>& holds);

// Tables with bills first, the one whose first bill is oldest leading; the
// rest keep the store's order.
QList<TableModel> barOrder(const QList<TableModel>& tables, const QList<SpaceModel>& spaces,
                           const QList<HoldOrder>& holds);

// The colour family of a card (index modulo 3: orange, green, red).
enum class Tint : int;

// Everything one chip of the bar shows, in bar order. The bills of each
// table are worked out once, however many figures are taken from them.
struct BarChip {
  TableModel table;
  QString fullName;
  int holdCount = 0;
  std::optional<int> tint;  // the Tint of its first bill's card
  bool active = false;
};
QList<BarChip> barChips(const QList<TableModel>& tables, const QList<SpaceModel>& spaces,
                        const QList<HoldOrder>& holds, const std::optional<QString>& activeTable);

enum class Tint : int { Orange, Green, Red };
Tint cardTint(int index);
// The family of a table's chip: that of its first bill's card; none without bills.
std::optional<Tint> chipTint(const TableModel& table, const QList<SpaceModel>& spaces, const QList<HoldOrder>& holds);
bool chipActive(const TableModel& table, const QList<SpaceModel>& spaces, const QList<HoldOrder>& holds,
                const std::optional<QString>& activeTable);

// --- a card ----------------------------------------------------------------

// hh:mm:ss since `createdAt`, hours not capped at 24.
QString elapsedText(const QDateTime& createdAt, const QDateTime& now);
// The same from whole seconds (none below 0).
QString elapsedText(qint64 seconds);
QString personText(const HoldOrder& hold);
QString phoneText(const HoldOrder& hold);
qint64 itemCount(const HoldOrder& hold);
// A line's name without a trailing "()" left by an empty modifier.
QString lineName(const QString& name);
double lineAmount(const CartItem& line);
// "+ N more items..." when more than `shown` lines exist, else empty.
QString moreItemsText(int lineCount, int shown = 3);

// --- online orders ---------------------------------------------------------

// The shortest decimal that reads back as `value`, whole amounts with ".0".
QString amountText(double value);
QString onlineCustomerText(const OrderModel& order);
QString onlineTable(const OrderModel& order);
QString onlineName(const OrderModel& order);
QString onlinePhone(const OrderModel& order);
QString onlineLabel(const QString& table, const QString& name, const QString& phone);

struct OnlineLines {
  QList<CartItem> lines;
  double total = 0;
  QString error;  // not empty when the lines could not be read; nothing is parked then
};
OnlineLines onlineLines(const std::optional<QString>& itemsJson);

// --- party-hall text -------------------------------------------------------

struct HallRef {
  QString hallName;  // empty when the text carries no date
  QString date;      // yyyy-MM-dd
  std::optional<QString> start;
};
HallRef parseHallText(const QString& text);
// The first booking of `hallId` on the date (and at the start when known).
std::optional<QJsonObject> findBooking(const QList<QJsonObject>& bookings, qint64 hallId, const HallRef& ref);

}  // namespace held
}  // namespace tallimor
