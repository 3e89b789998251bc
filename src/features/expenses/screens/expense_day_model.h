#pragma once

#include "features/expenses/models/expense_model.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

namespace tallimor {

// One row per expense shown in the day's table: name, product, rate and mode
// are edited in place, the last two cells are the row's buttons. An edit
// does not change the row: the model says what was typed (`edited`) and the
// rows come back from the store through setRows.
class ExpenseDayModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Name, Product, Rate, Mode, Saved, Delete, ColumnCount };
  static inline const QStringList kModes{QStringLiteral("Cash"), QStringLiteral("UPI"), QStringLiteral("Credit")};

  // Why a cell's text cannot be saved, under this role (and as its tip).
  static constexpr int MarkRole = Qt::UserRole + 1;

  struct Row {
    ExpenseModel expense;
    QString rateText;  // empty for a rate of 0, so the cell shows its hint
    bool searchHit = false;  // the search matched the rate: its cell is marked
    QHash<int, QString> typed;  // refused texts by column, shown in place of the stored values
    QHash<int, QString> marks;  // why each refused cell cannot be saved, by column
  };

  using QAbstractTableModel::QAbstractTableModel;

  // The rows to show. The same expenses as now (in any order) keep the open
  // editor where it is: a keystroke's change comes back while the cell is
  // being typed in.
  void setRows(QList<Row> rows);
  QList<ExpenseModel> expenses() const;
  const ExpenseModel& expense(int row) const { return rows_.at(row).expense; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Emits `edited`; the row stays as it is until the store answers.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The hint a cell shows while empty.
  static QString hint(int column);
  // The name an editor of the cell takes ("name_<id>").
  static QString cellKey(int column, const QString& id);

 signals:
  void edited(const QString& id, int column, const QString& text);

 private:
  QList<Row> rows_;
};

// The editors of the day's cells: a line per text cell (the name and product
// with the day's earlier entries offered as they are typed), a list of modes
// for the mode. Each keystroke is handed to the model at once.
class ExpenseCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using Completions = std::function<QStringList(int column)>;
  ExpenseCellDelegate(Completions completions, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  Completions completions_;
};

}  // namespace tallimor
