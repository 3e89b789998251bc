#pragma once

#include "features/bills/today/day_figures.h"
#include "features/orders/providers/kept_bills.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tallimor {

class Navigator;
class ProviderContainer;

// Where the today screen leads, and the lists it reads that have no store of
// their own yet. The home screen fills what it has; a way left empty opens a
// placeholder page, a list left empty counts as none.
struct TodayLinks {
  // The bills of a day; `pendingOnly` opens them filtered to "Pending".
  std::function<void(Navigator&, const QDate& day, bool pendingOnly)> openBills;
  std::function<void(Navigator&)> openCreditBook;
  std::function<void(Navigator&, const QDate& day)> openExpenses;
  std::function<QList<DayExpense>()> expenses;
  // Ids of credit expenses settled during this run.
  std::function<QStringList()> settledCreditIds;
};

// The day dashboard: money in and out for one selected day, outstanding
// credit, a few counts, and the cash count with the day close. Every figure
// is computed again from the stores whenever one of them changes.
class TodayScreen : public QWidget {
  Q_OBJECT
 public:
  TodayScreen(ProviderContainer& ref, Navigator& nav, TodayLinks links = {}, QWidget* parent = nullptr);

  QDate selectedDate() const { return selectedDate_; }
  double openingCash() const { return openingCash_; }
  double actualCash() const { return actualCash_; }
  const DayFigures& figures() const { return figures_; }

  // As the date chip would after a pick (tests and the picker share it).
  void selectDate(const QDate& day);
  // Fetches the orders, then reads the day's cash values again.
  QCoro::Task<void> refresh();
  QCoro::Task<void> closeDay();

 private:
  QWidget* buildHeader();
  QWidget* buildTopCards();
  QWidget* buildSalesCard();
  QWidget* buildExpensesCard();
  QWidget* buildInventoryCards();
  QWidget* buildCashDifferenceCard();
  QWidget* buildOverview();
  void rebuild();
  void loadCashValues();
  QCoro::Task<void> pickDate();
  QCoro::Task<void> editOpeningCash();
  QCoro::Task<void> editActualCash();
  bool storeCash(bool opening, double value);
  void open(const std::function<void(Navigator&)>& go, const QString& placeholderTitle);

  ProviderContainer& ref_;
  Navigator& nav_;
  TodayLinks links_;
  QDate selectedDate_;
  double openingCash_ = 0;
  double actualCash_ = 0;
  DayFigures figures_;
  QList<OrderModel> orders_;
  // The bills the till kept for the selected day; the back end answers only
  // its newest bills.
  KeptBills* kept_ = nullptr;

  QPushButton* dateChip_ = nullptr;
  QLabel* openingValue_ = nullptr;
  QLabel* creditValue_ = nullptr;
  QLabel* salesTitle_ = nullptr;
  QLabel* salesValue_ = nullptr;
  QLabel* cashSales_ = nullptr;
  QLabel* digitalSales_ = nullptr;
  QLabel* expensesValue_ = nullptr;
  QLabel* cashExpenses_ = nullptr;
  QLabel* digitalExpenses_ = nullptr;
  QLabel* netCash_ = nullptr;
  QLabel* netDigital_ = nullptr;
  QLabel* expectedCash_ = nullptr;
  QLabel* actualCashValue_ = nullptr;
  QLabel* difference_ = nullptr;
  QWidget* missingBanner_ = nullptr;
  QLabel* ordersCount_ = nullptr;
  QLabel* completedCount_ = nullptr;
  QLabel* pendingCount_ = nullptr;
  QLabel* customersCount_ = nullptr;
  QLabel* bestSeller_ = nullptr;
};

}  // namespace tallimor
