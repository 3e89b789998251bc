/*
 * Turns stored orders into the cards of one day's board, one card for each order line that belongs
 * to the day, and derives the counts, filters, texts and receipt data from them. Line texts are
 * decoded leniently from JSON, and BoardLineCache keeps the decoded lines by order id.
 * BoardDayLines holds the assembled day and compares each new order list with the last one: it
 * rereads only the orders that changed while the cards stay the same, and otherwise assembles the
 * day afresh. Its answer tells the caller whether the whole board or only certain cards need a
 * redraw.
 */
#include "features/bills/board/daily_orders_board.h"

#include "core/utils/logging.h"
#include "core/utils/shown_dates.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/bills/logic/bill_payment.h"
#include "features/bills/logic/bill_receipt_args.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <stdexcept>

namespace tallimor {
namespace {

bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// The value's text form, as a number would be written or a text stored.
QString textOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{v.toVariant()}).toJson(QJsonDocument::Compact));
}

// Accepts numbers stored as text, so " 12.5 " gives 12.5. Text that is no number gives nothing,
// which lets the caller tell unreadable from zero.
std::optional<double> numberOf(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  bool ok = false;
  const double d = textOf(v).trimmed().toDouble(&ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QString> optionalText(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  return textOf(v);
}

// A whole number, else 1: a decimal quantity such as 2.5 reads as one piece.
qint64 quantityOf(const QJsonValue& v) {
  if (absent(v)) return 1;
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Below 9e15 a double still holds each whole number exactly, so the conversion neither rounds
    // nor overflows.
    return d == std::floor(d) && std::abs(d) < 9e15 ? qint64(d) : 1;
  }
  bool ok = false;
  const qint64 n = textOf(v).trimmed().toLongLong(&ok);
  return ok ? n : 1;
}

// Takes the forms found in stored lines: "2024-05-01 10:30:00" gets its blank turned into a T
// first, and a bare date counts from the start of that day. Unreadable text gives nothing, and the
// line then counts as having no pick-up date.
std::optional<QDateTime> isoDateTime(const QJsonValue& v) {
  if (absent(v)) return std::nullopt;
  QString s = textOf(v).trimmed();
  if (s.size() > 10 && s.at(10) == QLatin1Char(' ')) s[10] = QLatin1Char('T');
  QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(s, Qt::ISODate);
  if (!dt.isValid()) {
    const QDate d = QDate::fromString(s, Qt::ISODate);
    if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
  }
  return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
}

CartItem lineOf(const QJsonObject& m) {
  CartItem c;
  const QJsonValue pid = m.value(QLatin1String("product_id"));
  // The product's id wins; the line's own id is used only where the product's is missing or null.
  const QJsonValue id = absent(pid) ? m.value(QLatin1String("id")) : pid;
  c.id = absent(id) ? QString() : textOf(id);
  c.name = optionalText(m.value(QLatin1String("name"))).value_or(QString());
  c.price = absent(m.value(QLatin1String("price"))) ? 0 : numberOf(m.value(QLatin1String("price"))).value_or(0);
  // A missing value is 0, but one that is present and unreadable stays empty. The designing charge
  // follows the same rule, while price and tax fall back to 0 in both cases.
  c.mrp = absent(m.value(QLatin1String("mrp"))) ? std::optional<double>(0) : numberOf(m.value(QLatin1String("mrp")));
  c.quantity = quantityOf(m.value(QLatin1String("quantity")));
  c.category = optionalText(m.value(QLatin1String("category")));
  c.customText = optionalText(m.value(QLatin1String("customText")));
  c.note = optionalText(m.value(QLatin1String("note")));
  c.voiceNoteUrl = optionalText(m.value(QLatin1String("voiceNoteUrl")));
  c.pickupDate = isoDateTime(m.value(QLatin1String("pickupDate")));
  c.pickupTime = optionalText(m.value(QLatin1String("pickupTime")));
  const QJsonValue charge = m.value(QLatin1String("designingCharge"));
  c.designingCharge = absent(charge) ? std::optional<double>(0) : numberOf(charge);
  c.reference = optionalText(m.value(QLatin1String("reference")));
  c.referenceImageBase64 = optionalText(m.value(QLatin1String("referenceImageBase64")));
  c.internalNotes = optionalText(m.value(QLatin1String("internalNotes")));
  const QJsonValue tax = m.value(QLatin1String("taxPercentage"));
  c.taxPercentage = absent(tax) ? 0 : numberOf(tax).value_or(0);
  const QJsonValue inclusive = m.value(QLatin1String("isTaxInclusive"));
  // Accepts the boolean or exactly the text "true"; a 1 or "True" reads as not inclusive.
  c.isTaxInclusive = (inclusive.isBool() && inclusive.toBool()) ||
                     (inclusive.isString() && inclusive.toString() == QLatin1String("true"));
  return c;
}

// Stands in for an order without readable lines, so that it still gets a card: one piece at the
// order's full total, named by its summary.
CartItem placeholderLine(const OrderModel& order) {
  CartItem c;
  c.id = QStringLiteral("0");
  c.name = order.itemsSummary.value_or(QStringLiteral("Order"));
  c.price = order.total;
  c.quantity = 1;
  return c;
}

// Stored statuses vary in case and spacing. Compared in place: the board
// checks every card's status on each publish and chip tap.
bool boardStatusIs(const QString& status, QStringView word) {
  return QStringView(status).trimmed().compare(word, Qt::CaseInsensitive) == 0;
}

bool isFinished(const QString& status) {
  return boardStatusIs(status, u"completed") || boardStatusIs(status, u"finished") || boardStatusIs(status, u"ready");
}

bool hiddenFromBoard(const OrderModel& o) {
  if (o.orderNumber.startsWith(QLatin1String("ONL"))) return true;
  // Money taken for an advance bill: nothing to make, and no order of its own.
  if (bills::isBalanceReceipt(o)) return true;
  // Unlike the order number above, the status is compared without regard to case or outer blanks.
  const QStringView s = QStringView(o.status).trimmed();
  for (QLatin1String kept : {QLatin1String("pending_acceptance"), QLatin1String("accepted"), QLatin1String("hold")})
    if (s.compare(kept, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Stored times are local already; converting every one is what a redraw over
// a large store would spend its time on.
QDate creationDay(const OrderModel& o) {
  return o.createdAt.timeSpec() == Qt::LocalTime ? o.createdAt.date() : o.createdAt.toLocalTime().date();
}

}  // namespace

// Never throws a reading error on to the caller. Missing text or JSON that is not a list gives no
// lines; broken JSON is logged and gives none either. An entry that is not a map ends the reading,
// and the lines before it are kept.
QList<CartItem> reconstructItems(const OrderModel& order) {
  QList<CartItem> out;
  const QString json = order.itemsJson.value_or(QString());
  if (json.isEmpty()) return out;
  try {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) throw std::runtime_error(err.errorString().toStdString());
    if (!doc.isArray()) return out;
    const QJsonArray list = doc.array();
    for (const QJsonValue& v : list) {
      if (!v.isObject()) throw std::runtime_error("a line is not a map");
      out.append(lineOf(v.toObject()));
    }
  } catch (const std::exception& e) {
    TLOG(lcUi) << "Error parsing itemsJson: " << e.what();
  }
  return out;
}

// Returns the entry for the order's id and empties it when the stored text has changed, so old
// lines are never served for new text. The caller decodes and sets the flag. Use the reference
// before asking for another order's entry, since that may insert into the container.
BoardLineCache::Entry& BoardLineCache::entryOf(const OrderModel& order) {
  static const QString none;
  const QString& json = order.itemsJson ? *order.itemsJson : none;
  Entry& e = entries_[order.id];
  // QString counts a null text and an empty one as equal, so whether the text is null is compared
  // separately.
  if (e.json.isNull() != json.isNull() || e.json != json) {
    e = Entry{};
    e.json = json;
  }
  return e;
}

// Sweeps only when the entries clearly outnumber the orders, so the cost is not paid on each call:
// with 100 orders nothing is dropped until there are more than 264 entries. Orders from both lists
// keep theirs.
void BoardLineCache::trim(const QList<OrderModel>& orders, const QList<OrderModel>& beyond) {
  if (entries_.size() <= 2 * (orders.size() + beyond.size()) + 64) return;
  QSet<qint64> kept;
  for (const OrderModel& o : orders) kept.insert(o.id);
  for (const OrderModel& o : beyond) kept.insert(o.id);
  for (auto it = entries_.begin(); it != entries_.end();) it = kept.contains(it.key()) ? std::next(it) : entries_.erase(it);
}

namespace {

// Appends the lines `order` shows on `day` (`dayText` is its ISO form).
void appendOrderLines(QList<DailyOrderItem>& out, const OrderModel& order, const QDate& day, const QString& dayText,
                      const QStringList& selection, const QList<Category>& categories, BoardLineCache* cache) {
  if (hiddenFromBoard(order)) return;
  const bool createdOnDay = creationDay(order) == day;
  // An order of another day shows only through a pick-up date, whose stored
  // text holds the day as written: without it, decoding its lines is wasted.
  // Looking again costs less than keeping an entry for each order of a long
  // store, which made a board's first opening slow.
  static const QString none;
  // A plain text search for, say, "2024-05-03" may also hit a note; that only costs a decoding, as
  // the lines' own dates decide below.
  if (!createdOnDay && !(order.itemsJson ? *order.itemsJson : none).contains(dayText)) return;
  QList<CartItem> items;
  if (cache) {
    BoardLineCache::Entry& e = cache->entryOf(order);
    if (!e.decoded) {
      e.items = reconstructItems(order);
      e.decoded = true;
    }
    items = e.items;
  } else {
    items = reconstructItems(order);
  }
  if (items.isEmpty()) {
    // Without lines there is no pick-up date, so the order can only belong to the day it was
    // created.
    if (createdOnDay && orderMatchesCategoryFilter(order, selection, categories))
      out.append({order, placeholderLine(order)});
    return;
  }
  for (const CartItem& item : items) {
    // A pick-up date belongs to the day it was written for, never shifted by a time zone.
    const bool ofDay = item.pickupDate ? item.pickupDate->date() == day : createdOnDay;
    if (ofDay && isItemMatchingCategory(item.category, selection, categories)) out.append({order, item});
  }
}

}  // namespace

// Keeps the order of the given list, and within an order that of its lines. With a cache, entries
// of orders outside this list may be dropped at the end.
QList<DailyOrderItem> boardLinesOfDay(const QList<OrderModel>& orders, const QDate& day,
                                      const QStringList& selection, const QList<Category>& categories,
                                      BoardLineCache* cache) {
  QList<DailyOrderItem> out;
  const QString dayText = day.toString(Qt::ISODate);
  for (const OrderModel& order : orders) appendOrderLines(out, order, day, dayText, selection, categories, cache);
  if (cache) cache->trim(orders);
  return out;
}

namespace {

// QDateTime's own comparison of two local times may consult the time-zone
// file for each; times stored in one spec compare by their wall clock without it.
bool sameStoredTime(const QDateTime& a, const QDateTime& b) {
  if (a.isValid() != b.isValid()) return false;
  if (!a.isValid()) return true;
  // Times of different kinds, or with a named zone, cannot be matched by wall clock, so Qt
  // compares the moments they stand for.
  if (a.timeSpec() != b.timeSpec() || a.timeSpec() == Qt::TimeZone) return a == b;
  if (a.timeSpec() == Qt::OffsetFromUTC && a.offsetFromUtc() != b.offsetFromUtc()) return false;
  return a.date() == b.date() && a.time() == b.time();
}

bool sameStoredTime(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || sameStoredTime(*a, *b);
}

// Every field, as OrderModel's own comparison, but with the time compared as stored.
bool sameOrder(const OrderModel& a, const OrderModel& b) {
  return a.id == b.id && a.status == b.status && a.itemsJson == b.itemsJson && a.orderNumber == b.orderNumber &&
         a.customerId == b.customerId && a.deliveryTime == b.deliveryTime && a.subtotal == b.subtotal &&
         a.discount == b.discount && a.gst == b.gst && a.total == b.total &&
         a.specialInstructions == b.specialInstructions && a.itemsSummary == b.itemsSummary &&
         a.paymentMode == b.paymentMode && a.advancePayment == b.advancePayment &&
         a.cashReceived == b.cashReceived && a.splitUpiAmount == b.splitUpiAmount &&
         a.tokenNumber == b.tokenNumber && a.customerName == b.customerName && a.customerPhone == b.customerPhone &&
         sameStoredTime(a.createdAt, b.createdAt);
}

}  // namespace

// Tells whether two lines would make the same card, by order id and the texts, dates and picture
// compared here. Status, price and quantity are left out, so a change in those keeps the card and
// is reported as a changed line instead.
bool sameBoardCard(const DailyOrderItem& a, const DailyOrderItem& b) {
  return a.order.id == b.order.id && a.item.name == b.item.name && a.item.note == b.item.note &&
         a.item.voiceNoteUrl == b.item.voiceNoteUrl && a.item.customText == b.item.customText &&
         sameStoredTime(a.item.pickupDate, b.item.pickupDate) && a.item.pickupTime == b.item.pickupTime &&
         a.item.referenceImageBase64 == b.item.referenceImageBase64 &&
         a.order.specialInstructions == b.order.specialInstructions;
}

BoardDayLines::Change BoardDayLines::follow(const QList<OrderModel>& orders, const QDate& day,
                                            const QStringList& selection, const QList<Category>& categories) {
  return follow(orders, {}, day, selection, categories);
}

BoardDayLines::Change BoardDayLines::follow(const QList<OrderModel>& store, const QList<OrderModel>& beyond,
                                            const QDate& day, const QStringList& selection,
                                            const QList<Category>& categories) {
  // Another day or filter makes the held lines useless. The new settings must be stored before
  // assemble(), which reads them from the members.
  if (!assembled_ || day != day_ || selection != selection_ || categories != categories_) {
    day_ = day;
    selection_ = selection;
    categories_ = categories;
    return assemble(store, beyond);
  }
  if (store.size() != orders_.size() || beyond.size() != beyond_.size()) return assemble(store, beyond);
  // Lists share their data until one is written to, and orders_ keeps its share alive, so the same
  // address with the same size means nothing has changed.
  const bool sameStore = store.constData() == orders_.constData();
  if (sameStore && beyond.constData() == beyond_.constData()) return {};
  // The store's copies share their texts with the last list, so comparing an
  // unchanged order is cheap; what changed is read again, if it stays the same cards.
  auto at = [&](qsizetype i) -> const OrderModel& {
    // Numbers both lists as one, the store first. The sizes were found equal above, so an index
    // means the same place in the old and new lists.
    return i < store.size() ? store.at(i) : beyond.at(i - store.size());
  };
  QList<qsizetype> changed;
  // The same store list: only the day's kept bills can differ.
  for (qsizetype i = sameStore ? store.size() : 0; i < orderCount(); ++i) {
    const OrderModel& now = at(i);
    const OrderModel& before = orderAt(i);
    // Another id in the same place means orders were added, removed or moved, and the line
    // positions no longer hold.
    if (now.id != before.id) return assemble(store, beyond);
    if (!sameOrder(now, before)) changed.append(i);
  }
  // Past a handful, reading the orders one by one saves nothing.
  if (changed.size() > 64) return assemble(store, beyond);
  const QString dayText = day_.toString(Qt::ISODate);
  // New lines are gathered here first, so lines_ is still untouched if a later order forces a full
  // assembly.
  QList<QList<DailyOrderItem>> fresh;
  for (qsizetype i : changed) {
    QList<DailyOrderItem> now;
    appendOrderLines(now, at(i), day_, dayText, selection_, categories_, &cache_);
    const int first = firstLine_.at(i);
    // firstLine_ has one more entry than there are orders, so the difference of neighbours is an
    // order's line count. Orders with 2, 0 and 1 lines give 0, 2, 2, 3.
    if (now.size() != firstLine_.at(i + 1) - first) return assemble(store, beyond);
    for (qsizetype k = 0; k < now.size(); ++k)
      if (!sameBoardCard(now.at(k), lines_.at(first + k))) return assemble(store, beyond);
    fresh.append(now);
  }
  Change c;
  for (qsizetype n = 0; n < changed.size(); ++n) {
    const int first = firstLine_.at(changed.at(n));
    for (qsizetype k = 0; k < fresh.at(n).size(); ++k) {
      lines_[first + k] = fresh.at(n).at(k);
      c.lines.append(int(first + k));
    }
  }
  // Stored even when no card was touched, so the next call compares with the newest lists and can
  // use the address check.
  orders_ = store;
  beyond_ = beyond;
  return c;
}

// Reads both lists from scratch, yet still compares the result with the held lines: if each place
// has the same card, only the lines whose order changed are reported and the board need not be
// rebuilt.
BoardDayLines::Change BoardDayLines::assemble(const QList<OrderModel>& store, const QList<OrderModel>& beyond) {
  const QString dayText = day_.toString(Qt::ISODate);
  QList<DailyOrderItem> lines;
  QList<int> first;
  first.reserve(store.size() + beyond.size() + 1);
  for (const QList<OrderModel>* list : {&store, &beyond}) {
    for (const OrderModel& order : *list) {
      // Written before the order's lines are added, so an order without lines still gets its
      // position.
      first.append(int(lines.size()));
      appendOrderLines(lines, order, day_, dayText, selection_, categories_, &cache_);
    }
  }
  // The closing entry lets the last order's line count be taken like that of the others.
  first.append(int(lines.size()));
  cache_.trim(store, beyond);
  // The same cards in the same places keep what was worked out for them.
  Change c;
  c.whole = !assembled_ || lines.size() != lines_.size();
  for (qsizetype i = 0; !c.whole && i < lines.size(); ++i) {
    if (!sameBoardCard(lines.at(i), lines_.at(i)))
      c.whole = true;
    else if (!sameOrder(lines.at(i).order, lines_.at(i).order))
      c.lines.append(int(i));
  }
  if (c.whole) c.lines.clear();
  // Moved only after the comparison above, which needs both the old and the new lines.
  lines_ = std::move(lines);
  firstLine_ = std::move(first);
  orders_ = store;
  beyond_ = beyond;
  assembled_ = true;
  return c;
}

// Makes the next follow() assemble and report the whole board. The decoded lines in cache_ stay
// and can be used again.
void BoardDayLines::clear() {
  assembled_ = false;
  orders_.clear();
  beyond_.clear();
  lines_.clear();
  firstLine_.clear();
}

// For one completed, one pending and one returned bill this gives 3 listed, 2 in total, 1 finished
// and 1 pending. A status outside the three groups raises only the total, so the groups need not
// add up to it.
BoardCounts countBoardLines(const QList<DailyOrderItem>& lines) {
  BoardCounts c;
  // A bill with three lines has three cards and is one order: each counts once.
  QSet<qint64> seen;
  seen.reserve(lines.size());
  for (const DailyOrderItem& l : lines) {
    if (seen.contains(l.order.id)) continue;
    seen.insert(l.order.id);
    ++c.listed;
    // A returned or deleted bill is no longer an order of the day, though its card stays listed.
    if (boardStatusClosed(l.order)) continue;
    ++c.total;
    const QString& s = l.order.status;
    if (isFinished(s)) ++c.finished;
    else if (boardStatusIs(s, u"pending")) ++c.pending;
    else if (boardStatusIs(s, u"cancelled")) ++c.cancelled;
  }
  return c;
}

// The finished filter takes in completed, finished and ready alike; another filter is itself the
// status word to look for.
bool boardFilterShows(const QString& filter, const OrderModel& order) {
  if (filter == board_filter::kAll) return true;
  return filter == board_filter::kFinished ? isFinished(order.status) : boardStatusIs(order.status, filter);
}

QList<DailyOrderItem> filterBoardLines(const QList<DailyOrderItem>& lines, const QString& filter) {
  if (filter == board_filter::kAll) return lines;
  QList<DailyOrderItem> out;
  for (const DailyOrderItem& l : lines)
    if (boardFilterShows(filter, l.order)) out.append(l);
  return out;
}

// A token of 12 and one of #12 both show as #12; an order without a token shows its position on
// the board.
QString boardToken(const OrderModel& order, int position) {
  const QString token = order.tokenNumber.value_or(QString()).trimmed();
  if (token.isEmpty()) return QStringLiteral("#%1").arg(position);
  return token.startsWith(QLatin1Char('#')) ? token : QLatin1Char('#') + token;
}

QString boardDateText(const DailyOrderItem& line) {
  const QDateTime when = line.item.pickupDate ? *line.item.pickupDate : line.order.createdAt;
  return shown_dates::longDay(when.date());
}

// The pick-up time is shown as it was stored; without one, the time of the order is written like
// 2:05 PM.
QString boardTimeText(const DailyOrderItem& line) {
  const QString pickup = line.item.pickupTime.value_or(QString());
  if (!pickup.isEmpty()) return pickup;
  return line.order.createdAt.toString(QStringLiteral("h:mm AP"));
}

// A line's own text wins. Otherwise the order's instructions are shown without the tags for the
// hall and the advance: "Less sugar | ADVANCE:500 | 1234567890 | PHONE:1234567890" becomes "Less
// sugar | PHONE:1234567890" before it is made readable.
QString boardMessageText(const DailyOrderItem& line) {
  const QString custom = line.item.customText.value_or(QString());
  if (!custom.isEmpty()) return custom;
  if (!line.order.specialInstructions) return {};
  static const QRegularExpression hall(QStringLiteral("\\|?\\s*PARTY_HALL_TEXT:[^|]+"));
  static const QRegularExpression advance(QStringLiteral("\\|?\\s*ADVANCE:[^|]+"));
  // A number written bare before its own PHONE: tag is said once.
  static const QRegularExpression barePhone(QStringLiteral("\\|\\s*\\d{10,12}\\s*\\|\\s*PHONE:"));
  QString s = *line.order.specialInstructions;
  s.remove(hall);
  s.remove(advance);
  s.replace(barePhone, QStringLiteral("| PHONE:"));
  return order_tags::readable(s);
}

// Returns what follows the tag in its part of the instructions, or an empty text without one. If
// the tag occurs twice, the last one counts.
QString boardPartyHallText(const OrderModel& order) {
  QString found;
  for (const QString& part : order.specialInstructions.value_or(QString()).split(QLatin1Char('|'))) {
    const QString t = part.trimmed();
    if (t.startsWith(order_tags::kPartyHallText)) found = t.mid(order_tags::kPartyHallText.size());
  }
  return found;
}

// Reduces the stored text to three states, and whatever is neither finished nor cancelled is
// Pending. That includes returned bills, so boardStatusClosed() has to be asked as well.
BoardStatus boardStatus(const OrderModel& order) {
  if (isFinished(order.status)) return BoardStatus::Finished;
  if (boardStatusIs(order.status, u"cancelled")) return BoardStatus::Cancelled;
  return BoardStatus::Pending;
}

bool boardStatusClosed(const OrderModel& order) {
  const QString& s = order.status;
  return boardStatusIs(s, u"returned") || boardStatusIs(s, u"refunded") || boardStatusIs(s, u"deleted");
}

// Writes words that boardStatus() reads back as the same state. A bill stored as ready or finished
// is written as Completed.
QString storedStatusFor(BoardStatus status) {
  switch (status) {
    case BoardStatus::Finished: return QStringLiteral("Completed");
    case BoardStatus::Cancelled: return QStringLiteral("Cancelled");
    case BoardStatus::Pending: break;
  }
  return QStringLiteral("Pending");
}

ReceiptArgs boardReceiptArgs(const OrderModel& order) {
  ReceiptArgs a;
  a.items = reconstructItems(order);
  a.subtotal = order.subtotal;
  a.grandTotal = order.total;
  a.paymentMode = order.paymentMode.value_or(QStringLiteral("Cash"));
  // Where no cash amount was stored, the bill is taken as paid in full.
  a.cashReceived = order.cashReceived.value_or(order.total);
  bills::fillStoredFigures(a, order);
  a.upiAmount = order.splitUpiAmount.value_or(0);
  // The card's customer label is a name or an id, never a phone: the receipt
  // gets the bill's own name and phone, and its id, so that what the receipt
  // changes lands on this bill even when another shares its number.
  a.customerName = order.customerName;
  a.customerPhone = order.customerPhone;
  a.orderId = order.id;
  a.orderNumber = order.orderNumber;
  a.advancePaid = order.advancePayment;
  if (!a.advancePaid) {
    const QString text = order.specialInstructions.value_or(QString());
    // For bills that carry their advance only in the instructions. The last tag counts, up to the
    // next bar: "ADVANCE:500 | PHONE:1" gives 500. If no number follows, the advance stays unset
    // rather than zero.
    const qsizetype at = text.lastIndexOf(order_tags::kAdvance);
    if (at >= 0) {
      bool ok = false;
      const double v = text.mid(at + order_tags::kAdvance.size()).section(QLatin1Char('|'), 0, 0).trimmed().toDouble(&ok);
      if (ok) a.advancePaid = v;
    }
  }
  a.isFromHistory = true;
  a.isBalanceReceipt = false;
  a.specialInstructions = order.specialInstructions;
  const QString hall = boardPartyHallText(order);
  if (!hall.isEmpty()) a.partyHallText = hall;
  return a;
}

// Counts orders rather than cards by going through boardLinesOfDay(), so the board's rules for
// hidden orders and pick-up dates apply. Entries that are not maps are skipped. Returned and
// deleted bills are counted here, as in the listed figure of countBoardLines().
int boardOrderCountOn(const QJsonArray& orders, const QDate& day) {
  QList<OrderModel> models;
  for (const QJsonValue& v : orders)
    if (v.isObject()) models.append(OrderModel::fromJson(v.toObject()));
  QSet<qint64> ids;
  for (const DailyOrderItem& line : boardLinesOfDay(models, day, {}, {})) ids.insert(line.order.id);
  return int(ids.size());
}

}  // namespace tallimor
