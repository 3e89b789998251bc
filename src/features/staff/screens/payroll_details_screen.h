#pragma once

#include "features/staff/providers/payroll_month.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QWidget>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tallimor {

class AppDialog;
class AttendanceCalendar;
class Navigator;
class ProviderContainer;

// One staff member's month: attendance counts, the attendance calendar and
// the salary calculation, with manual adjustments, the salary slip and the
// tools that mark days for every staff member.
class PayrollDetailsScreen : public QWidget {
  Q_OBJECT
 public:
  PayrollDetailsScreen(ProviderContainer& ref, Navigator& nav, Staff staff, QDateTime month,
                       QWidget* parent = nullptr);

  const std::optional<PayrollMonth>& month() const { return month_; }
  QDate focusedMonth() const { return focused_; }
  bool isLoading() const { return loading_; }

  QCoro::Task<void> fetchData();
  void setFocusedMonth(const QDate& day);
  // The dialogs open without blocking and are returned (they delete themselves).
  AppDialog* showDayPopup(const QDate& day);
  AppDialog* showAdjustmentDialog(const QString& type);
  AppDialog* showGlobalSettings();
  AppDialog* showWeekendConfirmation();
  AppDialog* showCustomDates();
  AppDialog* askToClearData();
  QCoro::Task<void> clearData();
  // Asks first (the dialog returned) while days are unmarked or an hourly
  // member has no hours; `confirmed` is the person's answer.
  QCoro::Task<AppDialog*> generateSlip(bool confirmed = false);

 signals:
  // A load of the month now chosen is over.
  void loaded();

 private:
  void rebuild();
  QString money(double v) const;

  ProviderContainer& ref_;
  Navigator& nav_;
  Staff staff_;
  QDate focused_;
  bool loading_ = true;
  int loads_ = 0;
  std::optional<PayrollMonth> month_;
  QStackedWidget* stack_ = nullptr;
  QLabel* header_ = nullptr;
  QWidget* counts_ = nullptr;
  AttendanceCalendar* calendar_ = nullptr;
  QVBoxLayout* salary_ = nullptr;
};

}  // namespace tallimor
