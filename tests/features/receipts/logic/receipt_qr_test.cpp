/*
 * Prints a payment text as a QR code on both paper widths and has zbarimg read the printed dots
 * back. The code goes into the receipt settings as a base64 PNG, comes out of the job as a raster
 * and is enlarged before the scan. zbarimg has to be installed, since a scan that cannot run
 * yields an empty text and fails the comparison.
 */
#include "features/receipts/logic/receipt_renderer.h"

#include "support/escpos_notation.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qrencode.h>

namespace tallimor {
namespace {

// The QR code of `text` as libqrencode draws it: 4 pixels a module, with the
// 4-module quiet zone.
QImage qrImage(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // Version 0 lets the library choose the smallest code that holds the text, and the final 1 keeps
  // the case of letters. Failure gives null, passed on as a null image.
  QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return {};
  const int modules = code->width;
  const int scale = 4;
  // Four quiet modules on either side: a code of 33 modules becomes (33 + 8) * 4 = 164 pixels
  // wide.
  const int side = (modules + 8) * scale;
  QImage img(side, side, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 0; y < modules; ++y)
    for (int x = 0; x < modules; ++x)
      if (code->data[y * modules + x] & 1)
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx) img.setPixel((x + 4) * scale + dx, (y + 4) * scale + dy, qRgb(0, 0, 0));
  QRcode_free(code);
  return img;
}

// What zbarimg reads in the image, or an empty text.
QString zbarRead(const QImage& printed, const QString& dir) {
  // Printed dots as a scanner would see paper: enlarged, with a white margin.
  QImage paper(printed.width() * 4 + 64, printed.height() * 4 + 64, QImage::Format_RGB32);
  paper.fill(Qt::white);
  for (int y = 0; y < printed.height() * 4; ++y)
    for (int x = 0; x < printed.width() * 4; ++x) paper.setPixel(x + 32, y + 32, printed.pixel(x / 4, y / 4));
  const QString path = dir + QStringLiteral("/printed.png");
  if (!paper.save(path, "PNG")) return {};
  QProcess zbar;
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
  // False on a timeout and also when the program could not be started.
  if (!zbar.waitForFinished(30000)) return {};
  return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

TEST(ReceiptQrCode, ThePrintedCodeScansBackToItsText) {
  const QString text = QStringLiteral("upi://pay?pa=sweetcrumbs@upi&pn=Sweet%20Crumbs&cu=INR");
  const QImage qr = qrImage(text);
  ASSERT_FALSE(qr.isNull());
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(qr.save(&buf, "PNG"));
  QTemporaryDir dir;
  for (const char* paper : {"80mm", "58mm"}) {
    SCOPED_TRACE(paper);
    ReceiptInput in;
    in.paperWidth = QString::fromLatin1(paper);
    in.now = QDateTime(QDate(2026, 12, 14), QTime(14, 35));
    in.receipt.showQrCode = true;
    in.receipt.qrCodeBase64 = QString::fromLatin1(png.toBase64());
    const QList<QImage> images = test::rasterImages(renderScreenReceipt(in));
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].width(), in.paperWidth == QStringLiteral("80mm") ? 152 : 104);  // whole bytes
    EXPECT_EQ(zbarRead(images[0], dir.path()), text);
  }
}

}  // namespace
}  // namespace tallimor
