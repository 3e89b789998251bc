#include "features/receipts/logic/esc_pos_encoder.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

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

// Blanks a reflowed row keeps between two values.
constexpr int kReflowGap = 2;

bool isFigure(const QString& text) {
  static const QRegularExpression figure(QStringLiteral("^[-+]?(Rs\\.? ?)?\\d[\\d,]*(\\.\\d+)?%?$"));
  return figure.match(text).hasMatch();
}

// A figure stands two blanks clear of the words before it, one of another
// figure; any other value one blank.
int blanksBefore(const QString& before, const QString& value) {
  if (!isFigure(value)) return 1;
  return isFigure(before) ? 1 : 2;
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

namespace {
// How much of a word too long for its line fits on it without parting an
// emoji's halves or a letter from its marks: either part alone would draw as
// nothing or as a stray sign.
qsizetype wholeCharactersWithin(const QString& word, int width) {
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
  qsizetype cut = 0;
  for (qsizetype at = characters.toNextBoundary(); at > 0 && at <= width; at = characters.toNextBoundary()) cut = at;
  if (cut > 0) return cut;
  // One character wider than the whole line (marks heaped on a letter): cut it
  // at the line's end, still never between the halves of a pair.
  return width > 1 && word.at(width - 1).isHighSurrogate() ? width - 1 : width;
}
}  // namespace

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
        const qsizetype cut = wholeCharactersWithin(word, width);
        lines << word.left(cut);
        word = word.mid(cut);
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
  const int cells = std::max(cpl_ / widthFactor(s.size), 1);
  for (const QString& part : text.split(QLatin1Char('\n'))) {
    if (part.size() <= cells) {
      textLine(part, s);
      continue;
    }
    for (const QString& line : wrapTextNative(part, cells)) textLine(line, s);
  }
}

void EscPosEncoder::textLine(const QString& text, const PrintStyle& s) {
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

// A piece of a printed line: `text`, already padded to its cells, from cell
// `column` on.
struct EscPosEncoder::Placed {
  QString text;
  int column = 0;
  PrintStyle style;
};

QList<EscPosEncoder::PlacedLine> EscPosEncoder::fixedRow(const QList<PrintColumn>& columns,
                                                         const QList<int>& widths) const {
  QList<QStringList> cells;
  qsizetype height = 1;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    QStringList lines;
    for (const QString& part : spelled(columns[i].text).split(QLatin1Char('\n'))) {
      if (part.isEmpty()) continue;
      if (!columns[i].wraps) {
        if (part.size() > widths[i]) return {};
        lines << part;
      } else {
        // A word the column cannot hold whole is laid out over the line instead.
        const QStringList words = part.split(QLatin1Char(' '));
        if (std::any_of(words.cbegin(), words.cend(), [&](const QString& w) { return w.size() > widths[i]; })) return {};
        lines += wrapTextNative(part, widths[i]);
      }
    }
    height = std::max(height, lines.size());
    cells << lines;
  }
  QList<PlacedLine> out;
  for (qsizetype line = 0; line < height; ++line) {
    PlacedLine placed;
    int x = 0;
    int lastEnd = -1;
    QString lastText;
    for (qsizetype i = 0; i < columns.size(); ++i) {
      const QString cell = line < cells[i].size() ? cells[i][line] : QString();
      const QString padded = fit(cell, widths[i], columns[i].style.align);
      placed << Placed{padded, x, columns[i].style};
      const QString shown = cell.trimmed();
      if (!shown.isEmpty()) {
        const int start = x + static_cast<int>(padded.indexOf(shown));
        // A value run into the text before it reads as one word with it.
        if (lastEnd >= 0 && start - lastEnd < blanksBefore(lastText, shown)) return {};
        lastEnd = start + static_cast<int>(shown.size());
        lastText = shown;
      }
      x += widths[i];
    }
    out << placed;
  }
  return out;
}

QList<EscPosEncoder::PlacedLine> EscPosEncoder::reflowedRow(const QList<PrintColumn>& columns,
                                                            const QList<int>& widths) const {
  struct Piece {
    QString text;
    qsizetype column = 0;
  };
  // Pieces gathered line by line: each value whole, two blanks after the one
  // before it; one that does not fit goes to the next line.
  QList<QList<Piece>> lines;
  QList<bool> continued;
  QList<Piece> current;
  int used = 0;
  auto flush = [&](bool next) {
    if (!current.isEmpty()) {
      lines << current;
      continued << next;
    }
    current.clear();
    used = 0;
  };
  bool moved = false;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const QString text = spelled(columns[i].text).split(QLatin1Char('\n')).join(QLatin1Char(' ')).trimmed();
    if (text.isEmpty()) continue;
    if (text.size() > cpl_) {
      // Longer than the paper: its words take lines of their own.
      flush(moved);
      for (const QString& l : wrapTextNative(text, cpl_)) {
        lines << QList<Piece>{{l, i}};
        continued << (i > 0);
      }
      moved = true;
      continue;
    }
    const int need = current.isEmpty() ? int(text.size()) : used + kReflowGap + int(text.size());
    if (need > cpl_) {
      flush(moved);
      moved = true;
      current << Piece{text, i};
      used = int(text.size());
    } else {
      current << Piece{text, i};
      used = need;
    }
  }
  flush(moved);

  QList<int> starts;
  int at = 0;
  for (int w : widths) {
    starts << at;
    at += w;
  }
  QList<PlacedLine> out;
  for (qsizetype n = 0; n < lines.size(); ++n) {
    const QList<Piece>& pieces = lines[n];
    // Where each piece would stand in its own column; a value carried to a
    // line of its own stands at the right edge.
    QList<int> pos;
    for (const Piece& p : pieces) {
      const PrintColumn& c = columns[p.column];
      const int len = int(p.text.size());
      const int end = std::min(starts[p.column] + widths[p.column], cpl_);
      int want = starts[p.column];
      if (continued[n] || c.style.align == PrintAlign::Right) want = end - len;
      else if (c.style.align == PrintAlign::Center) want = starts[p.column] + (widths[p.column] - len) / 2;
      if (continued[n] && pieces.size() == 1) want = cpl_ - len;
      // A name or a note keeps to the left edge of its column where it can.
      if (c.wraps) want = starts[p.column];
      pos << want;
    }
    // Pushed right past the piece before it, then pulled back inside the paper.
    for (qsizetype j = 0; j < pieces.size(); ++j) {
      pos[j] = std::max(pos[j], 0);
      if (j > 0) pos[j] = std::max(pos[j], pos[j - 1] + int(pieces[j - 1].text.size()) + kReflowGap);
    }
    for (qsizetype j = pieces.size() - 1; j >= 0; --j) {
      const int limit = j + 1 < pieces.size() ? pos[j + 1] - kReflowGap : cpl_;
      pos[j] = std::min(pos[j], limit - int(pieces[j].text.size()));
    }
    PlacedLine placed;
    int x = 0;
    for (qsizetype j = 0; j < pieces.size(); ++j) {
      QString text = QString(pos[j] - x, QLatin1Char(' ')) + pieces[j].text;
      if (j + 1 == pieces.size()) text = text.leftJustified(cpl_ - x);
      placed << Placed{text, x, columns[pieces[j].column].style};
      x = pos[j] + int(pieces[j].text.size());
    }
    out << placed;
  }
  return out;
}

void EscPosEncoder::emitPlaced(const PlacedLine& line) {
  out_ += ESC;
  out_ += 'a';
  out_ += static_cast<char>(0);
  if (std::any_of(line.cbegin(), line.cend(), [](const Placed& p) { return beyondLatin1(p.text); }) && canDrawText()) {
    QList<DrawnCell> drawn;
    for (const Placed& p : line) drawn << DrawnCell{p.text, p.column, p.style};
    appendRaster(out_, drawnLine(drawn, cpl_ * kDotsPerChar));
    return;
  }
  for (const Placed& p : line) {
    style(p.style);
    out_ += encodeText(p.text);
  }
  out_ += LF;
}

void EscPosEncoder::row(const QList<PrintColumn>& columns) {
  if (columns.isEmpty()) return;
  QList<int> widths;
  int used = 0;
  for (qsizetype i = 0; i < columns.size(); ++i) {
    const int w = i + 1 == columns.size() ? cpl_ - used : cpl_ * columns[i].units / 12;
    widths << std::max(w, 1);
    used += w;
  }
  QList<PlacedLine> lines = fixedRow(columns, widths);
  if (lines.isEmpty()) lines = reflowedRow(columns, widths);
  for (const PlacedLine& l : lines) emitPlaced(l);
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
