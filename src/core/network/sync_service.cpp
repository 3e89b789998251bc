#include "core/network/sync_service.h"

namespace tallimor {

SyncService::SyncService(ProviderContainer& ref, QObject* parent) : QObject(parent), ref_(ref) {
  timer_.setInterval(15000);
  connect(&timer_, &QTimer::timeout, this, &SyncService::runOnce);
}

void SyncService::startBackgroundSync() {
  timer_.stop();
  ++startCount_;
  timer_.start();
  runOnce();
}

// Placeholder: delivering the queues lands with the order store and synchroniser work.
void SyncService::runOnce() {}

}  // namespace tallimor
