#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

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

// Freeing a whole catalogue's JSON or products costs about as much as reading
// them: the last reference goes on a worker, not on the thread that draws the
// screen. Whatever else still holds the value keeps it.
template <typename T>
void releaseOffThread(T held) {
  (void)QtConcurrent::run([held = std::move(held)]() mutable { held = T(); });
}

}  // namespace tallimor
