#pragma once

#include "features/staff/providers/daily_attendance.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallimor {

class AppDialog;
class Navigator;
class NotDeliveredPanel;
class ProviderContainer;

// The daily attendance sheet of every tracked member: marks, hours, holidays,
// leave and notes change the day in memory until "Save" stores, queues and
// sends it.
class AttendanceManagementScreen : public QWidget {
  Q_OBJECT
 public:
  AttendanceManagementScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  const DailyAttendance& day() const { return day_; }
  bool isLoading() const { return loading_; }

  QCoro::Task<void> loadData();
  QCoro::Task<void> saveAllAndSync();
  void moveDay(int days);
  void toggle(const Staff& member);
  void setExpanded(const Staff& member, bool expanded);
  // The dialogs open without blocking and are returned (they delete themselves).
  AppDialog* showHoursDialog(const Staff& member, DailyAttendance::HoursKind kind);
  AppDialog* showNotesDialog(const Staff& member);

 private:
  void setSelectedDate(const QDate& day);
  void rebuild();
  QWidget* buildCard(const Staff& member);
  void showSyncError(const QString& error);

  ProviderContainer& ref_;
  Navigator& nav_;
  DailyAttendance day_;
  QDate selected_;
  bool loading_ = true;
  // Once the whole history came in, a step to another day pulls that day only.
  bool historyPulled_ = false;
  QSet<QString> expanded_;
  QStackedWidget* stack_ = nullptr;
  QPushButton* save_ = nullptr;
  QWidget* busy_ = nullptr;
  QLabel* dayLabel_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QWidget* summary_ = nullptr;
  NotDeliveredPanel* notDelivered_ = nullptr;
};

}  // namespace tallimor
