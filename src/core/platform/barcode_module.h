#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>
#include <optional>

namespace tallimor {

// Reading and drawing barcodes (ZXing-C++), from the module loaded when a
// code is first read or shown.
class BarcodeModule {
 public:
  virtual ~BarcodeModule() = default;
  // The first code in the image, or none.
  virtual std::optional<QString> decode(const QImage& frame) const = 0;
  // The QR symbol's modules at level L, quiet zone excluded; empty when the
  // text does not fit.
  virtual QVector<QVector<bool>> qrModules(const QString& text) const = 0;
};

// The loaded module, or null with `why` set.
BarcodeModule* barcodeModule(QString* why = nullptr);

}  // namespace tallimor

Q_DECLARE_INTERFACE(tallimor::BarcodeModule, "com.tallimor.BarcodeModule/1")
