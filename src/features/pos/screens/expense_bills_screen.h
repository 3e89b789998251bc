#pragma once

#include "core/network/delivery_answer.h"
#include "features/pos/models/expense_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace tallimor {

class Navigator;
class ProviderContainer;

// The expenses of one day as a table edited in place: every change of a cell
// goes to the expense store at once; there is no form and no save step.
class ExpenseBillsScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QStringList kModes{QStringLiteral("Cash"), QStringLiteral("UPI"), QStringLiteral("Credit")};

  ExpenseBillsScreen(ProviderContainer& ref, Navigator& nav, std::optional<QDateTime> date = std::nullopt,
                     QWidget* parent = nullptr);

  QDateTime selectedDate() const { return selected_; }
  const QList<ExpenseModel>& shownRows() const { return shown_; }
  QString modeFilter() const { return mode_; }
  QString sort() const { return sort_; }
  QLineEdit* searchField() const { return search_; }

  void addNewRow();
  // A picked day; the same day as the selected one changes nothing.
  void pickDate(QDate day);
  // Opens the date picker.
  void selectDate();
  void chooseMode(const QString& mode);
  void chooseSort(const QString& sort);

  // The rows of the day, searched, filtered and sorted.
  static QList<ExpenseModel> rowsOf(const QList<ExpenseModel>& all, QDate day, const QString& search,
                                    const QString& mode, const QString& sort);
  // The rate as the search sees it: at least one decimal (120 gives "120.0").
  static QString rateText(double rate);

 private:
  void removeExpense(const QString& id);
  void tellOutcome(QCoro::Task<DeliveryAnswer> task, QString done, bool refusalsOnly = false);
  void redraw();
  void rebuildTable();
  void rebuildChips();
  QLineEdit* buildTextField(const QString& hint, const QString& initial, const QString& key,
                            std::function<void(const QString&)> onChanged, bool useAutocomplete = false,
                            const QStringList& options = {}, bool isNumber = false, bool isHighlighted = false);
  void change(const QString& id, const std::function<ExpenseModel(const ExpenseModel&)>& edit);

  ProviderContainer& ref_;
  Navigator& nav_;
  QDateTime selected_;
  QString mode_ = QStringLiteral("All");
  QString sort_ = QStringLiteral("None");
  QList<ExpenseModel> shown_;
  QStringList shownIds_;
  QStringList names_;
  QStringList products_;
  QLabel* title_ = nullptr;
  QLineEdit* search_ = nullptr;
  QWidget* chips_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QWidget* table_ = nullptr;
  QGridLayout* grid_ = nullptr;
};

}  // namespace tallimor
