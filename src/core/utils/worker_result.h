#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>

namespace tallimor {

// Waits for a worker's result and takes it out of its future. A plain
// `co_await future` leaves the finished future with a watcher that is deleted
// later on this thread; a result still kept there (a whole catalogue) is then
// freed on the thread that draws the screen, after every copy the caller made
// was let go on a worker.
template <typename T>
QCoro::Task<T> takeWorkerResult(QFuture<T> future) {
  if (!future.isFinished()) {
    QFutureWatcher<T> watcher;
    // Told on this thread's loop even when the worker finished meanwhile.
    watcher.setFuture(future);
    co_await qCoro(&watcher, &QFutureWatcherBase::finished);
  }
  co_return future.takeResult();
}

}  // namespace tallimor
