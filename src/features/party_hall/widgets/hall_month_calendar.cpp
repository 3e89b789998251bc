/*
 * Draws a month calendar whose cells show booking counts. setCounts replaces the whole map and
 * asks for a repaint; paintCell then looks up its date through countOf. A cell's look follows from
 * its count, the selected date, the clock's current day and the month shown, with nothing
 * remembered between paints.
 */
#include "features/party_hall/widgets/hall_month_calendar.h"

#include "core/platform/clock.h"
#include "core/widgets/shown_texts.h"

#include <QPainter>
#include <QTextCharFormat>
#include <QToolButton>

namespace tallimor {

HallMonthCalendar::HallMonthCalendar(QWidget* parent) : QCalendarWidget(parent) {
  setObjectName(QStringLiteral("hallMonthCalendar"));
  setMinimumDate(QDate(2020, 1, 1));
  setMaximumDate(QDate(2030, 12, 31));
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setGridVisible(false);
  setMinimumHeight(300);
  // Months and weekdays in the cashier's language; digits stay Western either way.
  setLocale(shown_texts::locale());
  // The month bar's buttons: light on the dark bar, and targets a finger hits.
  for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_nextmonth", "qt_calendar_monthbutton",
                           "qt_calendar_yearbutton"}) {
    // These are object names Qt gives its own child buttons; one that is not found is skipped and
    // keeps its default look.
    if (auto* b = findChild<QToolButton*>(QLatin1String(name))) {
      b->setMinimumSize(40, 40);
      b->setStyleSheet(QStringLiteral("QToolButton { color: white; }"));
    }
  }
}

void HallMonthCalendar::setCounts(QMap<QString, int> counts) {
  counts_ = std::move(counts);
  updateCells();
}

// Keys must be written yyyy-MM-dd with leading zeros, or the day is not found and counts as 0.
int HallMonthCalendar::countOf(const QDate& day) const {
  return counts_.value(day.toString(QStringLiteral("yyyy-MM-dd")), 0);
}

void HallMonthCalendar::paintCell(QPainter* p, const QRect& rect, QDate date) const {
  const int n = countOf(date);
  const bool busy = n >= 5;
  const bool selected = date == selectedDate();
  const bool today = date == Clock::instance().now().date();
  const bool inMonth = date.month() == monthShown();
  // Paired with restore() at the end, so pen, brush and font do not leak into the next cell.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->fillRect(rect, Qt::white);
  // A 60 by 48 cell gives a 40-pixel circle, leaving 4 pixels free above and below it.
  const int side = std::min(rect.width(), rect.height()) - 8;
  const QRect circle(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  QColor fill = Qt::transparent;
  QColor text = inMonth ? QColor(0x21, 0x21, 0x21) : QColor(0xBD, 0xBD, 0xBD);
  bool bold = false;
  // Selection wins over today, and today over busy. A selected busy day therefore loses its red
  // fill, but its marker below stays red.
  if (selected) {
    fill = QColor(0x37, 0x47, 0x4F);
    text = Qt::white;
    bold = true;
  } else if (today) {
    fill = busy ? QColor(0xFF, 0xCD, 0xD2) : QColor(0xBB, 0xDE, 0xFB);
    text = busy ? QColor(0xB7, 0x1C, 0x1C) : QColor(0x0D, 0x47, 0xA1);
    bold = true;
  } else if (busy) {
    fill = QColor(0xFF, 0xEB, 0xEE);
    text = QColor(0xB7, 0x1C, 0x1C);
    bold = true;
  }
  if (fill != Qt::transparent) {
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawEllipse(circle);
  }
  QFont f = font();
  f.setBold(bold);
  p->setFont(f);
  p->setPen(text);
  p->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
  if (n >= 1) {
    // On the day's ring, not in the cell's corner: on a wide window the
    // corner lies nearer the next day's number than this one's.
    const int r = 9;
    QRect marker(0, 0, 2 * r, 2 * r);
    marker.moveCenter(QPoint(circle.right(), circle.top() + r / 2));
    // moveTop and moveRight shift the marker without resizing it, keeping it inside the cell. In a
    // 60 by 48 cell at the origin its top would land at -1 and is moved to 1.
    marker.moveTop(std::max(marker.top(), rect.top() + 1));
    marker.moveRight(std::min(marker.right(), rect.right() - 1));
    p->setPen(Qt::NoPen);
    p->setBrush(busy ? QColor(0xD3, 0x2F, 0x2F) : QColor(0x37, 0x47, 0x4F));
    p->drawEllipse(marker);
    QFont mf = font();
    mf.setBold(true);
    // A 10-point font gives 7 points. A font sized in pixels reports -1 here, and the floor of 6
    // covers that as well.
    mf.setPointSizeF(std::max(6.0, mf.pointSizeF() * 0.7));
    p->setFont(mf);
    p->setPen(Qt::white);
    p->drawText(marker, Qt::AlignCenter, QString::number(n));
  }
  p->restore();
}

}  // namespace tallimor
