#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace tallimor {

// Runs a reload one at a time: a call while one runs waits for one more run
// that starts after it, and every call meanwhile shares that run. So no older
// answer ever lands after a newer one, and a caller's wait ends with an
// answer fetched after it asked.
class CoalescedReload : public QObject {
  Q_OBJECT
 public:
  using Body = std::function<QCoro::Task<void>()>;
  explicit CoalescedReload(Body body, QObject* parent = nullptr) : QObject(parent), body_(std::move(body)) {}

  QCoro::Task<void> run();
  bool running() const { return running_; }

 signals:
  void ran();

 private:
  Body body_;
  quint64 requested_ = 0;
  quint64 completed_ = 0;
  bool running_ = false;
};

// A signal to wait on, for work that lets one caller in at a time.
class Pulse : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void fire() { emit fired(); }

 signals:
  void fired();
};

}  // namespace tallimor
