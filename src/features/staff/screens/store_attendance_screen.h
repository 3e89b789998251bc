#pragma once

#include "features/staff/providers/store_attendance.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>

class QLabel;
class QToolButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallimor {

class Navigator;
class ProviderContainer;

// The shop-wide attendance sheet of one day, with its spreadsheet export.
class StoreAttendanceScreen : public QWidget {
  Q_OBJECT
 public:
  StoreAttendanceScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  const StoreAttendanceDay& sheet() const { return sheet_; }
  QDate selectedDate() const { return selected_; }
  bool isLoading() const { return loading_; }
  bool isExporting() const { return exporting_; }
  void setSelectedDate(const QDate& day);
  QCoro::Task<void> loadData();
  QCoro::Task<void> exportToExcel();

 signals:
  // A load of the day now chosen is over.
  void loaded();

 private:
  void rebuild();

  ProviderContainer& ref_;
  Navigator& nav_;
  QDate selected_;
  StoreAttendanceDay sheet_;
  bool loading_ = true;
  // One export at a time: a press while one waits for the day is no second file.
  bool exporting_ = false;
  QToolButton* exportButton_ = nullptr;
  // Once the whole history came in, a step to another day pulls that day only.
  bool historyPulled_ = false;
  QStackedWidget* stack_ = nullptr;
  QLabel* dateLabel_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
};

}  // namespace tallimor
