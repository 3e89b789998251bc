#include "support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tallimor::test {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A running event loop deletes what was handed to deleteLater; a test runs
    // none, and a widget closed straight from a test's click (a dialog drawn
    // inside its window) would otherwise never go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace tallimor::test
