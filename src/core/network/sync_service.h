#pragma once

#include "core/state/provider.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace tallimor {

// The background synchroniser of the offline queues.
class SyncService : public QObject {
  Q_OBJECT
 public:
  explicit SyncService(QObject* parent = nullptr);

  // Cancels an earlier period, starts a run every 15 seconds and one at once.
  void startBackgroundSync();
  bool isRunning() const { return timer_.isActive(); }
  int startCount() const { return startCount_; }

 private:
  void runOnce();
  QTimer timer_;
  int startCount_ = 0;
};

inline const Provider<SyncService> syncServiceProvider{
    QStringLiteral("syncServiceProvider"),
    [](ProviderContainer&) { return std::make_shared<SyncService>(); }};

}  // namespace tallimor
