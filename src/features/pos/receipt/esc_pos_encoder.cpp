/*
 * Collects ESC/POS printer commands and text in out_, each call appending its bytes behind the
 * earlier ones, so the order of calls is the order on paper. Rows are laid out here with spaces:
 * cells are wrapped to their column's width, padded and written line by line. Text leaves as one
 * byte per character.
 */
#include "features/pos/receipt/esc_pos_encoder.h"

#include <algorithm>

namespace tallimor {

namespace {
constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char LF = 0x0A;

// Text that is too long comes back uncut, so callers wrap it first. When centring, the odd space
// goes to the right: 3 characters in 8 get 2 before and 3 after.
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

// Fills lines greedily. A word's trailing space does not count against the width: "hello world"
// fits in 11, while 10 breaks it in two. Empty text gives no lines at all.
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
      // A word wider than the line is cut hard: 25 characters at width 10 give two full lines, and
      // the last 5 start the next one.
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

// Characters up to 0xFF go out as their Latin-1 byte. Control characters are dropped, since an ESC
// inside a name would otherwise start a printer command.
QByteArray EscPosEncoder::encodeText(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == u'\n') {
      out += LF;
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

// Bold and size are both sent each time, because the printer keeps a style until told otherwise.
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

void EscPosEncoder::text(const QString& text, PrintStyle s) {
  out_ += ESC;
  out_ += 'a';
  // The enum's value is the command's argument, so Left, Center and Right must stay 0, 1 and 2.
  out_ += static_cast<char>(s.align);
  style(s);
  out_ += encodeText(text);
  out_ += LF;
}

// Columns are given in twelfths of the line, and the last takes what rounding leaves: 32
// characters with units 5, 4, 3 become 13, 10 and 9.
void EscPosEncoder::row(const QList<PrintColumn>& columns) {
  QList<int> widths;
  int used = 0;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const int w = i + 1 == columns.size() ? cpl_ - used : cpl_ * columns[i].units / 12;
    widths << std::max(w, 1);
    used += w;
  }
  QList<QStringList> cells;
  // Starts at 1, so a row of empty cells still prints a blank line.
  qsizetype height = 1;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    QStringList lines;
    // Line breaks are split first, as the wrapping knows only spaces. An empty part adds no line,
    // so "a\n\nb" takes two.
    for (const QString& part : columns[i].text.split(QLatin1Char('\n'))) lines += wrapTextNative(part, widths[i]);
    height = std::max(height, lines.size());
    cells << lines;
  }
  for (qsizetype line = 0; line < height; ++line) {
    // Left alignment for the whole line, since the padding already places each cell and the
    // printer must not shift it again.
    out_ += ESC;
    out_ += 'a';
    out_ += static_cast<char>(0);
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
  // The argument is a single byte, hence the limit of 255.
  out_ += static_cast<char>(std::clamp(lines, 0, 255));
}

void EscPosEncoder::emptyLines(int lines) { out_ += QByteArray(std::max(lines, 0), LF); }

void EscPosEncoder::image(const QImage& source) {
  if (source.isNull()) return;
  // A fixed 32-bit format, so that the scan lines below can be read as QRgb.
  const QImage img = source.convertToFormat(QImage::Format_ARGB32);
  const int w = img.width();
  const int h = std::min(img.height(), 0xFFFF);
  // Rounded up to whole bytes: 20 pixels need 3, and the 4 spare bits stay white.
  const int rowBytes = (w + 7) / 8;
  out_ += ESC;
  out_ += 'a';
  out_ += static_cast<char>(1);
  out_ += GS;
  out_ += 'v';
  out_ += '0';
  out_ += static_cast<char>(0);
  // Sizes go low byte first: a height of 300 is sent as 0x2C, 0x01. That is why the height is
  // capped at 0xFFFF.
  out_ += static_cast<char>(rowBytes & 0xFF);
  out_ += static_cast<char>((rowBytes >> 8) & 0xFF);
  out_ += static_cast<char>(h & 0xFF);
  out_ += static_cast<char>((h >> 8) & 0xFF);
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int b = 0; b < rowBytes; ++b) {
      uchar byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = b * 8 + bit;
        if (x >= w) break;
        const QRgb p = line[x];
        // Dark and at least half opaque prints black. The leftmost pixel is the top bit: x = 10
        // sets 0x20 in byte 1.
        if (qAlpha(p) >= 128 && qGray(p) < 128) byte |= static_cast<uchar>(0x80 >> bit);
      }
      out_ += static_cast<char>(byte);
    }
  }
}

void EscPosEncoder::cut() {
  // Moves the last printed lines past the cutter, which sits beyond the print head.
  emptyLines(5);
  out_ += GS;
  out_ += 'V';
  out_ += static_cast<char>(0x30);
}

}  // namespace tallimor
