#include "core/platform/clock.h"

#include <QElapsedTimer>

namespace tallimor {
namespace {
std::shared_ptr<Clock>& current() {
  static std::shared_ptr<Clock> c = std::make_shared<Clock>();
  return c;
}
}  // namespace

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

qint64 Clock::monotonicMs() const {
  static const QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  // Offset so that "long ago" (a value far below) never reads as recent at start.
  return started.elapsed() + 1'000'000;
}

const Clock& Clock::instance() { return *current(); }

void Clock::setInstance(std::shared_ptr<Clock> clock) {
  current() = clock ? std::move(clock) : std::make_shared<Clock>();
}

}  // namespace tallimor
