#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace tallimor {

// Reads the first barcode in one image (EAN, UPC, Code 128, Code 39, QR and
// the other common symbologies), turned or a little blurred as a camera sees
// it. Nothing when the image holds no readable code.
std::optional<QString> decodeBarcode(const QImage& frame);

// A camera that looks for barcodes: frames are decoded as they arrive and
// the first code read is reported once per start.
class BarcodeScanner : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~BarcodeScanner() override = default;

  // False when this computer has no camera (the page then asks for the code).
  virtual bool hasCamera() const = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  // The view of the camera's frames, for a screen to show (the last frame).
  QImage lastFrame() const { return lastFrame_; }

  // The system camera; tests install a double.
  static std::unique_ptr<BarcodeScanner> create();
  using Factory = std::unique_ptr<BarcodeScanner> (*)();
  static void setFactory(Factory f);

 signals:
  void detected(const QString& code);
  void frameReady();
  // The camera failed after starting (unplugged, refused): a text for the page.
  void failed(const QString& reason);

 protected:
  QImage lastFrame_;
};

}  // namespace tallimor
