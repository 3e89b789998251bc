#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace tallimor {

class SignalOrGoneWake : public QObject {
  Q_OBJECT
 signals:
  void woken();
};

// Waits for `signal` of `sender` or for `sender` to be destroyed, whichever
// comes first; true when the signal came. A plain wait on the signal never
// ends for a sender destroyed first (a reply whose manager went, a dialog torn
// down with its window): its caller, and every frame above it, would wait for
// ever. A caller reads nothing of a sender that is gone.
template <typename T, typename Signal>
QCoro::Task<bool> signalOrGone(T* sender, Signal signal) {
  if (!sender) co_return false;
  SignalOrGoneWake wake;
  bool fired = false;
  QObject::connect(sender, signal, &wake, [&fired, &wake] {
    fired = true;
    emit wake.woken();
  });
  // Queued: the waiter goes on after the sender's destructor, not inside it.
  QObject::connect(sender, &QObject::destroyed, &wake, &SignalOrGoneWake::woken, Qt::QueuedConnection);
  co_await qCoro(&wake, &SignalOrGoneWake::woken);
  co_return fired;
}

}  // namespace tallimor
