/*
 * Holds the rows of the DUE CUSTOMER tab and brings them up to date with as few view signals as it
 * can. setRows compares the whole list by key, then removes, inserts and repaints what differs;
 * setRowsAt is the short way for a few named rows and falls back to setRows when the order could
 * change. search_ runs parallel to rows_, and settling_ holds row numbers, so both must follow
 * each change of rows_. Whether a bill is being settled is read from outside the rows, so
 * refreshSettling has to be called when that changes.
 */
#include "features/customers/screens/due_customers_model.h"

#include "features/credits/logic/credit_settle.h"
#include "features/customers/logic/customer_messages.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <algorithm>

namespace tallimor {

using due_customers::DueCustomerEntry;

namespace {

// Positions (in the new order) of the rows that can stay where they are: the
// longest run of common rows whose old places rise. The rest leave and come
// back at their new places.
QList<bool> rowsThatStay(const QList<DueCustomerEntry>& before, const QList<DueCustomerEntry>& after) {
  // Rows are matched by key, so a key must stand for one row in each list. For A B C D becoming B
  // A C D the old places read 1, 0, 2, 3; the longest rising run is 0, 2, 3, so A, C and D stay
  // and B moves.
  QHash<QString, qsizetype> wasAt;
  wasAt.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) wasAt.insert(before[i].key, i);
  QList<qsizetype> was(after.size(), -1);
  for (qsizetype j = 0; j < after.size(); ++j) was[j] = wasAt.value(after[j].key, -1);
  // Longest increasing run of old places, with a link back from each member.
  QList<qsizetype> tails;  // new positions ending the runs of each length
  QList<qsizetype> back(after.size(), -1);
  for (qsizetype j = 0; j < after.size(); ++j) {
    if (was[j] < 0) continue;
    // The old places behind tails rise with run length, which is what makes the binary search
    // valid. Putting j in place of an equal or larger tail keeps each run's end as low as
    // possible, leaving more room for later rows to extend it.
    const auto at = std::lower_bound(tails.begin(), tails.end(), was[j],
                                     [&](qsizetype t, qsizetype w) { return was[t] < w; });
    const qsizetype len = at - tails.begin();
    back[j] = len > 0 ? tails[len - 1] : -1;
    if (at == tails.end())
      tails << j;
    else
      *at = j;
  }
  QList<bool> stays(after.size(), false);
  // tails holds only the ends of runs, not one whole run, so the members are found by walking the
  // back links from the last end.
  for (qsizetype j = tails.isEmpty() ? -1 : tails.last(); j >= 0; j = back[j]) stays[j] = true;
  return stays;
}

}  // namespace

void DueCustomersModel::setRows(QList<DueCustomerEntry> rows) {
  // The tab's order, worked out once per change of the rows rather than per key.
  rows = due_customers::filterRows(std::move(rows), QString(), false);
  if (rows == rows_) return;
  const QList<bool> stays = rowsThatStay(rows_, rows);
  QSet<QString> staying;
  for (qsizetype j = 0; j < rows.size(); ++j)
    if (stays[j]) staying.insert(rows[j].key);
  // A customer or two changed: their rows are taken out and put back, the
  // others left alone (a view keeps its place and the filter re-reads only
  // those). When most rows moved, one reset is cheaper than the runs.
  const qsizetype moving = rows_.size() + rows.size() - 2 * staying.size();
  // moving counts removals plus insertions: 10 old rows, 11 new and 9 staying give 10 + 11 - 18 =
  // 3, one row out and two in.
  if (rows_.isEmpty() || moving > 64) {
    beginResetModel();
    rows_ = std::move(rows);
    search_.clear();
    search_.reserve(rows_.size());
    for (const DueCustomerEntry& e : rows_) search_ << searchTextOf(e);
    settling_ = settlingRows();
    endResetModel();
    return;
  }
  // Row numbers lose their meaning once rows move, so the settling rows are remembered by key for
  // the comparison at the end.
  QSet<QString> wasSettling;
  for (int r : std::as_const(settling_)) wasSettling.insert(rows_[r].key);
  settling_.clear();  // its rows move below; read again when they are in place
  // Working from the bottom up keeps the numbers of the rows still to be checked unchanged.
  // Neighbouring rows go out in one step, with one pair of signals.
  for (qsizetype end = rows_.size(); end > 0;) {
    if (staying.contains(rows_[end - 1].key)) {
      --end;
      continue;
    }
    qsizetype first = end - 1;
    while (first > 0 && !staying.contains(rows_[first - 1].key)) --first;
    beginRemoveRows({}, int(first), int(end - 1));
    rows_.remove(first, end - first);
    search_.remove(first, end - first);
    endRemoveRows();
    end = first;
  }
  // Insertion runs from the top down: when first is reached, all rows above it are already in
  // their final places, so the new position is also the right place to insert.
  for (qsizetype first = 0; first < rows.size();) {
    if (stays[first]) {
      ++first;
      continue;
    }
    qsizetype end = first + 1;
    while (end < rows.size() && !stays[end]) ++end;
    beginInsertRows({}, int(first), int(end - 1));
    for (qsizetype j = first; j < end; ++j) {
      rows_.insert(j, rows[j]);
      search_.insert(j, searchTextOf(rows[j]));
    }
    endInsertRows();
    first = end;
  }
  settling_ = settlingRows();
  // The rows that stayed are in place but may hold old content, such as a changed phone or
  // balance. Inserted rows are skipped, as they came in with their new content.
  for (qsizetype j = 0; j < rows.size(); ++j) {
    if (!stays[j]) continue;
    const bool settlingChanged = settling_.contains(int(j)) != wasSettling.contains(rows[j].key);
    if (rows_[j] == rows[j] && !settlingChanged) continue;
    rows_[j] = rows[j];
    search_[j] = searchTextOf(rows[j]);
    emit dataChanged(index(int(j), 0), index(int(j), ColumnCount - 1));
  }
}

// Lower case matches the query as setQuery stores it, and the line break marks where
// filterAcceptsRow cuts name from phone.
QString DueCustomersModel::searchTextOf(const DueCustomerEntry& e) {
  return e.name.toLower() + QLatin1Char('\n') + e.phone.toLower();
}

void DueCustomersModel::setCurrency(const QString& currency) {
  if (currency == currency_) return;
  currency_ = currency;
  if (!rows_.isEmpty()) emit dataChanged(index(0, Credit), index(int(rows_.size()) - 1, Credit));
}

void DueCustomersModel::setSent(const QSet<QString>& sent) {
  if (sent == sent_) return;
  sent_ = sent;
  if (!rows_.isEmpty()) emit dataChanged(index(0, Share), index(int(rows_.size()) - 1, Share));
}

bool DueCustomersModel::isSettling(const DueCustomerEntry& e) {
  // One unsettled bill in the middle of settling marks the whole customer. The tallimor:: prefix
  // is needed because this method hides the free function of the same name.
  return std::any_of(e.bills.begin(), e.bills.end(), [](const due_customers::DueBill& b) {
    return !b.isSettled && tallimor::isSettling(SettleTarget{b.billNo, b.orderId, b.creditSettlementId, {}});
  });
}

QSet<int> DueCustomersModel::settlingRows() const {
  QSet<int> out;
  for (int r = 0; r < rows_.size(); ++r)
    if (isSettling(rows_[r])) out.insert(r);
  return out;
}

// changedAt holds positions in rows, which need not be in the shown order, so each is looked up by
// key. A customer gone from rows has no position to name, so this path alone does not take a row
// out. All named rows are checked before one is touched, so that a fallback to setRows starts from
// an unchanged table.
void DueCustomersModel::setRowsAt(const QList<DueCustomerEntry>& rows, const QList<qsizetype>& changedAt) {
  QHash<QString, int> shownAt;
  shownAt.reserve(rows_.size());
  for (int r = 0; r < rows_.size(); ++r) shownAt.insert(rows_[r].key, r);
  QList<std::pair<int, const DueCustomerEntry*>> inPlace;
  for (const qsizetype g : changedAt) {
    const DueCustomerEntry& e = rows.at(g);
    const int r = shownAt.value(e.key, -1);
    // The tab's order goes by due bills, then balance, then first
    // appearance: with the first two as they were the row stands.
    if (r < 0 || rows_[r].dueBills != e.dueBills || rows_[r].totalDue != e.totalDue) {
      setRows(rows);
      return;
    }
    inPlace.append({r, &e});
  }
  for (const auto& [r, e] : std::as_const(inPlace)) {
    // An equal row is passed over together with its settling state, which refreshSettling brings
    // up to date.
    if (rows_[r] == *e) continue;
    rows_[r] = *e;
    search_[r] = searchTextOf(*e);
    if (isSettling(*e))
      settling_.insert(r);
    else
      settling_.remove(r);
    emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
  }
}

void DueCustomersModel::refreshSettling() {
  const QSet<int> now = settlingRows();
  if (now == settling_) return;
  // Rows in just one of the two sets changed: from {2, 5} to {5, 7} repaints 2 and 7. settling_ is
  // replaced before the signals, since a view may read data and flags in answer to them.
  const QSet<int> changed = (now - settling_) + (settling_ - now);
  settling_ = now;
  for (int r : changed) emit dataChanged(index(r, 0), index(r, ColumnCount - 1));
}

int DueCustomersModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int DueCustomersModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant DueCustomersModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case Name: return QStringLiteral("Name");
    case Bills: return QStringLiteral("Tot_bills");
    case Credit: return QStringLiteral("Credit");
    case Settled: return QStringLiteral("Settle");
    case Due: return QStringLiteral("Due");
    case Share: return QStringLiteral("Share");
  }
  return {};
}

Qt::ItemFlags DueCustomersModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Share is disabled when there is no phone to send to and while a bill of the customer is being
  // settled.
  if (index.isValid() && index.column() == Share && index.row() < rows_.size() &&
      (rows_[index.row()].phone.isEmpty() || settling_.contains(index.row())))
    f &= ~Qt::ItemIsEnabled;
  return f;
}

QVariant DueCustomersModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const int row = index.row();
  const DueCustomerEntry& e = rows_.at(row);
  if (role == kSearchText) return search_.at(row);
  if (role == kHasDue) return e.dueBills > 0;
  const bool settling = settling_.contains(row);
  const bool sent = sent_.contains(customer_messages::dueMark(e.phone));
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case Name: return e.phone.isEmpty() ? e.name : e.name + QLatin1Char('\n') + e.phone;
      case Bills: return QString::number(e.totalBills);
      case Credit: return due_customers::money(currency_, e.totalDue);
      case Settled: return QString::number(e.settledBills);
      case Due: return QString::number(e.dueBills);
      case Share:
        // Settling wins over the sent mark, so a customer already reminded still shows that a
        // settlement is running.
        if (settling) return QStringLiteral("Settling…");
        return sent ? QString::fromUtf8("\u2713 Sent") : QString::fromUtf8("\u27A4 Send");
    }
    return {};
  }
  if (role == Qt::ForegroundRole) {
    switch (index.column()) {
      case Credit: return e.totalDue > 0 ? QColor(0xD3, 0x2F, 0x2F) : QColor(0x2E, 0x7D, 0x32);
      case Settled: return QColor(0x2E, 0x7D, 0x32);
      case Due: return e.dueBills >= 1 ? QColor(0xE6, 0x51, 0x00) : QColor(0x75, 0x75, 0x75);
      case Share: return sent ? QColor(0x00, 0x89, 0x7B) : QColor(0x1E, 0x88, 0xE5);
    }
    return {};
  }
  if (role == Qt::FontRole && index.column() != Bills && index.column() != Share) {
    QFont f;
    f.setWeight(index.column() == Name ? QFont::DemiBold : QFont::Bold);
    return f;
  }
  return {};
}

// Only the ends are trimmed; spaces inside stay part of the search. The phone is matched as
// written, so "98 45" does not find 9845.
void DueCustomersFilter::setQuery(const QString& text) {
  const QString q = text.trimmed().toLower();
  if (q == query_) return;
  query_ = q;
  invalidateRowsFilter();
}

void DueCustomersFilter::setPendingOnly(bool on) {
  if (on == pendingOnly_) return;
  pendingOnly_ = on;
  invalidateRowsFilter();
}

bool DueCustomersFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
  const QModelIndex at = sourceModel()->index(row, 0, parent);
  // The pending test and the text must both pass; an empty query leaves just the first.
  if (pendingOnly_ && !at.data(DueCustomersModel::kHasDue).toBool()) return false;
  if (query_.isEmpty()) return true;
  const QString text = at.data(DueCustomersModel::kSearchText).toString();
  // Name and phone are searched apart: the text never spans the two.
  const qsizetype cut = text.indexOf(QLatin1Char('\n'));
  // The views look into the text without copying either half.
  return QStringView(text).left(cut).contains(query_) || QStringView(text).mid(cut + 1).contains(query_);
}

}  // namespace tallimor
