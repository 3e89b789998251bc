/*
 * Encodes text with ZXing and paints the result into a square image, answering a null image for
 * empty text, a size of zero or less, or an exception from the encoder.
 */
#include "core/platform/media/qr_image.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>

namespace tallimor {

QImage qrCodeImage(const QString& text, int size) {
  if (text.isEmpty() || size <= 0) return {};
  try {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(2);
    writer.setEncoding(ZXing::CharacterSet::UTF8);
    // Asking for 0 by 0 gives one matrix cell per module with the margin included, so size /
    // m.width() keeps the quiet zone inside the image.
    const ZXing::BitMatrix m = writer.encode(text.toStdWString(), 0, 0);
    if (m.width() <= 0) return {};
    QImage out(size, size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    const double cell = double(size) / m.width();
    for (int y = 0; y < m.height(); ++y)
      for (int x = 0; x < m.width(); ++x)
        if (m.get(x, y)) p.fillRect(QRectF(x * cell, y * cell, cell, cell), Qt::black);
    return out;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace tallimor
