#pragma once

#include <QCalendarWidget>
#include <QMap>

namespace tallimor {

// The hall overview's month view: each day carries its number of bookings in
// a corner marker, and a day with five or more is marked busy.
class HallMonthCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit HallMonthCalendar(QWidget* parent = nullptr);
  void setCounts(QMap<QString, int> counts);
  int countOf(const QDate& day) const;

 protected:
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

 private:
  QMap<QString, int> counts_;
};

}  // namespace tallimor
