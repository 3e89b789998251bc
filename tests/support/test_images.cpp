/*
 * Makes encoded image bytes for tests, either through Qt's image writer or as a PNG put together
 * chunk by chunk. The second way lets the header claim a size for which no pixels are ever
 * allocated.
 */
#include "support/test_images.h"

#include <QBuffer>
#include <QtEndian>

namespace tallimor::test {

QByteArray encodedImage(const QImage& image, const char* format) {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, format);
  return out;
}

namespace {

quint32 crc32Of(const QByteArray& data) {
  quint32 c = 0xFFFFFFFFu;
  for (const char ch : data) {
    c ^= static_cast<quint8>(ch);
    // The low bit becomes a mask of all ones or all zeros, so the polynomial is applied only when
    // that bit was set.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

void appendBigEndian(QByteArray& out, quint32 v) {
  const quint32 be = qToBigEndian(v);
  out.append(reinterpret_cast<const char*>(&be), 4);
}

QByteArray chunk(const char* type, const QByteArray& data) {
  QByteArray c;
  appendBigEndian(c, quint32(data.size()));
  // The checksum covers type and data, while the length counts the data alone: IEND has length 0.
  const QByteArray body = QByteArray(type) + data;
  c.append(body);
  appendBigEndian(c, crc32Of(body));
  return c;
}

}  // namespace

QByteArray pngClaiming(quint32 width, quint32 height) {
  QByteArray header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header.append("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  // The byte counts are given because the data contains zero bytes, at which a plain C string
  // would end.
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
         chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", {});
}

}  // namespace tallimor::test
