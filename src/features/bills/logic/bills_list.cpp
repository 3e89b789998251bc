/*
 * Turns stored bills, credit payments and credit records into the rows and totals of a bills view
 * for one day and one filter. prepareBills does the costly part: it picks one bill per number,
 * makes rows for credit paid back that day, sorts them and works out a payment summary for each.
 * searchBills then narrows those rows by text and adds up the totals, so a new search needs no new
 * preparation. addRefills comes last, since it adds wallet refills to the collected sum
 * searchBills has made. The rows, summaries and counted flags of PreparedBills are parallel lists
 * and must stay in step by index.
 */
#include "features/bills/logic/bills_list.h"

#include "core/utils/paise.h"
#include "features/customers/logic/customer_names.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace tallimor::bills {
namespace {

bool statusIs(const QString& status, std::initializer_list<QLatin1String> names) {
  for (const auto& n : names)
    if (status.compare(n, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The deduced type is std::initializer_list, whose backing array lives as long as the variable; at
// namespace scope that is the whole run, so both lists can be passed around freely.
const auto kRemoved = {QLatin1String("cancelled"), QLatin1String("deleted"), QLatin1String("returned")};
const auto kNotYetBills = {QLatin1String("pending_acceptance"), QLatin1String("accepted"), QLatin1String("hold")};

// The order of the tests carries the rule. "Deleted" and "Cancelled" answer before removed bills
// are dropped, and "All" answers before that too, so a returned bill shows under "Deleted" and
// "All" but not under "Cash". A held bill fails even "All".
bool passesStatus(const OrderModel& bill, const QString& filter) {
  const QString& s = bill.status;
  // Most bills of every day are neither advance nor credit: one test sends
  // them away before the status names are compared.
  if (filter == QLatin1String("Advance") && !passesAdvanceTest(bill)) return false;
  if (filter == QLatin1String("Deleted")) return statusIs(s, {QLatin1String("deleted"), QLatin1String("returned")});
  if (filter == QLatin1String("Cancelled")) return statusIs(s, {QLatin1String("cancelled")});
  if (statusIs(s, kNotYetBills)) return false;
  if (filter == QLatin1String("All")) return true;
  if (statusIs(s, kRemoved)) return false;
  return true;
}

// Falls back in steps: the credit record's own name, then what the matched bill shows, then
// "Customer". `bill` may be null when no bill matched the record.
QString labelFor(const QString& name, const OrderModel* bill) {
  if (!name.isEmpty() && !isPlaceholderName(name)) return name;
  if (bill) return bill->shownCustomer();
  return QStringLiteral("Customer");
}

QString dayText(const QDateTime& t) { return localDay(t).toString(QStringLiteral("dd/MM/yyyy")); }

// The store's bills, then the kept bills it lacks, read as one list
// without making one: copying a long store to add a day's kept bills is
// most of what a day's view would cost.
class BillsView {
 public:
  // Keeps references, not copies, so both lists must outlive the view and stay unchanged while it
  // is read.
  BillsView(const QList<OrderModel>& store, const QList<OrderModel>& beyond) : store_(store), beyond_(beyond) {}
  qsizetype size() const { return store_.size() + beyond_.size(); }
  const OrderModel& operator[](qsizetype i) const {
    // With 3 bills in the store and 2 beyond, index 4 reads beyond_[1]. Store bills come first, so
    // they win wherever the first match is taken.
    return i < store_.size() ? store_[i] : beyond_[i - store_.size()];
  }

 private:
  const QList<OrderModel>& store_;
  const QList<OrderModel>& beyond_;
};

// First bill of the whole store matching each credit record, by id or by
// number, found in one pass over the store for the few records of the day.
class BillMatcher {
 public:
  // Registers a key with position -1, meaning wanted but not found yet, and counts it in open_. A
  // key asked for twice is counted once; otherwise open_ could not reach 0 and resolve would lose
  // its early stop.
  void want(std::optional<qint64> orderId, const QString& orderNumber) {
    if (orderId && !byId_.contains(*orderId)) byId_.insert(*orderId, -1), ++open_;
    if (!orderNumber.isEmpty() && !byNumber_.contains(orderNumber)) byNumber_.insert(orderNumber, -1), ++open_;
  }
  // Call once, after the last want and before the first match. It stops as soon as open_ reaches
  // 0, and it keeps the view's address, so the view must live as long as match is used.
  void resolve(const BillsView& bills) {
    bills_ = &bills;
    for (qsizetype i = 0; i < bills.size() && open_ > 0; ++i) {
      // The test for a negative position keeps the first bill found: a later one with the same id
      // neither replaces it nor lowers open_ again.
      if (auto it = byId_.find(bills[i].id); it != byId_.end() && *it < 0) *it = i, --open_;
      if (byNumber_.isEmpty()) continue;
      if (auto it = byNumber_.find(bills[i].orderNumber); it != byNumber_.end() && *it < 0) *it = i, --open_;
    }
  }
  // When id and number lead to different bills, the earlier position wins: id at 7 and number at 3
  // gives the bill at 3. Returns null when neither was found; otherwise the pointer leads into the
  // lists behind the view.
  const OrderModel* match(std::optional<qint64> orderId, const QString& orderNumber) const {
    qsizetype best = -1;
    if (orderId) best = byId_.value(*orderId, -1);
    if (!orderNumber.isEmpty()) {
      const qsizetype n = byNumber_.value(orderNumber, -1);
      if (n >= 0 && (best < 0 || n < best)) best = n;
    }
    return best < 0 ? nullptr : &(*bills_)[best];
  }

 private:
  const BillsView* bills_ = nullptr;
  QHash<qint64, qsizetype> byId_;
  QHash<QString, qsizetype> byNumber_;
  int open_ = 0;
};

// Rows are moved out by index, so `keys` must name each index exactly once: a repeated index would
// yield a moved-from row, and one left out would lose its row.
template <typename Key>
void reorder(QList<OrderModel>& rows, const QList<std::pair<Key, qsizetype>>& keys) {
  QList<OrderModel> sorted;
  sorted.reserve(rows.size());
  for (const auto& k : keys) sorted.append(std::move(rows[k.second]));
  rows = std::move(sorted);
}

// Time and amount sorts work out each key once and sort small pairs, then move each row a single
// time. Equal keys keep their order, and an unknown sort name leaves the rows as they are.
void sortRows(QList<OrderModel>& rows, const QString& sort) {
  if (sort == QLatin1String("Time")) {
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) keys.append({localClockKey(rows[i].createdAt), i});
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    reorder(rows, keys);
  } else if (sort == QLatin1String("Token")) {
    std::stable_sort(rows.begin(), rows.end(), [](const OrderModel& a, const OrderModel& b) {
      return lessByNumberOrText(a.tokenNumber.value_or(QString()), b.tokenNumber.value_or(QString()));
    });
  } else if (sort == QLatin1String("Invoice Number")) {
    std::stable_sort(rows.begin(), rows.end(), [](const OrderModel& a, const OrderModel& b) {
      return lessByNumberOrText(a.orderNumber, b.orderNumber);
    });
  } else if (sort == QLatin1String("High to Low") || sort == QLatin1String("Low to High")) {
    const bool high = sort.startsWith(QLatin1String("High"));
    QList<std::pair<double, qsizetype>> keys;
    keys.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) keys.append({displayAmount(rows[i]), i});
    std::stable_sort(keys.begin(), keys.end(), [high](const auto& a, const auto& b) {
      return high ? a.first > b.first : a.first < b.first;
    });
    reorder(rows, keys);
  }
}

}  // namespace

// Whole numbers come before texts, so "9" sorts before "10" and both before "12A" or an empty
// token. Numbers of equal value fall back to the text, which puts "007" before "7".
bool lessByNumberOrText(const QString& a, const QString& b) {
  bool okA = false;
  bool okB = false;
  const qint64 na = a.toLongLong(&okA);
  const qint64 nb = b.toLongLong(&okB);
  // Ordered as the pair (kind, value, text): one order for every mix of
  // numbers and texts, so a sort lists the same rows the same way each time.
  if (okA != okB) return okA;
  if (okA && na != nb) return na < nb;
  return a < b;
}

// The word is looked for anywhere in the mode or the instructions, in any case, so an "ADVANCE:"
// tag passes whatever its value. The amount and the pending state are tried only when both texts
// lack it.
bool passesAdvanceTest(const OrderModel& bill) {
  if (bill.paymentMode && bill.paymentMode->contains(QLatin1String("advance"), Qt::CaseInsensitive)) return true;
  if (bill.specialInstructions && bill.specialInstructions->contains(QLatin1String("advance"), Qt::CaseInsensitive))
    return true;
  return bill.advancePayment.value_or(0) > 0 || bill.isPendingAdvance();
}

// The total is this payment alone, while the subtotal and items are those of the whole bill when
// one matched. `b` may be null; the payment's own figures and placeholders then fill in.
OrderModel settlementRowFromPayment(const CreditPaymentTransactionModel& p, const OrderModel* b) {
  OrderModel row;
  // A negative id keeps the row apart from stored bills with positive ids: payment 7 becomes
  // -100007.
  row.id = -p.id - 100000;
  row.orderNumber = p.orderNumber + QStringLiteral(" (Settlement)");
  row.customerId = labelFor(p.customerName, b);
  row.deliveryTime = b ? b->deliveryTime : std::nullopt;
  row.subtotal = b ? b->subtotal : p.amountPaid;
  row.total = p.amountPaid;
  const QString date = dayText(b ? b->createdAt : p.createdAt);
  const QString paid = order_tags::shortestDecimal(p.amountPaid);
  // A rest of 0.01 or less counts as nothing owed, which absorbs rounding in the doubles: 200 left
  // gives the partial marker with a DUE segment, 0.01 gives the full marker without one.
  if (p.remainingBalance > 0.01)
    row.specialInstructions = kSettlementPartial + QStringLiteral("|SETTLED_AMT:") + paid + QStringLiteral("|DUE:") +
                              order_tags::shortestDecimal(p.remainingBalance) + QStringLiteral("|ORIG_DATE:") + date +
                              QStringLiteral("|ORIG_BILL:") + p.orderNumber;
  else
    row.specialInstructions = kSettlementFull + QStringLiteral("|SETTLED_AMT:") + paid + QStringLiteral("|ORIG_DATE:") +
                              date + QStringLiteral("|ORIG_BILL:") + p.orderNumber;
  row.status = QStringLiteral("Completed");
  row.itemsSummary = b && b->itemsSummary ? b->itemsSummary
                                           : std::optional<QString>(QStringLiteral("Credit Settlement Payment"));
  row.itemsJson = b ? b->itemsJson : std::nullopt;
  row.paymentMode = p.paymentMode + QStringLiteral(" (Credit Settlement)");
  row.tokenNumber = b && b->tokenNumber ? b->tokenNumber : std::optional<QString>(QStringLiteral("-"));
  row.customerName = p.customerName;
  row.customerPhone = !p.customerPhone.isEmpty() ? std::optional<QString>(p.customerPhone)
                                                 : (b ? b->customerPhone : std::nullopt);
  // Dated by the payment, not the sale, so the row sorts among the bills of the day the money came
  // in; the bill's day survives in ORIG_DATE.
  row.createdAt = p.paymentDate;
  return row;
}

OrderModel settlementRowFromSettlement(const CreditSettlementModel& s, const OrderModel* b) {
  const bool settled = s.isSettled();
  // A settled record may hold no settled amount, and then its total stands in: settled with 0 of
  // 800 gives a row of 800. An unsettled record gives just what was paid so far.
  const double amount = settled ? (s.settledAmount > 0 ? s.settledAmount : s.totalAmount) : s.settledAmount;
  OrderModel row;
  // Unlike a payment row, this one carries the matched bill's own id, so the id cannot tell the
  // two apart; the marker in the instructions does. Code that acts on a row by id must check for
  // it first.
  row.id = b ? b->id : -s.id;
  row.orderNumber = s.orderNumber + QStringLiteral(" (Settlement)");
  row.customerId = labelFor(s.customerName, b);
  row.deliveryTime = b ? b->deliveryTime : std::nullopt;
  row.subtotal = b ? b->subtotal : s.totalAmount;
  row.total = amount;
  const QString date = dayText(s.createdAt);
  // Counts as full by status or by amount, with 0.01 of slack: 799.995 paid of 800 is full
  // whatever the status says.
  if (s.status.toLower() == QLatin1String("settled") || s.settledAmount >= s.totalAmount - 0.01) {
    row.specialInstructions = kSettlementFull + QStringLiteral("|ORIG_DATE:") + date;
  } else {
    const double rest = s.totalAmount - s.settledAmount;
    row.specialInstructions = kSettlementPartial + QStringLiteral("|SETTLED_AMT:") + order_tags::shortestDecimal(amount) +
                              QStringLiteral("|DUE:") + order_tags::shortestDecimal(rest > 0.01 ? rest : 0) +
                              QStringLiteral("|ORIG_DATE:") + date;
  }
  row.status = QStringLiteral("Completed");
  row.itemsSummary = b && b->itemsSummary ? b->itemsSummary : std::optional<QString>(s.productsSummary);
  row.itemsJson = b ? b->itemsJson : std::nullopt;
  row.paymentMode = s.settledPaymentMode.value_or(QStringLiteral("Cash"));
  row.tokenNumber = b && b->tokenNumber ? b->tokenNumber : std::optional<QString>(QStringLiteral("-"));
  row.customerName = s.customerName;
  row.customerPhone = s.customerPhone;
  row.createdAt = s.settledAt.value_or(QDateTime());
  return row;
}

PreparedBills prepareBills(const QList<OrderModel>& bills, const QList<CreditPaymentTransactionModel>& recorded,
                           const QList<CreditSettlementModel>& settlements, const BillsQuery& query) {
  return prepareBills(bills, {}, recorded, settlements, query);
}

// Works in a fixed order: pick bills by position, copy those the view keeps, add settlement rows,
// sort, then summarise. With no bills in either list it returns at once with only the day set, and
// no credit record is read.
PreparedBills prepareBills(const QList<OrderModel>& store, const QList<OrderModel>& beyond,
                           const QList<CreditPaymentTransactionModel>& recorded,
                           const QList<CreditSettlementModel>& settlements, const BillsQuery& query) {
  PreparedBills out;
  out.day = query.day;
  const BillsView bills(store, beyond);
  if (bills.size() == 0) return out;
  const bool advanceView = query.filter == QLatin1String("Advance");
  auto onDay = [&](const QDateTime& t) { return fallsOn(t, query.day); };

  // A row the view keeps; applied before a bill is copied, since copying the
  // bills of every day is most of what an Advance view costs.
  const QString& f = query.filter;
  auto keeps = [&](const OrderModel& row) {
    if (f == QLatin1String("Pending") && !isPending(row)) return false;
    // The Advance view's bills passed its test on their way in, and no
    // settlement rows join that view.
    if (f == QLatin1String("Cash") || f == QLatin1String("UPI")) {
      const QString mode = displayPaymentMode(row, query.day).toLower();
      const bool cash = mode.contains(QLatin1String("cash"));
      // The UPI view takes whatever is neither cash nor plain credit, so a "card" bill shows
      // there. A mode naming both cash and UPI shows under Cash only.
      if (f == QLatin1String("Cash") ? !cash : (cash || mode == QLatin1String("credit"))) return false;
    }
    return true;
  };

  // One row per bill number: the lowest positive id wins, at the first one's
  // place. Positions in `bills` until the rows are known.
  QList<qsizetype> picked;
  // Maps a bill number to its place in `picked`, not in `bills`, so a better duplicate can replace
  // the position stored there without changing the row order.
  QHash<QString, qsizetype> rowOfKey;
  for (qsizetype i = 0; i < bills.size(); ++i) {
    const OrderModel& bill = bills[i];
    // These bills give no row of their own here, yet the settlement steps below read the full view
    // and can still match them.
    if (bill.orderNumber.startsWith(QLatin1String("ONL"))) continue;
    // The Advance view spans every day; the others hold only bills made on the day viewed.
    if (!advanceView && !onDay(bill.createdAt)) continue;
    // Tested before duplicates are compared, so a bill the filter rejects cannot take its number's
    // place from one that passes.
    if (!passesStatus(bill, query.filter)) continue;
    const QString trimmed = bill.orderNumber.trimmed();
    // Bills without a number are keyed by id, since a shared empty key would fold them all into
    // one row.
    const QString key = trimmed.isEmpty() ? QStringLiteral("id_") + QString::number(bill.id) : trimmed;
    auto it = rowOfKey.constFind(key);
    if (it == rowOfKey.cend()) {
      rowOfKey.insert(key, picked.size());
      picked.append(i);
    } else if (bill.id > 0 && bill.id < bills[picked[*it]].id) {
      // For one number with ids 12, 5 and -3 in that order, 5 replaces 12 at its place and -3 is
      // passed over.
      picked[*it] = i;
    }
  }
  QList<OrderModel> kept;
  kept.reserve(picked.size());
  for (qsizetype i : std::as_const(picked))
    if (keeps(bills[i])) kept.append(bills[i]);

  static const QStringList kWithSettlements = {QStringLiteral("All"), QStringLiteral("Pending"), QStringLiteral("Cash"),
                                               QStringLiteral("UPI")};
  if (kWithSettlements.contains(query.filter)) {
    // Only a bill carrying repayment tags can add one.
    QList<OrderModel> tagged;
    for (qsizetype i = 0; i < bills.size(); ++i)
      if (carriesRepaymentTags(bills[i])) tagged.append(bills[i]);
    // `paid` below holds pointers into this list, so it must stay alive and unchanged until the
    // rows are made.
    const QList<CreditPaymentTransactionModel> payments =
        recorded + repaymentsOfUnrecordedBills(tagged, recorded, settlements);
    // Which records give rows depends on numbers alone; their bills are found after.
    QList<const CreditPaymentTransactionModel*> paid;
    QList<const CreditSettlementModel*> settled;
    // Holds the numbers that already gave a row today. Two part payments of bill 41 on this day
    // both give rows, but its credit record then gives none, or the same money would be collected
    // twice. Records without a number are never held back by this.
    QSet<QString> done;
    BillMatcher matcher;
    for (const auto& p : payments) {
      if (!onDay(p.paymentDate)) continue;
      paid.append(&p);
      matcher.want(p.orderId, p.orderNumber);
      if (!p.orderNumber.isEmpty()) done.insert(p.orderNumber);
    }
    for (const auto& s : settlements) {
      if (done.contains(s.orderNumber)) continue;
      if (!s.isSettled() && !(s.settledAmount > 0.01)) continue;
      // A credit record knows one settlement time, so it can give a row on that day alone.
      if (!s.settledAt || !onDay(*s.settledAt)) continue;
      settled.append(&s);
      matcher.want(s.orderId, s.orderNumber);
      if (!s.orderNumber.isEmpty()) done.insert(s.orderNumber);
    }
    matcher.resolve(bills);
    kept.reserve(kept.size() + paid.size() + settled.size());
    for (const auto* p : paid) {
      OrderModel row = settlementRowFromPayment(*p, matcher.match(p->orderId, p->orderNumber));
      if (keeps(row)) kept.append(std::move(row));
    }
    for (const auto* s : settled) {
      OrderModel row = settlementRowFromSettlement(*s, matcher.match(s->orderId, s->orderNumber));
      if (keeps(row)) kept.append(std::move(row));
    }
  }

  // A search only narrows the sorted rows: sorting is stable over an order
  // without contradictions, so the rows it keeps stay in this order.
  sortRows(kept, query.sort);

  out.lookups = makeSettlementLookups(settlements);
  // Filled after the sort and in row order, so index i means the same row in all three lists.
  const qsizetype n = kept.size();
  out.summaries.reserve(n);
  out.counted.reserve(n);
  for (const auto& row : kept) {
    // The "All" view lists removed bills too; they get an empty summary here and searchBills
    // leaves them out of the totals.
    const bool counted = !statusIs(row.status, kRemoved);
    out.counted.append(counted);
    out.summaries.append(counted ? orderPaymentSummary(row, query.day, out.lookups) : BillPaymentSummary{});
  }
  out.rows = std::move(kept);
  return out;
}

void prepareSearch(PreparedBills& prepared) {
  const qsizetype n = prepared.rows.size();
  // Makes repeated calls cheap, but compares sizes only: if the rows are replaced by as many
  // others, the texts must be cleared first or the old ones stay.
  if (prepared.totalTexts.size() == n) return;
  prepared.lowerNumbers.clear();
  prepared.lowerLabels.clear();
  prepared.totalTexts.clear();
  prepared.lowerNumbers.reserve(n);
  prepared.lowerLabels.reserve(n);
  prepared.totalTexts.reserve(n);
  for (const OrderModel& row : std::as_const(prepared.rows)) {
    prepared.lowerNumbers.append(row.orderNumber.toLower());
    prepared.lowerLabels.append(row.customerId.toLower());
    prepared.totalTexts.append(order_tags::shortestDecimal(row.total));
  }
}

// Totals cover just the rows the search keeps. `keptRows` may be null; otherwise it is emptied and
// receives the positions of those rows in `prepared.rows`, in order.
BillsList searchBills(const PreparedBills& prepared, const QString& search, QList<qsizetype>* keptRows) {
  BillsList out;
  out.lookups = prepared.lookups;
  const QString needle = search.toLower();
  const qsizetype n = prepared.rows.size();
  if (keptRows) keptRows->clear();
  auto add = [&](qsizetype i) {
    if (keptRows) keptRows->append(i);
    const OrderModel& row = prepared.rows[i];
    // A credit payment is money in, never a sale: its bill is billed once, on
    // its own day, and pays in through these rows (on whatever day they fall).
    if (isSettlementRow(row)) {
      ++out.creditPayments;
      out.collected += prepared.summaries[i].paid;
      return;
    }
    if (!prepared.counted[i]) return;
    if (isBalanceReceipt(row)) {
      ++out.creditPayments;
      out.collected += prepared.summaries[i].paid;
      return;
    }
    ++out.bills;
    out.billed += prepared.summaries[i].total;
    // Money from the wallet was taken in at the refill and has its own total; adding it to
    // `collected` would count it twice once addRefills has run.
    if (isWalletBill(row))
      out.wallet += prepared.summaries[i].paid;
    else if (!isCreditBill(row))
      out.collected += prepared.summaries[i].paid;
    // A credit bill with total 800, paid 300 and due 500 adds 800 to `billed` and 500 here. The
    // 300 is left out of `collected`, because the payment's own row brings it in.
    out.creditDue += prepared.summaries[i].due;
  };
  if (search.isEmpty()) {
    // Shared, not copied: the whole day is the common case.
    out.rows = prepared.rows;
    if (keptRows) keptRows->reserve(n);
    for (qsizetype i = 0; i < n; ++i) add(i);
    return out;
  }
  // Prepared by the caller once per assembly; made here when it was not.
  PreparedBills texts;
  // `prepared` is const, so missing search texts are built in a local copy that serves this call
  // only; the caller gains nothing for the next search.
  const PreparedBills* searched = &prepared;
  if (prepared.totalTexts.size() != n) {
    texts.rows = prepared.rows;
    prepareSearch(texts);
    searched = &texts;
  }
  for (qsizetype i = 0; i < n; ++i) {
    // Number and label are compared in lower case with the lowered needle, the total with the
    // search as typed. One hit is enough.
    if (!searched->lowerNumbers[i].contains(needle) && !searched->lowerLabels[i].contains(needle) &&
        !searched->totalTexts[i].contains(search))
      continue;
    out.rows.append(prepared.rows[i]);
    add(i);
  }
  return out;
}

BillsList assembleBillsList(const QList<OrderModel>& bills, const QList<CreditPaymentTransactionModel>& payments,
                            const QList<CreditSettlementModel>& settlements, const BillsQuery& query,
                            const QList<TakenRefill>& refills) {
  BillsList list = searchBills(prepareBills(bills, payments, settlements, query), query.search);
  addRefills(list, refills, query);
  return list;
}

// Refills match no search text, so they are added only when there is no search, and only in the
// three views that show money by mode. Run it once per list: a second call would add the same
// refills to `collected` again.
void addRefills(BillsList& list, const QList<TakenRefill>& refills, const BillsQuery& query) {
  const QString& f = query.filter;
  if (!query.search.isEmpty() || (f != QLatin1String("All") && f != QLatin1String("Cash") && f != QLatin1String("UPI")))
    return;
  // Summed in whole paise so that many small amounts do not drift as doubles would: 150.50
  // collected and a refill of 20000 paise give (15050 + 20000) / 100 = 350.50.
  qint64 paise = 0;
  for (const TakenRefill& r : refills) {
    if (!fallsOn(r.at, query.day)) continue;
    // As a bill's mode is read for these views: no mode is cash.
    const QString mode = r.mode.trimmed();
    const bool cash = mode.isEmpty() || mode.contains(QLatin1String("cash"), Qt::CaseInsensitive);
    if ((f == QLatin1String("Cash") && !cash) || (f == QLatin1String("UPI") && cash)) continue;
    ++list.refills;
    paise += r.paise;
  }
  list.refilled = paise / 100.0;
  list.collected = (paiseOf(list.collected) + paise) / 100.0;
}

}  // namespace tallimor::bills
