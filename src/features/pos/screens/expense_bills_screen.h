#pragma once

#include "core/network/delivery_answer.h"
#include "features/pos/models/expense_model.h"
#include "features/pos/screens/expense_day_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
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
// goes to the expense store at once; there is no form and no save step. The
// rows are a model under one view, so a day of any size costs only the rows
// on show.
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

  void addNewRow();
  // A picked day; the same day as the selected one changes nothing.
  void pickDate(QDate day);
  // Opens the date picker.
  void selectDate();
  void chooseMode(const QString& mode);
  void chooseSort(const QString& sort);

  // The rate as the search sees it: at least one decimal (120 gives "120.0").
  static QString rateText(double rate);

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
  QLabel* title_ = nullptr;
  QLineEdit* search_ = nullptr;
  QList<QPushButton*> chips_;
  QStackedWidget* body_ = nullptr;
  QTableView* table_ = nullptr;
  ExpenseDayModel* model_ = nullptr;
};

}  // namespace tallimor
