#include "features/bills/dashboard/live_dashboard_logic.h"

#include "core/utils/paise.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/party_hall/models/hall_booking_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QDate localDay(const QDateTime& at) { return at.toLocalTime().date(); }

// The local day as an instant range: cheaper than turning every order's time
// to local time when the whole list is walked.
struct DayRange {
  explicit DayRange(const QDate& day)
      : from(day.startOfDay().toMSecsSinceEpoch()), to(day.addDays(1).startOfDay().toMSecsSinceEpoch()) {}
  bool holds(const QDateTime& at) const {
    const qint64 ms = at.toMSecsSinceEpoch();
    return at.isValid() && ms >= from && ms < to;
  }
  qint64 from;
  qint64 to;
};

// Numbers and texts alike, as a person reads them; null and absent read empty.
QString jsonText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble() || v.isBool()) return v.toVariant().toString();
  return {};
}

std::optional<QJsonArray> itemLines(const OrderModel& order) {
  if (!order.itemsJson) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(order.itemsJson->toUtf8());
  if (!doc.isArray()) return std::nullopt;
  return doc.array();
}

// The first line that carries a pickup date; later lines never count.
std::optional<QJsonObject> pickupLine(const QJsonArray& lines) {
  for (const QJsonValue& v : lines) {
    if (!v.isObject()) continue;
    const QJsonValue date = v.toObject().value(QStringLiteral("pickupDate"));
    if (!date.isUndefined() && !date.isNull()) return v.toObject();
  }
  return std::nullopt;
}

bool statusIs(const QString& status, QStringView wanted) {
  return QStringView(status).trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
}

// Most orders carry no pickup date at all: seen in the text, they need no
// parsing to be judged by their creation day.
bool mayHavePickup(const OrderModel& order) {
  return order.itemsJson && order.itemsJson->contains(QLatin1String("pickupDate"));
}

std::optional<QDate> pickupDay(const QJsonObject& line) {
  const auto at = readDateTime(line.value(QStringLiteral("pickupDate")));
  if (!at || !at->isValid()) return std::nullopt;
  return localDay(*at);
}

QString hashToken(const OrderModel& order) {
  const QString token = order.tokenNumber.value_or(QString()).trimmed();
  if (token.isEmpty()) return {};
  return token.startsWith(QLatin1Char('#')) ? token : QLatin1Char('#') + token;
}

QString lineText(const QJsonObject& line) {
  return jsonText(line.value(QStringLiteral("quantity"))) + QStringLiteral("x ") +
         jsonText(line.value(QStringLiteral("name")));
}

// First three lines, then how many more.
template <typename List, typename F>
QString firstThree(const List& lines, F text) {
  QStringList shown;
  for (int i = 0; i < lines.size() && i < 3; ++i) shown << text(lines[i]);
  QString out = shown.join(QLatin1Char('\n'));
  if (lines.size() > 3) out += QStringLiteral("\n+ %1 more...").arg(lines.size() - 3);
  return out;
}

QString kitchenItems(const std::optional<QJsonArray>& lines, const QStringList& selection,
                     const QList<Category>& categories) {
  if (!lines) return {};
  QList<QJsonObject> all;
  for (const QJsonValue& v : *lines) all << v.toObject();
  QList<QJsonObject> shown = all;
  if (!isAllCategoriesSelected(selection, categories)) {
    QList<QJsonObject> matching;
    for (const QJsonObject& line : all) {
      const QJsonValue c = line.value(QStringLiteral("category"));
      const std::optional<QString> category =
          (c.isUndefined() || c.isNull()) ? std::nullopt : std::optional<QString>(jsonText(c));
      if (isItemMatchingCategory(category, selection, categories)) matching << line;
    }
    if (!matching.isEmpty()) shown = matching;
  }
  return firstThree(shown, lineText);
}

std::optional<QTime> readPickupTime(const QJsonValue& v) {
  const QString text = jsonText(v).trimmed();
  if (text.isEmpty()) return std::nullopt;
  const QLocale c = QLocale::c();
  for (const QString& pattern : {QStringLiteral("h:mm AP"), QStringLiteral("HH:mm")}) {
    const QTime t = c.toTime(text, pattern);
    if (t.isValid()) return t;
  }
  return std::nullopt;
}

void setTimer(KitchenTicket& ticket, const std::optional<QJsonObject>& pickup, const QDate& day,
              const QDateTime& now) {
  const QDateTime created = ticket.order.createdAt.toLocalTime();
  if (!pickup) {
    const qint64 minutes = created.secsTo(now) / 60;
    ticket.timer = QStringLiteral("%1 min").arg(minutes);
    ticket.urgent = minutes > 10;
    return;
  }
  const QTime time = readPickupTime(pickup->value(QStringLiteral("pickupTime")))
                         .value_or(QTime(created.time().hour(), created.time().minute()));
  const QDateTime moment(day, QTime(time.hour(), time.minute(), 0));
  if (!moment.isValid()) {
    ticket.timer = QStringLiteral("Today");
    ticket.urgent = false;
    return;
  }
  const qint64 diff = now.secsTo(moment);
  const qint64 abs = diff < 0 ? -diff : diff;
  ticket.timer = QStringLiteral("%1%2:%3:%4")
                     .arg(diff < 0 ? QStringLiteral("-") : QString())
                     .arg(abs / 3600, 2, 10, QLatin1Char('0'))
                     .arg(abs / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(abs % 60, 2, 10, QLatin1Char('0'));
  ticket.urgent = diff / 60 < 30;
}

}  // namespace

QString kitchenTicketLabel(const OrderModel& order) {
  const QString token = hashToken(order);
  if (!token.isEmpty()) return token;
  if (order.orderNumber.size() >= 9) return QLatin1Char('#') + order.orderNumber.right(6);
  return QString(order.orderNumber).replace(QStringLiteral("ORD-"), QStringLiteral("#"));
}

QString readyTicketLabel(const OrderModel& order) {
  const QString token = hashToken(order);
  if (!token.isEmpty()) return token;
  return QString(order.orderNumber).replace(QStringLiteral("ORD-"), QStringLiteral("#"));
}

QList<KitchenTicket> kitchenTickets(const QList<OrderModel>& orders, const QStringList& selection,
                                    const QList<Category>& categories, const QDateTime& now) {
  const QDate today = now.date();
  QList<KitchenTicket> out;
  for (const OrderModel& order : orders) {
    // Cheapest test first: the list holds every order the shop has kept.
    if (!statusIs(order.status, u"pending")) continue;
    const auto lines = itemLines(order);
    const auto pickup = lines ? pickupLine(*lines) : std::nullopt;
    QDate day;
    if (pickup) {
      const auto d = pickupDay(*pickup);
      if (!d) continue;
      day = *d;
    } else {
      day = localDay(order.createdAt);
    }
    if (day != today) continue;
    if (!orderMatchesCategoryFilter(order, selection, categories)) continue;
    KitchenTicket t;
    t.order = order;
    t.label = kitchenTicketLabel(order);
    const QString name = order.customerName.value_or(QString()).trimmed();
    if (name != QStringLiteral("Walk-in") && name != QStringLiteral("Walk-in Customer")) t.customer = name;
    t.items = kitchenItems(lines, selection, categories);
    setTimer(t, pickup, day, now);
    out << t;
  }
  std::stable_sort(out.begin(), out.end(), [](const KitchenTicket& a, const KitchenTicket& b) {
    return a.order.createdAt < b.order.createdAt;
  });
  return out;
}

QList<OrderModel> readyQueue(const QList<OrderModel>& orders, const QStringList& selection,
                             const QList<Category>& categories, const QDate& today) {
  const DayRange todayRange(today);
  QList<OrderModel> out;
  for (const OrderModel& order : orders) {
    if (out.size() >= 12) break;
    if (!statusIs(order.status, u"ready") && !statusIs(order.status, u"completed") &&
        !statusIs(order.status, u"finished"))
      continue;
    bool isToday = todayRange.holds(order.createdAt);
    if (!isToday && mayHavePickup(order)) {
      const auto lines = itemLines(order);
      const auto pickup = lines ? pickupLine(*lines) : std::nullopt;
      const auto d = pickup ? pickupDay(*pickup) : std::nullopt;
      isToday = d && *d == today;
    }
    if (!isToday || !orderMatchesCategoryFilter(order, selection, categories)) continue;
    out << order;
  }
  return out;
}

QStringList soldOutNames(const QList<Product>& products) {
  QStringList out;
  for (const Product& p : products) {
    if (out.size() >= 5) break;
    if (p.autoUpdateStock && p.stockAvailable < 1) out << p.name;
  }
  return out;
}

int goalPercent(const QList<OrderModel>& orders, const QDate& today) {
  qint64 cents = 0;
  for (const OrderModel& o : orders) {
    const QString& s = o.status;
    if (s.compare(u"cancelled", Qt::CaseInsensitive) == 0 || s.compare(u"deleted", Qt::CaseInsensitive) == 0 ||
        s.compare(u"returned", Qt::CaseInsensitive) == 0)
      continue;
    if (!o.createdAt.isValid() || o.createdAt.toLocalTime().date() != today) continue;
    if (std::isfinite(o.total)) cents += paiseOf(o.total);
  }
  const qint64 goal = paiseOf(kDailySalesGoal);
  return static_cast<int>(std::clamp<qint64>(cents * 100 / goal, 0, 100));
}

QList<DeliveryRow> deliveryRows(const QList<OrderModel>& orders, const QDateTime& now) {
  QList<DeliveryRow> out;
  for (const OrderModel& o : orders) {
    if (out.size() >= 4) break;
    const QString time = o.deliveryTime.value_or(QString());
    if (time.isEmpty() && !o.isPendingAdvance()) continue;
    DeliveryRow row;
    row.time = time.isEmpty() ? QLocale::c().toString(now.addSecs(3600), QStringLiteral("hh:mm AP")) : time;
    row.item = QStringLiteral("Cake Order");
    if (const auto lines = itemLines(o); lines && !lines->isEmpty()) {
      const QJsonValue name = lines->first().toObject().value(QStringLiteral("name"));
      if (name.isString()) row.item = name.toString();
    }
    row.customer = QStringLiteral("Customer");
    const QString notes = o.specialInstructions.value_or(QString());
    const qsizetype at = notes.lastIndexOf(order_tags::kCustomer);
    if (at >= 0) row.customer = notes.mid(at + order_tags::kCustomer.size()).section(QLatin1Char('|'), 0, 0).trimmed();
    out << row;
  }
  return out;
}

QList<BookingRow> bookingRows(const QList<QJsonObject>& bookings, const QList<OrderModel>& orders,
                              const QDate& today) {
  QList<BookingRow> out;
  const QString todayText = dayText(today);
  for (const QJsonObject& b : bookings) {
    if (jsonText(b.value(QStringLiteral("booking_date"))) != todayText) continue;
    BookingRow row;
    // Shown as every booking list shows its times ("6:00 PM"), not as stored ("18:00:00").
    row.time = hall_booking_view::listTime(b.value(QStringLiteral("start_time")));
    if (row.time.isEmpty()) row.time = QStringLiteral("N/A");  // as the booking's details say it
    QString name = jsonText(b.value(QStringLiteral("customer_name")));
    if (name.isEmpty()) name = QStringLiteral("Customer");
    row.customer = name;
    for (const OrderModel& o : orders) {
      if (o.customerId.toLower() == name.toLower() &&
          o.specialInstructions.value_or(QString()).contains(order_tags::kPartyHallText)) {
        row.customer = name + QStringLiteral(" - invoice(") + o.orderNumber + QLatin1Char(')');
        break;
      }
    }
    row.phone = jsonText(b.value(QStringLiteral("customer_phone")));
    out << row;
  }
  return out;
}

QList<CounterTile> counterTiles(const QList<HoldOrder>& bills, const QDateTime& now) {
  QList<CounterTile> out;
  for (const HoldOrder& bill : bills) {
    CounterTile t;
    t.label = bill.customerName;
    t.items = firstThree(bill.items, [](const CartItem& line) {
      return QStringLiteral("%1x %2").arg(line.quantity).arg(line.name);
    });
    t.ageMinutes = bill.createdAt.secsTo(now) / 60;
    t.late = t.ageMinutes > 10;
    t.lineCount = static_cast<int>(bill.items.size());
    t.tableNo = bill.tableNo.value_or(QString());
    t.amount = QStringLiteral("₹") + moneyAmountText(bill.totalAmount);
    out << t;
  }
  return out;
}

}  // namespace tallimor
