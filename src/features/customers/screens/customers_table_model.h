#pragma once

#include "features/customers/models/customer.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <optional>

namespace tallimor {

// Every customer as a row of the ALL CUSTOMERS table. The row's buttons
// (greeting, map pin, edit, delete) are cells painted by the view's button
// delegate. A new list that equals the shown one leaves the model as it is.
class CustomersTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Name, Contact, Message, Share, Location, Edit, Delete, ColumnCount };
  // The lower-case name and the phone's digits, for the filter.
  static constexpr int kSearchName = Qt::UserRole + 1;
  static constexpr int kSearchDigits = Qt::UserRole + 2;

  using QAbstractTableModel::QAbstractTableModel;

  void setCustomers(const QList<Customer>& customers);
  // The greetings already sent, by mark; repaints only the share column.
  void setSent(const QSet<QString>& sent);
  const Customer& customer(int row) const { return customers_.at(row); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QList<Customer> customers_;
  QStringList names_;
  QStringList digits_;
  QSet<QString> sent_;
};

// Keeps the customers whose name holds the typed text or whose phone holds
// its digits, and, while a pick-up day is chosen, only that day's phones.
class CustomersFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void setText(const QString& text);
  // The phones (digits only, last ten) a chosen day keeps; none: no day chosen.
  void setPhones(std::optional<QSet<QString>> phones);

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  QString name_;
  QString digits_;
  std::optional<QSet<QString>> phones_;
};

// A phone's digits; the last ten when there are more, so that a number kept
// with its country code matches one written without.
QString customerPhoneDigits(const QString& phone);

}  // namespace tallimor
