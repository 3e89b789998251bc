// Before any ZXing header: text() answers UTF-8.
#define ZX_USE_UTF8 1
#include "core/platform/media/barcode_scanner.h"

#include "core/utils/logging.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <ZXing/ReadBarcode.h>

namespace tallimor {

std::optional<QString> decodeBarcode(const QImage& frame) {
  if (frame.isNull()) return std::nullopt;
  const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
  const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                              int(grey.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  const ZXing::Result r = ZXing::ReadBarcode(view, hints);
  if (!r.isValid()) return std::nullopt;
  const QString text = QString::fromStdString(r.text());
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

namespace {

// The first camera of the system, through Qt Multimedia.
class SystemBarcodeScanner : public BarcodeScanner {
 public:
  bool hasCamera() const override { return !QMediaDevices::videoInputs().isEmpty(); }

  void start() override {
    if (!hasCamera()) {
      emit failed(QStringLiteral("No camera found"));
      return;
    }
    reported_ = false;
    camera_ = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    sink_ = std::make_unique<QVideoSink>();
    session_.setCamera(camera_.get());
    session_.setVideoSink(sink_.get());
    connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString& text) {
      TWARN(lcUi) << "Camera error: " << text;
      emit failed(text);
    });
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) { onFrame(f); });
    camera_->start();
  }

  void stop() override {
    if (camera_) camera_->stop();
  }

 private:
  void onFrame(const QVideoFrame& f) {
    // Decoding every frame would fall behind a 30 fps camera; every third is plenty.
    if (reported_ || (++frames_ % 3) != 0) return;
    lastFrame_ = f.toImage();
    emit frameReady();
    if (auto code = decodeBarcode(lastFrame_)) {
      reported_ = true;
      emit detected(*code);
    }
  }

  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QVideoSink> sink_;
  QMediaCaptureSession session_;
  bool reported_ = false;
  quint64 frames_ = 0;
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
