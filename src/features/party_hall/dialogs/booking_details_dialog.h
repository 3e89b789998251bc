#pragma once

#include <QJsonObject>
#include <QString>
#include <QCoro/QCoroTask>

class QWidget;

namespace tallimor {

class AppDialog;
class PartyHallService;

// The read-only "Booking Details" of one booking with its total and balance
// (when its notes carry a total). `hallName` is what the caller found for it.
AppDialog* makeBookingDetailsDialog(QWidget* parent, const QJsonObject& booking, const QString& hallName);
QCoro::Task<void> showBookingDetailsDialog(QWidget* parent, QJsonObject booking, QString hallName);

// Asks "Delete Booking" over `host`; on "Yes" cancels the booking by its whole
// id through `service` (owned by the host). True once it is cancelled; a
// failure shows its snack bar over the host and gives false, as does "No".
QCoro::Task<bool> askAndCancelBooking(QWidget* host, PartyHallService* service, QJsonObject booking);

}  // namespace tallimor
