#pragma once

#include "core/state/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <memory>

namespace tallimor {

class ProviderContainer;

// The background synchroniser of the offline queues.
class SyncService : public QObject {
  Q_OBJECT
 public:
  explicit SyncService(ProviderContainer& ref, QObject* parent = nullptr);

  // Cancels an earlier period, starts a run every 15 seconds and one at once.
  void startBackgroundSync();
  bool isRunning() const { return timer_.isActive(); }
  int startCount() const { return startCount_; }

  // Catalogue steps (sync_service_catalogue.cpp): the modifiers table pushed
  // whole, and the queued stock counts delivered.
  QCoro::Task<void> syncModifiersMaster();
  QCoro::Task<void> syncPendingStockUpdates();

 private:
  void runOnce();
  ProviderContainer& ref_;
  QTimer timer_;
  int startCount_ = 0;
};

inline const Provider<SyncService> syncServiceProvider{
    QStringLiteral("syncServiceProvider"),
    [](ProviderContainer& ref) { return std::make_shared<SyncService>(ref); }};

}  // namespace tallimor
