/*
 * Reads the program's and the tests' own source text and pulls out, by pattern matching, the
 * routes, the texts a person may read and the test names. The file contents, the collected texts
 * and the test names are built on first use and kept in function-local statics, so later calls are
 * cheap and the returned references stay valid. The text search goes over the sources twice: first
 * line by line for whole and filled texts, then over rejoined code for the pieces joined with "+".
 */
#include "support/source_texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace tallimor::test {
namespace {

// Finds the repository from this file's compiled-in path, going up two folders from tests/support.
// Moving this file to another depth means changing the "/../../" as well.
QString repoPath(const QString& folder) {
  return QDir(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../") + folder).absolutePath();
}

// Keys are paths relative to `root`. A file that cannot be opened is left out without an error,
// and a missing folder gives an empty result.
QHash<QString, QString> textsUnder(const QString& root) {
  QHash<QString, QString> out;
  QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) out.insert(QDir(root).relativeFilePath(file), QString::fromUtf8(f.readAll()));
  }
  return out;
}

}  // namespace

const QHash<QString, QString>& programSources() {
  static const QHash<QString, QString> texts = [] {
    QHash<QString, QString> all = textsUnder(repoPath(QStringLiteral("src")));
    // The demo's answers name every route without sending any.
    all.removeIf([](const auto& it) { return it.key().startsWith(QLatin1String("core/network/demo")); });
    return all;
  }();
  return texts;
}

QSet<QString> routeTextsInSources() {
  // The route must start right after the opening quote; the capture runs to the next quote and
  // leaves both quotes out.
  static const QRegularExpression literal(QStringLiteral(R"re("(/api/[^"]*)")re"));
  QSet<QString> out;
  for (const QString& text : programSources())
    for (auto m = literal.globalMatch(text); m.hasNext();) out.insert(m.next().captured(1));
  return out;
}

namespace {

// A C++ literal's text as the program holds it.
QString unescaped(const QString& raw) {
  QString out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    const QChar c = raw[++i];
    if (c == QLatin1Char('n')) out += QLatin1Char('\n');
    else if (c == QLatin1Char('t')) out += QLatin1Char('\t');
    else if (c == QLatin1Char('u') || c == QLatin1Char('U')) {
      const int digits = c == QLatin1Char('u') ? 4 : 8;
      const char32_t code = raw.mid(i + 1, digits).toUInt(nullptr, 16);
      out += QString::fromUcs4(&code, 1);
      i += digits;
    } else {
      // Covers \" and \\, where the character after the backslash stands for itself.
      out += c;
    }
  }
  return out;
}

// `line` up to a "//" comment outside a literal: a comment quotes texts the
// program never shows.
QString withoutComment(const QString& line) {
  bool inLiteral = false;
  for (qsizetype i = 0; i + 1 < line.size(); ++i) {
    // Steps over the escaped character too, so that \" does not count as the literal's end.
    if (inLiteral && line[i] == QLatin1Char('\\')) {
      ++i;
      continue;
    }
    if (line[i] == QLatin1Char('"')) inLiteral = !inLiteral;
    if (!inLiteral && line[i] == QLatin1Char('/') && line[i + 1] == QLatin1Char('/')) return line.left(i);
  }
  return line;
}

}  // namespace

const ProgramTexts& programTexts() {
  static const ProgramTexts texts = [] {
    // An escaped pair is taken as one unit, so \" stays inside the literal.
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    // Markup ("</b> &nbsp;") is no word a person reads.
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|&[a-z]+;"));
    ProgramTexts out;
    QStringList patterns;
    for (const QString& source : programSources()) {
      for (const QString& line : source.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("#include"))) continue;
        for (auto m = literal.globalMatch(withoutComment(line)); m.hasNext();) {
          const QString text = unescaped(m.next().captured(1)).trimmed();
          if (!text.contains(word)) continue;
          if (!text.contains(placeholder)) {
            out.whole.insert(text);
            continue;
          }
          // One word around a value ("%1 Bill") reads like too many names;
          // markup around values ("<span style='color:…'>%1</span>") is no
          // word a person reads.
          QString words = text;
          // Only what is left after removing placeholders and markup is counted: "Bill %1 of %2"
          // leaves "Bill" and "of", which makes two and is kept.
          words.remove(placeholder).remove(markup);
          int count = 0;
          for (auto w = word.globalMatch(words); w.hasNext(); w.next()) ++count;
          if (count < 2) continue;
          QStringList parts = text.split(placeholder);
          // Each fixed part is escaped so that brackets or dots in it match literally. "Bill %1 of
          // %2" then matches "Bill 7 of 9", but not with an empty value, as ".+" needs at least
          // one character.
          for (QString& part : parts) part = QRegularExpression::escape(part);
          patterns << parts.join(QStringLiteral(".+"));
        }
      }
    }
    // A literal joined with "+", itself or wrapped in a QString maker.
    static const QRegularExpression joinedAfter(
        QStringLiteral(R"re(\+\s*(?:(?:QStringLiteral|QLatin1String|QString|QString::fromUtf8)\s*\(\s*)?"((?:[^"\\\n]|\\.)*)")re"));
    // The last lookahead keeps "++" from being taken for a join.
    static const QRegularExpression joinedBefore(
        QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)"\s*\)?\s*\+(?!\+))re"));
    for (const QString& source : programSources()) {
      QStringList lines;
      for (const QString& line : source.split(QLatin1Char('\n')))
        if (!line.trimmed().startsWith(QLatin1String("#include"))) lines << withoutComment(line);
      // The lines are put together again because a "+" and its literal may stand on different
      // lines, which the patterns' \s* can cross.
      const QString code = lines.join(QLatin1Char('\n'));
      for (const QRegularExpression* joined : {&joinedAfter, &joinedBefore})
        for (auto m = joined->globalMatch(code); m.hasNext();) {
          const QString text = unescaped(m.next().captured(1)).trimmed();
          // Markup is removed from a copy for the word check only; the stored text keeps it. Texts
          // with placeholders are left to `filled`.
          if (QString(text).remove(markup).contains(word) && !text.contains(placeholder)) out.joined << text;
        }
    }
    // A literal with "+" on both sides is found by both patterns.
    out.joined.removeDuplicates();
    std::sort(out.joined.begin(), out.joined.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    patterns.removeDuplicates();
    // The group makes ^ and $ hold for every alternative; without it they would bind only the
    // first and the last.
    out.filled.setPattern(QStringLiteral("^(?:%1)$").arg(patterns.join(QLatin1Char('|'))));
    // Lets a filled-in value contain line breaks.
    out.filled.setPatternOptions(QRegularExpression::DotMatchesEverythingOption);
    out.filled.optimize();
    return out;
  }();
  return texts;
}

const QSet<QString>& testNamesInSources() {
  static const QSet<QString> names = [] {
    // Takes TEST, TEST_F and TEST_P, also when the names stand on the next line.
    static const QRegularExpression test(QStringLiteral(R"(\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\))"));
    QSet<QString> out;
    for (const QString& text : textsUnder(repoPath(QStringLiteral("tests"))))
      for (auto m = test.globalMatch(text); m.hasNext();) {
        const auto found = m.next();
        out.insert(found.captured(1) + QLatin1Char('.') + found.captured(2));
      }
    return out;
  }();
  return names;
}

}  // namespace tallimor::test
