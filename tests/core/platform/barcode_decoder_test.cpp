/*
 * Draws EAN-13 barcodes with zint, turns or softens the pictures, and checks that decodeBarcode
 * returns exactly the thirteen digits drawn, or nothing where no whole code is in the picture. The
 * helpers chain: ean13Frame makes a frame with a white border, and turned and blurred each take a
 * picture and return a new one, so a case can combine them.
 */
#include "core/platform/media/barcode_scanner.h"

#include <QPainter>
#include <QTransform>
#include <gtest/gtest.h>
#include <zint.h>

namespace tallimor {
namespace {

// An EAN-13 as a camera would frame it: zint's drawing on a white margin.
QImage ean13Frame(const char* digits) {
  zint_symbol* s = ZBarcode_Create();
  s->symbology = BARCODE_EANX;
  s->scale = 3;
  const int rc = ZBarcode_Encode_and_Buffer(s, reinterpret_cast<const unsigned char*>(digits), int(strlen(digits)), 0);
  EXPECT_LT(rc, ZINT_ERROR) << s->errtxt;
  QImage code(s->bitmap_width, s->bitmap_height, QImage::Format_RGB888);
  // Copied row by row because QImage pads its scan lines to a multiple of four bytes while the
  // source rows are packed: 101 pixels take 303 bytes there and 304 here.
  for (int y = 0; y < s->bitmap_height; ++y)
    memcpy(code.scanLine(y), s->bitmap + size_t(y) * s->bitmap_width * 3, size_t(s->bitmap_width) * 3);
  ZBarcode_Delete(s);
  // 160 more each way leaves 80 white pixels on each side of the code.
  QImage frame(code.width() + 160, code.height() + 160, QImage::Format_RGB32);
  frame.fill(Qt::white);
  QPainter(&frame).drawImage(80, 80, code);
  return frame;
}

// A soft camera: the frame shrunk and enlarged again with smoothing.
QImage blurred(const QImage& img) {
  return img.scaled(img.width() / 2, img.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .scaled(img.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage turned(const QImage& img, double degrees) {
  QImage out = img.transformed(QTransform().rotate(degrees), Qt::SmoothTransformation);
  // Corners the turn uncovered are white, as paper around a label.
  QImage canvas(out.size(), QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter(&canvas).drawImage(0, 0, out.convertToFormat(QImage::Format_ARGB32));
  return canvas;
}

TEST(BarcodeDecoder, ReadsAnEan13FrameStraightTurnedAndBlurred) {
  const QImage frame = ean13Frame("4006381333931");
  struct Case { const char* what; QImage image; };
  const Case cases[] = {
      {"straight", frame},
      {"upside down", turned(frame, 180)},
      {"on its side and soft", blurred(turned(frame, 90))},
      {"a little askew", turned(frame, 6)},
      {"soft", blurred(frame)},
  };
  for (const Case& c : cases) {
    const auto code = decodeBarcode(c.image);
    // Stops here on an empty answer, since the next line reads the value.
    ASSERT_TRUE(code.has_value()) << c.what;
    EXPECT_EQ(*code, QStringLiteral("4006381333931")) << c.what;
  }
}

TEST(BarcodeDecoder, NothingToReadGivesNothing) {
  QImage blank(640, 480, QImage::Format_RGB32);
  blank.fill(Qt::white);
  EXPECT_FALSE(decodeBarcode(blank).has_value());
  // A null image has no pixels at all and must also give an empty answer.
  EXPECT_FALSE(decodeBarcode(QImage()).has_value());
  // Half a code is no code.
  const QImage frame = ean13Frame("5901234123457");
  EXPECT_FALSE(decodeBarcode(frame.copy(0, 0, frame.width() / 2, frame.height())).has_value());
}

}  // namespace
}  // namespace tallimor
