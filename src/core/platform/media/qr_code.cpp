#include "core/platform/media/qr_code.h"

#include <QPainter>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

namespace tallimor {

QVector<QVector<bool>> qrCodeModules(const QString& text) {
  ZXing::BitMatrix modules;
  try {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    // The writer's scale 0-8 puts 0 to 2 at level L.
    writer.setMargin(0).setEccLevel(2);
    // Plain ASCII is left in the writer's default character set: naming UTF-8
    // would add a marker that can push the text into a larger symbol.
    bool ascii = true;
    for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (!ascii) writer.setEncoding(ZXing::CharacterSet::UTF8);
    // Size 0 gives one cell per module.
    modules = writer.encode(text.toStdString(), 0, 0);
  } catch (const std::exception&) {
    return {};
  }
  const int n = modules.width();
  if (n <= 0) return {};
  QVector<QVector<bool>> rows(n, QVector<bool>(n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) rows[y][x] = modules.get(x, y);
  return rows;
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
