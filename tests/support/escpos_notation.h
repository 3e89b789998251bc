#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace tallimor::test {

// A readable notation of ESC/POS streams, for fixtures written by hand:
//   ESC GS LF           the control bytes (LF*5 repeats)
//   @ a E ! d v V       a single character stands for its ASCII byte
//   17 0x11             a byte by value
//   "MY SHOP"           Latin-1 text; "x":L10 / "x":R10 pads to 10 (left- or
//                       right-justified); "-"*48 repeats
//   HEX:ff00            raw bytes (HEX:ff00*3 repeats them)
//   INCLUDE name        the tokens of another fixture file
//   # ...               a comment to the end of the line
// Throws std::runtime_error naming the line of a token it cannot read.
QByteArray parseEscPosNotation(const QString& text, const QString& baseDir = {});
QString escPosFixturePath(const QString& name);
QByteArray loadEscPosFixture(const QString& name);

// The stream back in the notation, one printed line (or command) per entry.
QStringList describeEscPos(const QByteArray& bytes);

// Equal streams, or a failure that shows both line by line from the first difference.
::testing::AssertionResult sameEscPos(const QByteArray& expected, const QByteArray& actual);

// One printed line of a stream, with the style in force when it was printed.
struct PrintedLine {
  QString text;  // Latin-1 text; an image reads "[image <bytes per row>x<rows>]"
  int align = 0;
  bool bold = false;
  int size = 0;
};
QList<PrintedLine> printedLines(const QByteArray& bytes);
QStringList printedTexts(const QByteArray& bytes);

// The raster images of a stream, black dots black, as images.
QList<QImage> rasterImages(const QByteArray& bytes);

}  // namespace tallimor::test
