/*
 * Puts a message handler in front of the current one, which stores each message's text in a list
 * shared by the whole file and then passes the message on. The mutex guards that list, since
 * messages can come from several threads.
 */
#include "support/log_capture.h"

#include <QMutex>

namespace tallimor::test {
namespace {

QMutex mutex;
QStringList captured;
QtMessageHandler chained = nullptr;

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  {
    QMutexLocker lock(&mutex);
    captured << msg;
  }
  if (chained) chained(type, ctx, msg);
}

}  // namespace

LogCapture::LogCapture() {
  QMutexLocker lock(&mutex);
  captured.clear();
  previous_ = qInstallMessageHandler(handler);
  chained = previous_;
}

LogCapture::~LogCapture() {
  qInstallMessageHandler(previous_);
  chained = nullptr;
}

QStringList LogCapture::lines() const {
  QMutexLocker lock(&mutex);
  return captured;
}

bool LogCapture::contains(const QString& fragment) const { return count(fragment) > 0; }

int LogCapture::count(const QString& fragment) const {
  int n = 0;
  for (const QString& l : lines()) {
    if (l.contains(fragment)) ++n;
  }
  return n;
}

void LogCapture::clear() {
  QMutexLocker lock(&mutex);
  captured.clear();
}

}  // namespace tallimor::test
