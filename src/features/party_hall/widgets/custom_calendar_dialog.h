#pragma once

#include "features/party_hall/data/party_hall_service.h"

#include <QDate>
#include "core/widgets/in_window_dialog.h"
#include <QMap>
#include <QCoro/QCoroTask>
#include <optional>

class QGridLayout;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace tallimor {

// The booking form's date picker for one hall: each day of the month shown is
// coloured by how many bookings the hall has on it, a busy day lists its
// booked timings before it can be taken, and a full day cannot be taken.
class CustomCalendarDialog : public InWindowDialog {
  Q_OBJECT
 public:
  CustomCalendarDialog(QWidget* parent, qint64 hallId, QDate initialDate);

  // Completes with the date taken by "OK"; none when closed any other way.
  static QCoro::Task<std::optional<QDate>> pick(QWidget* parent, qint64 hallId, QDate initialDate);

  QDate currentMonth() const { return month_; }
  QDate selectedDate() const { return selected_; }
  bool isLoading() const { return loading_; }
  // The day's button in the grid shown (nullptr when the day is not shown).
  QToolButton* dayButton(int day) const;
  // Leading empty cells before the 1st (Sunday first).
  int leadingBlanks() const;
  int daysShown() const;
  void previousMonth();
  void nextMonth();

  static QColor backgroundFor(int count);
  // A booked time as the timings list shows it: "09:30 AM".
  static QString timingText(const QJsonValue& value);

 private:
  QCoro::Task<void> fetchBookingCounts();
  void rebuildGrid();
  QCoro::Task<void> tapDay(QDate day);

  qint64 hallId_;
  QDate month_;
  QDate selected_;
  QMap<QString, int> counts_;
  bool loading_ = false;
  PartyHallService service_;
  QLabel* monthTitle_;
  QStackedWidget* body_;
  QWidget* grid_;
  QGridLayout* gridLayout_;
  QList<QToolButton*> days_;
};

}  // namespace tallimor
