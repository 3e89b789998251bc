/*
 * Turns text into a QR code picture: the barcodes module works out the grid, and each dark module
 * is painted as a black square. The module is looked up on every call; without it the grid is
 * empty and the image null, just as for a text that cannot be encoded, and qrCodesUnavailableText
 * tells the two cases apart.
 */
#include "core/platform/media/qr_code.h"

#include "core/platform/barcode_module.h"
#include "core/utils/logging.h"

#include <QPainter>

namespace tallimor {

QVector<QVector<bool>> qrCodeModules(const QString& text) {
  BarcodeModule* barcodes = barcodeModule();
  return barcodes ? barcodes->qrModules(text) : QVector<QVector<bool>>{};
}

QString qrCodesUnavailableText() {
  QString why;
  if (barcodeModule(&why)) return {};
  TWARN(lcUi) << "QR codes are not available: " << why;
  return QStringLiteral("QR codes are not available on this installation");
}

QImage qrCodeImage(const QString& text, int side) {
  if (side <= 0) return {};
  const QVector<QVector<bool>> modules = qrCodeModules(text);
  const int n = int(modules.size());
  if (n == 0) return {};
  const int quiet = 2;  // modules of white on each side
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // With n = 21 and side = 90 a cell is 90 / 25 = 3.6 pixels, so column 0 runs from lround(7.2) =
  // 7 to lround(10.8) = 11.
  const double cell = double(side) / (n + 2 * quiet);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (modules[y][x]) {
        // Edges snapped to whole pixels so neighbouring modules leave no seams.
        const int x0 = int(std::lround((x + quiet) * cell)), x1 = int(std::lround((x + quiet + 1) * cell));
        const int y0 = int(std::lround((y + quiet) * cell)), y1 = int(std::lround((y + quiet + 1) * cell));
        p.drawRect(x0, y0, x1 - x0, y1 - y0);
      }
  return image;
}

}  // namespace tallimor
