#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace tallimor::labels {

// Layout pixels per millimetre of a label, and the capture's pixel ratio.
inline constexpr double kPxPerMm = 3.78;
inline constexpr int kPixelRatio = 3;
inline constexpr int kDotsPerMm = 8;
inline constexpr int kMaxDots = 576;
inline constexpr double kPointsPerMm = 2.83465;

// The 95 modules of an EAN-13 symbol (true is a bar), for 13 digits with a
// right check digit; none for any other code (no digit is ever added: a
// 12-digit UPC-A would scan as another product).
std::optional<QList<bool>> ean13Modules(const QString& code);
// The 13 digits printed under the bars; empty when the code is no EAN-13.
QString ean13Digits(const QString& code);
// The bars a label prints for `code`, quiet zones excluded: EAN-13 for a valid
// EAN-13, else Code 128 of the exact text; none when neither can carry it.
std::optional<QList<bool>> labelModules(const QString& code);

// The fewest printer dots a bar module gets: a module of one dot (0.125 mm)
// is thinner than scanners read off thermal paper.
inline constexpr int kMinDotsPerModule = 2;

// Why `code` cannot be printed on that label so that it scans (its bars
// would be thinner than two dots a module); empty when it can.
QString rollCodeRefusal(const QString& code, int paperMm, int columns);
QString dieCutCodeRefusal(const QString& code, double widthMm, double heightMm);

// A roll row: `columns` labels across paper `paperMm` wide, 24 mm tall. The
// bars of each are laid out in whole printer dots a module; a code that
// cannot get two dots a module prints its text without bars.
QImage rollRow(const QString& name, const QString& price, const QString& code, int paperMm, int columns);
// One die-cut sticker of the given size, its bars as a roll label's.
QImage dieCut(const QString& name, const QString& price, const QString& code, double widthMm, double heightMm);

// The raster bytes for the label image: resized to the printer's dots
// (at most 576 across), once per copy, each copy followed by a feed and a full
// cut when asked. Throws std::runtime_error for an image that does not decode.
QByteArray thermalBytes(const QByteArray& png, bool feedAndCut, int copies, double widthMm, double heightMm);

// A PDF of `copies` pages of the label size, each the image over the whole page.
QByteArray labelsPdf(const QByteArray& png, int copies, double widthMm, double heightMm);

// "Chocolate Cake" -> "Chocolate_Cake"; characters a file name cannot hold become "_" too.
QString fileBase(const QString& itemName);

QByteArray pngBytes(const QImage& image);

}  // namespace tallimor::labels
