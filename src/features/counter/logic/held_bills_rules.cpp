/*
 * Ties held bills to tables by comparing names, and writes the texts, tints and amounts shown for
 * them. The matching builds up from namesTable and endsWithName through belongsTrimmed to
 * tableHolds and barChips, so a change at the bottom moves bills between tables everywhere. A
 * second group turns online orders into labels and cart lines, and a third reads a billed hall
 * text back and finds its booking. The bills, tables and orders passed in are not changed.
 */
#include "features/counter/logic/held_bills_rules.h"

#include "core/utils/json_read.h"
#include "core/utils/number_text.h"
#include "features/orders/models/order_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <numeric>

namespace tallimor::held {
namespace {

const QString kWalkIn = QStringLiteral("Walk-in");
const QString kDefault = QStringLiteral("DEFAULT");

// The comparison is exact, letter case included.
bool isWalkIn(const QString& text) { return text == kWalkIn || text == QStringLiteral("Walk-in Customer"); }

// The label of a name-less customer names nobody.
QString realName(const std::optional<QString>& text) {
  // Blank texts and walk-in labels both come out empty, so the callers have one case to test for.
  const QString t = text.value_or(QString()).trimmed();
  return isWalkIn(t) ? QString() : t;
}

// A number written as a whole word at the end: "Main Space Table-1" ends
// with the table Table-1, "Main Space Table-10" does not.
bool endsWithName(QStringView text, QStringView name) {
  if (name.isEmpty()) return false;
  if (text == name) return true;
  // The size is compared first so that a character before the name exists to be looked at.
  return text.size() > name.size() && text.endsWith(name) && text[text.size() - name.size() - 1] == u' ';
}

// The label names the table: it is the name, or the name followed by " •",
// "(" or " ". Views, because the bar asks this for every table and bill.
bool namesTable(QStringView label, QStringView name) {
  // "Table-1" is named by "Table-1 (2)" but not by "Table-10", where a digit follows the name.
  if (name.isEmpty() || !label.startsWith(name)) return false;
  if (label.size() == name.size()) return true;
  const QStringView rest = label.mid(name.size());
  // Equal lengths were answered above, so the rest holds at least one character and front() is
  // valid.
  return rest.startsWith(u" •") || rest.front() == u'(' || rest.front() == u' ';
}

// Bills and names already trimmed.
bool belongsTrimmed(QStringView label, QStringView tableNo, QStringView shortT, QStringView fullT) {
  // The table number is tried first, but one that fits no name does not rule the table out: the
  // label may still name it. An empty number is skipped, which leaves bills without a table to
  // their label.
  if (!tableNo.isEmpty() && (tableNo == fullT || endsWithName(tableNo, shortT))) return true;
  return namesTable(label, fullT) || namesTable(label, shortT) || endsWithName(label, shortT);
}

// The first 6 to 15 digits enclosed in parentheses.
QString bracketedDigits(const QString& text) {
  // The brackets must hold nothing but the digits, so "(12345)" is too short and "(98 765 432)" is
  // broken by its spaces.
  static const QRegularExpression re(QStringLiteral("\\((\\d{6,15})\\)"));
  const auto m = re.match(text);
  return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

QString holdLabel(const std::optional<QString>& activeTable) {
  // An empty table name counts as no table, so the label is not empty.
  return activeTable && !activeTable->isEmpty() ? *activeTable : kWalkIn;
}

bool labelNames(const QString& label, const QString& name) { return namesTable(label, name); }

bool belongsToTable(const HoldOrder& hold, const QString& shortName, const QString& fullName) {
  // The trimmed views point into the bill and the two names and are used only during this call, so
  // nothing is copied.
  return belongsTrimmed(QStringView(hold.customerName).trimmed(),
                        hold.tableNo ? QStringView(*hold.tableNo).trimmed() : QStringView(),
                        QStringView(shortName).trimmed(), QStringView(fullName).trimmed());
}

bool stripMatches(const HoldOrder& hold, const QString& activeTable) {
  if (activeTable.isEmpty()) return false;
  // Here the bill's table number has to equal the active table exactly; cardMatches also accepts
  // the short number.
  return hold.tableNo.value_or(QString()) == activeTable || labelNames(hold.customerName, activeTable);
}

bool cardMatches(const HoldOrder& hold, const QString& activeTable) {
  if (activeTable.isEmpty()) return false;
  const QString tableNo = hold.tableNo.value_or(QString());
  // The test runs from the active table to the bill: active "Main Space Table-1" ends with the
  // bill's "Table-1" and so matches. The empty number is ruled out first, and the label is tried
  // when the number does not fit.
  if (!tableNo.isEmpty() && endsWithName(activeTable, tableNo)) return true;
  return labelNames(hold.customerName, activeTable);
}

QString barFullName(const TableModel& table, const QList<SpaceModel>& spaces) {
  const QString title = spaceOf(table, spaces).title;
  const QString shortName = table.shortName();
  // This is the spelling the active table is compared with in barChips and chipActive, so all
  // three have to change together. A space without a title would otherwise leave a blank in front
  // of the short name.
  return title.isEmpty() || title == kDefault ? shortName : title + QLatin1Char(' ') + shortName;
}

QString sheetFullName(const TableModel& table, const QList<SpaceModel>& spaces) {
  // The sheet only lists tables of a space it has, so only "DEFAULT" is bare.
  const QString title = spaceOf(table, spaces).title;
  return title == kDefault ? table.shortName() : title + QLatin1Char(' ') + table.shortName();
}

QString sheetSectionTitle(const SpaceModel& space) {
  return space.title == kDefault ? QStringLiteral("General Space") : space.title;
}

// The bills keep their order from the full list; chipTint relies on this when it takes the first
// one.
QList<HoldOrder> tableHolds(const TableModel& table, const QList<SpaceModel>& spaces, const QList<HoldOrder>& holds) {
  const QString shortName = table.shortName().trimmed();
  const QString fullName = barFullName(table, spaces).trimmed();
  QList<HoldOrder> out;
  for (const auto& h : holds) {
    if (belongsToTable(h, shortName, fullName)) out.append(h);
  }
  return out;
}

QList<TableModel> barOrder(const QList<TableModel>& tables, const QList<SpaceModel>& spaces,
                           const QList<HoldOrder>& holds) {
  QList<TableModel> out;
  out.reserve(tables.size());
  // The active table plays no part in the sorting, so none is passed.
  for (auto& chip : barChips(tables, spaces, holds, std::nullopt)) out.append(std::move(chip.table));
  return out;
}

// Works out count, tint, active mark and order in one pass over tables and bills. chipTint and
// chipActive answer two of these for a single table by the same rules, so a change to one has to
// be made in the other.
QList<BarChip> barChips(const QList<TableModel>& tables, const QList<SpaceModel>& spaces,
                        const QList<HoldOrder>& holds, const std::optional<QString>& activeTable) {
  struct Entry {
    BarChip chip;
    // Kept beside the chip for the sorting alone; it stays unset for a table without held bills.
    std::optional<QDateTime> firstHeld;
  };
  // Each bill's texts trimmed once, not once per table.
  QList<QStringView> labels, tableNos;
  // The views point into the strings of holds and are valid only while that list stands unchanged.
  labels.reserve(holds.size());
  tableNos.reserve(holds.size());
  for (const HoldOrder& h : holds) {
    labels.append(QStringView(h.customerName).trimmed());
    // A bill without a table number still gets an entry, so that index i means the same bill in
    // all three lists.
    tableNos.append(h.tableNo ? QStringView(*h.tableNo).trimmed() : QStringView());
  }
  QList<Entry> entries;
  entries.reserve(tables.size());
  for (const TableModel& t : tables) {
    Entry e;
    e.chip.table = t;
    e.chip.fullName = barFullName(t, spaces);
    const QString shortName = t.shortName().trimmed();
    const QString fullName = e.chip.fullName.trimmed();
    // The active table is compared with the full name as built; only the matching of bills uses
    // trimmed names.
    e.chip.active = activeTable && *activeTable == e.chip.fullName;
    for (int i = 0; i < holds.size(); ++i) {
      const HoldOrder& h = holds[i];
      if (!belongsTrimmed(labels[i], tableNos[i], shortName, fullName)) continue;
      // The first matching bill in list order sets the tint and the time. The index i is its place
      // in the whole list, so the chip takes the tint cardTint gives that position: a first bill
      // at index 4 gives tint 1.
      if (e.chip.holdCount++ == 0) {
        e.chip.tint = int(cardTint(i));
        e.firstHeld = h.createdAt;
      }
      // This marks the table even when its own full name is spelt differently from the active one,
      // as long as one of its bills carries the active name.
      if (activeTable && (h.customerName == *activeTable || (h.tableNo && *h.tableNo == *activeTable))) {
        e.chip.active = true;
      }
    }
    entries.append(std::move(e));
  }
  // Tables with held bills come first, the earliest time leading. The rest compare as equal, and
  // the stable sort keeps them in the order they were given.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.firstHeld && b.firstHeld) return *a.firstHeld < *b.firstHeld;
    return a.firstHeld.has_value() && !b.firstHeld.has_value();
  });
  QList<BarChip> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.append(std::move(e.chip));
  return out;
}

// The remainder of a negative index is negative in C++, so 3 is added before the second division:
// -1 gives 2, and 0, 1, 2, 3 give 0, 1, 2, 0.
Tint cardTint(int index) { return static_cast<Tint>(((index % 3) + 3) % 3); }

std::optional<Tint> chipTint(const TableModel& table, const QList<SpaceModel>& spaces, const QList<HoldOrder>& holds) {
  const auto mine = tableHolds(table, spaces, holds);
  if (mine.isEmpty()) return std::nullopt;
  // tableHolds returns bills without their positions, so the first one is looked up again by id in
  // the full list. It came from that list, so the search finds it.
  const auto at = std::find_if(holds.begin(), holds.end(), [&](const HoldOrder& h) { return h.id == mine.first().id; });
  return cardTint(int(at - holds.begin()));
}

bool chipActive(const TableModel& table, const QList<SpaceModel>& spaces, const QList<HoldOrder>& holds,
                const std::optional<QString>& activeTable) {
  if (!activeTable) return false;
  // The cheap comparison comes first and spares gathering the bills when the table itself is
  // active.
  if (*activeTable == barFullName(table, spaces)) return true;
  const auto mine = tableHolds(table, spaces, holds);
  return std::any_of(mine.begin(), mine.end(), [&](const HoldOrder& h) {
    return h.customerName == *activeTable || (h.tableNo && *h.tableNo == *activeTable);
  });
}

QString elapsedText(const QDateTime& createdAt, const QDateTime& now) { return elapsedText(createdAt.secsTo(now)); }

QString elapsedText(qint64 seconds) {
  // Every shown card asks each second: written by hand, not through arg().
  const qint64 secs = std::max<qint64>(0, seconds);
  // Hours are not wrapped at a day and may take more than two digits: 3725 seconds read 01:02:05,
  // and 360000 read 100:00:00.
  QString hours = QString::number(secs / 3600);
  if (hours.size() < 2) hours.prepend(QLatin1Char('0'));
  const auto two = [](qint64 v) { return QChar(u'0' + int(v / 10)); };
  const auto one = [](qint64 v) { return QChar(u'0' + int(v % 10)); };
  const qint64 m = secs / 60 % 60;
  const qint64 s = secs % 60;
  const QChar tail[] = {u':', two(m), one(m), u':', two(s), one(s)};
  // The array has no closing zero, so its length of 6 has to be passed along.
  return hours.append(tail, 6);
}

QString personText(const HoldOrder& hold) { return hold.customerName.isEmpty() ? kWalkIn : hold.customerName; }

QString phoneText(const HoldOrder& hold) {
  // The bill's own phone comes first, then digits in brackets within the customer label, the form
  // onlineLabel writes for a named customer.
  if (!hold.customerPhone.isEmpty()) return hold.customerPhone;
  const QString digits = bracketedDigits(hold.customerName);
  return digits.isEmpty() ? QStringLiteral("N/A") : digits;
}

qint64 itemCount(const HoldOrder& hold) {
  // Counts pieces, not lines: quantities 2 and 3 give 5. The start value is a qint64 because
  // accumulate adds up in the type of its start.
  return std::accumulate(hold.items.begin(), hold.items.end(), qint64(0),
                         [](qint64 sum, const CartItem& l) { return sum + l.quantity; });
}

QString lineName(const QString& name) {
  // Only empty brackets at the end are removed, with the blanks before them: "Bread ()" becomes
  // "Bread", and "Bread (Large)" stays.
  static const QRegularExpression re(QStringLiteral("\\s*\\(\\)$"));
  QString out = name;
  return out.remove(re);
}

// The modifier is charged on each piece: (100 + 20) * 3 = 360.
double lineAmount(const CartItem& line) { return (line.price + line.modifierPrice.value_or(0)) * line.quantity; }

QString moreItemsText(int lineCount, int shown) {
  // With 5 lines and 3 shown the text counts 2; when all lines fit there is no text.
  if (lineCount <= shown) return {};
  return QStringLiteral("+ ") + countText(lineCount - shown, QStringLiteral("more item"), QStringLiteral("more items")) +
         QStringLiteral("...");
}

QString amountText(double value) {
  // Takes the fewest digits that still read back as the same value. A whole 450 gets ".0" added
  // and 12.5 is left alone, as are exponent forms, "inf" and "nan", which the letter tests catch.
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')) &&
      !text.contains(QLatin1Char('i'))) {
    text += QStringLiteral(".0");
  }
  return text;
}

QString onlineCustomerText(const OrderModel& order) {
  const QString name = realName(order.customerName);
  const QString phone = order.customerPhone.value_or(QString());
  if (phone.trimmed().isEmpty()) return name;
  // Without a name the phone stands alone and without brackets; with neither the result is empty.
  return name.isEmpty() ? phone.trimmed() : name + QStringLiteral(" (") + phone + QLatin1Char(')');
}

QString onlineTable(const OrderModel& order) {
  if (!order.specialInstructions) return QStringLiteral("Online Order");
  QString t = *order.specialInstructions;
  // "Online Order - Table: Table-4" leaves "Table-4". Instructions without that phrase come back
  // whole, only trimmed.
  return t.remove(QStringLiteral("Online Order - Table: ")).trimmed();
}

QString onlineName(const OrderModel& order) {
  const QString name = realName(order.customerName);
  // The customer id is the second choice, and it passes through realName too, so a walk-in label
  // there also gives an empty name.
  return name.isEmpty() ? realName(order.customerId) : name;
}

QString onlinePhone(const OrderModel& order) {
  QString phone = order.customerPhone.value_or(QString()).trimmed();
  // Each later source is asked only while the phone is still empty; from the name and the
  // instructions only bracketed digits are taken.
  if (phone.isEmpty()) phone = bracketedDigits(order.customerName.value_or(QString()));
  if (phone.isEmpty()) phone = bracketedDigits(order.specialInstructions.value_or(QString()));
  return phone;
}

QString onlineLabel(const QString& table, const QString& name, const QString& phone) {
  const QString sep = QStringLiteral(" • ");
  // The table comes first and " •" follows it, which is a form namesTable recognises, so a bill
  // with this label can be matched to its table.
  if (!name.isEmpty() && !phone.isEmpty()) return table + sep + name + QStringLiteral(" (") + phone + QLatin1Char(')');
  if (!phone.isEmpty()) return table + sep + phone;
  if (!name.isEmpty()) return table + sep + name;
  return table;
}

// Reads the whole list or nothing: after any error there are no lines, the total is 0 and the
// error says why. An order without an items text is treated as an empty list, not as an error.
OnlineLines onlineLines(const std::optional<QString>& itemsJson) {
  OnlineLines out;
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(itemsJson.value_or(QStringLiteral("[]")).toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    out.error = error.errorString();
    return out;
  }
  if (!doc.isArray()) {
    out.error = QStringLiteral("items_json is not a list");
    return out;
  }
  for (const auto& v : doc.array()) {
    if (!v.isObject()) {
      // The lines read so far are dropped, so that part of an order is not taken for all of it.
      out.lines.clear();
      out.total = 0;
      out.error = QStringLiteral("items_json holds a line that is not an object");
      return out;
    }
    const QJsonObject o = v.toObject();
    CartItem line;
    line.price = json::readReal(o.value(QStringLiteral("price")), 0);
    // A line without a quantity counts as one piece, while one without a price counts as 0.
    line.quantity = json::readWhole(o.value(QStringLiteral("quantity")), 1);
    // The id falls back from "product_id" to "id" and then to the name, so a line is left without
    // one only when all three are missing.
    line.id = json::readText(o.value(QStringLiteral("product_id")))
                  .value_or(json::readText(o.value(QStringLiteral("id")))
                                .value_or(json::readText(o.value(QStringLiteral("name")), QString())));
    line.name = json::readText(o.value(QStringLiteral("name")), QString());
    line.note = json::readText(o.value(QStringLiteral("note")));
    if (const auto date = json::readText(o.value(QStringLiteral("pickupDate")))) {
      const QDateTime dt = QDateTime::fromString(*date, Qt::ISODateWithMs);
      // An unreadable date leaves the pick-up date unset and does not fail the order.
      if (dt.isValid()) line.pickupDate = dt;
    }
    line.pickupTime = json::readText(o.value(QStringLiteral("pickupTime")));
    line.customText = json::readText(o.value(QStringLiteral("customText")));
    line.referenceImageBase64 = json::readText(o.value(QStringLiteral("referenceImageBase64")));
    // Added up before the line is moved into the list, as its values should not be relied on
    // afterwards. A price of 150 with quantity 2 adds 300.
    out.total += line.price * double(line.quantity);
    out.lines.append(std::move(line));
  }
  return out;
}

HallRef parseHallText(const QString& text) {
  static const QRegularExpression datePattern(QStringLiteral(" (\\d{2}-\\d{2}-\\d{4}) \\("));
  static const QRegularExpression timePattern(QStringLiteral("\\(\\s*(.+?)\\s+to\\s+(.+?)\\s+(am|pm)?\\s*\\)"),
                                              QRegularExpression::CaseInsensitiveOption);
  QString rest = text;
  const int at = rest.indexOf(QStringLiteral("Party Hall :"));
  if (at >= 0) rest.remove(at, QStringLiteral("Party Hall :").size());
  rest = rest.trimmed();

  HallRef ref;
  // Without a date there is no telling where the hall name ends, so the result stays empty and
  // findHallEditTarget gives up on it.
  const auto m = datePattern.match(rest);
  if (!m.hasMatch()) return ref;
  ref.hallName = rest.left(m.capturedStart()).trimmed();
  // The pattern guarantees three parts. They are turned from day-month-year to year-month-day, the
  // order in which findBooking compares them with the stored date.
  const QStringList dmy = m.captured(1).split(QLatin1Char('-'));
  ref.date = dmy[2] + QLatin1Char('-') + dmy[1] + QLatin1Char('-') + dmy[0];
  const auto t = timePattern.match(rest);
  // "(10:00 to 12:00 pm)" gives the start "10:00". Without a readable range the start stays unset,
  // and findBooking then goes by hall and date alone.
  if (t.hasMatch()) ref.start = t.captured(1);
  return ref;
}

// The first booking that passes the hall, the date and, when known, the start is returned.
std::optional<QJsonObject> findBooking(const QList<QJsonObject>& bookings, qint64 hallId, const HallRef& ref) {
  for (const auto& b : bookings) {
    if (json::readWhole(b.value(QStringLiteral("hall_id"))) != hallId) continue;
    // Bookings may use either spelling of the key. The underscored one decides as soon as it is
    // present, even when its value cannot be read.
    const auto date = b.contains(QStringLiteral("booking_date")) ? json::readText(b.value(QStringLiteral("booking_date")))
                                                                  : json::readText(b.value(QStringLiteral("bookingDate")));
    if (date.value_or(QString()) != ref.date) continue;
    if (ref.start) {
      const auto start = b.contains(QStringLiteral("start_time")) ? json::readText(b.value(QStringLiteral("start_time")))
                                                                   : json::readText(b.value(QStringLiteral("startTime")));
      // A prefix is enough, so "10:00" fits a stored "10:00:00" as well as "10:00 am".
      if (!start.value_or(QString()).startsWith(*ref.start)) continue;
    }
    return b;
  }
  return std::nullopt;
}

}  // namespace tallimor::held
