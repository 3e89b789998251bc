#pragma once

#include "features/bills/logic/bills_list.h"
#include "features/customers/logic/customer_names.h"
#include "features/products/models/product.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QStyledItemDelegate>

namespace tallimor {

// The bills history's rows for a table view. It holds the day's prepared rows
// and the places of those a search keeps; each cell is worked out when a
// view first asks for it, so a keystroke costs only the rows on show.
class BillsTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Token, Number, Time, Customer, Amount, Mode, Date, Pickup, Actions, ColumnCount };
  enum Role {
    // A cell drawn as a tinted badge.
    BadgeRole = Qt::UserRole + 1,
    // The amount's second line, as parts with their colours.
    DetailPartsRole,
    DetailColoursRole,
  };
  enum class Action { Edit, Restore, SettlementReceipt };

  using QAbstractTableModel::QAbstractTableModel;

  // New day's rows: every cell is worked out again.
  // `shop24Hours`: the shop's choice of a 24-hour clock for the times.
  void setPrepared(const bills::PreparedBills* prepared, QList<Product> products, QString currency,
                   bool shop24Hours = false);
  // The shop's customers, who name the bills their phones are on.
  void setCustomers(const QList<tallimor::Customer>& customers);
  // A new search over the same rows.
  void setShown(QList<qsizetype> shown, QString query);

  const OrderModel& bill(int row) const { return prepared_->rows[shown_[row]]; }
  Action action(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  QString money(double amount) const;
  // A customer label short enough for its column, cut between whole characters.
  static QString shortLabel(const QString& label);

 private:
  struct Cells {
    QString time;
    QString customer;
    QString date;
    QString amount;
    QColor amountTone;
    QStringList detail;
    QList<QColor> detailTones;
    QString mode;
    QColor modeTone;
    QString pickup;
    QColor pickupTone;  // invalid: plain text
    bool offer = false;
  };
  const Cells& cellsOf(qsizetype at) const;

  const bills::PreparedBills* prepared_ = nullptr;
  QList<Product> products_;
  CustomerPhoneIndex customers_{QList<tallimor::Customer>()};
  QString currency_;
  bool shop24Hours_ = false;
  QList<qsizetype> shown_;
  QString query_;
  mutable QHash<qsizetype, Cells> cells_;
  mutable QString cellsLanguage_;  // the language `cells_` were worded in
};

// Paints the amount's two lines and the badges of the bills table.
class BillsCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tallimor
