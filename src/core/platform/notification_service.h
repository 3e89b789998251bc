#pragma once

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>

namespace tallimor {

// Local notifications. This platform has none the program uses, so every
// operation completes at once without effect; callers must not depend on a
// notification being shown.
class NotificationService {
 public:
  static NotificationService& instance();

  QCoro::Task<void> init();
  QCoro::Task<bool> requestPermissions();  // always false: nothing was granted
  QCoro::Task<void> schedulePartyHallMultiStageReminders(QString description);
  // Called again for the same booking on every read of the bookings list, so
  // a real implementation must treat a repeat as harmless.
  QCoro::Task<void> schedulePartyHallMultiStageReminders(qint64 bookingId, QString customerName, QString hallName,
                                                         QDateTime start, QString eventName);
  QCoro::Task<void> showOrderReceived(QString title, QString body);
  QCoro::Task<void> showCakesDue(QString body);
  // True only when a notification was shown.
  QCoro::Task<bool> showPartyHallReminder(QString body);
  QCoro::Task<void> showBirthdayReminder(QString customerName);
  QCoro::Task<void> showTestNotification();

 private:
  NotificationService() = default;
};

}  // namespace tallimor
