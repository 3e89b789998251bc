/*
 * Checks barcode labels by reading the finished output back instead of comparing it with stored
 * pictures. Labels are drawn as images, and the same image is then turned into PNG, thermal
 * printer bytes or PDF pages. The PNG and PDF checks hand temporary files to zbarimg, pdfinfo,
 * pdftotext and pdftoppm, which must be installed and on the path. The thermal bytes are taken
 * apart here by rasters().
 */
#include "features/products/logic/barcode_labels.h"

#include "support/app_test.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>

namespace tallimor::labels {
namespace {

// Returns standard output only, after waiting up to 30 seconds. The arguments go to the program as
// a list, without a shell, so paths need no quoting.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The file is closed when f goes out of scope, so its bytes are complete before another program
// opens the returned path. The path is good for as long as the caller's QTemporaryDir lives.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

// The raster commands of a stream: width in bytes and height of each, and
// what follows the last one.
struct Raster {
  // One byte holds eight dots side by side, so 464 dots across are 58 bytes.
  int rowBytes = 0;
  int height = 0;
};
QList<Raster> rasters(const QByteArray& b, QByteArray* gaps) {
  QList<Raster> out;
  qsizetype i = 0;
  // GS v 0 with mode 0 opens an image. The length 4 is given because the command ends in a zero
  // byte, which would otherwise be lost. Four size bytes follow, making a header of eight.
  while (i + 8 <= b.size() && b.mid(i, 4) == QByteArray("\x1dv0\x00", 4)) {
    // Both sizes come low byte first: a height of 406 is sent as 150 and 1, since 150 + 1 * 256 =
    // 406.
    Raster r{uchar(b[i + 4]) | uchar(b[i + 5]) << 8, uchar(b[i + 6]) | uchar(b[i + 7]) << 8};
    out.append(r);
    // Jumps over the header and the picture data: for 58 bytes by 192 rows that is 8 + 11,136 =
    // 11,144 bytes.
    i += 8 + qsizetype(r.rowBytes) * r.height;
    // A feed-and-cut, when there is one, sits between the images.
    if (b.mid(i, 6) == QByteArray("\n\n\n\x1dV\x00", 6)) {
      gaps->append('C');
      i += 6;
    }
  }
  // The walk stops at the first bytes it does not know, so this fails if anything but images and
  // feed-and-cuts is in the stream.
  EXPECT_EQ(i, b.size());
  return out;
}

TEST(BarcodeLabelsTest, OnlyAValidEan13IsPrintedAsEan13) {
  // The check digit holds: the digits in odd places add up to 28, those in even places to 34, and
  // 28 + 3 * 34 = 130 needs 0 to reach a multiple of ten.
  EXPECT_EQ(ean13Digits(QStringLiteral("8901234567890")), QStringLiteral("8901234567890"));
  // An EAN-13 symbol is 3 + 42 + 5 + 42 + 3 = 95 modules wide: guards at both ends and in the
  // middle, with six digits of seven modules on each side.
  EXPECT_EQ(ean13Modules(QStringLiteral("8901234567890"))->size(), 95);
  // No check digit is added to twelve digits: a UPC-A would read as another code.
  for (const char* bad : {"8901234567892", "890123456789", "036000291452", "12345", "89012345678a", ""})
    EXPECT_FALSE(ean13Modules(QString::fromLatin1(bad))) << bad;
  // A character outside ASCII leaves the code without any bars.
  EXPECT_FALSE(labelModules(QStringLiteral("Caf\u00e9")));
}

TEST(BarcodeLabelsTest, PrintedLabelsDecodeToTheirCode) {
  QTemporaryDir dir;
  struct Case {
    const char* what;
    QImage image;
  };
  const QList<Case> cases = {
      {"die-cut", dieCut(QStringLiteral("Chocolate Cake"), QStringLiteral("450"), QStringLiteral("8901234567890"), 76, 50.8)},
      {"80 mm roll, one column", rollRow(QStringLiteral("Chocolate Cake"), QStringLiteral("450"),
                                         QStringLiteral("8901234567890"), 80, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = writeFile(dir, QStringLiteral("label.png"), pngBytes(c.image));
    // zbarimg puts the kind of code before the text, so this also proves that the bars are EAN-13
    // and not another kind holding the same digits.
    EXPECT_EQ(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), path}).trimmed(), QStringLiteral("EAN-13:8901234567890"));
  }
  // No code: name and price over blank space, nothing to decode.
  const QImage blank = dieCut(QStringLiteral("Bun"), QStringLiteral("20"), QString(), 76, 50.8);
  EXPECT_EQ(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), writeFile(dir, "blank.png", pngBytes(blank))}), QString());
}

TEST(BarcodeLabelsTest, ACodeThatIsNoEan13PrintsAsItsExactText) {
  QTemporaryDir dir;
  // A shop's own code, an EAN-8, a wrong check digit and a UPC-A.
  for (const char* code : {"CAKE-01", "96385074", "8901234567891", "036000291452"}) {
    SCOPED_TRACE(code);
    const QString text = QString::fromLatin1(code);
    const QImage images[] = {dieCut(QStringLiteral("Cake"), QStringLiteral("450"), text, 76, 50.8),
                             rollRow(QStringLiteral("Cake"), QStringLiteral("450"), text, 80, 1)};
    for (const QImage& image : images) {
      const QString path = writeFile(dir, QStringLiteral("label.png"), pngBytes(image));
      // --raw leaves out the kind of code, so only the text is compared. It must come back
      // unchanged, with no digit added or corrected.
      EXPECT_EQ(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), path}).trimmed(), text);
    }
  }
}

// Only the name may be shortened on a label: the price prints whole, to its
// last digit, however long the name beside it.
TEST(BarcodeLabelsTest, ThePricePrintsWholeBesideALongName) {
  const QString name = QStringLiteral("Chocolate Truffle Celebration Cake");
  struct Label {
    const char* what;
    std::function<QImage(const QString& price)> draw;
  };
  const QList<Label> labels = {
      {"58 mm roll, two columns", [&](const QString& p) { return rollRow(name, p, QStringLiteral("8901234567890"), 58, 2); }},
      {"80 mm roll, three columns", [&](const QString& p) { return rollRow(name, p, QStringLiteral("8901234567890"), 80, 3); }},
      {"die-cut", [&](const QString& p) { return dieCut(name, p, QStringLiteral("8901234567890"), 76, 50.8); }},
  };
  for (const Label& l : labels) {
    for (const char* price : {"450", "2499.50", "24999.50", "1,24,999.00"}) {
      SCOPED_TRACE(std::string(l.what) + ", " + price);
      // A price cut short ends in the same ellipsis whatever its last digit was.
      QString other = QString::fromLatin1(price);
      // Changes the last digit alone: 450 becomes 458. If the price were cut, both labels would
      // show the same shortened text and the two images would be equal.
      other.back() = other.back() == QLatin1Char('0') ? QLatin1Char('8') : QLatin1Char('0');
      EXPECT_NE(l.draw(QString::fromLatin1(price)), l.draw(other));
    }
  }
}

TEST(BarcodeLabelsTest, ThermalBytesFollowTheLabelSize) {
  // This one picture serves all the cases below, so the sizes expected there must come from the
  // width and height passed to thermalBytes, not from the PNG.
  const QByteArray png = pngBytes(rollRow("Cake", "10", "890123456789", 58, 2));
  struct Case {
    const char* what;
    bool cut;
    int copies;
    double w, h;
    int dotsAcross, dotsDown;
  };
  // Sizes work out at 8 dots per millimetre: 58 x 24 mm gives 464 x 192. The width stops at 576
  // dots, so 80 mm (640) and 76 mm (608) are both held there, while the height is not reduced with
  // it. 50.8 mm is 406.4 dots, taken as 406.
  const QList<Case> cases = {
      {"58 mm roll", true, 2, 58, 24, 464, 192},
      {"80 mm roll", true, 1, 80, 24, 576, 192},
      {"default die-cut is held to 576 dots", false, 1, 76, 50.8, 576, 406},
      {"50 x 30 die-cut, copies back to back", false, 3, 50, 30, 400, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray gaps;
    const QList<Raster> r = rasters(thermalBytes(png, c.cut, c.copies, c.w, c.h), &gaps);
    // ASSERT, because r[0] is read next and must exist.
    ASSERT_EQ(r.size(), c.copies);
    EXPECT_EQ(r[0].rowBytes, c.dotsAcross / 8);
    EXPECT_EQ(r[0].height, c.dotsDown);
    // With cutting on, a cut follows each copy, the last one included; with it off, the images
    // touch.
    EXPECT_EQ(gaps, c.cut ? QByteArray(c.copies, 'C') : QByteArray());
  }
  EXPECT_THROW(thermalBytes("not a png", true, 1, 58, 24), std::runtime_error);
}

TEST(BarcodeLabelsTest, PdfHasOnePageOfTheLabelSizePerCopy) {
  QTemporaryDir dir;
  const QImage label = dieCut("Cake", "10", "8901234567890", 50, 30);
  const QString path = writeFile(dir, QStringLiteral("x_Labels.pdf"), labelsPdf(pngBytes(label), 3, 50, 30));
  const QString info = run(QStringLiteral("pdfinfo"), {path});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
  // PDF points are 1/72 inch: 50 mm is 141.7 points and 30 mm is 85.04, shown as 142 x 85.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+142 x 85 pts"))))
      << info.toStdString();
  // The pages hold the picture alone: no text, one page break per page.
  EXPECT_EQ(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}), QStringLiteral("\f\f\f"));
  // Draws only the second page, at 300 dots per inch, to show that a later copy scans as well.
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                   QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
                                   path, dir.filePath(QStringLiteral("page"))});
  // pdftoppm adds the page number to the file name itself, so the file is found by pattern.
  const QStringList pages = QDir(dir.path()).entryList({QStringLiteral("page*.png")});
  ASSERT_EQ(pages.size(), 1);
  EXPECT_EQ(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), dir.filePath(pages.first())}).trimmed(),
            QStringLiteral("EAN-13:8901234567890"));
}

TEST(BarcodeLabelsTest, FileNamesReplaceBlanksAndFolderSigns) {
  // Blanks and slashes become underscores, so the result stays a single name inside the chosen
  // folder. A bare ".." would mean the parent folder and is replaced as a whole.
  EXPECT_EQ(fileBase(QStringLiteral("Chocolate Cake")), QStringLiteral("Chocolate_Cake"));
  EXPECT_EQ(fileBase(QStringLiteral("../x/y")), QStringLiteral(".._x_y"));
  EXPECT_EQ(fileBase(QStringLiteral("..")), QStringLiteral("_"));
}

}  // namespace
}  // namespace tallimor::labels
