#pragma once

#include "core/network/api_types.h"
#include "core/network/connection_status.h"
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
// unsent bills every 15 seconds in any connection state, and every other
// offline queue when the connection comes back. Background work: no error
// reaches a caller; what failed stays queued for the next attempt.
class SyncService : public QObject {
  Q_OBJECT
 public:
  explicit SyncService(ProviderContainer& ref, QObject* parent = nullptr);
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

  // One delivery pass over `pending_orders`; a call while one runs returns at once.
  QCoro::Task<void> syncPendingOrders();
  bool isSyncingOrders() const { return ordersBusy_; }

  // The pull of the shop's held bills, called by the cycle.
  QCoro::Task<void> fetchHoldOrders();

  // Every queue, one step after the other. A request while a flush runs makes
  // that flush run once more when it ends.
  QCoro::Task<void> syncAllOfflineData();
  bool isFlushing() const { return flushing_; }

  // The single steps of the flush, in flush order; each may also be called
  // alone. A step called while the same step runs makes it run once more.
  QCoro::Task<void> syncPendingOrderUpdates();
  // Customers, wallet moves and credit settlements (sync_service_customers.cpp).
  QCoro::Task<void> syncPendingCustomers();
  QCoro::Task<void> syncPendingWalletMoves();
  QCoro::Task<void> syncPendingCreditSettlements();
  QCoro::Task<void> syncPendingExpenses();
  QCoro::Task<void> syncPendingSettings();
  QCoro::Task<void> syncPendingStaffUpdates();
  QCoro::Task<void> syncPendingStaffDeletes();
  QCoro::Task<void> syncPendingStaff();
  QCoro::Task<void> syncPendingBookings();
  QCoro::Task<void> syncPendingCashCounts();
  QCoro::Task<void> syncPendingAttendance();
  QCoro::Task<void> syncPendingSalarySlips();
  QCoro::Task<void> syncRawMaterials();
  // The same push for a person waiting on it: true only when the back end took it.
  QCoro::Task<bool> pushRawMaterialsNow();
  // Catalogue steps (sync_service_catalogue.cpp): the modifiers table pushed
  // whole, and the queued stock counts delivered.
  QCoro::Task<void> syncModifiersMaster();
  QCoro::Task<void> syncPendingStockUpdates();

  // True when a queue other than `pending_orders` holds something (the
  // queued permissions in the secret store count too).
  static bool hasOtherQueuedData();

  // How many rerun requests are waiting, for tests of the flush guard.
  int flushRuns() const { return flushRuns_; }

  static constexpr int kIntervalMs = 15000;
  static constexpr int kQuietReportSecs = 180;
  static constexpr int kMaxSyncErrors = 50;

 private:
  struct ListStep;
  struct OrdersPass;

  void runOnce();
  void askConnectionCheck();
  QCoro::Task<void> flushOnce();
  using FlushStep = QCoro::Task<void> (SyncService::*)();
  static const std::vector<FlushStep>& flushSteps();
  QCoro::Task<void> syncModifiersMasterGuarded();
  QCoro::Task<void> syncPendingStockUpdatesGuarded();
  QCoro::Task<void> ordersPass();
  // The shared delivery step for the bills of the pass the back end holds and
  // that have not had it yet.
  QCoro::Task<void> recordDelivered(OrdersPass& pass);
  QCoro::Task<void> logSyncProgress(int step, QString status, std::optional<QString> error = std::nullopt);
  QCoro::Task<void> deliverList(ListStep step);
  QCoro::Task<void> deliverOrderUpdates();
  QCoro::Task<bool> pushRawMaterials();
  QCoro::Task<std::optional<QJsonArray>> serverOrders();
  // Runs `body` unless the step of that name runs already; then it runs once
  // more when the running one ends.
  QCoro::Task<void> guarded(QString name, std::function<QCoro::Task<void>()> body);
  // A request on the shared client that throws ServiceGone when the service
  // went away while it travelled. With `queue`, the answer tells whether that
  // queue is held for want of a sign-in.
  QCoro::Task<ApiResponse> send(ApiRequest request, QString queue = {});
  // A queue the back end held for want of a sign-in, or one it took again
  // (or that emptied): what signInNeededProvider shows follows.
  void noteHeld(const QString& queue, bool held);
  void forgetHeld();

  ProviderContainer& ref_;
  QTimer timer_;
  int startCount_ = 0;
  bool stopped_ = false;
  QPointer<ConnectionStatusNotifier> status_;
  ConnectionDotStatus lastStatus_ = ConnectionDotStatus::online;
  bool ordersBusy_ = false;
  std::optional<QDateTime> lastQuietReport_;
  bool flushing_ = false;
  bool flushAgain_ = false;
  int flushRuns_ = 0;
  QSet<QString> runningSteps_;
  QSet<QString> rerunSteps_;
  QSet<QString> heldQueues_;
  // Bumped when the held queues are forgotten: an answer to a request sent
  // before then (another shop's, or the old sign-in's) changes nothing.
  quint64 holdSession_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

inline const Provider<SyncService> syncServiceProvider{
    QStringLiteral("syncServiceProvider"),
    [](ProviderContainer& ref) {
      auto service = std::make_shared<SyncService>(ref);
      service->watchConnection(ref.read(connectionStatusProvider));
      return service;
    }};

}  // namespace tallimor
