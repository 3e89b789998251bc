#pragma once

#include "features/staff/models/attendance.h"
#include "features/staff/models/staff.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tallimor {

class Navigator;
class ProviderContainer;

// One member's attendance day by day, from joining (or the last 30 days) to
// today; read-only.
class AttendanceDetailsScreen : public QWidget {
  Q_OBJECT
 public:
  AttendanceDetailsScreen(ProviderContainer& ref, Navigator& nav, Staff member, QWidget* parent = nullptr);

  const QList<QDate>& listedDays() const { return days_; }  // newest first
  bool isLoading() const { return loading_; }
  // The listed days become `first` to `last`, both included.
  void setPeriod(const QDate& first, const QDate& last);

  // The days a period lists: start, start + 1 day, ... while not past `end`, newest first.
  static QList<QDate> daysBetween(const QDateTime& start, const QDateTime& end);

 private:
  QCoro::Task<void> loadHistory();
  void rebuild();

  ProviderContainer& ref_;
  Navigator& nav_;
  Staff member_;
  QList<QDate> days_;
  QHash<QString, Attendance> records_;
  bool loading_ = true;
  QStackedWidget* stack_ = nullptr;
  QLabel* period_ = nullptr;
  QWidget* summary_ = nullptr;
  QVBoxLayout* list_ = nullptr;
};

}  // namespace tallimor
