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
  // Milliseconds on a clock that only moves forward, whatever happens to the
  // wall time: what short intervals (key gaps, "less than 800 ms ago") are
  // measured with, so a clock set back never makes a gap negative.
  virtual qint64 monotonicMs() const;

  static const Clock& instance();
  // Replaces the process clock; nullptr restores the system clock.
  static void setInstance(std::shared_ptr<Clock> clock);
};

// A clock that stands still until told otherwise.
class FixedClock : public Clock {
 public:
  explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
  QDateTime now() const override { return at_; }
  qint64 monotonicMs() const override { return monotonic_; }
  // Setting the wall time leaves the monotonic reading alone, as a person
  // changing the system time would.
  void set(QDateTime at) { at_ = std::move(at); }
  void advanceSecs(qint64 s) { advanceMs(s * 1000); }
  // Time passing: both readings move on.
  void advanceMs(qint64 ms) {
    at_ = at_.addMSecs(ms);
    monotonic_ += ms;
  }

 private:
  QDateTime at_;
  qint64 monotonic_ = 1'000'000;
};

}  // namespace tallimor
