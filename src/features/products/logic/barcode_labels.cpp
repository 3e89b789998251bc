#include "features/products/logic/barcode_labels.h"

#include "core/providers/settings_fields.h"
#include "features/customers/logic/pass_codes.h"

#include <QBuffer>
#include <QLocale>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tallimor::labels {
namespace {

const char* const kLeft[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                 "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

int checkDigit(const QString& twelve) {
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += twelve[i].digitValue() * (i % 2 ? 3 : 1);
  return (10 - sum % 10) % 10;
}

bool allDigits(const QString& s) {
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

constexpr double kContentWidth = 302.4;  // 80 mm
constexpr double kSmallHeight = 68.04;   // 18 mm

// Where a label's bars go: the content's layout pixels on the image, and how
// many printer dots an image pixel becomes when the label is printed.
struct Placement {
  QTransform toImage;
  double dotsPerImagePx = 1;
};

double dotsPerImagePx(double widthMm) {
  const int dots = std::min(int(std::lround(widthMm * kDotsPerMm)), kMaxDots);
  return dots / std::round(widthMm * kPxPerMm * kPixelRatio);
}

// The content of roll label `column` of `columns` across paper `paperMm` wide.
Placement rollPlacement(int paperMm, int columns, int column) {
  const double cellW = paperMm * kPxPerMm / columns;
  const double boxH = 18 * kPxPerMm;
  QTransform t;
  t.scale(kPixelRatio, kPixelRatio);
  t.translate(column * cellW, (24 * kPxPerMm - boxH) / 2);
  t.scale(cellW / kContentWidth, boxH / kSmallHeight);
  return {t, dotsPerImagePx(paperMm)};
}

Placement diePlacement(double widthMm, double heightMm) {
  const QSizeF size(widthMm * kPxPerMm, heightMm * kPxPerMm);
  QTransform t;
  t.scale(kPixelRatio, kPixelRatio);
  t.translate(2, 2);
  t.scale((size.width() - 4) / kContentWidth, (size.height() - 4) / size.height());
  return {t, dotsPerImagePx(widthMm)};
}

// The bars' area across a label's content (layout pixels).
struct BarsArea {
  double left = 0;
  double right = 0;
};
BarsArea barsArea(bool large) {
  const double side = 12;
  const double barsSide = large ? 32 : 0;
  return {side + barsSide, kContentWidth - side - barsSide};
}

// Dots per module the printed bars get: each module a whole number of dots,
// so no bar prints a dot narrower than its neighbours; 0 when the code has no bars.
struct Bars {
  int count = 0;    // modules of the symbol
  int quiet = 0;    // blank modules kept on each side inside the area
  int dots = 0;     // printer dots per module
  double firstDot = 0;  // the printed dot the symbol starts at
  BarsArea area;    // where the bars and the code's text go
};
Bars barsIn(const QList<bool>& modules, const Placement& at, BarsArea area) {
  Bars b;
  b.area = area;
  b.count = int(modules.size());
  // Code 128 needs its own quiet zones inside the area; EAN-13 fills it as before.
  b.quiet = b.count == 95 ? 0 : 10;
  const double from = at.toImage.map(QPointF(area.left, 0)).x() * at.dotsPerImagePx;
  const double to = at.toImage.map(QPointF(area.right, 0)).x() * at.dotsPerImagePx;
  const int across = int(std::floor(to) - std::ceil(from));
  b.dots = across / (b.count + 2 * b.quiet);
  // Centred in the area, starting on a whole dot.
  b.firstDot = std::ceil(from) + (across - b.dots * (b.count + 2 * b.quiet)) / 2 + b.quiet * b.dots;
  return b;
}
Bars barsFor(const std::optional<QList<bool>>& modules, const Placement& at, bool large) {
  if (!modules) return Bars{0, 0, 0, 0, barsArea(large)};
  const Bars inset = barsIn(*modules, at, barsArea(large));
  // A sticker keeps its bars clear of its rounded edges while they fit there;
  // a longer code takes the whole width rather than being refused.
  if (!large || inset.dots >= kMinDotsPerModule) return inset;
  return barsIn(*modules, at, barsArea(false));
}

// One label's content laid out in `size` layout pixels, placed by `at`.
void drawContent(QPainter& p, const Placement& at, QSizeF size, bool large, const QString& name, const QString& price,
                 const QString& code) {
  const double side = 12;
  const double top = large ? 24 : 0;
  const double inner = size.width() - 2 * side;
  QFont font;
  font.setFamily(QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setPixelSize(large ? 16 : 14);
  p.setFont(font);
  p.setPen(Qt::black);
  const QFontMetricsF fm(font);
  const double rowH = fm.height();
  // Only the name may be shortened: the price takes the room it needs, and
  // the name what is left beside it, a blank clear of the price.
  const QString priceText = activeCurrencySymbol + price;
  const double priceW = fm.horizontalAdvance(priceText);
  const double nameW = std::min(inner * 0.7, inner - priceW - fm.horizontalAdvance(QLatin1Char(' ')));
  if (nameW > 0)
    p.drawText(QRectF(side, top, nameW, rowH), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(name.toUpper(), Qt::ElideRight, nameW));
  // A price wider than the label is narrowed to it rather than cut.
  p.save();
  p.translate(side + inner, top);
  p.scale(std::min(1.0, inner / std::max(priceW, 1.0)), 1);
  p.drawText(QRectF(-priceW, 0, priceW, rowH), Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, priceText);
  p.restore();
  if (code.isEmpty()) return;

  const auto modules = labelModules(code);
  const Bars bars = barsFor(modules, at, large);
  const double y0 = top + rowH + (large ? 12 : 1);
  const QRectF area(bars.area.left, y0, bars.area.right - bars.area.left, size.height() - top - y0);
  QFont digitsFont = font;
  digitsFont.setPixelSize(12);
  const QFontMetricsF digitsFm(digitsFont);
  const double digitsH = digitsFm.height();
  p.setFont(digitsFont);
  // The code's text under the bars is read by a person when the bars are not:
  // narrowed to the area rather than cut at both ends.
  const double codeW = digitsFm.horizontalAdvance(code);
  p.save();
  p.translate(area.center().x(), area.bottom() - digitsH);
  p.scale(std::min(1.0, area.width() / std::max(codeW, 1.0)), 1);
  p.drawText(QRectF(-codeW / 2, 0, codeW, digitsH), Qt::AlignCenter | Qt::TextDontClip, code);
  p.restore();
  if (bars.dots < kMinDotsPerModule || area.height() <= digitsH) return;
  // Laid out in printed dots, back to layout pixels: every bar and gap a whole
  // number of dots once printed.
  const QTransform toLayout = at.toImage.inverted();
  const auto layoutX = [&](double dot) { return toLayout.map(QPointF(dot / at.dotsPerImagePx, 0)).x(); };
  const double barsH = area.height() - digitsH;
  // One rectangle per run of bars: seams between neighbours would read as gaps.
  for (int i = 0; i < bars.count;) {
    if (!modules->at(i)) {
      ++i;
      continue;
    }
    int end = i;
    while (end < bars.count && modules->at(end)) ++end;
    const double from = layoutX(bars.firstDot + i * bars.dots);
    const double to = layoutX(bars.firstDot + end * bars.dots);
    p.fillRect(QRectF(from, area.top(), to - from, barsH), Qt::black);
    i = end;
  }
}

QImage canvas(QSizeF layout) {
  QImage img(QSize(int(std::round(layout.width() * kPixelRatio)), int(std::round(layout.height() * kPixelRatio))),
             QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

}  // namespace

std::optional<QList<bool>> ean13Modules(const QString& code) {
  if (!allDigits(code) || code.size() != 13) return std::nullopt;
  const QString twelve = code.left(12);
  const int check = checkDigit(twelve);
  if (code[12].digitValue() != check) return std::nullopt;
  const QString all = twelve + QString::number(check);
  QList<bool> m;
  auto put = [&m](const QString& bits) {
    for (QChar b : bits) m.append(b == QLatin1Char('1'));
  };
  put(QStringLiteral("101"));
  const char* parity = kParity[all[0].digitValue()];
  for (int i = 1; i <= 6; ++i) {
    QString bits = QString::fromLatin1(kLeft[all[i].digitValue()]);
    if (parity[i - 1] == 'G') {  // the right-hand code reversed
      QString g;
      for (qsizetype k = bits.size() - 1; k >= 0; --k) g.append(bits[k] == QLatin1Char('1') ? u'0' : u'1');
      bits = g;
    }
    put(bits);
  }
  put(QStringLiteral("01010"));
  for (int i = 7; i <= 12; ++i) {
    QString bits = QString::fromLatin1(kLeft[all[i].digitValue()]);
    for (auto& c : bits) c = c == QLatin1Char('1') ? u'0' : u'1';
    put(bits);
  }
  put(QStringLiteral("101"));
  return m;
}

QString ean13Digits(const QString& code) {
  if (!ean13Modules(code)) return {};
  return code;
}

std::optional<QList<bool>> labelModules(const QString& code) {
  if (auto ean = ean13Modules(code)) return ean;
  const pass_codes::Code128 bars = pass_codes::encodeCode128(code);
  if (!bars.ok()) return std::nullopt;
  return QList<bool>(bars.modules.cbegin(), bars.modules.cend());
}

QImage rollRow(const QString& name, const QString& price, const QString& code, int paperMm, int columns) {
  columns = std::max(1, columns);
  const QSizeF size(paperMm * kPxPerMm, 24 * kPxPerMm);
  QImage img = canvas(size);
  QPainter p(&img);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(kPixelRatio, kPixelRatio);
  p.fillRect(QRectF(QPointF(), size), Qt::white);
  for (int c = 0; c < columns; ++c) {
    const Placement at = rollPlacement(paperMm, columns, c);
    p.setWorldTransform(at.toImage);
    drawContent(p, at, QSizeF(kContentWidth, kSmallHeight), false, name, price, code);
  }
  return img;
}

QImage dieCut(const QString& name, const QString& price, const QString& code, double widthMm, double heightMm) {
  const QSizeF size(widthMm * kPxPerMm, heightMm * kPxPerMm);
  QImage img = canvas(size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(kPixelRatio, kPixelRatio);
  // White corners: a transparent one reads as black in image viewers and scanners.
  p.fillRect(QRectF(QPointF(), size), Qt::white);
  QPainterPath round;
  round.addRoundedRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)), 8, 8);
  p.setPen(QPen(QColor(0xbd, 0xbd, 0xbd), 1));
  p.drawPath(round);
  const Placement at = diePlacement(widthMm, heightMm);
  p.setWorldTransform(at.toImage);
  drawContent(p, at, QSizeF(kContentWidth, heightMm * kPxPerMm), true, name, price, code);
  return img;
}

QString rollCodeRefusal(const QString& code, int paperMm, int columns) {
  if (code.isEmpty()) return {};
  columns = std::max(1, columns);
  if (barsFor(labelModules(code), rollPlacement(paperMm, columns, 0), false).dots >= kMinDotsPerModule) return {};
  return columns > 1 ? QStringLiteral("The barcode is too long to scan at %1 labels across %2 mm: choose fewer columns.")
                           .arg(columns)
                           .arg(paperMm)
                     : QStringLiteral("The barcode is too long to scan on a %1 mm label: print it on a wider label.")
                           .arg(paperMm);
}

QString dieCutCodeRefusal(const QString& code, double widthMm, double heightMm) {
  if (code.isEmpty()) return {};
  if (barsFor(labelModules(code), diePlacement(widthMm, heightMm), true).dots >= kMinDotsPerModule) return {};
  return QStringLiteral("The barcode is too long to scan on a label %1 mm wide: choose a wider label.")
      .arg(QLocale::c().toString(widthMm, 'g', 4));
}

QByteArray thermalBytes(const QByteArray& png, bool feedAndCut, int copies, double widthMm, double heightMm) {
  QImage source;
  if (!source.loadFromData(png)) throw std::runtime_error("the label image does not decode");
  const int w = std::min(int(std::lround(widthMm * kDotsPerMm)), kMaxDots);
  const int h = int(std::lround(heightMm * kDotsPerMm));
  if (w <= 0 || h <= 0) throw std::runtime_error("the label has no size");
  // Transparent corners print white, as on the paper behind them.
  QImage flat(source.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    QPainter p(&flat);
    p.drawImage(0, 0, source);
  }
  const QImage dots = flat.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);

  const int rowBytes = (w + 7) / 8;
  QByteArray raster;
  raster.append(char(0x1D)).append('v').append('0').append(char(0));
  raster.append(char(rowBytes & 0xFF)).append(char(rowBytes >> 8)).append(char(h & 0xFF)).append(char(h >> 8));
  for (int y = 0; y < h; ++y) {
    const uchar* line = dots.constScanLine(y);
    for (int b = 0; b < rowBytes; ++b) {
      uchar byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = b * 8 + bit;
        if (x < w && line[x] < 128) byte |= uchar(0x80 >> bit);
      }
      raster.append(char(byte));
    }
  }
  QByteArray out;
  for (int i = 0; i < copies; ++i) {
    out.append(raster);
    if (feedAndCut) out.append("\n\n\n").append(char(29)).append(char(86)).append(char(0));
  }
  return out;
}

QByteArray labelsPdf(const QByteArray& png, int copies, double widthMm, double heightMm) {
  QImage image;
  if (!image.loadFromData(png)) throw std::runtime_error("the label image does not decode");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  const QSizeF points(widthMm * kPointsPerMm, heightMm * kPointsPerMm);
  writer.setPageLayout(QPageLayout(QPageSize(points, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
  writer.setResolution(300);
  QPainter p;
  if (!p.begin(&writer)) throw std::runtime_error("the PDF could not be started");
  const QRect page = writer.pageLayout().fullRectPixels(writer.resolution());
  for (int i = 0; i < copies; ++i) {
    if (i > 0) writer.newPage();
    p.drawImage(QRectF(page), image);
  }
  p.end();
  return bytes;
}

QString fileBase(const QString& itemName) {
  QString s = itemName;
  for (QChar& c : s)
    if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0)) c = u'_';
  if (s == QLatin1String(".") || s == QLatin1String("..")) s = QStringLiteral("_");
  return s;
}

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace tallimor::labels
