#pragma once

#include "features/party_hall/data/party_hall_service.h"

#include <QJsonObject>
#include <QWidget>
#include <QCoro/QCoroTask>

class QLabel;
class QStackedWidget;
class QTableWidget;

namespace tallimor {

class Navigator;
class ProviderContainer;

// Every hall booking of the shop in one table, newest date first, with
// badges for an advance paid and decorations booked. A row opens its details;
// its delete button cancels the booking at the back end.
class PartyHallBookingDetailsScreen : public QWidget {
  Q_OBJECT
 public:
  PartyHallBookingDetailsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  bool isLoading() const { return loading_; }
  const QList<QJsonObject>& bookings() const { return bookings_; }
  QTableWidget* table() const { return table_; }
  // What the body shows when there is no table: the error or the empty text.
  QString message() const;
  QString hallNameOf(const QJsonObject& booking) const;

  QCoro::Task<void> fetchData();
  QCoro::Task<void> deleteBooking(int row);
  void openDetails(int row);

 private:
  void showTable();

  ProviderContainer& ref_;
  Navigator& nav_;
  PartyHallService service_;
  bool loading_ = true;
  // Counts reads started: an earlier read answering late is not shown over a later one.
  int loads_ = 0;
  QString error_;
  QList<QJsonObject> bookings_;
  QList<PartyHall> halls_;
  QStackedWidget* body_;
  QLabel* message_;
  QTableWidget* table_;
};

}  // namespace tallimor
