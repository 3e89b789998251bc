/*
 * Answers every notification call with a coroutine that finishes without waiting for anything, so
 * a caller that awaits it carries on at once. The arguments are left unread, and the calls that
 * answer a bool give false.
 */
#include "core/platform/notification_service.h"

namespace tallimor {

NotificationService& NotificationService::instance() {
  // Built on the first call, and only once even when several threads make that call together.
  static NotificationService s;
  return s;
}

QCoro::Task<void> NotificationService::init() { co_return; }
QCoro::Task<bool> NotificationService::requestPermissions() { co_return false; }
QCoro::Task<void> NotificationService::schedulePartyHallMultiStageReminders(QString) { co_return; }
QCoro::Task<void> NotificationService::schedulePartyHallMultiStageReminders(qint64, QString, QString, QDateTime,
                                                                            QString) {
  co_return;
}
QCoro::Task<void> NotificationService::showOrderReceived(QString, QString) { co_return; }
QCoro::Task<void> NotificationService::showCakesDue(QString) { co_return; }
QCoro::Task<bool> NotificationService::showPartyHallReminder(QString) { co_return false; }
QCoro::Task<void> NotificationService::showBirthdayReminder(QString) { co_return; }
QCoro::Task<void> NotificationService::showTestNotification() { co_return; }

}  // namespace tallimor
