#include "features/orders/models/order_model.h"

#include "core/utils/paise.h"
#include "features/orders/models/bill_customer.h"
#include "features/orders/models/partial_payments.h"

#include "core/platform/clock.h"
#include "core/utils/json_fields.h"
#include "core/utils/json_text.h"
#include "core/utils/shown_dates.h"
#include "features/customers/logic/customer_names.h"

#include <QHash>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tallimor {
namespace {

// One order's fields, read where they lie in its map: a list of a thousand
// orders is read every refresh, and a copy of each value costs as much as
// reading it.
struct Fields {
  const QJsonObject& map;
  const OrderFields& at;

  // Undefined where missing. Each question about a field's type asks the
  // library again: asked once per field.
  QJsonValue::Type type(std::size_t slot) const {
    return at.has(slot) ? at.in(map, slot).type() : QJsonValue::Undefined;
  }
  QJsonValueConstRef operator[](std::size_t slot) const { return at.in(map, slot); }
};

bool isAbsent(QJsonValue::Type type) { return type == QJsonValue::Undefined || type == QJsonValue::Null; }

std::optional<QString> optionalText(const Fields& v, std::size_t slot) {
  const QJsonValue::Type type = v.type(slot);
  if (isAbsent(type)) return std::nullopt;
  const QJsonValueConstRef field = v[slot];
  return type == QJsonValue::String ? field.toString() : jsonValueText(field);
}

std::optional<double> numberOfText(const QString& text) {
  bool ok = false;
  // Qt's parser takes "nan" and "inf" as numbers; in a bill they are text.
  const double d = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<double> optionalNumber(const Fields& v, std::size_t slot) {
  const QJsonValue::Type type = v.type(slot);
  if (isAbsent(type)) return std::nullopt;
  const QJsonValueConstRef field = v[slot];
  if (type == QJsonValue::Double) return field.toDouble();
  return numberOfText(jsonValueText(field));
}

double number(const Fields& v, std::size_t slot) { return optionalNumber(v, slot).value_or(0.0); }

qint64 readId(const Fields& v, std::size_t slot) {
  const QJsonValue::Type type = v.type(slot);
  if (isAbsent(type)) return 0;
  const QJsonValueConstRef field = v[slot];
  if (type == QJsonValue::Double) {
    // Below 2^53 every whole double is an exact integer; others take the text's way.
    const double d = field.toDouble();
    if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return static_cast<qint64>(d);
  }
  bool ok = false;
  const qint64 id = jsonValueText(field).trimmed().toLongLong(&ok);
  return ok ? id : Clock::instance().nowMs();
}

// "yyyy-MM-dd HH:mm:ss" as the store itself writes it, anything after the
// seconds ignored: its six numbers, or none when the text has another shape.
// Read by hand: a pattern match per order was a good part of reading a
// thousand of them.
std::optional<std::array<int, 6>> plainDateTime(QStringView text) {
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
  constexpr qsizetype kLength = sizeof(kShape) - 1;
  if (text.size() < kLength) return std::nullopt;
  std::array<int, 6> numbers{};
  std::size_t at = 0;
  int value = 0;
  for (qsizetype i = 0; i < kLength; ++i) {
    const char16_t c = text[i].unicode();
    if (kShape[i] == 'd') {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    } else {
      if (c != char16_t(kShape[i])) return std::nullopt;
      numbers[at++] = value;
      value = 0;
    }
  }
  numbers[at] = value;
  return numbers;
}

// A local date and time whose offset from UTC is worked out once per hour of
// the calendar: asking the time zone costs a file lookup in the C library,
// and every refresh reads a thousand orders.
QDateTime localDateTime(const QDate& date, const QTime& time) {
  static thread_local QHash<qint64, int> offsets;
  const qint64 hourKey = date.toJulianDay() * 24 + time.hour();
  auto it = offsets.constFind(hourKey);
  if (it == offsets.cend()) {
    const QDateTime local(date, time);
    if (!local.isValid()) return local;
    it = offsets.insert(hourKey, local.offsetFromUtc());
  }
  return QDateTime(date, time, Qt::OffsetFromUTC, *it);
}

std::optional<QDateTime> parseDateTime(const std::optional<QString>& untrimmed) {
  if (!untrimmed) return std::nullopt;
  const QString text = untrimmed->trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDateTime parsed;
  const auto n = plainDateTime(text);
  if (!text.endsWith(QLatin1Char('Z')) && !text.contains(QLatin1Char('T')) && n) {
    parsed = localDateTime(QDate((*n)[0], (*n)[1], (*n)[2]), QTime((*n)[3], (*n)[4], (*n)[5]));
  } else {
    parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (parsed.isValid()) parsed = parsed.toLocalTime();
  }
  if (!parsed.isValid()) return std::nullopt;
  return parsed;
}

QDateTime readCreatedAt(const std::optional<QString>& text) {
  // "Now" only when it is needed: each local time costs a time-zone lookup,
  // and lists of a thousand orders are read every refresh.
  if (auto parsed = parseDateTime(text)) return *parsed;
  return Clock::instance().now();
}

QString displayCustomer(const std::optional<QString>& id, const std::optional<QString>& name,
                        const std::optional<QString>& si) {
  if (id && !id->trimmed().isEmpty()) return *id;
  const QString walkIn = QStringLiteral("Walk-in");
  if (name && !name->trimmed().isEmpty() && *name != walkIn) return *name;
  if (!si || !si->contains(order_tags::kCustomer)) return walkIn;
  return order_tags::firstValue(*si, order_tags::kCustomer).value_or(walkIn);
}

QJsonValue orNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }
QJsonValue orNull(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

QString isoLocal(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }
QString plainLocal(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

OrderFields findOrderFields(const QJsonObject& map) {
  static const json::FieldWalk<order_field::count> walk(
      "id", "order_number", "customer_id", "delivery_time", "subtotal", "discount", "gst", "total",
      "special_instructions", "status", "items_summary", "items_json", "items", "payment_mode", "advance_payment",
      "cash_received", "split_upi_amount", "token_number", "customer_name", "customer_phone", "created_at");
  return walk.find(map);
}

std::optional<QDateTime> readDateTime(const QJsonValue& v) {
  return parseDateTime(isAbsentJson(v) ? std::nullopt : std::optional<QString>(jsonValueText(v)));
}

OrderModel OrderModel::fromJson(const QJsonObject& map) { return fromJson(map, findOrderFields(map)); }

OrderModel OrderModel::fromJson(const QJsonObject& map, const OrderFields& fields) {
  namespace f = order_field;
  const Fields v{map, fields};
  OrderModel o;
  o.id = readId(v, f::id);
  o.orderNumber = optionalText(v, f::order_number).value_or(QString());
  o.specialInstructions = optionalText(v, f::special_instructions);
  o.customerName = optionalText(v, f::customer_name);
  o.customerId = displayCustomer(optionalText(v, f::customer_id), o.customerName, o.specialInstructions);
  o.deliveryTime = optionalText(v, f::delivery_time);
  o.subtotal = number(v, f::subtotal);
  o.discount = number(v, f::discount);
  o.gst = number(v, f::gst);
  o.total = number(v, f::total);
  o.status = optionalText(v, f::status).value_or(QStringLiteral("Completed"));
  o.itemsSummary = optionalText(v, f::items_summary);
  o.itemsJson = optionalText(v, f::items_json);
  if (!o.itemsJson) o.itemsJson = optionalText(v, f::items);
  o.paymentMode = optionalText(v, f::payment_mode);
  o.advancePayment = optionalNumber(v, f::advance_payment);
  o.cashReceived = optionalNumber(v, f::cash_received);
  o.splitUpiAmount = optionalNumber(v, f::split_upi_amount);
  o.tokenNumber = optionalText(v, f::token_number);
  if (!o.customerName && o.customerId != QStringLiteral("Walk-in")) o.customerName = o.customerId;
  o.customerPhone = optionalText(v, f::customer_phone);
  o.createdAt = readCreatedAt(optionalText(v, f::created_at));
  return o;
}

QJsonObject OrderModel::toJson() const {
  // QJsonObject keeps its keys sorted; the fixed order matters only to readers
  // of the text, which go through these same keys.
  QJsonObject m;
  m.insert(QStringLiteral("id"), static_cast<double>(id));
  m.insert(QStringLiteral("order_number"), orderNumber);
  m.insert(QStringLiteral("customer_id"), customerId);
  m.insert(QStringLiteral("delivery_time"), orNull(deliveryTime));
  m.insert(QStringLiteral("subtotal"), subtotal);
  m.insert(QStringLiteral("discount"), discount);
  m.insert(QStringLiteral("gst"), gst);
  m.insert(QStringLiteral("total"), total);
  m.insert(QStringLiteral("special_instructions"), orNull(specialInstructions));
  m.insert(QStringLiteral("status"), status);
  m.insert(QStringLiteral("items_summary"), orNull(itemsSummary));
  m.insert(QStringLiteral("items_json"), orNull(itemsJson));
  m.insert(QStringLiteral("payment_mode"), orNull(paymentMode));
  m.insert(QStringLiteral("advance_payment"), orNull(advancePayment));
  m.insert(QStringLiteral("cash_received"), orNull(cashReceived));
  m.insert(QStringLiteral("split_upi_amount"), orNull(splitUpiAmount));
  m.insert(QStringLiteral("token_number"), orNull(tokenNumber));
  m.insert(QStringLiteral("customer_name"), orNull(customerName));
  m.insert(QStringLiteral("customer_phone"), orNull(customerPhone));
  m.insert(QStringLiteral("created_at"), isoLocal(createdAt));
  return m;
}

OrderModel OrderModel::copyWith(const Changes& changes) const {
  OrderModel o = *this;
  if (changes.paymentMode) o.paymentMode = changes.paymentMode;
  if (changes.specialInstructions) o.specialInstructions = changes.specialInstructions;
  if (changes.status) o.status = *changes.status;
  if (changes.tokenNumber) o.tokenNumber = changes.tokenNumber;
  return o;
}

std::optional<QString> billCustomerName(const OrderModel& bill) {
  const QStringView id = QStringView(bill.customerId).trimmed();
  const bool recordNumber =
      !id.isEmpty() && std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (!id.isEmpty() && !recordNumber && !isPlaceholderName(id)) return bill.customerId;
  // As the receipt names her: the bill's own name, never a placeholder.
  const QString name = bill.customerName ? bill.customerName->trimmed() : QString();
  if (!name.isEmpty() && name != id && !isPlaceholderName(name)) return name;
  return std::nullopt;
}

QString OrderModel::shownCustomer() const {
  if (auto named = billCustomerName(*this)) return *named;
  // Then her number, which a record number or "Walk-in Customer" would hide.
  const QString phone = customerPhone ? customerPhone->trimmed() : QString();
  if (!phoneDigitsOf(phone).isEmpty()) return QStringLiteral("Customer (") + phone + QLatin1Char(')');
  return customerId;
}

bool OrderModel::isPendingAdvance() const {
  const QString si = specialInstructions.value_or(QString());
  const bool owes = paymentMode == QStringLiteral("Credit") || si.contains(order_tags::kAdvance);
  return owes && !si.contains(order_tags::kBalanceCleared);
}

namespace order_tags {
namespace {

QString appendAfterBar(const std::optional<QString>& text, const QString& segments) {
  return text.value_or(QString()) + segments;
}

// Whole amounts without decimals, others with up to two ("250.6"): a part
// payment of 250.60 must not read back as 251.
QString paymentAmount(double v) {
  QString s = moneyText(v);
  while (s.endsWith(QLatin1Char('0'))) s.chop(1);
  if (s.endsWith(QLatin1Char('.'))) s.chop(1);
  return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

}  // namespace

QStringList segments(const QString& text) {
  QStringList out;
  for (const QString& s : text.split(QLatin1Char('|'))) out << s.trimmed();
  return out;
}

namespace {

// "1200.0" as money: whole rupees bare, else with its paise.
QString readableAmount(const QString& value) {
  bool ok = false;
  const double v = value.toDouble(&ok);
  if (!ok) return value;
  return std::fmod(v, 1.0) == 0 ? QString::number(v, 'f', 0) : QString::number(v, 'f', 2);
}

QString readableTime(const QString& stamp) {
  QDateTime t = QDateTime::fromString(stamp, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return t.isValid() ? shown_dates::longMoment(t, shown_dates::timesIn24Hours(false)) : QString();
}

// A segment that is a tag: an upper-case word (or words joined by "_") with
// its colon right after it, or a bare marker of words joined by "_".
bool looksLikeTag(const QString& segment) {
  static const QRegularExpression tag(QStringLiteral("^([A-Z][A-Z0-9_]+:|[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$)"));
  return tag.match(segment).hasMatch();
}

}  // namespace

QString readable(const QString& text) {
  // The tags shown, in words; a tag absent here is the program's own.
  struct Word {
    const QString& tag;
    QString before;
    bool amount = false;
  };
  static const QString kPartyHall = QStringLiteral("Hall: ");
  const Word words[] = {
      {kAdvance, QStringLiteral("Advance ₹"), true},
      {kPartyHallText, kPartyHall},
      {kTable, QStringLiteral("Table ")},
      {kPhone, QStringLiteral("Phone: ")},
      {kDeliveryAddress, QStringLiteral("Address: ")},
      {kCustomer, kCustomer},
      {kBalanceClearedBy, QStringLiteral("Balance collected on bill ")},
      {kOrigInv, QStringLiteral("Balance of bill ")},
      {kInstantOffer, QStringLiteral("Instant offer ₹"), true},
      {kPartialPayment, QStringLiteral("Part payment ₹")},
      {kSettledFromCredit, QStringLiteral("Credit settled in ")},
  };
  QStringList out;
  for (const QString& segment : segments(text)) {
    if (segment.isEmpty()) continue;
    QString said;
    if (segment.startsWith(kSettledAt) || segment.startsWith(kClearedAt)) {
      const QString at = segment.mid(segment.indexOf(QLatin1Char(':')) + 1);
      const QString when = readableTime(at);
      if (!when.isEmpty()) said = QStringLiteral("on ") + when;
    } else {
      bool known = false;
      for (const Word& w : words) {
        if (!segment.startsWith(w.tag)) continue;
        known = true;
        const QString value = segment.mid(w.tag.size()).trimmed();
        if (!value.isEmpty()) said = w.before + (w.amount ? readableAmount(value) : value);
        break;
      }
      if (!known && !looksLikeTag(segment)) said = segment;
    }
    if (said.isEmpty()) continue;
    // "on <time>" belongs to the words before it.
    if (said.startsWith(QLatin1String("on ")) && !out.isEmpty())
      out.last() += QLatin1Char(' ') + said;
    else
      out << said;
  }
  return out.join(QStringLiteral(" · "));
}

std::optional<QString> firstValue(const QString& text, const QString& tag) {
  for (const QString& s : segments(text)) {
    if (s.startsWith(tag)) return s.mid(tag.size());
  }
  return std::nullopt;
}

QStringList allValues(const QString& text, const QString& tag) {
  QStringList out;
  for (const QString& s : segments(text)) {
    if (s.startsWith(tag)) out << s.mid(tag.size());
  }
  return out;
}

bool hasMarker(const QString& text, const QString& marker) { return segments(text).contains(marker); }

double partialPaymentsPaid(const QString& text) {
  // The writers put the rupee sign first; an older text may lack it.
  static const QRegularExpression re(QStringLiteral("PARTIAL_PAYMENT:₹?(\\d+(?:\\.\\d+)?)"));
  double sum = 0;
  for (auto it = re.globalMatch(text); it.hasNext();) sum += it.next().captured(1).toDouble();
  return sum;
}

QString shortestDecimal(double value) {
  QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
  if (std::isfinite(value) && !s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
  return s;
}

QString advanceSegment(double advance) { return kAdvance + shortestDecimal(advance); }

QString appendSettledFromCredit(const std::optional<QString>& text, const QString& paymentMode, const QDateTime& at) {
  return appendAfterBar(text, QStringLiteral(" | ") + kSettledFromCredit + paymentMode + QStringLiteral(" | ") +
                                  kSettledAt + plainLocal(at));
}

QString appendPartialPayment(const std::optional<QString>& text, double paid, const QString& paymentMode,
                             const QDateTime& at, double remaining) {
  return appendAfterBar(text, QStringLiteral(" | ") + kPartialPayment + paymentAmount(paid) + QStringLiteral(" via ") +
                                  paymentMode + QStringLiteral(" on ") + plainLocal(at) +
                                  QStringLiteral(" (Remaining: ₹") + paymentAmount(remaining) + QStringLiteral(")"));
}

QString appendBalanceCleared(const std::optional<QString>& text, const QString& balanceReceiptNumber,
                             const QDateTime& at) {
  return appendAfterBar(text, QStringLiteral("|") + kBalanceCleared + QStringLiteral("|") + kBalanceClearedBy +
                                  balanceReceiptNumber + QStringLiteral("|") + kClearedAt + isoLocal(at));
}

QString balanceReceiptText(const QString& originalNumber, double originalAdvance, double originalTotal,
                           const QString& phone, const QDateTime& originalCreatedAt) {
  return QStringList{kBalanceDueReceipt,
                     kOrigInv + originalNumber,
                     kOrigAdv + shortestDecimal(originalAdvance),
                     kOrigTot + shortestDecimal(originalTotal),
                     kPhone + phone,
                     kOrigDate + isoLocal(originalCreatedAt)}
      .join(QLatin1Char('|'));
}

QString withInstantDiscount(const std::optional<QString>& text, double amount, double percent, bool showDecimal) {
  QStringList kept;
  // An empty text still counts as one (empty) segment, so the bill's other
  // tags keep their places.
  if (text) {
    for (const QString& s : segments(*text)) {
      if (!s.startsWith(kInstantOffer) && !s.startsWith(kPercent)) kept << s;
    }
  }
  // Without decimals the tag still records what was really taken off (12.5,
  // not 13): the saved discount and a later edit both read it back.
  const auto number = [showDecimal](double v) {
    return showDecimal ? moneyText(v) : QString::number(v, 'f', QLocale::FloatingPointShortest);
  };
  kept << kInstantOffer + number(amount) << kPercent + number(percent);
  return kept.join(QLatin1Char('|'));
}

}  // namespace order_tags
}  // namespace tallimor
