#include "features/staff/widgets/attendance_calendar.h"

#include "core/widgets/app_dialog.h"
#include "core/widgets/shown_texts.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>

namespace tallimor {

AttendanceCalendar::AttendanceCalendar(QWidget* parent) : QCalendarWidget(parent), today_(QDate::currentDate()) {
  setDateRange(QDate(2020, 1, 1), QDate(2030, 12, 31));
  // Month and weekday names in the language the rest of the screen reads.
  setLocale(shown_texts::locale());
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setGridVisible(false);
  setMinimumHeight(280);
  // The month's title reads dark on light, whatever the shop's theme gives
  // the calendar's own bar.
  setStyleSheet(QStringLiteral(
      "QWidget#qt_calendar_navigationbar { background: #EDE7F6; }"
      "QWidget#qt_calendar_navigationbar QToolButton { color: #311B92; background: transparent; font-weight: 700;"
      " min-height: 40px; }"
      "QToolButton#qt_calendar_prevmonth, QToolButton#qt_calendar_nextmonth { min-width: 40px; }"));
  // Another month's name is another length: its arrows stay where they were.
  steadyCalendar(this);
  // The calendar sits on a page that scrolls: the wheel scrolls the page; the
  // month changes only by its arrows.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool AttendanceCalendar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    // Left unaccepted, the wheel goes on to the page holding the calendar.
    event->ignore();
    return true;
  }
  return QCalendarWidget::eventFilter(watched, event);
}

void AttendanceCalendar::setDays(const QMap<QString, Attendance>& days) {
  days_ = days;
  updateCells();
}

QColor AttendanceCalendar::statusColour(const QString& status) { return QColor(Attendance::styleOf(status).colour); }

std::optional<QColor> AttendanceCalendar::dayColour(const std::optional<Attendance>& record, bool isToday) {
  const QColor blue("#1E88E5");
  if (!record) return isToday ? std::optional<QColor>(blue) : std::nullopt;
  const QString s = record->status.trimmed().toLower();
  const Attendance::StatusStyle style = Attendance::styleOf(s);
  if (isToday && (!style.known || s == Attendance::kHoliday)) return blue;
  return QColor(style.colour);
}

void AttendanceCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
  const auto it = days_.constFind(QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd")));
  const std::optional<Attendance> record = it == days_.constEnd() ? std::nullopt : std::optional<Attendance>(*it);
  const std::optional<QColor> colour = dayColour(record, date == today_);
  const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
  if (!colour || !inMonth) {
    QCalendarWidget::paintCell(painter, rect, date);
    return;
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QColor fill = *colour;
  fill.setAlphaF(0.15);
  QColor edge = *colour;
  edge.setAlphaF(0.5);
  painter->fillRect(rect, Qt::white);
  painter->setPen(QPen(edge, 1.5));
  painter->setBrush(fill);
  painter->drawRoundedRect(rect.adjusted(3, 3, -3, -3), 6, 6);
  QFont f = painter->font();
  f.setBold(true);
  painter->setFont(f);
  painter->setPen(*colour);
  painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
  painter->restore();
}

}  // namespace tallimor
