/*
 * Works out the next bill number of the online and the offline series and the day's next token.
 * NumberingSources::read gathers earlier bills from memory, the cached list, the pending queue and
 * the vault; each bill series then starts after the highest number it counts there and steps past
 * those already used. Nothing is stored here: the caller has to keep nextPrefix or nextSequence
 * for the following bill. Tokens look only at the orders handed in.
 */
#include "features/pos/checkout/bill_numbering.h"

#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/utils/logging.h"
#include "features/orders/providers/orders_provider.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <limits>

namespace tallimor {

namespace {

// Most stored times are local already; converting them again on every press
// costs a time-zone look-up per order.
QDateTime localTime(const QDateTime& t) { return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime(); }


// The width is a minimum: 7 at width 4 becomes "0007", while 12345 stays whole.
QString padded(qint64 value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

const QRegularExpression& trailingDigits() {
  static const QRegularExpression re(QStringLiteral("(\\d+)$"));
  return re;
}

// Stored orders may hold the number as text or as a JSON number; anything else gives an empty
// string, which the callers skip.
QString mapNumber(const QJsonObject& map) {
  const QJsonValue v = map.value(QStringLiteral("order_number"));
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return {};
}

// Today's highest number of the series `base`, widening `width` when a bill
// of today was written with more digits than the prefix has.
struct DayScan {
  // Both are references, so the base and the time must outlive the scan.
  const QString& base;
  const QDateTime& now;
  qint64 highest = 0;
  int width = 4;

  void see(const QString& number, const QDateTime& createdAt) {
    if (number.isEmpty() || !createdAt.isValid()) return;
    if (!isSameDay(localTime(createdAt), now) || !number.startsWith(base)) return;
    static const QRegularExpression leading(QStringLiteral("^(\\d+)"));
    // Digits must follow the base directly. With base "INV-", "INV-0012" counts as 12, while the
    // offline "INV-EST003" is passed over.
    const auto m = leading.match(QStringView(number).mid(base.size()));
    if (!m.hasMatch()) return;
    const QString digits = m.captured(1);
    bool ok = false;
    qint64 value = digits.toLongLong(&ok);
    // A run too long for qint64 counts as 0 but can still widen the series.
    if (!ok) value = 0;
    if (value > highest) highest = value;
    if (digits.size() > width) width = int(digits.size());
  }
};

// Covers the three sources kept as JSON; `memory` holds OrderModel objects, so callers loop over
// it separately.
template <typename Fn>
void forEachStoredMap(const NumberingSources& s, Fn&& fn) {
  for (const QJsonValue& v : s.cached) fn(v.toObject());
  for (const QJsonValue& v : s.pending) fn(v.toObject());
  for (const QJsonObject& o : s.vault) fn(o);
}

QJsonArray readQueueForNumbering() {
  const QString text = PreferencesStore::instance()->getString(OrdersNotifier::kPendingOrdersKey, QString());
  if (text.trimmed().isEmpty()) return {};
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray()) {
    // The vault keeps a file per queued bill, so those numbers still count.
    TWARN(lcSync) << "Bill numbering: the order queue is unreadable and was skipped: " << err.errorString();
    return {};
  }
  return doc.array();
}

}  // namespace

// "A-0099" becomes "A-0100", "A-999" grows to "A-1000", and an id without trailing digits gets a 1
// appended.
QString incrementReceiptId(const QString& id) {
  const auto m = trailingDigits().match(id);
  if (!m.hasMatch()) return id + QLatin1Char('1');
  const QString digits = m.captured(1);
  // Digit runs too long for an integer still count up, one decimal place at a time.
  QString next = digits;
  int i = int(next.size()) - 1;
  while (i >= 0 && next[i] == QLatin1Char('9')) next[i--] = QLatin1Char('0');
  if (i < 0)
    next.prepend(QLatin1Char('1'));
  else
    next[i] = QChar(next[i].unicode() + 1);
  return id.left(m.capturedStart(1)) + next;
}

// Compares the dates as they stand, without converting zones, so both times have to be in the same
// zone beforehand.
bool isSameDay(const QDateTime& a, const QDateTime& b) { return a.date() == b.date(); }

NumberingSources NumberingSources::read(QList<OrderModel> memory) {
  NumberingSources s;
  s.memory = std::move(memory);
  // Cache and queue have a try block each, so one failing leaves just that source empty and the
  // others still count. The vault is read outside them, and an exception from there reaches the
  // caller.
  try {
    s.cached = AppCacheService::getOrdersList();
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Bill numbering: the order cache is unreadable and was skipped: " << e.what();
  }
  try {
    s.pending = readQueueForNumbering();
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Bill numbering: the order queue is unreadable and was skipped: " << e.what();
  }
  s.vault = OfflineVaultService::getAllVaultOrders();
  return s;
}

// There is no day filter here, unlike in DayScan: numbers of earlier days count as used too.
QSet<QString> NumberingSources::usedNumbers() const {
  QSet<QString> used;
  for (const OrderModel& o : memory)
    if (!o.orderNumber.isEmpty()) used.insert(o.orderNumber);
  forEachStoredMap(*this, [&](const QJsonObject& map) {
    const QString n = mapNumber(map);
    if (!n.isEmpty()) used.insert(n);
  });
  return used;
}

OnlineBillNumber onlineBillNumber(const QString& receiptPrefix, const NumberingSources& sources, const QDateTime& now) {
  const QString prefix = receiptPrefix.trimmed();
  // The lazy first group leaves the whole trailing digit run to the second: "B2-0041" splits into
  // base "B2-", start 41 and width 4. A prefix without trailing digits is all base and starts at
  // 1.
  static const QRegularExpression split(QStringLiteral("^(.*?)(\\d+)$"));
  const auto m = split.match(prefix);
  QString base = prefix;
  qint64 start = 1;
  int width = 4;
  if (m.hasMatch()) {
    base = m.captured(1);
    bool ok = false;
    start = m.captured(2).toLongLong(&ok);
    if (!ok) start = 1;
    width = int(m.captured(2).size());
  }

  DayScan day{base, now};
  day.width = width;
  for (const OrderModel& o : sources.memory) day.see(o.orderNumber, o.createdAt);
  forEachStoredMap(sources, [&](const QJsonObject& map) {
    const auto at = readDateTime(map.value(QStringLiteral("created_at")));
    if (at) day.see(mapNumber(map), *at);
  });

  // The prefix's number is a floor. With start 41, a highest of 57 today gives 58, but a highest
  // of 12 gives 41.
  qint64 next = (day.highest >= start && day.highest > 0) ? day.highest + 1 : start;
  const QSet<QString> used = sources.usedNumbers();
  OnlineBillNumber out;
  out.number = base + padded(next, day.width);
  // A number given on an earlier day (or kept only on disk) is never given
  // twice: two bills with one number merge into one on the back end.
  while (used.contains(out.number)) {
    // Only the first collision is kept, even when several numbers are stepped over.
    if (!out.taken) out.taken = out.number;
    out.number = base + padded(++next, day.width);
  }
  out.nextPrefix = incrementReceiptId(out.number);
  return out;
}

OfflineBillNumber offlineBillNumber(const QString& receiptPrefix, std::optional<int> storedSequence,
                                    const NumberingSources& sources) {
  QString base = receiptPrefix;
  const auto m = trailingDigits().match(base);
  // "INV-0041" loses its digits and then one hyphen, so the series is "INV-EST".
  if (m.hasMatch()) base.truncate(m.capturedStart(1));
  if (base.endsWith(QLatin1Char('-'))) base.chop(1);
  const QString series = base + QStringLiteral("-EST");

  const QSet<QString> used = sources.usedNumbers();
  qint64 highest = 0;
  for (const QString& n : used) {
    if (!n.startsWith(series)) continue;
    const QStringView rest = QStringView(n).mid(series.size());
    bool ok = false;
    const qint64 v = rest.toLongLong(&ok);
    // toLongLong also accepts a leading sign; the digit check keeps a number such as "INV-EST+7"
    // out of the series.
    if (ok && !rest.isEmpty() && rest.front().isDigit() && v > highest) highest = v;
  }
  // Whichever is further on wins, so a lost or outdated stored sequence does not restart the
  // series: stored 5 with a highest of 7 gives 8, written "INV-EST008".
  qint64 seq = std::max<qint64>({storedSequence.value_or(1), 1, highest + 1});
  QString number = series + padded(seq, 3);
  while (used.contains(number)) number = series + padded(++seq, 3);
  OfflineBillNumber out;
  out.number = number;
  // Clamped because the sequence is counted in 64 bits but handed back as an int.
  out.nextSequence = int(std::min<qint64>(seq + 1, std::numeric_limits<int>::max()));
  return out;
}

// Tokens restart each day, so the first order of a day gets 1. Orders numbered "ONL", those
// without a valid time and tokens that are not plain integers are left out.
int nextTokenNumber(const QList<OrderModel>& orders, const QDate& today) {
  int highest = 0;
  for (const OrderModel& o : orders) {
    if (o.orderNumber.startsWith(QStringLiteral("ONL"))) continue;
    if (!o.createdAt.isValid() || localTime(o.createdAt).date() != today) continue;
    if (!o.tokenNumber) continue;
    bool ok = false;
    const int t = o.tokenNumber->toInt(&ok);
    if (ok && t > highest) highest = t;
  }
  return highest + 1;
}

}  // namespace tallimor
