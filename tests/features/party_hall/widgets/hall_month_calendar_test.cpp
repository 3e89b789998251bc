// The hall overview's month: each day's count of bookings is drawn against
// that day, whatever the width the window gives the calendar.
#include "features/party_hall/widgets/hall_month_calendar.h"

#include "core/platform/clock.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QScopeGuard>
#include <QTableView>

namespace tallimor {
namespace {

// The box around the pixels of `colour` (give or take antialiasing's edge)
// inside `area` of `image`.
QRect boxOf(const QImage& image, const QRect& area, const QColor& colour) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= 4 && std::abs(c.green() - colour.green()) <= 4 &&
          std::abs(c.blue() - colour.blue()) <= 4)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

// How far apart two boxes lie (0 when they touch or overlap).
int gapBetween(const QRect& a, const QRect& b) {
  const int dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
  const int dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
  return std::max(dx, dy);
}

TEST(HallMonthCalendarTest, ADaysBookingCountSitsOnThatDaysNumberAtEveryWidth) {
  // Today drawn apart would hide the day's own colours: it is another month.
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 6, 1), QTime(10, 0))));
  const auto restore = qScopeGuard([] { Clock::setInstance(nullptr); });
  for (const int width : {420, 1000, 1340}) {
    SCOPED_TRACE(width);
    HallMonthCalendar calendar;
    calendar.resize(width, 300);
    calendar.setCurrentPage(2026, 12);
    calendar.setSelectedDate(QDate(2026, 12, 2));
    calendar.setCounts({{QStringLiteral("2026-12-15"), 1}});
    calendar.show();
    auto* view = calendar.findChild<QTableView*>();
    ASSERT_TRUE(view);
    // The 15th: the one cell with that number in the month's middle rows.
    QModelIndex fifteenth;
    for (int row = 2; row < view->model()->rowCount() - 2; ++row)
      for (int col = 0; col < view->model()->columnCount(); ++col)
        if (view->model()->index(row, col).data().toString() == QLatin1String("15"))
          fifteenth = view->model()->index(row, col);
    ASSERT_TRUE(fifteenth.isValid());
    const QRect cell = view->visualRect(fifteenth);
    const QImage image = view->viewport()->grab().toImage();
    const QRect number = boxOf(image, cell, QColor(0x21, 0x21, 0x21));
    const QRect badge = boxOf(image, cell, QColor(0x37, 0x47, 0x4F));
    ASSERT_FALSE(number.isEmpty());
    ASSERT_FALSE(badge.isEmpty()) << "no count drawn in the 15th's cell";
    EXPECT_LE(gapBetween(badge, number), 8) << "badge at " << badge.x() << "," << badge.y() << ", number at "
                                            << number.x() << "," << number.y() << " in a cell " << cell.width()
                                            << " wide";
  }
}

}  // namespace
}  // namespace tallimor
