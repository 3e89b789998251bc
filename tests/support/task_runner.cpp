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
    QThread::msleep(1);
  }
  return true;
}

}  // namespace tallimor::test
