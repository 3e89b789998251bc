/*
 * Shares one timer among its listeners by counting them: the first acquire starts it and the last
 * release stops it.
 */
#include "core/utils/second_ticker.h"

#include "core/platform/clock.h"

namespace tallimor {

SecondTicker::SecondTicker() {
  timer_.setInterval(1000);
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, &SecondTicker::fire);
}

SecondTicker& SecondTicker::instance() {
  static SecondTicker* ticker = new SecondTicker();  // outlives every widget that listens
  return *ticker;
}

void SecondTicker::fire() { emit tick(Clock::instance().now().toMSecsSinceEpoch()); }

void SecondTicker::acquire() {
  if (users_++ == 0) timer_.start();
}

void SecondTicker::release() {
  // An extra release at zero is ignored, so the count cannot go negative.
  if (users_ > 0 && --users_ == 0) timer_.stop();
}

}  // namespace tallimor
