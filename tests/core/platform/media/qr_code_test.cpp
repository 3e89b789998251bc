#include "core/platform/media/qr_code.h"

#include <gtest/gtest.h>
#include <qrencode.h>

namespace tallimor {
namespace {

// The side, in modules, of the smallest level-L symbol libqrencode (a library
// we did not write) finds for the bytes; 0 when they do not fit.
int referenceWidth(const QByteArray& bytes) {
  QRcode* code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                                   QR_ECLEVEL_L);
  if (!code) return 0;
  const int width = code->width;
  QRcode_free(code);
  return width;
}

// The smallest symbol at level L: a pass card or a counter banner made from a
// long text would otherwise be too dense to scan. The texts sit on the edges
// of the versions (17 bytes fill version 1 at L, 18 do not).
TEST(QrCodeTest, TheSymbolIsTheSmallestThatHoldsTheTextAtLevelL) {
  for (const char* text : {"RF01", "abcdefghijklmnopq", "abcdefghijklmnopqr",
                           "https://pay.example.com/recharge?id=STU-0042"}) {
    const QVector<QVector<bool>> modules = qrCodeModules(QString::fromLatin1(text));
    ASSERT_FALSE(modules.isEmpty()) << text;
    EXPECT_EQ(modules.size(), referenceWidth(QByteArray(text))) << text;
    for (const auto& row : modules) EXPECT_EQ(row.size(), modules.size()) << text;
  }
  EXPECT_EQ(qrCodeModules(QStringLiteral("abcdefghijklmnopq")).size(), 21);
}

TEST(QrCodeTest, TextsBeyondTheLargestSymbolGiveNothing) {
  const QString tooLong(3000, QLatin1Char('x'));
  EXPECT_TRUE(qrCodeModules(tooLong).isEmpty());
  EXPECT_TRUE(qrCodeImage(tooLong, 200).isNull());
  EXPECT_FALSE(qrCodeModules(QString::fromUtf8("Caf\u00e9 12")).isEmpty());
}

}  // namespace
}  // namespace tallimor
