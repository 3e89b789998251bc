/*
 * Turns orders and credit settlement records into bills, and the bills into one row per customer
 * with what is still owed. DueCollection::collect joins the records to the order bills, groupBills
 * or DueGrouping::follow gathers the bills by phone digits or name, and filterRows narrows and
 * sorts the rows. For a few changed orders, collectAt patches the kept bills and returns their
 * indices, which followAt takes to rebuild just the rows concerned. Both give nullopt when a patch
 * will not do, and then the full collect or follow has to run; that full pass must also come
 * first, since the patches work on the state it leaves.
 */
#include "features/customers/logic/due_customers.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/utils/number_text.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/customers/logic/customer_names.h"
#include "features/orders/models/partial_payments.h"
#include "features/orders/providers/orders_provider.h"
#include "core/utils/paise.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tallimor::due_customers {
namespace {

bool countsAsSettled(const CreditSettlementModel& c) {
  // The amounts count just for a positive total: with total and settled both 0 the comparison
  // would hold and an empty record would pass as settled.
  return c.status.toLower() == QLatin1String("settled") ||
         (c.totalAmount > 0 && c.settledAmount >= c.totalAmount - kTolerance);
}

QString phoneOf(const OrderModel& o) {
  const QString phone = o.customerPhone.value_or(QString());
  if (!phone.isEmpty()) return phone;
  const QString notes = o.specialInstructions.value_or(QString());
  if (!notes.contains(QLatin1String("PHONE:"))) return {};
  // Takes the text up to the next "|": "PHONE:98765 00123|X" gives "98765 00123".
  static const QRegularExpression tag(QStringLiteral("PHONE:([^|]+)"));
  const auto m = tag.match(notes);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString nameOf(const OrderModel& o) {
  const QString name = o.customerName.value_or(QString());
  if (!name.isEmpty()) return name;
  // Without a name the customer id stands in for it, except for the walk-in id.
  return o.customerId == QLatin1String("Walk-in") ? QString() : o.customerId;
}

double remainderOf(double total, double settled) {
  const double rest = total - settled;
  // Overpayment and rests within kTolerance become 0, so no negative due comes out: total 500 with
  // 520 settled leaves 0.
  return rest > kTolerance ? rest : 0;
}

DueBill fromOrder(const OrderModel& o) {
  const QString tags = o.specialInstructions.value_or(QString());
  const bool settled = tags.contains(QLatin1String("SETTLED_FROM_CREDIT:"));
  // Without a credit bill record the bill's own part-payment tags are what has
  // been paid, as the credit book and the Today page count it; a record merged
  // in later replaces these figures with its own. A bill settled in full keeps
  // its whole total on show.
  const double paid =
      !settled && tags.contains(QLatin1String("PARTIAL_PAYMENT:")) ? order_tags::partialPaymentsPaid(tags) : 0;
  DueBill b;
  b.orderId = o.id;
  b.billNo = o.orderNumber;
  b.customerName = nameOf(o);
  b.customerPhone = phoneOf(o);
  b.totalAmount = o.total;
  b.settledAmount = paid;
  // Total 500 with 200 paid leaves 300. With no counted payment this is the whole total, even on a
  // bill tagged as settled, so sums of remainingDue must skip settled bills, as entryOf does.
  b.remainingDue = paid > 0 ? remainderOf(o.total, paid) : o.total;
  // With nothing left to pay the amount shows the full total instead of 0.
  b.amount = b.remainingDue > kTolerance ? b.remainingDue : o.total;
  b.isSettled = settled || (paid > 0 && o.total > 0 && paid >= o.total - kTolerance);
  b.createdAt = o.createdAt;
  b.products = o.itemsSummary.value_or(QString());
  return b;
}

DueBill fromCredit(const CreditSettlementModel& c) {
  DueBill b;
  b.orderId = c.orderId;
  b.creditSettlementId = c.id;
  b.billNo = c.orderNumber;
  b.customerName = c.customerName;
  b.customerPhone = c.customerPhone;
  b.totalAmount = c.totalAmount;
  b.settledAmount = c.settledAmount;
  b.remainingDue = remainderOf(c.totalAmount, c.settledAmount);
  b.amount = b.remainingDue > kTolerance ? b.remainingDue : c.totalAmount;
  b.isSettled = countsAsSettled(c);
  b.createdAt = c.createdAt;
  b.products = c.productsSummary;
  return b;
}

// Lays a credit record over the bill made from its order. The settled flag is raised here but not
// lowered, so a bill tagged as settled stays so under a record that is still open. The order's own
// phone wins over the record's.
void merge(DueBill& b, const CreditSettlementModel& c) {
  if (c.id > 0) b.creditSettlementId = c.id;
  if (b.customerPhone.isEmpty() && !c.customerPhone.isEmpty()) b.customerPhone = c.customerPhone;
  if (countsAsSettled(c)) b.isSettled = true;
  // b.amount still holds the order's figure here, so this must run before amount is rewritten
  // below.
  b.totalAmount = c.totalAmount > 0 ? c.totalAmount : b.amount;
  b.settledAmount = c.settledAmount;
  b.remainingDue = remainderOf(c.totalAmount, c.settledAmount);
  b.amount = b.remainingDue > kTolerance ? b.remainingDue : b.totalAmount;
}

// Local date and time as one number, read from the wall-clock fields without
// a zone look-up (converting a local time to an instant asks the system's
// zone rules every time, which dominates a sort of thousands of bills).
qint64 wallClockKey(const QDateTime& t) {
  const QDateTime local = t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
  // A day has 86400000 milliseconds, so the last moment of one day still sorts before midnight of
  // the next.
  return local.date().toJulianDay() * 86400000LL + local.time().msecsSinceStartOfDay();
}

}  // namespace

bool mayBeDue(const OrderModel& o) {
  // Compared in place: the due tab asks it of every bill of the store at
  // each publish.
  const auto is = [](QStringView text, QLatin1StringView word) {
    return text.compare(word, Qt::CaseInsensitive) == 0;
  };
  // Most bills are not on credit: that is asked first.
  const bool credit = o.paymentMode && is(QStringView(*o.paymentMode).trimmed(), QLatin1StringView("credit"));
  // A bill in another payment mode stays in when it was settled from credit; fromOrder then marks
  // it as settled.
  if (!credit && !(o.specialInstructions && o.specialInstructions->contains(QLatin1String("SETTLED_FROM_CREDIT:"))))
    return false;
  return !is(o.status, QLatin1StringView("cancelled")) && !is(o.status, QLatin1StringView("deleted")) &&
         !is(o.status, QLatin1StringView("returned"));
}

QList<DueBill> collectBills(const QList<OrderModel>& orders, const QList<CreditSettlementModel>& credits) {
  DueCollection collection;
  collection.collect(orders, credits);
  return collection.bills();
}

namespace {

// A bill without a number is its own: an empty number must not join two.
QString keyOfOrder(const OrderModel& o) {
  return o.orderNumber.isEmpty() ? QStringLiteral("order#") + QString::number(o.id) : o.orderNumber;
}

}  // namespace

// Rebuilds the whole state in locals, orders first and credit records second, and moves it into
// the members at the end. bills, source and joined run in parallel: source holds the order's
// position and joined tells whether a record has a part in the bill. Returns whether the bills
// differ from the last run.
bool DueCollection::collect(const QList<OrderModel>& orders, const QList<CreditSettlementModel>& credits) {
  QList<DueBill> bills;
  QList<qsizetype> source;
  QHash<QString, qsizetype> at;
  QHash<qint64, qsizetype> byOrderId;
  QSet<QString> shared;
  for (qsizetype i = 0; i < orders.size(); ++i) {
    const OrderModel& o = orders.at(i);
    if (!mayBeDue(o)) continue;
    const QString key = keyOfOrder(o);
    const auto found = at.constFind(key);
    if (found != at.constEnd()) {
      // A later order with the same number replaces the bill but keeps its place. Both order ids
      // then lead to it, and the key is noted in shared because collectAt must not patch a bill
      // with two orders behind it.
      bills[*found] = fromOrder(o);
      source[*found] = i;
      shared.insert(key);
      byOrderId.insert(o.id, *found);
    } else {
      at.insert(key, bills.size());
      byOrderId.insert(o.id, bills.size());
      bills << fromOrder(o);
      source << i;
    }
  }
  QList<bool> joined(bills.size(), false);
  QSet<qint64> creditOrderIds;
  QSet<QString> creditNumbers;
  for (const CreditSettlementModel& c : credits) {
    if (c.orderId) creditOrderIds.insert(*c.orderId);
    if (!c.orderNumber.isEmpty()) creditNumbers.insert(c.orderNumber);
    // A record joins its bill by the bill's id first, then by a number.
    qsizetype into = -1;
    if (c.orderId && *c.orderId > 0) into = byOrderId.value(*c.orderId, -1);
    // The map also holds bills made from earlier records, so two records with one number and no
    // order end up in a single bill.
    if (into < 0 && !c.orderNumber.isEmpty()) into = at.value(c.orderNumber, -1);
    if (into >= 0) {
      merge(bills[into], c);
      joined[into] = true;
      continue;
    }
    const QString key = c.orderNumber.isEmpty() ? QStringLiteral("credit#") + QString::number(c.id) : c.orderNumber;
    at.insert(key, bills.size());
    bills << fromCredit(c);
    // No order stands behind this bill; -1 can't equal a position that collectAt accepts.
    source << -1;
    joined << true;
  }
  // Must be worked out before bills is moved from. The first run reports a change even when there
  // are no bills.
  const bool changed = !known_ || bills != bills_;
  bills_ = std::move(bills);
  source_ = std::move(source);
  joined_ = std::move(joined);
  at_ = std::move(at);
  byOrderId_ = std::move(byOrderId);
  shared_ = std::move(shared);
  creditOrderIds_ = std::move(creditOrderIds);
  creditNumbers_ = std::move(creditNumbers);
  known_ = true;
  return changed;
}

// Patches the bills of orders that changed in place, where `before` is the order as it was at that
// position. Whatever could add, drop or join bills ends in nullopt. Earlier entries may already be
// written by then, so known_ is cleared and further calls refuse until collect has run. Otherwise
// returns the indices of the bills that differ, sorted and without repeats.
std::optional<QList<qsizetype>> DueCollection::collectAt(const QList<OrderModel>& orders,
                                                         const QList<Changed>& changed) {
  const auto unknown = [this]() -> std::optional<QList<qsizetype>> {
    known_ = false;
    return std::nullopt;
  };
  if (!known_) return unknown();
  QList<qsizetype> made;
  for (const Changed& c : changed) {
    if (c.at < 0 || c.at >= orders.size()) return unknown();
    const OrderModel& o = orders.at(c.at);
    // A bill that starts or stops being due would change the length of the list and shift the
    // indices after it.
    if (!mayBeDue(o) || !mayBeDue(c.before)) return unknown();
    const QString was = keyOfOrder(c.before);
    const qsizetype d = at_.value(was, -1);
    // The bill has to come from this one order alone: with a record merged in, fromOrder would
    // wipe out the record's figures.
    if (d < 0 || source_.at(d) != c.at || joined_.at(d) || shared_.contains(was)) return unknown();
    const QString key = keyOfOrder(o);
    // Another bill already has the new key, so the two would have to be joined.
    if (key != was && at_.contains(key)) return unknown();
    if (o.id != c.before.id && byOrderId_.contains(o.id)) return unknown();
    // A record waiting for this bill's new id or number would join it now.
    if (creditOrderIds_.contains(o.id) || (!o.orderNumber.isEmpty() && creditNumbers_.contains(o.orderNumber)))
      return unknown();
    // Removal comes first: when the key is unchanged, the other order would delete the entry just
    // written. The maps are renewed even if the bill turns out equal.
    at_.remove(was);
    at_.insert(key, d);
    byOrderId_.remove(c.before.id);
    byOrderId_.insert(o.id, d);
    DueBill bill = fromOrder(o);
    if (bill == bills_.at(d)) continue;
    bills_[d] = std::move(bill);
    made << d;
  }
  // One order can be listed twice in `changed`, and std::unique drops repeats just when they are
  // neighbours, hence the sort.
  std::sort(made.begin(), made.end());
  made.erase(std::unique(made.begin(), made.end()), made.end());
  return made;
}

namespace {

// The key a bill's customer is grouped by; none for a bill of nobody (and
// for one named "unknown"). A phone without a digit groups under "".
std::optional<QString> groupKeyOf(const DueBill& b) {
  const QString phone = b.customerPhone.trimmed();
  // The phone decides before the name, so a bill with a phone and one with just the same name land
  // in different rows. Names are compared trimmed and in lower case.
  if (!phone.isEmpty()) return phoneDigitsOf(phone);
  const QString name = b.customerName.trimmed();
  if (name.isEmpty()) return std::nullopt;
  QString key = name.toLower();
  if (key == QLatin1String("unknown")) return std::nullopt;
  return key;
}

// The bills of each key, the keys in order of first appearance; with
// `keyOf` and `place`, each bill's key and place among its key's bills.
void groupByKey(const QList<DueBill>& bills, QList<QString>& keys, QHash<QString, QList<DueBill>>& groups,
                QList<std::optional<QString>>* keyOf = nullptr, QList<qsizetype>* place = nullptr) {
  for (const DueBill& b : bills) {
    std::optional<QString> key = groupKeyOf(b);
    qsizetype placed = -1;
    if (key) {
      auto at = groups.find(*key);
      if (at == groups.end()) {
        keys << *key;
        at = groups.insert(*key, {});
      }
      placed = at->size();
      at->append(b);
    }
    // Bills without a key get an entry too, with place -1, so both lists stay parallel to `bills`.
    // The key is moved away last, after its uses above.
    if (place) *place << placed;
    if (keyOf) *keyOf << std::move(key);
  }
}

// Needs a non-empty group, which groupByKey ensures by creating a key together with its first
// bill. That first bill names the row, not the newest one.
QString nameOf(const CustomerPhoneIndex& byPhone, const QList<DueBill>& group) {
  const QString name = customerNameFor(byPhone, group.first().customerPhone, group.first().customerName);
  return name.isEmpty() ? QStringLiteral("Customer") : name;
}

DueCustomerEntry entryOf(const QString& key, const QList<DueBill>& group, const CustomerPhoneIndex& byPhone,
                         const QDateTime& now) {
  DueCustomerEntry e;
  e.key = key;
  for (const DueBill& b : group)
    if (!b.customerPhone.trimmed().isEmpty()) {
      e.phone = b.customerPhone.trimmed();
      break;
    }
  e.name = nameOf(byPhone, group);
  // Pairs of time key and index are sorted, so each bill's key is worked out once instead of at
  // every comparison, and no bills are moved around while sorting.
  QList<std::pair<qint64, qsizetype>> order;
  order.reserve(group.size());
  for (qsizetype i = 0; i < group.size(); ++i)
    order.append({wallClockKey(group[i].createdAt.isValid() ? group[i].createdAt : now), i});
  // Newest first; bills of the same moment keep their incoming order.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  e.bills.reserve(group.size());
  for (const auto& [at, i] : order) e.bills << group[i];
  e.totalBills = group.size();
  for (const DueBill& b : group) {
    // Open bills of 300 and 200 beside a settled one of 500 give a totalDue of 500 and two due
    // bills.
    if (b.isSettled) {
      ++e.settledBills;
      continue;
    }
    e.totalDue += b.remainingDue;
  }
  e.dueBills = e.totalBills - e.settledBills;
  return e;
}

// A bill without a date sorts as made now: its row is not one to keep.
bool allDated(const QList<DueBill>& group) {
  return std::all_of(group.begin(), group.end(), [](const DueBill& b) { return b.createdAt.isValid(); });
}

}  // namespace

QList<DueCustomerEntry> groupBills(const QList<DueBill>& bills, const QList<Customer>& customers) {
  QList<QString> keys;
  QHash<QString, QList<DueBill>> groups;
  groupByKey(bills, keys, groups);
  const QDateTime now = Clock::instance().now();
  const CustomerPhoneIndex byPhone(customers);
  QList<DueCustomerEntry> rows;
  rows.reserve(keys.size());
  for (const QString& key : keys) rows << entryOf(key, groups.value(key), byPhone, now);
  return rows;
}

// Does the work of groupBills but keeps the result, reusing the rows whose bills are the same as
// last time. Returns whether a row was added, dropped, moved or altered.
bool DueGrouping::follow(const QList<DueBill>& bills, const QList<Customer>& customers) {
  // The sharing test is a quick pointer check; the lists are compared item by item just when it
  // fails.
  const bool sameCustomers = known_ && (customers_.isSharedWith(customers) || customers_ == customers);
  if (!sameCustomers) {
    customers_ = customers;
    byPhone_.emplace(customers_);
  }
  QList<QString> keys;
  QHash<QString, QList<DueBill>> groups;
  QList<std::optional<QString>> keyOfBill;
  QList<qsizetype> placeInGroup;
  keyOfBill.reserve(bills.size());
  placeInGroup.reserve(bills.size());
  groupByKey(bills, keys, groups, &keyOfBill, &placeInGroup);
  const QDateTime now = Clock::instance().now();
  QList<DueCustomerEntry> rows;
  rows.reserve(keys.size());
  QHash<QString, qsizetype> rowOf;
  rowOf.reserve(keys.size());
  // A customer who drops off the end shows up in the row count alone; new and moved rows are
  // caught in the loop.
  bool changed = !known_ || keys.size() != rows_.size();
  for (const QString& key : std::as_const(keys)) {
    const QList<DueBill>& group = groups[key];
    const qsizetype was = rowOf_.value(key, -1);
    rowOf.insert(key, rows.size());
    // The old rows and groups are read throughout this loop, so the members may be replaced only
    // after it.
    if (was >= 0 && groups_.value(key) == group && allDated(group)) {
      // The same bills: only a new customer list can rename the row.
      rows << rows_[was];
      if (!sameCustomers) rows.last().name = nameOf(*byPhone_, group);
      changed = changed || was != rows.size() - 1 || rows.last().name != rows_[was].name;
      continue;
    }
    rows << entryOf(key, group, *byPhone_, now);
    // For a new key `was` is -1 and the first test is already true, so rows_ is not read at -1.
    changed = changed || was != rows.size() - 1 || rows.last() != rows_[was];
  }
  groups_ = std::move(groups);
  rowOf_ = std::move(rowOf);
  rows_ = std::move(rows);
  keyOfBill_ = std::move(keyOfBill);
  placeInGroup_ = std::move(placeInGroup);
  // Looks at all bills, including those that belong to no row; one without a date makes followAt
  // refuse.
  undated_ = !std::all_of(bills.begin(), bills.end(), [](const DueBill& b) { return b.createdAt.isValid(); });
  known_ = true;
  return changed;
}

// Replaces single bills inside their groups and returns the indices of the rows that differ. It
// expects the same customers, the same number of bills and an unchanged group key for each changed
// bill. All of this is checked before the first write, so nullopt leaves the state as it was.
std::optional<QList<qsizetype>> DueGrouping::followAt(const QList<DueBill>& bills, const QList<qsizetype>& changedAt,
                                                      const QList<Customer>& customers) {
  if (!known_ || undated_ || bills.size() != keyOfBill_.size() ||
      !(customers_.isSharedWith(customers) || customers_ == customers))
    return std::nullopt;
  for (const qsizetype d : changedAt)
    if (d < 0 || d >= bills.size() || !bills.at(d).createdAt.isValid() || groupKeyOf(bills.at(d)) != keyOfBill_.at(d))
      return std::nullopt;
  QList<QString> touched;
  for (const qsizetype d : changedAt) {
    const std::optional<QString>& key = keyOfBill_.at(d);
    if (!key) continue;
    // With the key unchanged, the place noted by follow still points to this bill's slot in the
    // group.
    groups_[*key][placeInGroup_.at(d)] = bills.at(d);
    // Several changed bills of one customer rebuild the row once, and no row index can turn up
    // twice in the result.
    if (!touched.contains(*key)) touched << *key;
  }
  const QDateTime now = Clock::instance().now();
  QList<qsizetype> changed;
  for (const QString& key : std::as_const(touched)) {
    const qsizetype r = rowOf_.value(key);
    DueCustomerEntry row = entryOf(key, groups_.value(key), *byPhone_, now);
    if (row == rows_.at(r)) continue;
    rows_[r] = std::move(row);
    changed << r;
  }
  std::sort(changed.begin(), changed.end());
  return changed;
}

QList<DueCustomerEntry> filterRows(QList<DueCustomerEntry> rows, const QString& query, bool pendingOnly) {
  QList<DueCustomerEntry> out;
  for (const DueCustomerEntry& e : rows) {
    if (pendingOnly && e.dueBills <= 0) continue;
    // `query` has to arrive in lower case, because just the row's texts are lowered here.
    if (!query.isEmpty() && !e.name.toLower().contains(query) && !e.phone.toLower().contains(query)) continue;
    out << e;
  }
  // The number of due bills weighs more than the sum: three bills owing 100 in all come before one
  // owing 900. Full ties keep their incoming order.
  std::stable_sort(out.begin(), out.end(), [](const DueCustomerEntry& a, const DueCustomerEntry& b) {
    if (a.dueBills != b.dueBills) return a.dueBills > b.dueBills;
    return a.totalDue > b.totalDue;
  });
  return out;
}

QString money(const QString& currency, double amount) {
  return currency + moneyAmountText(amount);
}

// The amount starts as everything still owed, so the balance is 0 until a smaller amount is set.
Payment Payment::against(double settled, double total) {
  Payment p;
  p.remaining = remainderOf(total, settled);
  p.amount = p.remaining;
  return p;
}

// Paying 600 on a remaining 500 gives 0, not -100, and a negative amount can't raise the balance
// above what remains.
double Payment::balance() const { return std::clamp(remaining - amount, 0.0, remaining); }

std::optional<double> Payment::half() const {
  // No half is offered below 100. Halves are rounded to whole units, with .5 going up: 255 gives
  // 128.
  if (remaining < 100) return std::nullopt;
  return static_cast<double>(std::llround(remaining / 2));
}

}  // namespace tallimor::due_customers
