#include "features/bills/board/daily_orders_board.h"

#include "core/utils/logging.h"
#include "features/bills/board/daily_orders_category.h"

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
    return d == std::floor(d) && std::abs(d) < 9e15 ? qint64(d) : 1;
  }
  bool ok = false;
  const qint64 n = textOf(v).trimmed().toLongLong(&ok);
  return ok ? n : 1;
}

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
  const QJsonValue id = absent(pid) ? m.value(QLatin1String("id")) : pid;
  c.id = absent(id) ? QString() : textOf(id);
  c.name = optionalText(m.value(QLatin1String("name"))).value_or(QString());
  c.price = absent(m.value(QLatin1String("price"))) ? 0 : numberOf(m.value(QLatin1String("price"))).value_or(0);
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
  c.isTaxInclusive = (inclusive.isBool() && inclusive.toBool()) ||
                     (inclusive.isString() && inclusive.toString() == QLatin1String("true"));
  return c;
}

CartItem placeholderLine(const OrderModel& order) {
  CartItem c;
  c.id = QStringLiteral("0");
  c.name = order.itemsSummary.value_or(QStringLiteral("Order"));
  c.price = order.total;
  c.quantity = 1;
  return c;
}

QString folded(const QString& s) { return s.trimmed().toLower(); }

bool isFinished(const QString& status) {
  return status == QLatin1String("completed") || status == QLatin1String("finished") ||
         status == QLatin1String("ready");
}

bool hiddenFromBoard(const OrderModel& o) {
  if (o.orderNumber.startsWith(QLatin1String("ONL"))) return true;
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

BoardLineCache::Entry& BoardLineCache::entryOf(const OrderModel& order, const QString& dayText) {
  static const QString none;
  const QString& json = order.itemsJson ? *order.itemsJson : none;
  Entry& e = entries_[order.id];
  if (e.json.isNull() != json.isNull() || e.json != json) {
    e = Entry{};
    e.json = json;
  } else if (e.day == dayText) {
    return e;
  }
  e.day = dayText;
  e.mentionsDay = json.contains(dayText);
  return e;
}

void BoardLineCache::trim(const QList<OrderModel>& orders) {
  if (entries_.size() <= 2 * orders.size() + 64) return;
  QSet<qint64> kept;
  for (const OrderModel& o : orders) kept.insert(o.id);
  for (auto it = entries_.begin(); it != entries_.end();) it = kept.contains(it.key()) ? std::next(it) : entries_.erase(it);
}

QList<DailyOrderItem> boardLinesOfDay(const QList<OrderModel>& orders, const QDate& day,
                                      const QStringList& selection, const QList<Category>& categories,
                                      BoardLineCache* cache) {
  QList<DailyOrderItem> out;
  const QString dayText = day.toString(Qt::ISODate);
  for (const OrderModel& order : orders) {
    if (hiddenFromBoard(order)) continue;
    const bool createdOnDay = creationDay(order) == day;
    QList<CartItem> items;
    if (cache) {
      BoardLineCache::Entry& e = cache->entryOf(order, dayText);
      if (!createdOnDay && !e.mentionsDay) continue;
      if (!e.decoded) {
        e.items = reconstructItems(order);
        e.decoded = true;
      }
      items = e.items;
    } else {
      // An order of another day shows only through a pick-up date, whose stored
      // text holds the day as written: without it, decoding its lines is wasted.
      if (!createdOnDay && !order.itemsJson.value_or(QString()).contains(dayText)) continue;
      items = reconstructItems(order);
    }
    if (items.isEmpty()) {
      if (createdOnDay && orderMatchesCategoryFilter(order, selection, categories))
        out.append({order, placeholderLine(order)});
      continue;
    }
    for (const CartItem& item : items) {
      // A pick-up date belongs to the day it was written for, never shifted by a time zone.
      const bool ofDay = item.pickupDate ? item.pickupDate->date() == day : createdOnDay;
      if (ofDay && isItemMatchingCategory(item.category, selection, categories)) out.append({order, item});
    }
  }
  if (cache) cache->trim(orders);
  return out;
}

BoardCounts countBoardLines(const QList<DailyOrderItem>& lines) {
  BoardCounts c;
  c.listed = int(lines.size());
  for (const DailyOrderItem& l : lines) {
    // A returned or deleted bill is no longer an order of the day, though its card stays listed.
    if (boardStatusClosed(l.order)) continue;
    ++c.total;
    const QString s = folded(l.order.status);
    if (isFinished(s)) ++c.finished;
    else if (s == QLatin1String("pending")) ++c.pending;
    else if (s == QLatin1String("cancelled")) ++c.cancelled;
  }
  return c;
}

QList<DailyOrderItem> filterBoardLines(const QList<DailyOrderItem>& lines, const QString& filter) {
  if (filter == board_filter::kAll) return lines;
  QList<DailyOrderItem> out;
  for (const DailyOrderItem& l : lines) {
    const QString s = folded(l.order.status);
    const bool shown = filter == board_filter::kFinished ? isFinished(s) : s == filter.toLower();
    if (shown) out.append(l);
  }
  return out;
}

QString boardToken(const OrderModel& order, int position) {
  const QString token = order.tokenNumber.value_or(QString()).trimmed();
  if (token.isEmpty()) return QStringLiteral("#%1").arg(position);
  return token.startsWith(QLatin1Char('#')) ? token : QLatin1Char('#') + token;
}

QString boardDateText(const DailyOrderItem& line) {
  const QDateTime when = line.item.pickupDate ? *line.item.pickupDate : line.order.createdAt;
  return when.toString(QStringLiteral("dd MMM yyyy"));
}

QString boardTimeText(const DailyOrderItem& line) {
  const QString pickup = line.item.pickupTime.value_or(QString());
  if (!pickup.isEmpty()) return pickup;
  return line.order.createdAt.toString(QStringLiteral("h:mm AP"));
}

QString boardMessageText(const DailyOrderItem& line) {
  const QString custom = line.item.customText.value_or(QString());
  if (!custom.isEmpty()) return custom;
  if (!line.order.specialInstructions) return {};
  static const QRegularExpression hall(QStringLiteral("\\|?\\s*PARTY_HALL_TEXT:[^|]+"));
  static const QRegularExpression advance(QStringLiteral("\\|?\\s*ADVANCE:[^|]+"));
  static const QRegularExpression barePhone(QStringLiteral("\\|\\s*\\d{10,12}\\s*\\|\\s*Phone:"));
  QString s = *line.order.specialInstructions;
  s.remove(hall);
  s.remove(advance);
  s.replace(QLatin1String("PHONE:"), QLatin1String("Phone: "));
  s.replace(QLatin1String("DELIVERY_ADDRESS:"), QLatin1String("Address: "));
  s.replace(barePhone, QStringLiteral("| Phone:"));
  s = s.trimmed();
  if (s.startsWith(QLatin1Char('|'))) s = s.mid(1).trimmed();
  return s;
}

QString boardPartyHallText(const OrderModel& order) {
  QString found;
  for (const QString& part : order.specialInstructions.value_or(QString()).split(QLatin1Char('|'))) {
    const QString t = part.trimmed();
    if (t.startsWith(order_tags::kPartyHallText)) found = t.mid(order_tags::kPartyHallText.size());
  }
  return found;
}

BoardStatus boardStatus(const OrderModel& order) {
  const QString s = folded(order.status);
  if (isFinished(s)) return BoardStatus::Finished;
  if (s == QLatin1String("cancelled")) return BoardStatus::Cancelled;
  return BoardStatus::Pending;
}

bool boardStatusClosed(const OrderModel& order) {
  const QString s = folded(order.status);
  return s == QLatin1String("returned") || s == QLatin1String("refunded") || s == QLatin1String("deleted");
}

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
  a.discount = 0;
  a.paymentMode = order.paymentMode.value_or(QStringLiteral("Cash"));
  a.cashReceived = order.cashReceived.value_or(order.total);
  a.isCashEntered = false;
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

}  // namespace tallimor
