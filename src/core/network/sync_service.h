#pragma once

#include "core/network/api_types.h"
#include "core/network/connection_status.h"
#include "core/network/sync_delivery.h"
#include "core/network/sync_step.h"
#include "core/state/provider.h"
#include "core/state/provider_container.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <vector>
#include <QSet>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace tallimor {

class ProviderContainer;

// True while the back end refuses a queue for want of a sign-in (401/403):
// the till keeps that queue's changes and must say so. Not kept on disk; a
// logout drops it with the shop.
inline const Provider<StateNotifier<bool>> signInNeededProvider{
    QStringLiteral("signInNeededProvider"),
    [](ProviderContainer&) { return std::make_shared<StateNotifier<bool>>(false); }};
inline const QString kSignInNeededText =
    QStringLiteral("Sign-in needed: changes wait on this device until you sign in again.");

// Delivers what the counter wrote while the back end was out of reach: the
// steps of each period every 15 seconds in any connection state, and the
// flush's steps when the connection comes back. Background work: no error
// reaches a caller; what failed stays queued for the next attempt. The steps
// come from the features that write the queues (see sync_step.h).
class SyncService : public QObject {
  Q_OBJECT
 public:
  SyncService(ProviderContainer& ref, SyncTable steps, QObject* parent = nullptr);
  ~SyncService() override;

  // Cancels an earlier period, starts a pass every 15 seconds and one at
  // once; when another queue holds something, asks for a connection check,
  // which flushes it once the host is found reachable.
  void startBackgroundSync();
  // Ends the period, and neither it nor a connection change starts another
  // pass until the next start. A logout calls it; the next sign-in starts it.
  void stopBackgroundSync();

  // A change to online from offline or pending sync flushes every queue; so
  // does each check that finds the host reachable while a queue other than
  // the bills holds something (a bill the back end keeps refusing would
  // otherwise hold the connection at pending sync, and the others back).
  void watchConnection(ConnectionStatusNotifier& status);
  bool isRunning() const { return timer_.isActive(); }
  bool isStopped() const { return stopped_; }
  int startCount() const { return startCount_; }

  // True while a delivery pass over `pending_orders` runs.
  bool isSyncingOrders() const { return isStepBusy(QStringLiteral("pending_orders")); }

  // Every step of the flush, one after the other. A request while a flush
  // runs makes that flush run once more when it ends.
  QCoro::Task<void> syncAllOfflineData();
  bool isFlushing() const { return flushing_; }

  // The synchroniser's own steps; each may also be called alone. A step
  // called while the same step runs makes it run once more.
  QCoro::Task<void> syncPendingSettings();
  QCoro::Task<void> syncRawMaterials();
  // The same push for a person waiting on it: true only when the back end took it.
  QCoro::Task<bool> pushRawMaterialsNow();

  // True when a queue other than `pending_orders` holds something (the
  // queued permissions in the secret store count too).
  static bool hasOtherQueuedData();

  // One step of the table alone, by its name (skipped when it has no work).
  QCoro::Task<void> runStep(const QString& name);

  // How many rerun requests are waiting, for tests of the flush guard.
  int flushRuns() const { return flushRuns_; }

  static constexpr int kIntervalMs = 15000;

  // --- for the steps ---
  ProviderContainer& ref() { return ref_; }
  // Expires with the service: a step that awaited checks it before it
  // touches the service again.
  std::weak_ptr<int> life() const { return life_; }
  // Runs `body` unless the step of that name runs already; then it runs once
  // more when the running one ends.
  QCoro::Task<void> guarded(QString name, std::function<QCoro::Task<void>()> body);
  // A pass that a second call skips instead of repeating (`pending_orders`).
  bool isStepBusy(const QString& name) const { return busySteps_.contains(name); }
  void setStepBusy(const QString& name, bool busy);
  // A request on the shared client that throws ServiceGone when the service
  // went away while it travelled. With `queue`, the answer tells whether that
  // queue is held for want of a sign-in.
  QCoro::Task<ApiResponse> send(ApiRequest request, QString queue = {});
  QCoro::Task<void> deliverList(SyncListStep step);
  // A queue the back end held for want of a sign-in, or one it took again
  // (or that emptied): what signInNeededProvider shows follows.
  void noteHeld(const QString& queue, bool held);
  void askConnectionCheck();

 private:
  void runOnce();
  const SyncStep* findStep(const QString& name) const;
  QCoro::Task<void> flushOnce();
  QCoro::Task<bool> pushRawMaterials();
  void forgetHeld();

  ProviderContainer& ref_;
  SyncTable steps_;
  QTimer timer_;
  int startCount_ = 0;
  bool stopped_ = false;
  QPointer<ConnectionStatusNotifier> status_;
  ConnectionDotStatus lastStatus_ = ConnectionDotStatus::online;
  bool flushing_ = false;
  bool flushAgain_ = false;
  int flushRuns_ = 0;
  // Started when a flush ends with work still queued (the back end answered
  // nothing or failed): a reachable host alone does not start the next one
  // before a period has passed. Every flush's orders step asks for a check,
  // so without it a back end that is down but resolvable would be flushed
  // at once again, for ever, starving the counter's own sends.
  QElapsedTimer leftWorkSince_;
  QSet<QString> runningSteps_;
  QSet<QString> rerunSteps_;
  QSet<QString> busySteps_;
  QSet<QString> heldQueues_;
  // Bumped when the held queues are forgotten: an answer to a request sent
  // before then (another shop's, or the old sign-in's) changes nothing.
  quint64 holdSession_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

inline const Provider<SyncService> syncServiceProvider{
    QStringLiteral("syncServiceProvider"),
    [](ProviderContainer& ref) {
      auto service = std::make_shared<SyncService>(ref, makeSyncTable());
      service->watchConnection(ref.read(connectionStatusProvider));
      return service;
    }};

}  // namespace tallimor
