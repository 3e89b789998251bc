/*
 * Derives a three-way connection state from two inputs: whether the back end's host name resolves,
 * and whether the stored queue text holds bills. The timer and the constructor both start
 * checkStatus(), which awaits the lookup and asks queueHoldsBills() only when the host resolved. A
 * shared flag keeps two checks from overlapping, and checked() closes each check that ran to its
 * end.
 */
#include "core/network/connection_status.h"

#include "core/network/api_constants.h"
#include "core/platform/host_resolver.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

namespace tallimor {

QString connectionDotStatusName(ConnectionDotStatus status) {
  switch (status) {
    case ConnectionDotStatus::online: return QStringLiteral("online");
    case ConnectionDotStatus::offline: return QStringLiteral("offline");
    case ConnectionDotStatus::pendingSync: return QStringLiteral("pendingSync");
  }
  return {};
}

ConnectionStatusNotifier::ConnectionStatusNotifier(std::shared_ptr<HostResolver> resolver, QObject* parent)
    : StateNotifier(ConnectionDotStatus::online, parent), resolver_(std::move(resolver)) {
  timer_.setInterval(kPeriodMs);
  connect(&timer_, &QTimer::timeout, this, [this] { checkStatus(); });
  timer_.start();
  checkStatus();
}

ConnectionStatusNotifier::~ConnectionStatusNotifier() { dispose(); }

void ConnectionStatusNotifier::dispose() { timer_.stop(); }

// An unset preference reads as an empty text and means no bills. "[]" gives false, while a list
// with one entry or a broken text such as "[{" gives true.
bool ConnectionStatusNotifier::queueHoldsBills() {
  const QString text = PreferencesStore::instance()->storedText(QStringLiteral("pending_orders")).value_or(QString());
  if (lastQueueText_ && *lastQueueText_ == text) return lastQueueHoldsBills_;
  bool holds = false;
  const QString trimmed = text.trimmed();
  if (!trimmed.isEmpty()) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &err);
    // A text that is no list may still hold a bill nobody delivered yet, so
    // it counts as waiting rather than as an empty queue.
    holds = err.error != QJsonParseError::NoError || !doc.isArray() || !doc.array().isEmpty();
  }
  lastQueueText_ = text;
  lastQueueHoldsBills_ = holds;
  return holds;
}

QCoro::Task<void> ConnectionStatusNotifier::checkStatus() {
  if (checking_) co_return;
  checking_ = true;
  // The notifier can be destroyed while the lookup is awaited. This pointer then turns null, and
  // the coroutine must test it before touching a member again.
  QPointer<ConnectionStatusNotifier> self(this);
  bool reachable = false;
  try {
    const QString host = QUrl(ApiConstants::baseUrl()).host();
    reachable = co_await hostResolves(resolver_, host, kLookupTimeoutMs);
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Connection check failed: " << e.what();
  }
  if (!self) co_return;
  try {
    ConnectionDotStatus next = ConnectionDotStatus::offline;
    if (reachable) next = queueHoldsBills() ? ConnectionDotStatus::pendingSync : ConnectionDotStatus::online;
    if (next != state()) setState(next);
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Connection check failed: " << e.what();
  }
  // Reached even when the block above threw. A flag left set would make later checks return at
  // once. It is cleared before the signal, so a directly connected slot can start a new check.
  checking_ = false;
  emit checked(reachable);
}

const Provider<ConnectionStatusNotifier> connectionStatusProvider{
    QStringLiteral("connectionStatusProvider"), [](ProviderContainer& ref) {
      return std::make_shared<ConnectionStatusNotifier>(ref.readShared(hostResolverProvider));
    }};

}  // namespace tallimor
