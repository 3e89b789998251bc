/*
 * Works out the next online number, offline "-EST" number and token from the bills already in use.
 * NumberingSources gathers those bills from memory and disk, and KnownNumbers folds them into sets
 * and per-day maxima that later bills update through see(). The two number functions take the
 * highest value of their series, step past it and answer both the number and what must be stored
 * for the next one. Days are local days, worked out by localDayOf with offsets remembered per
 * thread; once localZoneChanged answers true, a KnownNumbers built earlier has its bills under
 * stale days and must be rebuilt.
 */
#include "features/checkout/logic/bill_numbering.h"

#include "core/platform/preferences_store.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/utils/logging.h"
#include "features/orders/providers/orders_provider.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <exception>
#include <limits>

namespace tallimor {

namespace {

// The width is a minimum: 7 at width 4 gives "0007", while 12345 keeps its five digits.
QString padded(qint64 value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

const QRegularExpression& trailingDigits() {
  static const QRegularExpression re(QStringLiteral("(\\d+)$"));
  return re;
}

// The number may be stored as text or as a JSON number; anything else gives an empty string, which
// the callers take as no number.
QString mapNumber(const QJsonObject& map) {
  const QJsonValue v = map.value(QStringLiteral("order_number"));
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return {};
}

// The number a bill of the series `base` carries: its leading digit run after
// `base`, and that run's width.
std::optional<std::pair<qint64, int>> seriesValue(const QString& number, const QString& base) {
  // Text after the digits is ignored: with base "ZT-", "ZT-0012/A" gives 12 and width 4. A number
  // with no digit straight after the base is not in the series.
  if (!number.startsWith(base)) return std::nullopt;
  const QStringView rest = QStringView(number).mid(base.size());
  qsizetype n = 0;
  while (n < rest.size() && rest[n] >= QLatin1Char('0') && rest[n] <= QLatin1Char('9')) ++n;
  if (n == 0) return std::nullopt;
  bool ok = false;
  qint64 value = rest.left(n).toLongLong(&ok);
  // A run too long for 64 bits cannot raise the highest value, but its width still counts.
  if (!ok) value = 0;
  return std::pair<qint64, int>{value, int(n)};
}

// The sequence number of an "-EST" number of `series`.
std::optional<qint64> estValue(const QString& number, const QString& series) {
  if (!number.startsWith(series)) return std::nullopt;
  const QStringView rest = QStringView(number).mid(series.size());
  bool ok = false;
  const qint64 v = rest.toLongLong(&ok);
  // Unlike seriesValue, the whole rest must be a number. The first character is checked because
  // toLongLong also accepts a sign, so "-EST-5" would otherwise count as minus five.
  if (!ok || rest.isEmpty() || !rest.front().isDigit()) return std::nullopt;
  return v;
}

// Value and width rise separately and may come from different numbers: 0012 and 99 together give
// highest 99 and width 4.
void raiseDayHigh(KnownNumbers::DayHigh& high, const std::pair<qint64, int>& value) {
  high.highest = std::max(high.highest, value.first);
  high.width = std::max(high.width, value.second);
}

// Tokens are stored as text; one that is not a whole number, such as "A2", takes no part in the
// count.
std::optional<int> counterToken(const OrderModel& o) {
  if (o.orderNumber.startsWith(QStringLiteral("ONL")) || !o.tokenNumber) return std::nullopt;
  bool ok = false;
  const int t = o.tokenNumber->toInt(&ok);
  if (!ok) return std::nullopt;
  return t;
}

// The memory list is left out because it holds models, not JSON, so callers go through it
// themselves. An entry that is not an object arrives as an empty map and yields no number.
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

QString incrementReceiptId(const QString& id) {
  const auto m = trailingDigits().match(id);
  if (!m.hasMatch()) return id + QLatin1Char('1');
  const QString digits = m.captured(1);
  // Digit runs too long for an integer still count up, one decimal place at a time.
  QString next = digits;
  // Trailing nines turn to zero until a digit can take the carry: "0199" becomes "0200". When all
  // were nines, i ends at -1 and a leading 1 is added, so "99" becomes "100".
  int i = int(next.size()) - 1;
  while (i >= 0 && next[i] == QLatin1Char('9')) next[i--] = QLatin1Char('0');
  if (i < 0)
    next.prepend(QLatin1Char('1'));
  else
    next[i] = QChar(next[i].unicode() + 1);
  return id.left(m.capturedStart(1)) + next;
}

// Each date is read as its own time states it, with no conversion, so two times with different
// offsets may compare wrongly.
bool isSameDay(const QDateTime& a, const QDateTime& b) { return a.date() == b.date(); }

NumberingSources NumberingSources::read(QList<OrderModel> memory) {
  NumberingSources s;
  s.memory = std::move(memory);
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

namespace {

// The local offsets looked up so far, and the zone they belong to.
struct LocalOffsets {
  QByteArray zone;
  QHash<qint64, int> bySlot;  // UTC quarter hour → local offset
};

// Each thread has its own offsets, so no lock is needed, but a zone change clears only those of
// the thread that calls localZoneChanged.
LocalOffsets& localOffsets() {
  static thread_local LocalOffsets offsets;
  return offsets;
}

}  // namespace

bool localZoneChanged() {
  LocalOffsets& offsets = localOffsets();
  const QByteArray zone = QTimeZone::systemTimeZoneId();
  if (zone == offsets.zone) return false;
  offsets.zone = zone;
  // The remembered offsets belong to the old zone and would put bills near midnight on the wrong
  // day.
  offsets.bySlot.clear();
  return true;
}

QDate localDayOf(const QDateTime& t) {
  if (!t.isValid()) return {};
  // A local time already knows its date; the offset look-up is for UTC and fixed-offset times.
  if (t.timeSpec() == Qt::LocalTime) return t.date();
  QHash<qint64, int>& offsets = localOffsets().bySlot;
  const qint64 secs = t.toSecsSinceEpoch();
  // Integer division rounds toward zero, so times before 1970 are shifted to round down instead:
  // second -1 falls in slot -1, not in slot 0. The day count below does the same.
  const qint64 slot = secs >= 0 ? secs / 900 : (secs - 899) / 900;
  auto it = offsets.constFind(slot);
  if (it == offsets.cend()) it = offsets.insert(slot, t.toLocalTime().offsetFromUtc());
  // Adding the offset makes the seconds count local days: 20:00 UTC on 4 June at +05:30 becomes
  // 01:30 on 5 June, so the bill belongs to the 5th.
  const qint64 local = secs + *it;
  return QDate(1970, 1, 1).addDays(local >= 0 ? local / 86400 : (local - 86399) / 86400);
}

// Listed bills bring number and token; the stored maps bring only their numbers, so tokens found
// only on disk do not raise the day's count.
KnownNumbers KnownNumbers::of(const NumberingSources& sources) {
  KnownNumbers k;
  for (const OrderModel& o : sources.memory) k.see(o);
  forEachStoredMap(sources, [&](const QJsonObject& map) { k.see(map); });
  return k;
}

void KnownNumbers::see(const QString& number, const QDateTime& createdAt) {
  if (number.isEmpty()) return;
  used_.insert(number);
  // "-EST" series run across days, so their remembered highs are raised before the date is looked
  // at; a bill without a valid date still counts here.
  for (auto it = estHighs_.begin(); it != estHighs_.end(); ++it)
    if (const auto v = estValue(number, it.key())) it.value() = std::max(it.value(), *v);
  if (!createdAt.isValid()) return;
  const QDate day = localDayOf(createdAt);
  byDay_[day].insert(number);
  const auto highs = dayHighs_.find(day);
  // No answer was remembered for this day, so there is nothing to raise. The number is already in
  // byDay_, where dayHigh will find it when first asked.
  if (highs == dayHighs_.end()) return;
  for (auto it = highs->begin(); it != highs->end(); ++it)
    if (const auto v = seriesValue(number, it.key())) raiseDayHigh(it.value(), *v);
}

void KnownNumbers::see(const QJsonObject& storedMap) {
  const QString number = mapNumber(storedMap);
  if (number.isEmpty()) return;
  // An unreadable date becomes an invalid one: the number still counts as used, but for no day.
  see(number, readDateTime(storedMap.value(QStringLiteral("created_at"))).value_or(QDateTime()));
}

void KnownNumbers::see(const OrderModel& listed) {
  see(listed.orderNumber, listed.createdAt);
  if (!listed.createdAt.isValid()) return;
  if (const auto token = counterToken(listed)) {
    // The token only ever rises, so seeing the same bill again, or with a lower token, changes
    // nothing.
    int& highest = tokens_[localDayOf(listed.createdAt)];
    highest = std::max(highest, *token);
  }
}

// The first question for a day and base scans that day's numbers; later ones are answered from
// dayHighs_, which see() keeps current. Any new way to add numbers must raise these highs too, or
// old answers would be given again.
KnownNumbers::DayHigh KnownNumbers::dayHigh(const QDate& day, const QString& base) const {
  QHash<QString, DayHigh>& highs = dayHighs_[day];
  if (const auto it = highs.constFind(base); it != highs.cend()) return *it;
  DayHigh high;
  for (const QString& n : byDay_.value(day))
    if (const auto v = seriesValue(n, base)) raiseDayHigh(high, *v);
  highs.insert(base, high);
  return high;
}

qint64 KnownNumbers::highestEst(const QString& series) const {
  if (const auto it = estHighs_.constFind(series); it != estHighs_.cend()) return *it;
  // Zero stands for an empty series, so its first number is 1.
  qint64 highest = 0;
  for (const QString& n : used_)
    if (const auto v = estValue(n, series)) highest = std::max(highest, *v);
  estHighs_.insert(series, highest);
  return highest;
}

OnlineBillNumber onlineBillNumber(const QString& receiptPrefix, const NumberingSources& sources, const QDateTime& now) {
  return onlineBillNumber(receiptPrefix, KnownNumbers::of(sources), now);
}

// The prefix gives base, start and width: "ZT-0007" splits into "ZT-", 7 and 4, while "INV" has no
// digits and starts at "INV0001". `now` must be a local time, because its date is looked up among
// local days.
OnlineBillNumber onlineBillNumber(const QString& receiptPrefix, const KnownNumbers& known, const QDateTime& now) {
  const QString prefix = receiptPrefix.trimmed();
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

  const KnownNumbers::DayHigh day = known.dayHigh(now.date(), base);
  width = std::max(width, day.width);
  // The later of prefix and day wins: prefix 7 with a day high of 12 gives 13, prefix 20 gives 20.
  // The test above zero keeps an empty day from pushing a prefix of 0000 on to 1.
  qint64 next = (day.highest >= start && day.highest > 0) ? day.highest + 1 : start;
  OnlineBillNumber out;
  out.number = base + padded(next, width);
  // A number given on an earlier day (or kept only on disk) is never given
  // twice: two bills with one number merge into one on the back end.
  while (known.contains(out.number)) {
    // Only the first number found in use is reported, however many are stepped over.
    if (!out.taken) out.taken = out.number;
    out.number = base + padded(++next, width);
  }
  out.nextPrefix = incrementReceiptId(out.number);
  return out;
}

OfflineBillNumber offlineBillNumber(const QString& receiptPrefix, std::optional<int> storedSequence,
                                    const NumberingSources& sources) {
  return offlineBillNumber(receiptPrefix, storedSequence, KnownNumbers::of(sources));
}

OfflineBillNumber offlineBillNumber(const QString& receiptPrefix, std::optional<int> storedSequence,
                                    const KnownNumbers& known) {
  QString base = receiptPrefix;
  const auto m = trailingDigits().match(base);
  // Digits go first, then one dash, so "ZT-0007" leads to the series "ZT-EST" and not "ZT--EST".
  if (m.hasMatch()) base.truncate(m.capturedStart(1));
  if (base.endsWith(QLatin1Char('-'))) base.chop(1);
  const QString series = base + QStringLiteral("-EST");

  // The largest of the three wins: a stored 5 with EST007 in use gives 8, so the bill is
  // "ZT-EST008" and 9 is stored next. With nothing stored and nothing in use it starts at 1.
  qint64 seq = std::max<qint64>({storedSequence.value_or(1), 1, known.highestEst(series) + 1});
  QString number = series + padded(seq, 3);
  while (known.contains(number)) number = series + padded(++seq, 3);
  OfflineBillNumber out;
  out.number = number;
  // The preference holds an int, so the 64-bit count is capped rather than wrapped to a negative
  // value.
  out.nextSequence = int(std::min<qint64>(seq + 1, std::numeric_limits<int>::max()));
  return out;
}

// Scans the given list on each call and keeps nothing. Tokens 4, "A2" and 7 today give 8; no
// counting bill gives 1.
int nextTokenNumber(const QList<OrderModel>& orders, const QDate& today) {
  int highest = 0;
  for (const OrderModel& o : orders) {
    if (!o.createdAt.isValid() || localDayOf(o.createdAt) != today) continue;
    if (const auto t = counterToken(o)) highest = std::max(highest, *t);
  }
  return highest + 1;
}

}  // namespace tallimor
