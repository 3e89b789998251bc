#pragma once

#include "features/orders/providers/bill_history.h"

#include <QSemaphore>
#include <atomic>

namespace tallimor::test {

// Holds every bill-history write on its worker until released, so a test can
// order events around a write still out. Lets everything through when it goes.
class HeldBillWrites {
 public:
  HeldBillWrites() {
    BillHistory::setWriteHookForTests([this] {
      ++entered_;
      // Bounded: a test that forgets to release fails instead of hanging.
      gate_.tryAcquire(1, 60000);
    });
  }
  ~HeldBillWrites() {
    release(1000);
    // No write may still be inside the hook when its gate goes.
    BillHistory::instance().waitForWrites();
    BillHistory::setWriteHookForTests(nullptr);
  }
  HeldBillWrites(const HeldBillWrites&) = delete;
  HeldBillWrites& operator=(const HeldBillWrites&) = delete;

  // Writes that reached the hold so far.
  int entered() const { return entered_; }
  // Lets `n` writes through, in order.
  void release(int n = 1000) { gate_.release(n); }

 private:
  QSemaphore gate_;
  std::atomic<int> entered_{0};
};

}  // namespace tallimor::test
