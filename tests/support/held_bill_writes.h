#pragma once

#include "features/orders/providers/bill_history.h"

#include <QSemaphore>
#include <atomic>

namespace tallimor::test {

// Work of the bill history's worker held in a hook until released, so a test
// can order events around it. Lets everything through when it goes.
class HeldOnWorker {
 public:
  HeldOnWorker() = default;
  HeldOnWorker(const HeldOnWorker&) = delete;
  HeldOnWorker& operator=(const HeldOnWorker&) = delete;

  // Work that reached the hold so far.
  int entered() const { return entered_; }
  // Lets `n` through, in order.
  void release(int n = 1000) { gate_.release(n); }

 protected:
  // The hook: runs on the worker.
  std::function<void()> hold() {
    return [this] {
      ++entered_;
      // Bounded: a test that forgets to release fails instead of hanging.
      gate_.tryAcquire(1, 60000);
    };
  }
  // Lets all through and waits until none is inside the hook, before its
  // gate goes.
  void drain() {
    release(1000);
    BillHistory::instance().waitForWrites();
  }

 private:
  QSemaphore gate_;
  std::atomic<int> entered_{0};
};

// Every bill-history write.
class HeldBillWrites : public HeldOnWorker {
 public:
  HeldBillWrites() { BillHistory::setWriteHookForTests(hold()); }
  ~HeldBillWrites() {
    drain();
    BillHistory::setWriteHookForTests(nullptr);
  }
};

}  // namespace tallimor::test
