/*
 * Feeds camera frames to the barcode decoder and reports the first code read after a start. start
 * checks the media module, the barcode module and the camera in turn and emits failed if one is
 * lacking; after that the camera calls onFrame, which stores, announces and decodes each frame
 * until a code is found. create hands out this scanner unless a factory has been set.
 */
#include "core/platform/media/barcode_scanner.h"

#include "core/platform/barcode_module.h"
#include "core/platform/media_module.h"
#include "core/utils/logging.h"

namespace tallimor {

std::optional<QString> decodeBarcode(const QImage& frame) {
  BarcodeModule* barcodes = barcodeModule();
  return barcodes ? barcodes->decode(frame) : std::nullopt;
}

namespace {

// The first camera of the system, from the media module.
class SystemBarcodeScanner : public BarcodeScanner {
 public:
  bool hasCamera() const override {
    MediaModule* media = mediaModule();
    return media && media->hasCamera();
  }

  void start() override {
    QString why;
    MediaModule* media = mediaModule(&why);
    // Frames are of no use without the decoder, so a lacking barcode module counts as a lacking
    // media module, with its own reason in why.
    if (media && !barcodeModule(&why)) media = nullptr;
    if (!media) {
      TWARN(lcUi) << "Camera scanning is not available: " << why;
      emit failed(QStringLiteral("Camera scanning is not available on this installation"));
      return;
    }
    if (!media->hasCamera()) {
      emit failed(QStringLiteral("No camera found"));
      return;
    }
    reported_ = false;
    camera_ = media->startCamera([this](const QImage& frame) { onFrame(frame); },
                                 [this](const QString& text) {
                                   TWARN(lcUi) << "Camera error: " << text;
                                   emit failed(text);
                                 });
  }

  void stop() override {
    if (camera_) camera_->stop();
  }

 private:
  void onFrame(const QImage& frame) {
    // After a hit later frames are dropped whole, so lastFrame keeps the picture that held the
    // code.
    if (reported_) return;
    lastFrame_ = frame;
    emit frameReady();
    if (auto code = decodeBarcode(lastFrame_)) {
      // Set before the signal, so a frame arriving while a slot runs is not reported as well.
      reported_ = true;
      emit detected(*code);
    }
  }

  std::unique_ptr<MediaModule::Camera> camera_;
  bool reported_ = false;
};
BarcodeScanner::Factory& factory() {
  static BarcodeScanner::Factory f = nullptr;
  return f;
}

}  // namespace

std::unique_ptr<BarcodeScanner> BarcodeScanner::create() {
  if (factory()) return factory()();
  return std::make_unique<SystemBarcodeScanner>();
}

void BarcodeScanner::setFactory(Factory f) { factory() = f; }

}  // namespace tallimor
