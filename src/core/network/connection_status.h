#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

namespace tallimor {

class HostResolver;
class ProviderContainer;

enum class ConnectionDotStatus {
  online,       // the back end's host resolves and no bill waits
  offline,      // the host did not resolve in time
  pendingSync,  // the host resolves and bills wait in `pending_orders`
};

QString connectionDotStatusName(ConnectionDotStatus status);

// Whether the back end can be reached and whether bills still wait to be sent.
// Only the name of the back end's host is looked up: no connection is opened,
// so a host that resolves while its service is down still counts as reachable.
//
// changed() is emitted only when the state really changes; checked() after
// every check that ran, changed or not.
class ConnectionStatusNotifier : public StateNotifier<ConnectionDotStatus> {
  Q_OBJECT
 public:
  static constexpr int kPeriodMs = 15000;
  static constexpr int kLookupTimeoutMs = 2000;

  // Starts the periodic checks and one check at once.
  explicit ConnectionStatusNotifier(std::shared_ptr<HostResolver> resolver, QObject* parent = nullptr);
  ~ConnectionStatusNotifier() override;

  // One check; a call while a check runs does nothing. Never throws; callers
  // need not wait for it.
  QCoro::Task<void> checkStatus();
  bool isChecking() const { return checking_; }
  // Stops the periodic checks.
  void dispose();

 signals:
  void checked(bool reachable);

 private:
  bool queueHoldsBills();

  std::shared_ptr<HostResolver> resolver_;
  QTimer timer_;
  bool checking_ = false;
  // The queue is decoded again only when its text changed.
  std::optional<QString> lastQueueText_;
  bool lastQueueHoldsBills_ = false;
};

extern const Provider<ConnectionStatusNotifier> connectionStatusProvider;

}  // namespace tallimor
