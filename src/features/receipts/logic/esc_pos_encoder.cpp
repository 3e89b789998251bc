#include "features/receipts/logic/esc_pos_encoder.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace tallimor {

namespace {
constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char LF = 0x0A;

// Font A: 12 dots a character, 24 a line.
constexpr int kDotsPerChar = 12;
constexpr int kDotsPerLine = 24;

// Only what Latin-1 cannot carry needs drawing; a printer reads the rest in
// its own font.
bool beyondLatin1(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
}

// Fonts, and so shaped text, exist only with a GUI application.
bool canDrawText() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

int widthFactor(PrintSize s) { return (static_cast<int>(s) & 0x10) ? 2 : 1; }
int heightFactor(PrintSize s) { return (static_cast<int>(s) & 0x01) ? 2 : 1; }

// One drawn piece of a line: `text` from character cell `column` (of the
// normal size) on.
struct DrawnCell {
  QString text;
  int column = 0;
  PrintStyle style;
};

// Where a run of characters starts and how many cells it fills.
struct DrawnRun {
  qsizetype from = 0;
  qsizetype length = 0;
};

// Latin-1 characters one to a cell, as the printer's own font sets them;
// each stretch of other characters shaped together in the cells it would fill,
// so a figure after a Hindi name stands where the plain lines put it.
QList<DrawnRun> drawnRuns(const QString& text) {
  QList<DrawnRun> runs;
  for (qsizetype i = 0; i < text.size();) {
    qsizetype j = i + 1;
    if (text.at(i).unicode() > 0xFF)
      while (j < text.size() && text.at(j).unicode() > 0xFF) ++j;
    runs << DrawnRun{i, j - i};
    i = j;
  }
  return runs;
}

// Draws the shaped text of one printed line, so scripts and symbols the
// printer's code page lacks print as they read on screen. A stretch wider
// than its cells is narrowed rather than cut, so nothing typed is lost.
QImage drawnLine(const QList<DrawnCell>& cells, int lineDots) {
  int tall = 1;
  for (const DrawnCell& c : cells) tall = std::max(tall, heightFactor(c.style.size));
  QImage img(lineDots, kDotsPerLine * tall, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(Qt::black);
  for (const DrawnCell& c : cells) {
    const int wf = widthFactor(c.style.size);
    const int hf = heightFactor(c.style.size);
    const int cell = kDotsPerChar * wf;
    QFont f;
    f.setPixelSize(kDotsPerLine - 4);
    f.setBold(c.style.bold);
    p.setFont(f);
    const QFontMetricsF metrics(f);
    for (const DrawnRun& run : drawnRuns(c.text)) {
      const QString piece = c.text.mid(run.from, run.length);
      if (piece.trimmed().isEmpty()) continue;
      const qreal room = qreal(run.length * kDotsPerChar);
      const qreal natural = std::max<qreal>(metrics.horizontalAdvance(piece), 1);
      const qreal squeeze = natural > room ? room / natural : 1.0;
      p.save();
      p.translate(c.column * kDotsPerChar + run.from * cell + (room - natural * squeeze) * wf / 2, img.height() - kDotsPerLine * hf);
      p.scale(wf * squeeze, hf);
      p.drawText(QRectF(0, 0, natural, kDotsPerLine), Qt::AlignLeft | Qt::AlignVCenter, piece);
      p.restore();
    }
  }
  return img;
}

// GS v 0: one bit per dot, dark and opaque is black.
void appendRaster(QByteArray& out, const QImage& source) {
  const QImage img = source.convertToFormat(QImage::Format_ARGB32);
  const int w = img.width();
  const int h = std::min(img.height(), 0xFFFF);
  const int rowBytes = (w + 7) / 8;
  out += GS;
  out += 'v';
  out += '0';
  out += static_cast<char>(0);
  out += static_cast<char>(rowBytes & 0xFF);
  out += static_cast<char>((rowBytes >> 8) & 0xFF);
  out += static_cast<char>(h & 0xFF);
  out += static_cast<char>((h >> 8) & 0xFF);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int b = 0; b < rowBytes; ++b) {
      uchar byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = b * 8 + bit;
        if (x >= w) break;
        const QRgb px = line[x];
        if (qAlpha(px) >= 128 && qGray(px) < 128) byte |= static_cast<uchar>(0x80 >> bit);
      }
      out += static_cast<char>(byte);
    }
  }
}

QString fit(const QString& text, int width, PrintAlign align) {
  const int gap = width - static_cast<int>(text.size());
  if (gap <= 0) return text;
  switch (align) {
    case PrintAlign::Right:
      return QString(gap, QLatin1Char(' ')) + text;
    case PrintAlign::Center:
      return QString(gap / 2, QLatin1Char(' ')) + text + QString(gap - gap / 2, QLatin1Char(' '));
    case PrintAlign::Left:
      break;
  }
  return text + QString(gap, QLatin1Char(' '));
}
}  // namespace

QString latinLetters(const QString& text) {
  if (!beyondLatin1(text)) return text;
  // Building the rules takes milliseconds, so each thread keeps its own; the
  // filter leaves Latin-1 text (an accented café) as it was typed.
  thread_local const std::unique_ptr<icu::Transliterator> spell = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8("[^\\u0000-\\u00FF]; Any-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
  }();
  if (!spell) return text;
  icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
  spell->transliterate(u);
  return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

QStringList wrapTextNative(const QString& text, int width) {
  QStringList lines;
  if (text.isEmpty() || width <= 0) return lines;
  auto push = [&lines](QString line) {
    while (line.endsWith(QLatin1Char(' '))) line.chop(1);
    lines << line;
  };
  QString current;
  for (QString word : text.split(QLatin1Char(' '))) {
    if (current.size() + word.size() > width) {
      if (!current.isEmpty()) push(current);
      while (word.size() > width) {
        lines << word.left(width);
        word = word.mid(width);
      }
      current = word + QLatin1Char(' ');
    } else {
      current += word + QLatin1Char(' ');
    }
  }
  if (!current.isEmpty()) push(current);
  return lines;
}

QByteArray EscPosEncoder::encodeText(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == u'\n') {
      out += LF;
    } else if (c == u'\t') {
      out += ' ';
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      continue;
    } else if (c > 0xFF) {
      // One mark per character, also for one written as a surrogate pair.
      if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
      out += '?';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void EscPosEncoder::style(const PrintStyle& s) {
  out_ += ESC;
  out_ += 'E';
  out_ += static_cast<char>(s.bold ? 1 : 0);
  out_ += GS;
  out_ += '!';
  out_ += static_cast<char>(s.size);
}

void EscPosEncoder::reset() {
  out_ += ESC;
  out_ += '@';
}

void EscPosEncoder::text(const QString& typed, PrintStyle s) {
  const QString text = spelled(typed);
  if (beyondLatin1(text) && canDrawText()) {
    // The printer would have aligned the text in its cells; the picture does it here.
    const int cells = cpl_ / widthFactor(s.size);
    const int gap = std::max(cells - static_cast<int>(text.size()), 0);
    const int column = s.align == PrintAlign::Right ? gap : s.align == PrintAlign::Center ? gap / 2 : 0;
    out_ += ESC;
    out_ += 'a';
    out_ += static_cast<char>(0);
    appendRaster(out_, drawnLine({{text, column * widthFactor(s.size), s}}, cpl_ * kDotsPerChar));
    return;
  }
  out_ += ESC;
  out_ += 'a';
  out_ += static_cast<char>(s.align);
  style(s);
  out_ += encodeText(text);
  out_ += LF;
}

void EscPosEncoder::row(const QList<PrintColumn>& columns) {
  QList<int> widths;
  int used = 0;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const int w = i + 1 == columns.size() ? cpl_ - used : cpl_ * columns[i].units / 12;
    widths << std::max(w, 1);
    used += w;
  }
  QList<QStringList> cells;
  qsizetype height = 1;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    QStringList lines;
    for (const QString& part : spelled(columns[i].text).split(QLatin1Char('\n')))
      lines += wrapTextNative(part, widths[i]);
    height = std::max(height, lines.size());
    cells << lines;
  }
  for (qsizetype line = 0; line < height; ++line) {
    out_ += ESC;
    out_ += 'a';
    out_ += static_cast<char>(0);
    QList<DrawnCell> drawn;
    int x = 0;
    for (qsizetype i = 0; i < columns.size(); ++i) {
      const QString cell = line < cells[i].size() ? cells[i][line] : QString();
      drawn << DrawnCell{fit(cell, widths[i], columns[i].style.align), x, columns[i].style};
      x += widths[i];
    }
    if (std::any_of(drawn.cbegin(), drawn.cend(), [](const DrawnCell& c) { return beyondLatin1(c.text); }) &&
        canDrawText()) {
      appendRaster(out_, drawnLine(drawn, cpl_ * kDotsPerChar));
      continue;
    }
    for (qsizetype i = 0; i < columns.size(); ++i) {
      style(columns[i].style);
      const QString cell = line < cells[i].size() ? cells[i][line] : QString();
      out_ += encodeText(fit(cell, widths[i], columns[i].style.align));
    }
    out_ += LF;
  }
}

void EscPosEncoder::feed(int lines) {
  out_ += ESC;
  out_ += 'd';
  out_ += static_cast<char>(std::clamp(lines, 0, 255));
}

void EscPosEncoder::emptyLines(int lines) { out_ += QByteArray(std::max(lines, 0), LF); }

void EscPosEncoder::image(const QImage& source) {
  if (source.isNull()) return;
  out_ += ESC;
  out_ += 'a';
  out_ += static_cast<char>(1);
  appendRaster(out_, source);
}

void EscPosEncoder::cut() {
  emptyLines(5);
  out_ += GS;
  out_ += 'V';
  out_ += static_cast<char>(0x30);
}

}  // namespace tallimor
