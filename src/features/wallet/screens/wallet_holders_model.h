#pragma once

#include "features/wallet/models/wallet_model.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>

namespace tallimor {

// The wallet holders as table rows. A new list that equals the one shown
// leaves the model untouched, so a refresh that changes nothing costs no
// repaint and keeps the scroll place.
class WalletHoldersModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { IdNo, Name, Phone, Balance, Last, Qr, Freeze, History, Refill, ColumnCount };
  // Lower-case name, phone and ID / roll number, for the filter.
  static constexpr int kSearchText = Qt::UserRole + 1;

  using QAbstractTableModel::QAbstractTableModel;

  void setHolders(const QList<WalletCustomer>& holders);
  const WalletCustomer& holder(int row) const { return holders_.at(row); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QList<WalletCustomer> holders_;
  QStringList search_;
};

// Keeps the rows whose name, phone or ID / roll number holds the typed text.
class WalletHoldersFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // `text` is already trimmed and lower-case; empty keeps every row.
  void setText(const QString& text);

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  QString text_;
};

}  // namespace tallimor
