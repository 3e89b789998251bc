#pragma once

#include "core/platform/scale_scanner.h"

#include <QList>

namespace tallimor::test {

// Reports the devices it was given when the test says the scan ran out.
class FakeScaleScanner : public ScaleScanner {
 public:
  QList<ScaleDevice> devices;
  bool available = true;
  int starts = 0;
  int lastLimitMs = 0;
  bool running = false;

  void start(int limitMs) override {
    ++starts;
    lastLimitMs = limitMs;
    running = true;
  }
  void stop() override { running = false; }

  // What a real scan does as time passes: each device, then the end.
  void runOut() {
    if (!running) return;
    for (const ScaleDevice& d : devices) emit deviceFound(d);
    running = false;
    emit finished(available);
  }
};

}  // namespace tallimor::test
