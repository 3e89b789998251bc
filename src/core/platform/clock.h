#pragma once

#include <QDateTime>
#include <memory>

namespace tallimor {

// The program's source of "now". Tests replace it to fix the day and the hour.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const;  // local time
  qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

  static const Clock& instance();
  // Replaces the process clock; nullptr restores the system clock.
  static void setInstance(std::shared_ptr<Clock> clock);
};

// A clock that stands still until told otherwise.
class FixedClock : public Clock {
 public:
  explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
  QDateTime now() const override { return at_; }
  void set(QDateTime at) { at_ = std::move(at); }
  void advanceSecs(qint64 s) { at_ = at_.addSecs(s); }

 private:
  QDateTime at_;
};

}  // namespace tallimor
