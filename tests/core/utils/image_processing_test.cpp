/*
 * Follows a receipt picture from encoded bytes to printer rows: decoding within limits, scaling
 * and dithering to black and white, and packing for the printer. Tiny images of one or two colours
 * keep the expected pixels workable by hand, while the printer output is compared with stored
 * fixtures. PNG input comes either from Qt's writer or from chunks put together by hand, which
 * allows a header that claims far more than the data holds.
 */
#include "core/utils/image_processing.h"

#include "features/receipts/logic/esc_pos_encoder.h"
#include "support/escpos_notation.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

QImage filled(int w, int h, QRgb colour) {
  // This format has an alpha channel, which the transparency test needs; a format without one
  // would lose it.
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(colour);
  return img;
}

// Red channel of each pixel of row y: 0 black, 255 white.
QList<int> row(const QImage& img, int y) {
  QList<int> out;
  for (int x = 0; x < img.width(); ++x) out << qRed(img.pixel(x, y));
  return out;
}

QList<int> column(const QImage& img, int x) {
  QList<int> out;
  for (int y = 0; y < img.height(); ++y) out << qRed(img.pixel(x, y));
  return out;
}

TEST(ReceiptImage, ResizesToTheTargetWidthKeepingTheAspect) {
  struct Case {
    QSize from;
    int width;
    QSize to;
  };
  // The height is scaled by the same factor and its fraction dropped: 400 * 150 / 600 = 100, and 3
  // * 100 / 7 = 42.86 gives 42.
  const Case cases[] = {{{600, 400}, 150, {150, 100}}, {{100, 50}, 150, {150, 75}}, {{150, 99}, 150, {150, 99}},
                        {{7, 3}, 100, {100, 42}}};
  for (const Case& c : cases) {
    EXPECT_EQ(processReceiptImage(filled(c.from.width(), c.from.height(), qRgb(0, 0, 0)), c.width).size(), c.to);
  }
  EXPECT_THROW(processReceiptImage(QImage(), 150), std::invalid_argument);
  EXPECT_THROW(processReceiptImage(filled(1000, 1, qRgb(0, 0, 0)), 100), std::invalid_argument);  // no row left
}

TEST(ReceiptImage, TransparentIsWhiteAndAlphaIsKept) {
  // The colour under the zero alpha is black, so a red value of 255 in the result can only come
  // from treating transparency as white.
  const QImage out = processReceiptImage(filled(40, 20, qRgba(0, 0, 0, 0)), 100);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      ASSERT_EQ(qRed(out.pixel(x, y)), 255);
      ASSERT_EQ(qAlpha(out.pixel(x, y)), 0);
    }
}

TEST(ReceiptImage, DithersWithIntegerErrorsTruncatedTowardZero) {
  // Mid grey: white first (128 is not below 128), then the error darkens the next.
  EXPECT_EQ(row(processReceiptImage(filled(4, 1, qRgb(128, 128, 128)), 4), 0), (QList<int>{255, 0, 255, 0}));
  // 155 turns white with error -100; the right neighbour gets -100 * 7 / 16 = -43
  // (not -44): 171 - 43 = 128 stays white.
  QImage pair = filled(2, 1, qRgb(155, 155, 155));
  pair.setPixel(1, 0, qRgb(171, 171, 171));
  EXPECT_EQ(row(processReceiptImage(pair, 2), 0), (QList<int>{255, 255}));
  // One pixel wide: errors only go down (5/16): 100 -> 0 (+31), 131 -> 255 (-38), 62 -> 0 (+19), 119 -> 0.
  EXPECT_EQ(column(processReceiptImage(filled(1, 4, qRgb(100, 100, 100)), 1), 0), (QList<int>{0, 255, 0, 0}));
  // Grey is 0.299 R + 0.587 G + 0.114 B rounded: pure green 255 gives 150, white.
  EXPECT_EQ(row(processReceiptImage(filled(1, 1, qRgb(0, 255, 0)), 1), 0), (QList<int>{255}));
}

TEST(ReceiptImage, PrintsAsRasterRowsMostSignificantBitFirst) {
  // Two pixels wide and one high, so a width of 150 gives 75 rows and a width of 100 gives 50.
  QImage half = filled(2, 1, qRgb(255, 255, 255));
  half.setPixel(0, 0, qRgb(0, 0, 0));
  for (const auto& [width, fixture] : {std::pair{150, "image-half-black-150.escpos"}, {100, "image-half-black-100.escpos"}}) {
    EscPosEncoder out(width == 150 ? 48 : 32);
    out.image(processReceiptImage(half, width));
    EXPECT_TRUE(test::sameEscPos(test::loadEscPosFixture(QString::fromLatin1(fixture)), out.bytes())) << fixture;
  }
}

QByteArray png(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

// The checksum PNG chunks carry, worked out bit by bit. With a wrong sum the oversized picture
// could be refused for that and not for its dimensions.
quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (char ch : data) {
    crc ^= static_cast<uchar>(ch);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the constant is
    // mixed in only when a one is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG whose header claims 40000 x 40000 pixels: gigabytes if believed.
QByteArray bombPng() {
  QByteArray out = QByteArray::fromHex("89504e470d0a1a0a");
  // Appends one chunk: big-endian body length, type, body, then the checksum, which covers type
  // and body but not the length.
  auto chunk = [&out](const char* type, const QByteArray& body) {
    QByteArray len(4, 0);
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), len.data());
    const QByteArray typed = QByteArray(type) + body;
    QByteArray crc(4, 0);
    qToBigEndian<quint32>(crc32(typed), crc.data());
    out += len + typed + crc;
  };
  QByteArray ihdr(13, 0);
  // Width sits at byte 0 and height at byte 4, both big-endian. At four bytes a pixel this size
  // comes to 6.4 billion bytes.
  qToBigEndian<quint32>(40000, ihdr.data());
  qToBigEndian<quint32>(40000, ihdr.data() + 4);
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 6;  // RGBA
  chunk("IHDR", ihdr);
  chunk("IDAT", QByteArray::fromHex("789c030000000001"));
  chunk("IEND", QByteArray());
  return out;
}

TEST(ReceiptImage, HostileOrBrokenImagesDecodeToNothing) {
  const QByteArray good = png(filled(4, 2, qRgb(0, 0, 0)));
  // Shows that an ordinary picture is accepted, so the refusals below do not come from a decoder
  // that refuses everything.
  EXPECT_TRUE(decodeReceiptImage(good).has_value());
  EXPECT_FALSE(decodeReceiptImage(bombPng()).has_value());
  EXPECT_FALSE(decodeReceiptImage(QByteArray("GIF89a but not really")).has_value());
  // A valid picture stands in front, so it is the total length, now over the limit, that must
  // cause the refusal.
  EXPECT_FALSE(decodeReceiptImage(good + QByteArray(kMaxReceiptImageBytes, 'x')).has_value());

  const QString b64 = QString::fromLatin1(good.toBase64());
  EXPECT_EQ(safeBase64Decode(b64), good);
  // The data prefix and the line break with spaces inside the text must both be skipped.
  EXPECT_EQ(safeBase64Decode(QStringLiteral("data:image/png;base64,") + b64.left(10) + QStringLiteral("\n  ") + b64.mid(10)),
            good);
  EXPECT_FALSE(safeBase64Decode(QString()).has_value());
  EXPECT_FALSE(safeBase64Decode(QStringLiteral("***")).has_value());
  // Base64 spends four characters on three bytes, so limit / 3 * 4 characters hold about the
  // limit; the extra 128 * 1024 characters add 96 KiB.
  EXPECT_FALSE(safeBase64Decode(QString(kMaxReceiptImageBytes / 3 * 4 + 128 * 1024, QLatin1Char('A'))).has_value());
}

TEST(ReceiptImage, StoredOrientationIsApplied) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, "jpeg");
  writer.setTransformation(QImageIOHandler::TransformationRotate90);
  ASSERT_TRUE(writer.write(filled(40, 20, qRgb(0, 0, 0))));
  const auto decoded = decodeReceiptImage(bytes);
  ASSERT_TRUE(decoded.has_value());
  // A quarter turn swaps the sides; a decoder that ignored the stored orientation would return 40
  // x 20.
  EXPECT_EQ(decoded->size(), QSize(20, 40));
}

}  // namespace
}  // namespace tallimor
