#pragma once

#include "core/network/delivery_answer.h"
#include "features/expenses/models/expense_model.h"
#include "features/expenses/screens/expense_day_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace tallimor {

class Navigator;
class ProviderContainer;

// The expenses of one day as a table edited in place: every change of a cell
// of a stored expense goes to the expense store at once. A new row stays on
// this screen until its ✔ saves it, so an empty row is never an expense; a
// cell whose text cannot be saved (no name, a rate that is no amount above 0)
// keeps that text, is marked with why and is not sent. The rows are a model
// under one view, so a day of any size costs only the rows on show.
class ExpenseBillsScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QStringList& kModes = ExpenseDayModel::kModes;

  ExpenseBillsScreen(ProviderContainer& ref, Navigator& nav, std::optional<QDateTime> date = std::nullopt,
                     QWidget* parent = nullptr);

  QDateTime selectedDate() const { return selected_; }
  QList<ExpenseModel> shownRows() const { return model_->expenses(); }
  QString modeFilter() const { return mode_; }
  QString sort() const { return sort_; }
  QLineEdit* searchField() const { return search_; }
  QTableView* table() const { return table_; }

  // A new row for the selected moment, kept here until saved.
  void addNewRow();
  // The ✔ of a row: marks each cell that cannot be saved, else saves the row
  // and says so only once the store answered.
  void saveRow(const QString& id);
  // Why each cell of the row of `id` is marked, by column.
  QHash<int, QString> marksOf(const QString& id) const { return marks_.value(id); }
  // Why each cell of an expense cannot be saved, by column; `typed` holds
  // texts that were refused and stand in for the stored values.
  static QHash<int, QString> refusals(const ExpenseModel& expense, const QHash<int, QString>& typed);
  // A picked day; the same day as the selected one changes nothing.
  void pickDate(QDate day);
  // Opens the date picker.
  void selectDate();
  void chooseMode(const QString& mode);
  void chooseSort(const QString& sort);

  // The rate as its cell holds it and the search reads it: the number alone,
  // without a ".0" it does not have (120 gives "120", 12.5 "12.5").
  static QString rateText(double rate);
  // What the day's expenses add up to, whatever the search or filter shows.
  QString dayTotalText() const;

 private:
  // One of the day's expenses, with what the search reads of it.
  struct DayRow {
    ExpenseModel expense;
    QString name;     // lower case
    QString product;  // lower case
    QString rateText;
  };

  void removeExpense(const QString& id);
  void tellOutcome(QCoro::Task<DeliveryAnswer> task, QString done, bool refusalsOnly = false);
  // The row's expense as last stored or, for a new row, as typed so far.
  std::optional<ExpenseModel> rowExpense(const QString& id) const;
  QCoro::Task<void> saveNewRow(ExpenseModel draft);
  // The store or the day changed: the day's rows are read again.
  void reloadDay();
  // The search, mode or sort changed: the shown rows are picked again.
  void redraw();
  void markChips();
  void cellEdited(const QString& id, int column, const QString& text);
  QStringList completions(int column) const;
  void change(const QString& id, const std::function<ExpenseModel(const ExpenseModel&)>& edit);

  ProviderContainer& ref_;
  Navigator& nav_;
  QDateTime selected_;
  QString mode_ = QStringLiteral("All");
  QString sort_ = QStringLiteral("None");
  QList<DayRow> day_;
  QList<ExpenseModel> drafts_;                  // new rows not saved yet
  QSet<QString> adding_;                        // new rows whose save is on its way
  QHash<QString, QHash<int, QString>> typed_;   // refused texts by expense and column
  QHash<QString, QHash<int, QString>> marks_;   // why those (or a new row's empty cells) cannot be saved
  QLabel* title_ = nullptr;
  QLabel* dayTotal_ = nullptr;
  QLineEdit* search_ = nullptr;
  QList<QPushButton*> chips_;
  QStackedWidget* body_ = nullptr;
  QTableView* table_ = nullptr;
  ExpenseDayModel* model_ = nullptr;
};

}  // namespace tallimor
