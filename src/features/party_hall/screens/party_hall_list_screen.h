#pragma once

#include "features/party_hall/data/party_hall_service.h"
#include "features/party_hall/logic/hall_overview.h"

#include <QDate>
#include <QJsonObject>
#include <QWidget>
#include <QCoro/QCoroTask>

class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tallimor {

class AppBar;
class AppDialog;
class HallMonthCalendar;
class Navigator;
class ProviderContainer;

// The party-hall overview ("Check Availability"): a month of booking counts,
// the chosen day's bookings and the next three days', filtered by time slot,
// with the actions on halls and bookings.
class PartyHallListScreen : public QWidget {
  Q_OBJECT
 public:
  PartyHallListScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  bool isLoading() const { return loading_; }
  QString errorText() const { return error_; }
  const QList<PartyHall>& halls() const { return halls_; }
  const hall_overview::Grouped& grouped() const { return grouped_; }
  QDate selectedDay() const { return selected_; }
  HallMonthCalendar* calendar() const { return calendar_; }
  QComboBox* slotList() const { return slot_; }
  AppBar* appBar() const { return bar_; }
  // The rows each table shows now, as their Event cells.
  QStringList dayRows() const;
  QStringList upcomingRows() const;

  QCoro::Task<void> fetchData();
  void tapDay(QDate day);
  // The hall "New Booking" books by default: the first marked default, else the first.
  const PartyHall* defaultHall() const;
  AppDialog* showBookedDetailsDialog();
  void moveToCounter(const QJsonObject& booking, AppDialog* dayDialog);
  QCoro::Task<void> deleteBooking(QJsonObject booking);
  void openDetails(const QJsonObject& booking);
  QCoro::Task<void> editBooking(QJsonObject booking);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void rebuild();
  void rebuildActions();
  QWidget* bookingsTable(const QList<QJsonObject>& bookings, const QString& link, bool withDate,
                         QStringList* rows);
  QCoro::Task<void> openHallDialog(std::optional<PartyHall> hall);
  QCoro::Task<void> openBookingForm(PartyHall hall, std::optional<QJsonObject> booking, QDate day);
  void openAllBookings();
  QString hallNameForDetails(const QJsonObject& booking) const;

  ProviderContainer& ref_;
  Navigator& nav_;
  PartyHallService service_;
  bool loading_ = true;
  // Counts reads started: an earlier read answering late is not shown over a later one.
  int loads_ = 0;
  QString error_;
  QList<PartyHall> halls_;
  QList<QJsonObject> all_;
  hall_overview::Grouped grouped_;
  QDate selected_;
  QString slotChoice_ = hall_overview::kAnySlot;
  QStringList dayRows_;
  QStringList upcomingRows_;
  AppBar* bar_;
  QList<QWidget*> barActions_;
  QStackedWidget* body_;
  QLabel* errorLabel_;
  HallMonthCalendar* calendar_;
  QComboBox* slot_;
  QLabel* dayHeading_;
  QVBoxLayout* tables_;
  QWidget* dayTable_ = nullptr;
  QWidget* upcomingTable_ = nullptr;
};

}  // namespace tallimor
