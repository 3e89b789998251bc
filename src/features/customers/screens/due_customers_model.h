#pragma once

#include "features/customers/logic/due_customers.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>

namespace tallimor {

// The DUE CUSTOMER tab's rows, one per customer, most due bills first. The
// reminder button is a cell painted by the view's button delegate; while a
// payment on one of the customer's bills is being recorded it reads
// "Settling…" and cannot be pressed. Rows equal to the shown ones leave the
// model as it is; a customer whose row changed is updated in place or moved,
// the others left alone.
class DueCustomersModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Name, Bills, Credit, Settled, Due, Share, ColumnCount };
  // The lower-case name and phone, for the filter; whether any bill is due.
  static constexpr int kSearchText = Qt::UserRole + 1;
  static constexpr int kHasDue = Qt::UserRole + 2;

  using QAbstractTableModel::QAbstractTableModel;

  // The grouped rows as they come; they are put in the tab's order here.
  void setRows(QList<due_customers::DueCustomerEntry> rows);
  // The same grouped rows after only those at `changedAt` changed: a row
  // whose due bills and balance stand keeps its place and is repainted
  // alone; otherwise the rows are put in order again as setRows does.
  void setRowsAt(const QList<due_customers::DueCustomerEntry>& rows, const QList<qsizetype>& changedAt);
  // The shop's currency sign; repaints only the credit column.
  void setCurrency(const QString& currency);
  // The reminders already sent, by mark; repaints only the share column.
  void setSent(const QSet<QString>& sent);
  // Reads again which customers have a payment being recorded.
  void refreshSettling();
  const due_customers::DueCustomerEntry& entry(int row) const { return rows_.at(row); }
  bool isSettling(int row) const { return settling_.contains(row); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QSet<int> settlingRows() const;
  static bool isSettling(const due_customers::DueCustomerEntry& e);
  static QString searchTextOf(const due_customers::DueCustomerEntry& e);

  QList<due_customers::DueCustomerEntry> rows_;
  QStringList search_;
  QString currency_;
  QSet<QString> sent_;
  QSet<int> settling_;
};

// Keeps the customers whose name or phone holds the typed text and, with
// "Pending Dues Only", those with a bill still due.
class DueCustomersFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void setQuery(const QString& text);
  void setPendingOnly(bool on);

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  QString query_;
  bool pendingOnly_ = false;
};

}  // namespace tallimor
