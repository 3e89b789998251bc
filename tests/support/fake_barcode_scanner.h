#pragma once

#include "core/platform/media/barcode_scanner.h"

#include <QImage>
#include <QPointer>

namespace tallimor::test {

// A camera for screens under test: it has a camera or not as the test says,
// and reads whatever code the test hands it.
class FakeBarcodeScanner : public BarcodeScanner {
 public:
  static inline bool cameraPresent = true;
  static inline QPointer<FakeBarcodeScanner> last;

  static std::unique_ptr<BarcodeScanner> make() {
    auto s = std::make_unique<FakeBarcodeScanner>();
    last = s.get();
    return s;
  }
  // Installs the double for every BarcodeScanner::create until reset().
  static void install(bool withCamera) {
    cameraPresent = withCamera;
    BarcodeScanner::setFactory(&FakeBarcodeScanner::make);
  }
  static void reset() { BarcodeScanner::setFactory(nullptr); }

  bool hasCamera() const override { return cameraPresent; }
  void start() override { running = true; }
  void stop() override { running = false; }

  void read(const QString& code) { emit detected(code); }
  void fail(const QString& why) { emit failed(why); }
  // A frame of the camera's view, as the camera hands one on.
  void see(const QImage& frame) {
    lastFrame_ = frame;
    emit frameReady();
  }

  bool running = false;
};

}  // namespace tallimor::test
