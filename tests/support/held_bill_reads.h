#pragma once

#include "support/held_bill_writes.h"

namespace tallimor::test {

// Every read a view sets aside, sent to the history's worker however short,
// so a test can look at the screen while the read runs and write meanwhile.
// Reads as the program does when it goes.
class HeldBillReads : public HeldOnWorker {
 public:
  HeldBillReads() {
    BillHistory::setReadAtOnceForTests(0);
    BillHistory::setReadHookForTests(hold());
  }
  ~HeldBillReads() {
    drain();
    BillHistory::setReadHookForTests(nullptr);
    BillHistory::setReadAtOnceForTests(-1);
  }
};

}  // namespace tallimor::test
