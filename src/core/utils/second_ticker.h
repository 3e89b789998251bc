#pragma once

#include <QObject>
#include <QTimer>

namespace tallimor {

// One timer for every clock shown on screen, so that a counter with many
// held bills wakes once a second instead of once per card. It runs only while
// someone listens.
class SecondTicker : public QObject {
  Q_OBJECT
 public:
  static SecondTicker& instance();

  // Counts listeners; the timer runs while the count is above zero.
  void acquire();
  void release();
  bool isRunning() const { return timer_.isActive(); }
  // Sends one tick with the clock's time (what the timer does each second).
  void fire();

 signals:
  // The time is read once per tick, not once per listening clock.
  void tick(qint64 nowMsSinceEpoch);

 private:
  SecondTicker();
  QTimer timer_;
  int users_ = 0;
};

}  // namespace tallimor
