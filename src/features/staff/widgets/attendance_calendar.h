#pragma once

#include "features/staff/models/attendance.h"

#include <QCalendarWidget>
#include <QColor>
#include <QMap>
#include <optional>

namespace tallimor {

// A month calendar whose days are coloured by the staff member's attendance.
class AttendanceCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit AttendanceCalendar(QWidget* parent = nullptr);

  void setDays(const QMap<QString, Attendance>& days);
  void setToday(const QDate& today) { today_ = today; }

  // The colour of a day; none for a day without a record that is not today.
  static std::optional<QColor> dayColour(const std::optional<Attendance>& record, bool isToday);
  static QColor statusColour(const QString& status);

 protected:
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMap<QString, Attendance> days_;
  QDate today_;
};

}  // namespace tallimor
