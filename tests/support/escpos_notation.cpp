/*
 * Turns a handwritten notation of ESC/POS into bytes, and byte streams back into forms a test can
 * compare. A fixture goes from path lookup through file reading to the parser, which calls itself
 * for included files. The way back runs through walk(), which splits a stream into text, commands
 * and raster images and hands them to callbacks; the description, the printed lines and the images
 * differ only in those callbacks. Unreadable notation or a missing file throws.
 */
#include "support/escpos_notation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <stdexcept>

namespace tallimor::test {

namespace {

// Always throws, and the parser counts on that: it has no return after a call. The number counts
// lines within the file being parsed, so an included file starts again at 1.
void fail(int line, const QString& why) {
  throw std::runtime_error(QStringLiteral("escpos notation line %1: %2").arg(line).arg(why).toStdString());
}

// Throws instead of returning nothing, so a missing fixture cannot pass for an empty stream.
QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path).toStdString());
  return f.readAll();
}

}  // namespace

QString escPosFixturePath(const QString& name) {
  // The compiler may name this file relative to the build folder, so the
  // fixtures are looked for above the test program and the working folder.
  const QString rel = QStringLiteral("tests/fixtures/escpos/");
  for (QString start : {QCoreApplication::applicationDirPath(), QDir::currentPath(),
                        QFileInfo(QStringLiteral(__FILE__)).absolutePath()}) {
    for (QDir dir(start);; ) {
      // Tests for the fixture folder, not the file itself: the first folder found on the way up
      // wins, even if the name is not in it.
      if (dir.exists(rel)) return dir.absoluteFilePath(rel + name);
      if (!dir.cdUp()) break;
    }
  }
  // No folder was found. The path is returned all the same, so that loading it fails with a
  // message that names it.
  return QDir::current().absoluteFilePath(rel + name);
}

QByteArray loadEscPosFixture(const QString& name) {
  const QString path = escPosFixturePath(name);
  return parseEscPosNotation(QString::fromUtf8(readFile(path)), QFileInfo(path).absolutePath());
}

// Tokens are read line by line and no state passes from one line to the next. A line break in the
// notation adds no byte; only LF does. For example, ESC a 1 gives the bytes 1B 61 01.
QByteArray parseEscPosNotation(const QString& text, const QString& baseDir) {
  QByteArray out;
  int lineNo = 0;
  for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
    ++lineNo;
    const QString line = rawLine;
    qsizetype i = 0;
    auto skipSpace = [&] {
      while (i < line.size() && line[i].isSpace()) ++i;
    };
    while (true) {
      skipSpace();
      // A # starts a comment only where a token could start; within quotes or inside a token it is
      // an ordinary character.
      if (i >= line.size() || line[i] == QLatin1Char('#')) break;
      if (line[i] == QLatin1Char('"')) {
        QString s;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          const QChar c = line[i++];
          // A backslash takes the next character as it stands, so \" is a quote and \n is the
          // letter n, not a line feed.
          if (c == QLatin1Char('\\') && i < line.size()) {
            s += line[i++];
          } else if (c == QLatin1Char('"')) {
            closed = true;
            break;
          } else {
            s += c;
          }
        }
        if (!closed) fail(lineNo, QStringLiteral("unclosed text"));
        // Suffixes: :L<n>, :R<n>, *<n>
        static const QRegularExpression suffix(QStringLiteral("^(:([LR])(\\d+)|\\*(\\d+))"));
        auto m = suffix.match(line.mid(i));
        // Suffixes apply from left to right, each to the result so far: "ab":L4*2 pads to four and
        // then doubles, giving eight characters. Padding never shortens a text that is already
        // wider.
        while (m.hasMatch()) {
          if (!m.captured(2).isEmpty()) {
            const int w = m.captured(3).toInt();
            s = m.captured(2) == QLatin1String("L") ? s.leftJustified(w, QLatin1Char(' '))
                                                   : s.rightJustified(w, QLatin1Char(' '));
          } else {
            s = s.repeated(m.captured(4).toInt());
          }
          i += m.capturedLength();
          m = suffix.match(line.mid(i));
        }
        out += s.toLatin1();
        continue;
      }
      qsizetype end = i;
      while (end < line.size() && !line[end].isSpace()) ++end;
      const QString tok = line.mid(i, end - i);
      i = end;
      if (tok == QLatin1String("INCLUDE")) {
        skipSpace();
        qsizetype e = i;
        while (e < line.size() && !line[e].isSpace()) ++e;
        const QString name = line.mid(i, e - i);
        i = e;
        // The name is relative to the folder of the file that includes it, since each level passes
        // on its own folder. Includes must not form a circle, as each one recurses.
        const QString path = QDir(baseDir).absoluteFilePath(name);
        out += parseEscPosNotation(QString::fromUtf8(readFile(path)), QFileInfo(path).absolutePath());
        continue;
      }
      if (tok.startsWith(QLatin1String("HEX:"))) {
        QString body = tok.mid(4);
        int times = 1;
        if (const qsizetype star = body.indexOf(QLatin1Char('*')); star >= 0) {
          times = body.mid(star + 1).toInt();
          body = body.left(star);
        }
        const QByteArray hex = body.toLatin1();
        // toInt gives 0 for a count it cannot read, so the check on times catches that as well as
        // a count of zero.
        if (hex.size() % 2 || times < 1) fail(lineNo, QStringLiteral("bad hex ") + tok);
        out += QByteArray::fromHex(hex).repeated(times);
        continue;
      }
      QString name = tok;
      int repeat = 1;
      const qsizetype star = tok.indexOf(QLatin1Char('*'));
      // A star in first place is no repeat sign, so a lone * stands for its own byte. This also
      // keeps name non-empty for the at(0) calls below.
      if (star > 0) {
        name = tok.left(star);
        bool ok = false;
        repeat = tok.mid(star + 1).toInt(&ok);
        if (!ok) fail(lineNo, QStringLiteral("bad repeat ") + tok);
      }
      QByteArray b;
      bool ok = false;
      // The order matters: numbers are tried before single characters, so 1 is the byte 01, while
      // the printed digit 1 (byte 31 in hex) has to be written in quotes.
      if (name == QLatin1String("ESC")) b = QByteArray(1, 0x1B);
      else if (name == QLatin1String("GS")) b = QByteArray(1, 0x1D);
      else if (name == QLatin1String("LF")) b = QByteArray(1, 0x0A);
      else if (name.startsWith(QLatin1String("0x")) && (name.mid(2).toInt(&ok, 16), ok)) b = QByteArray(1, char(name.mid(2).toInt(nullptr, 16)));
      else if (name.at(0).isDigit() && (name.toInt(&ok), ok)) b = QByteArray(1, char(name.toInt()));
      else if (name.size() == 1) b = QByteArray(1, char(name.at(0).toLatin1()));
      else fail(lineNo, QStringLiteral("unknown token ") + tok);
      out += b.repeated(repeat);
    }
  }
  return out;
}

namespace {

// Walks a stream command by command.
template <typename OnText, typename OnCommand, typename OnImage>
void walk(const QByteArray& b, OnText onText, OnCommand onCommand, OnImage onImage) {
  qsizetype i = 0;
  // A parameter beyond the end of the stream reads as 0 instead of reaching outside the array.
  auto at = [&](qsizetype k) { return k < b.size() ? static_cast<uchar>(b[k]) : 0; };
  while (i < b.size()) {
    const uchar c = at(i);
    if (c == 0x1B && i + 1 < b.size()) {
      const char op = b[i + 1];
      // ESC @ has no parameter and takes two bytes; other ESC commands are taken as three, with
      // one parameter. A command of another length needs its own case, or the bytes after it are
      // read out of step.
      if (op == '@') {
        onCommand(QStringLiteral("ESC @"), op, 0);
        i += 2;
      } else {
        onCommand(QStringLiteral("ESC %1 %2").arg(QChar(op)).arg(at(i + 2)), op, at(i + 2));
        i += 3;
      }
    } else if (c == 0x1D && i + 1 < b.size()) {
      const char op = b[i + 1];
      if (op == 'v') {
        // Both sizes are sent low byte first: 2C 01 is 44 + 256 = 300. The header takes 8 bytes,
        // so an image 48 bytes wide with 24 rows moves i on by 8 + 1152 = 1160.
        const int xb = at(i + 4) | (at(i + 5) << 8);
        const int rows = at(i + 6) | (at(i + 7) << 8);
        const QByteArray data = b.mid(i + 8, qsizetype(xb) * rows);
        onImage(xb, rows, data);
        i += 8 + qsizetype(xb) * rows;
      } else {
        onCommand(QStringLiteral("GS %1 0x%2").arg(QChar(op)).arg(at(i + 2), 2, 16, QLatin1Char('0')), op, at(i + 2));
        i += 3;
      }
    } else {
      qsizetype e = i;
      while (e < b.size() && b[e] != 0x0A && static_cast<uchar>(b[e]) != 0x1B && static_cast<uchar>(b[e]) != 0x1D) ++e;
      // The line feed is reported with the text before it and consumed here, so a blank line
      // arrives as empty text with lf set.
      const bool lf = e < b.size() && b[e] == 0x0A;
      onText(QString::fromLatin1(b.mid(i, e - i)), lf);
      i = lf ? e + 1 : e;
    }
  }
}

}  // namespace

QStringList describeEscPos(const QByteArray& bytes) {
  QStringList lines;
  QString cur;
  auto add = [&](const QString& t) { cur += (cur.isEmpty() ? QString() : QStringLiteral(" ")) + t; };
  auto flush = [&] {
    if (!cur.isEmpty()) lines << cur;
    cur.clear();
  };
  walk(
      bytes,
      [&](const QString& text, bool lf) {
        if (!text.isEmpty()) add(QLatin1Char('"') + text + QLatin1Char('"'));
        if (lf) {
          add(QStringLiteral("LF"));
          flush();
        }
      },
      [&](const QString& cmd, char op, int) {
        // These commands stand on a line of their own. Others join the text they precede, as in
        // ESC a 1 "MY SHOP" LF.
        if (op == '@' || op == 'd' || op == 'V') {
          flush();
          lines << cmd;
        } else {
          add(cmd);
        }
      },
      [&](int xb, int rows, const QByteArray& data) {
        flush();
        lines << QStringLiteral("GS v 0x30 0 [%1x%2] HEX:%3").arg(xb).arg(rows).arg(QString::fromLatin1(data.toHex()));
      });
  // Keeps a last line that ended without a line feed.
  flush();
  return lines;
}

::testing::AssertionResult sameEscPos(const QByteArray& expected, const QByteArray& actual) {
  // The bytes alone decide; the descriptions below serve only the failure message.
  if (expected == actual) return ::testing::AssertionSuccess();
  const QStringList e = describeEscPos(expected);
  const QStringList a = describeEscPos(actual);
  qsizetype first = 0;
  while (first < e.size() && first < a.size() && e[first] == a[first]) ++first;
  auto out = ::testing::AssertionFailure();
  out << "streams differ from printed line " << first + 1 << " (expected " << e.size() << " lines, got " << a.size()
      << ")\n";
  // Shows up to two equal lines before the difference and stops before first + 40: with first at
  // 5, k runs from 3 to at most 44. The signed type lets first - 2 go below zero, where max lifts
  // it to 0.
  for (qsizetype k = std::max<qsizetype>(0, first - 2); k < std::max(e.size(), a.size()) && k < first + 40; ++k) {
    const QString l = k < e.size() ? e[k] : QStringLiteral("<none>");
    const QString r = k < a.size() ? a[k] : QStringLiteral("<none>");
    out << (l == r ? "  = " : "  - ") << l.toStdString() << "\n";
    if (l != r) out << "  + " << r.toStdString() << "\n";
  }
  return out;
}

QList<PrintedLine> printedLines(const QByteArray& bytes) {
  QList<PrintedLine> out;
  // Lives across lines, since a style stays in force until a later command changes it.
  PrintedLine style;
  QString cur;
  bool open = false;
  walk(
      bytes,
      [&](const QString& text, bool lf) {
        if (!open) {
          style.text.clear();
          open = true;
        }
        cur += text;
        if (lf) {
          // The style is copied at the line feed, so the last setting before it counts for the
          // whole line. Text not followed by a line feed is not returned.
          PrintedLine l = style;
          l.text = cur;
          out << l;
          cur.clear();
          open = false;
        }
      },
      [&](const QString&, char op, int v) {
        // Only the command letter is compared, so ESC ! and GS ! both set size.
        if (op == 'a') style.align = v;
        if (op == 'E') style.bold = v != 0;
        if (op == '!') style.size = v;
      },
      [&](int xb, int rows, const QByteArray&) {
        // An image becomes an entry at once, without waiting for a line feed, and takes the style
        // then in force.
        PrintedLine l = style;
        l.text = QStringLiteral("[image %1x%2]").arg(xb).arg(rows);
        out << l;
      });
  return out;
}

QStringList printedTexts(const QByteArray& bytes) {
  QStringList out;
  for (const PrintedLine& l : printedLines(bytes)) out << l.text;
  return out;
}

QList<QImage> rasterImages(const QByteArray& bytes) {
  QList<QImage> out;
  walk(
      bytes, [](const QString&, bool) {}, [](const QString&, char, int) {},
      [&](int xb, int rows, const QByteArray& data) {
        QImage img(xb * 8, rows, QImage::Format_RGB32);
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < xb * 8; ++x) {
            // Each byte holds eight dots with the highest bit leftmost. With 48 bytes per row, the
            // dot at x 10, y 1 is in byte 48 + 1 = 49 under the mask 0x80 >> 2 = 0x20.
            const bool black = static_cast<uchar>(data[y * xb + x / 8]) & (0x80 >> (x % 8));
            img.setPixel(x, y, black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
          }
        out << img;
      });
  return out;
}

}  // namespace tallimor::test
