#include "core/platform/clock.h"

namespace tallimor {
namespace {
std::shared_ptr<Clock>& current() {
  static std::shared_ptr<Clock> c = std::make_shared<Clock>();
  return c;
}
}  // namespace

QDateTime Clock::now() const { return QDateTime::currentDateTime(); }

const Clock& Clock::instance() { return *current(); }

void Clock::setInstance(std::shared_ptr<Clock> clock) {
  current() = clock ? std::move(clock) : std::make_shared<Clock>();
}

}  // namespace tallimor
