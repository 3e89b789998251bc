/*
 * Turns stored image text into a black and white picture for a receipt. The steps are separate
 * calls: safeBase64Decode gives bytes, decodeReceiptImage gives a QImage, and processReceiptImage
 * resizes and then dithers it. The first two answer nothing on bad input, while the resize throws.
 * Dithering comes after the resize so that each dot of the final size gets its own black or white
 * value.
 */
#include "core/utils/image_processing.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>
#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

namespace tallimor {

std::optional<QByteArray> safeBase64Decode(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  // Base64 of the byte cap, with room for a data-address prefix and line breaks.
  constexpr qint64 kMaxTextLength = kMaxReceiptImageBytes / 3 * 4 + 64 * 1024;
  // The cap is 5242880 / 3 * 4 = 6990504, plus 65536, so 7056040 characters; it is checked before
  // the text is copied.
  if (text.size() > kMaxTextLength) return std::nullopt;
  // With no comma lastIndexOf gives -1, so the copy starts at 0 and takes the whole text.
  QString body = text.mid(text.lastIndexOf(QLatin1Char(',')) + 1);
  static const QRegularExpression space(QStringLiteral("\\s+"));
  body.remove(space);
  const auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
  return decoded.decoded;
}

std::optional<QImage> decodeReceiptImage(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > kMaxReceiptImageBytes) return std::nullopt;
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  reader.setAllocationLimit(kReceiptImageAllocationLimitMb);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

QImage resizeNearest(const QImage& image, int targetWidth) {
  if (image.isNull() || image.width() <= 0 || targetWidth <= 0)
    throw std::invalid_argument("the image has no pixels to resize");
  const int w = image.width();
  const int h = image.height();
  // Keeps the proportions, rounded down: 4000 x 3000 at width 384 gives 288 rows, while 1000 x 2
  // gives 0 and is refused. The product is 64-bit because it can exceed an int.
  const int targetHeight = static_cast<int>(static_cast<qint64>(targetWidth) * h / w);
  if (targetHeight <= 0) throw std::invalid_argument("the image is too flat for the paper");
  if (w == targetWidth && h == targetHeight) return image.convertToFormat(QImage::Format_ARGB32);
  QImage out(targetWidth, targetHeight, QImage::Format_ARGB32);
  if (out.isNull()) throw std::invalid_argument("the resized image could not be made");
  // Only the sampled pixels are read: a camera photo is never converted whole.
  const bool direct = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
  for (int y = 0; y < targetHeight; ++y) {
    // Rounds down, so sy stays below h: going from 3000 rows to 288, the last row, 287, reads row
    // 2989.
    const int sy = static_cast<int>(static_cast<qint64>(y) * h / targetHeight);
    const auto* from = direct ? reinterpret_cast<const QRgb*>(image.constScanLine(sy)) : nullptr;
    auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < targetWidth; ++x) {
      const int sx = static_cast<int>(static_cast<qint64>(x) * w / targetWidth);
      to[x] = from ? from[sx] : image.pixel(sx, sy);
    }
  }
  return out;
}

namespace {

void ditherInPlace(QImage& img) {
  const int w = img.width();
  const int h = img.height();
  std::vector<int> grey(static_cast<size_t>(w) * h);
  std::vector<uchar> alpha(grey.size());
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb p = line[x];
      // 0.299 R + 0.587 G + 0.114 B rounded, in whole numbers.
      grey[static_cast<size_t>(y) * w + x] = (299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p) + 500) / 1000;
      alpha[static_cast<size_t>(y) * w + x] = static_cast<uchar>(qAlpha(p));
    }
  }
  // Transparent pixels read as white whatever error was spread to them, so they come out white and
  // pass no error on.
  auto read = [&](size_t i) { return alpha[i] < 128 ? 255 : grey[i]; };
  auto spread = [&](int x, int y, int amount) {
    if (x < 0 || x >= w || y >= h) return;
    const size_t i = static_cast<size_t>(y) * w + x;
    grey[i] = std::clamp(read(i) + amount, 0, 255);
  };
  // Row by row, left to right: error goes only to pixels not yet visited, so a finished one does
  // not change again.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      const int old = read(i);
      const int now = old >= 128 ? 255 : 0;
      grey[i] = now;
      const int error = old - now;
      // A grey of 100 turns black with error 100, shared out as 43, 18, 31 and 6; whole-number
      // division drops the last 2.
      spread(x + 1, y, error * 7 / 16);
      spread(x - 1, y + 1, error * 3 / 16);
      spread(x, y + 1, error * 5 / 16);
      spread(x + 1, y + 1, error * 1 / 16);
    }
  }
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      line[x] = qRgba(grey[i], grey[i], grey[i], alpha[i]);
    }
  }
}

}  // namespace

QImage processReceiptImage(const QImage& image, int targetWidth) {
  try {
    QImage out = resizeNearest(image, targetWidth);
    ditherInPlace(out);
    return out;
  } catch (const std::bad_alloc&) {
    // The first attempt's image was freed on leaving the try block, so the resize runs again; a
    // failure here reaches the caller.
    return resizeNearest(image, targetWidth);
  }
}

}  // namespace tallimor
