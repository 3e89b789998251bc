/*
 * Turns lists of orders, parked bills, products and hall bookings into the short rows and tickets
 * that the live dashboard draws. The caller passes in the day or the instant, so nothing here
 * reads a clock. Where a pickup date may decide an order's day, a text search for the field comes
 * before any JSON parsing, because these functions walk long lists and some run every second.
 * kitchenTickets works with two caches: KitchenTicketsMemo outlives the call and holds the
 * positions of pending orders, while TickMemo lives for one call and holds converted days and
 * moments.
 */
#include "features/bills/dashboard/live_dashboard_logic.h"

#include "core/utils/paise.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/bills/logic/bill_payment.h"
#include "features/party_hall/models/hall_booking_view.h"

#include <QHash>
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

// The answer depends on the machine's time zone: 20:00 UTC is already the next day where local
// time runs five and a half hours ahead.
QDate localDay(const QDateTime& at) { return at.toLocalTime().date(); }

// The local day as an instant range: cheaper than turning every order's time
// to local time when the whole list is walked.
struct DayRange {
  // The end is the start of the next day, not 24 hours after the start, so a day on which the
  // clocks change keeps its true length. The range is half open: midnight belongs to the day it
  // begins.
  explicit DayRange(const QDate& day)
      : from(day.startOfDay().toMSecsSinceEpoch()), to(day.addDays(1).startOfDay().toMSecsSinceEpoch()) {}
  bool holds(const QDateTime& at) const {
    const qint64 ms = at.toMSecsSinceEpoch();
    // The number taken from an invalid time means nothing, so validity must hold as well as the
    // range.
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

// No value stands for missing text, broken JSON and JSON that is not an array. An empty array is a
// value, so callers that take the first line must still test for emptiness.
std::optional<QJsonArray> itemLines(const OrderModel& order) {
  if (!order.itemsJson) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(order.itemsJson->toUtf8());
  if (!doc.isArray()) return std::nullopt;
  return doc.array();
}

// The first line that carries a pickup date; later lines never count.
std::optional<QJsonObject> pickupLine(const QJsonArray& lines) {
  // A date that is present but unreadable still picks its line. The caller then gets a pickup line
  // without a day, which kitchenTickets treats differently from having no pickup line at all.
  for (const QJsonValue& v : lines) {
    if (!v.isObject()) continue;
    const QJsonValue date = v.toObject().value(QStringLiteral("pickupDate"));
    if (!date.isUndefined() && !date.isNull()) return v.toObject();
  }
  return std::nullopt;
}

// Only the stored status is trimmed, so `wanted` must come without blanks around it. " Pending "
// matches u"pending", and so does "PENDING".
bool statusIs(const QString& status, QStringView wanted) {
  // Folding keeps a text's length: most statuses are told apart by it alone,
  // and the tick asks this of every order the shop has kept.
  const QStringView shown = QStringView(status).trimmed();
  return shown.size() == wanted.size() && shown.compare(wanted, Qt::CaseInsensitive) == 0;
}

// Most orders carry no pickup date at all: seen in the text, they need no
// parsing to be judged by their creation day.
bool mayHavePickup(const OrderModel& order) {
  // A hit proves little, since the word may sit beside a null date or inside an item's name.
  // pickupLine has to confirm it on the parsed lines.
  return order.itemsJson && order.itemsJson->contains(QLatin1String("pickupDate"));
}

std::optional<QDate> pickupDay(const QJsonObject& line) {
  const auto at = readDateTime(line.value(QStringLiteral("pickupDate")));
  if (!at || !at->isValid()) return std::nullopt;
  return localDay(*at);
}

// An empty result means the order has no token and tells the label functions to fall back on the
// order number. " 12 " gives "#12", and "#12" stays as it is.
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
  // Five lines give the first three and "+ 2 more...", while exactly three get no tail.
  if (lines.size() > 3) out += QStringLiteral("\n+ %1 more...").arg(lines.size() - 3);
  return out;
}

// Writes the ticket's lines, narrowed to the chosen categories. Unreadable lines give an empty
// text, which the tiles replace with a placeholder.
QString kitchenItems(const std::optional<QJsonArray>& lines, const QStringList& selection,
                     const QList<Category>& categories) {
  if (!lines) return {};
  QList<QJsonObject> all;
  for (const QJsonValue& v : *lines) all << v.toObject();
  QList<QJsonObject> shown = all;
  if (!isAllCategoriesSelected(selection, categories)) {
    QList<QJsonObject> matching;
    for (const QJsonObject& line : all) {
      // A missing or null category is passed on as no value, so the matcher can tell it from a
      // category whose text is empty.
      const QJsonValue c = line.value(QStringLiteral("category"));
      const std::optional<QString> category =
          (c.isUndefined() || c.isNull()) ? std::nullopt : std::optional<QString>(jsonText(c));
      if (isItemMatchingCategory(category, selection, categories)) matching << line;
    }
    // An order can pass the order filter while none of its lines matches here. It then shows all
    // its lines, so the kitchen does not get a blank ticket.
    if (!matching.isEmpty()) shown = matching;
  }
  return firstThree(shown, lineText);
}

// "4:30 PM" and "16:30", the shapes the counter writes, read by hand: the
// kitchen's one-second tick reads a time per pickup ticket, and the locale's
// parser costs far more than the ticket. Anything else goes to the parser.
std::optional<QTime> canonicalPickupTime(QStringView text) {
  // Gives -1 for a character that is not an ASCII digit and for a position past the end, so short
  // texts need no length test. It does not guard against negative positions.
  const auto digit = [&text](qsizetype i) {
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9' ? int(text[i].unicode() - u'0') : -1;
  };
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  // The colon's range is tested first because the later digit(colon - 1) would read before the
  // text if no colon was found and `colon` was -1. For "4:30 PM" the colon is at 1, the hour is 4,
  // the minute 30 and the rest " PM".
  if (colon < 1 || colon > 2 || digit(0) < 0 || digit(colon - 1) < 0 || digit(colon + 1) < 0 || digit(colon + 2) < 0)
    return std::nullopt;
  const int hour = colon == 2 ? digit(0) * 10 + digit(1) : digit(0);
  const int minute = digit(colon + 1) * 10 + digit(colon + 2);
  if (minute > 59) return std::nullopt;
  const QStringView rest = text.mid(colon + 3);
  if (rest.isEmpty()) {
    // Without AM or PM only a two-digit hour from 00 to 23 is taken here: "16:30" passes, "4:30"
    // is left to the parser.
    if (colon != 2 || hour > 23) return std::nullopt;
    return QTime(hour, minute);
  }
  const bool am = rest == QLatin1String(" AM");
  // A leading zero ("04:30 PM") is left to the parser.
  if ((!am && rest != QLatin1String(" PM")) || hour < 1 || hour > 12 || (colon == 2 && hour < 10)) return std::nullopt;
  // Twelve wraps to zero before the half day is added: "12:05 AM" becomes 00:05, "12:05 PM" stays
  // 12:05 and "4:30 PM" becomes 16:30.
  return QTime(hour % 12 + (am ? 0 : 12), minute);
}

// Tries the hand-written reader first, then the C locale's patterns. No value means empty or
// unknown text, and setTimer then uses the order's creation time.
std::optional<QTime> readPickupTime(const QJsonValue& v) {
  const QString text = jsonText(v).trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (const auto t = canonicalPickupTime(text)) return t;
  const QLocale c = QLocale::c();
  for (const QString& pattern : {QStringLiteral("h:mm AP"), QStringLiteral("HH:mm")}) {
    const QTime t = c.toTime(text, pattern);
    if (t.isValid()) return t;
  }
  return std::nullopt;
}

// What the tickets of one tick share, worked out once for all of them: the C
// library looks the local time zone up again (a file read) at every local
// conversion, and a shop's tickets mostly share a pickup day and a few times.
struct TickMemo {
  qint64 nowMs = 0;
  QHash<QString, std::optional<QDate>> pickupDays;  // by the pickup date's text
  QHash<qint64, std::optional<qint64>> moments;     // day and minute → the instant (ms), none when not a time
};

std::optional<QDate> pickupDay(const QJsonObject& line, TickMemo& memo) {
  const QJsonValue date = line.value(QStringLiteral("pickupDate"));
  // Only text dates have a key for the cache; other JSON values are converted directly each time.
  if (!date.isString()) return pickupDay(line);
  const auto known = memo.pickupDays.constFind(date.toString());
  // A date that could not be read is cached too, as an empty optional, so it is tried once and not
  // again for each ticket that carries it.
  if (known != memo.pickupDays.cend()) return *known;
  return *memo.pickupDays.insert(date.toString(), pickupDay(line));
}

// Needs ticket.order to be set already, since it reads the creation time from it. Without a pickup
// line the timer counts the order's age upwards; with one it counts down to the pickup moment on
// `day`.
void setTimer(KitchenTicket& ticket, const std::optional<QJsonObject>& pickup, const QDate& day, TickMemo& memo) {
  if (!pickup) {
    // The division drops the seconds, so 10 minutes 59 seconds reads "10 min" and is not urgent
    // yet. The ticket turns urgent at 11 full minutes.
    const qint64 minutes = (memo.nowMs - ticket.order.createdAt.toMSecsSinceEpoch()) / 1000 / 60;
    ticket.timer = QStringLiteral("%1 min").arg(minutes);
    ticket.urgent = minutes > 10;
    return;
  }
  QTime time;
  if (const auto read = readPickupTime(pickup->value(QStringLiteral("pickupTime")))) {
    time = *read;
  } else {
    // Without a readable pickup time, the clock time at which the order was made is used on the
    // pickup day.
    const QDateTime created = ticket.order.createdAt.toLocalTime();
    time = QTime(created.time().hour(), created.time().minute());
  }
  // Hour and minute together stay below 1440, the minutes in a day, so two different moments
  // cannot share a key. Day 100 at 16:30 gives 144000 + 990 = 144990.
  const qint64 key = day.toJulianDay() * 24 * 60 + time.hour() * 60 + time.minute();
  auto at = memo.moments.constFind(key);
  if (at == memo.moments.cend()) {
    const QDateTime moment(day, QTime(time.hour(), time.minute(), 0));
    at = memo.moments.insert(key, moment.isValid() ? std::optional<qint64>(moment.toMSecsSinceEpoch()) : std::nullopt);
  }
  // An empty optional marks a date and time that form no valid local moment. There is nothing to
  // count down to, so the ticket shows a word and is not urgent.
  if (!*at) {
    ticket.timer = QStringLiteral("Today");
    ticket.urgent = false;
    return;
  }
  // The sign is written apart from the digits, which are made from the absolute value: 5400
  // seconds left reads "01:30:00", and 75 seconds overdue reads "-00:01:15".
  const qint64 diff = (**at - memo.nowMs) / 1000;
  const qint64 abs = diff < 0 ? -diff : diff;
  ticket.timer = QStringLiteral("%1%2:%3:%4")
                     .arg(diff < 0 ? QStringLiteral("-") : QString())
                     .arg(abs / 3600, 2, 10, QLatin1Char('0'))
                     .arg(abs / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(abs % 60, 2, 10, QLatin1Char('0'));
  // Urgent below 30 full minutes: 1799 seconds give 29 and are urgent, 1800 give 30 and are not.
  // Overdue pickups are negative and so urgent as well.
  ticket.urgent = diff / 60 < 30;
}

}  // namespace

QString kitchenTicketLabel(const OrderModel& order) {
  const QString token = hashToken(order);
  if (!token.isEmpty()) return token;
  // Without a token "ORD-1234567" becomes "#234567", while the shorter "ORD-1234" falls through to
  // the next line and becomes "#1234".
  if (order.orderNumber.size() >= 9) return QLatin1Char('#') + order.orderNumber.right(6);
  return QString(order.orderNumber).replace(QStringLiteral("ORD-"), QStringLiteral("#"));
}

QString readyTicketLabel(const OrderModel& order) {
  const QString token = hashToken(order);
  if (!token.isEmpty()) return token;
  // Long numbers are not cut here: "ORD-1234567" reads "#1234567". An order without a token can
  // therefore carry a different label here than on its kitchen ticket.
  return QString(order.orderNumber).replace(QStringLiteral("ORD-"), QStringLiteral("#"));
}

ShownOnDashboard::ShownOnDashboard(const QDate& today) : today_(today) {
  // The bounds are worked out once, so testing a long list costs two comparisons per order and no
  // time zone conversion.
  const DayRange range(today);
  from_ = range.from;
  to_ = range.to;
}

bool ShownOnDashboard::operator()(const OrderModel& order) const {
  const qint64 ms = order.createdAt.toMSecsSinceEpoch();
  if (order.createdAt.isValid() && ms >= from_ && ms < to_) return true;
  if (!order.deliveryTime.value_or(QString()).isEmpty() || order.isPendingAdvance()) return true;
  if (order.specialInstructions && order.specialInstructions->contains(order_tags::kPartyHallText)) return true;
  // The costly test stands last: lines are parsed only for orders that failed all the cheaper
  // tests and mention a pickup date.
  if (!mayHavePickup(order)) return false;
  const auto lines = itemLines(order);
  const auto pickup = lines ? pickupLine(*lines) : std::nullopt;
  const auto day = pickup ? pickupDay(*pickup) : std::nullopt;
  return day && *day == today_;
}

// Returns positions in `orders`, not orders, so they may be used only with that same list. The
// reference points into this memo and its contents change on the next call with another list.
const QList<qsizetype>& KitchenTicketsMemo::pendingOf(const QList<OrderModel>& orders) {
  // The lists are shared values: the same buffer held here means the same orders.
  if (known_ && orders.constData() == orders_.constData() && orders.size() == orders_.size()) return pending_;
  // Holding the list also makes QList copy on write: a later change to the caller's list moves it
  // to a new buffer, and the pointer comparison above notices it.
  orders_ = orders;
  pending_.clear();
  // A collected balance is stored as a pending bill, but there is nothing to make.
  for (qsizetype i = 0; i < orders.size(); ++i)
    if (statusIs(orders.at(i).status, u"pending") && !bills::isBalanceReceipt(orders.at(i))) pending_.append(i);
  known_ = true;
  return pending_;
}

QList<KitchenTicket> kitchenTickets(const QList<OrderModel>& orders, const QStringList& selection,
                                    const QList<Category>& categories, const QDateTime& now,
                                    KitchenTicketsMemo* kept) {
  // The date is read in the time zone `now` itself carries, while pickup days are local days, so
  // `now` should be a local time.
  const QDate today = now.date();
  const DayRange todayRange(today);
  TickMemo memo;
  memo.nowMs = now.toMSecsSinceEpoch();
  QList<KitchenTicket> out;
  KitchenTicketsMemo once;
  // Without a memo from the caller, `once` serves for this call. It is declared outside the loop
  // because the loop runs over a list that lives inside it.
  for (const qsizetype at : (kept ? kept : &once)->pendingOf(orders)) {
    const OrderModel& order = orders.at(at);
    // Lines are read only where a pickup may decide the day, or for a ticket.
    std::optional<QJsonArray> lines;
    std::optional<QJsonObject> pickup;
    if (mayHavePickup(order)) {
      lines = itemLines(order);
      pickup = lines ? pickupLine(*lines) : std::nullopt;
    }
    QDate day;
    if (pickup) {
      const auto d = pickupDay(*pickup, memo);
      // An order with a pickup line but no readable date is left out; it does not fall back on its
      // creation day.
      if (!d) continue;
      day = *d;
    } else {
      if (!todayRange.holds(order.createdAt)) continue;
      day = today;
      if (!lines) lines = itemLines(order);
    }
    if (day != today) continue;
    if (!orderMatchesCategoryFilter(order, selection, categories)) continue;
    KitchenTicket t;
    t.order = order;
    t.label = kitchenTicketLabel(order);
    const QString name = order.customerName.value_or(QString()).trimmed();
    // A walk-in's ticket keeps its customer empty, and the narrow tile then leaves that place
    // blank.
    if (name != QStringLiteral("Walk-in") && name != QStringLiteral("Walk-in Customer")) t.customer = name;
    t.items = kitchenItems(lines, selection, categories);
    // Must come after the order has been copied into the ticket, since the timer is worked out
    // from it.
    setTimer(t, pickup, day, memo);
    out << t;
  }
  // A stable sort leaves orders of the same instant in the list's order, so their tickets do not
  // change places from one tick to the next.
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
    // The first twelve matches win, so the order of the incoming list decides which ones are
    // shown.
    if (out.size() >= 12) break;
    if (!statusIs(order.status, u"ready") && !statusIs(order.status, u"completed") &&
        !statusIs(order.status, u"finished"))
      continue;
    // Creation today is enough here, even if the pickup is on another day. The kitchen's rule
    // differs: there a pickup line alone decides.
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
    // Products whose stock is not kept up automatically are passed over whatever their number
    // says. Negative stock counts as sold out.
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
    // Its advance bill was billed on its own day.
    if (bills::isBalanceReceipt(o)) continue;
    // Totals are added as whole numbers of the small unit, so rounding errors do not pile up. A
    // total that is infinite or not a number is left out, as it cannot be converted.
    if (std::isfinite(o.total)) cents += paiseOf(o.total);
  }
  const qint64 goal = paiseOf(kDailySalesGoal);
  // Multiplying before dividing keeps the whole percent: with the goal of 10000, bills of 2500
  // give 25 and bills of 9999 give 99. More than the goal stays at 100, a negative sum at 0.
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
    // The row is named after the first line alone. Unreadable or empty lines, or a name that is
    // not text, keep the general wording set above.
    if (const auto lines = itemLines(o); lines && !lines->isEmpty()) {
      const QJsonValue name = lines->first().toObject().value(QStringLiteral("name"));
      if (name.isString()) row.item = name.toString();
    }
    row.customer = QStringLiteral("Customer");
    const QString notes = o.specialInstructions.value_or(QString());
    // The last customer tag in the notes counts, and the name runs from it to the next bar or to
    // the end of the text.
    const qsizetype at = notes.lastIndexOf(order_tags::kCustomer);
    if (at >= 0) row.customer = notes.mid(at + order_tags::kCustomer.size()).section(QLatin1Char('|'), 0, 0).trimmed();
    out << row;
  }
  return out;
}

QList<BookingRow> bookingRows(const QList<QJsonObject>& bookings, const QList<OrderModel>& orders,
                              const QDate& today) {
  QList<BookingRow> out;
  QHash<QString, int> seen;
  const QString todayText = dayText(today);
  // Each hall bill by its customer, the first listed kept: read once, not
  // once per booking (a busy hall day over a day of bills was quadratic).
  QHash<QString, QString> invoiceOf;
  for (const OrderModel& o : orders) {
    if (!o.specialInstructions || !o.specialInstructions->contains(order_tags::kPartyHallText)) continue;
    // The order's customerId is matched with the booking's customer name further down. Both sides
    // are lowered, so letter case does not matter.
    const QString customer = o.customerId.toLower();
    if (!invoiceOf.contains(customer)) invoiceOf.insert(customer, o.orderNumber);
  }
  for (const QJsonObject& b : bookings) {
    // Compared as text, so a booking counts only if its date is stored exactly in the yyyy-MM-dd
    // form.
    if (jsonText(b.value(QStringLiteral("booking_date"))) != todayText) continue;
    BookingRow row;
    // Shown as every booking list shows its times ("6:00 PM"), not as stored ("18:00:00").
    row.time = hall_booking_view::listTime(b.value(QStringLiteral("start_time")));
    if (row.time.isEmpty()) row.time = QStringLiteral("N/A");  // as the booking's details say it
    QString name = jsonText(b.value(QStringLiteral("customer_name")));
    if (name.isEmpty()) name = QStringLiteral("Customer");
    row.customer = name;
    if (const auto invoice = invoiceOf.constFind(name.toLower()); invoice != invoiceOf.constEnd())
      row.customer = name + QStringLiteral(" - invoice(") + *invoice + QLatin1Char(')');
    row.phone = jsonText(b.value(QStringLiteral("customer_phone")));
    // The separator is a control character, so neighbouring parts cannot run together: "1" and
    // "23" differ from "12" and "3". The plain name goes in, not the one with the invoice, so an
    // invoice that turns up later changes the row without replacing it.
    const QString key = QStringList{jsonText(b.value(QStringLiteral("hall_id"))), row.time,
                                    hall_booking_view::listTime(b.value(QStringLiteral("end_time"))),
                                    name.toLower()}
                            .join(QChar(0x1f));
    // The counter starts at 0 for a new key, so the first of two identical bookings ends in 0 and
    // the second in 1. Without it the list model would find a double key and reset the whole list.
    row.key = key + QChar(0x1f) + QString::number(seen[key]++);
    out << row;
  }
  return out;
}

QList<CounterTile> counterTiles(const QList<HoldOrder>& bills, const QDateTime& now) {
  QList<CounterTile> out;
  for (const HoldOrder& bill : bills) {
    CounterTile t;
    t.id = bill.id;
    t.label = bill.customerName;
    t.items = firstThree(bill.items, [](const CartItem& line) {
      return QStringLiteral("%1x %2").arg(line.quantity).arg(line.name);
    });
    // Whole minutes: 659 seconds give 10 and are not late, 660 give 11 and are.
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
