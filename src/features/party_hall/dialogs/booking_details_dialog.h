#pragma once

#include <QJsonObject>
#include <QString>
#include <QCoro/QCoroTask>

class QWidget;

namespace tallimor {

class AppDialog;

// The read-only "Booking Details" of one booking with its total and balance
// (when its notes carry a total). `hallName` is what the caller found for it.
AppDialog* makeBookingDetailsDialog(QWidget* parent, const QJsonObject& booking, const QString& hallName);
QCoro::Task<void> showBookingDetailsDialog(QWidget* parent, QJsonObject booking, QString hallName);

}  // namespace tallimor
