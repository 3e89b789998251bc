/*
 * Builds the filled text character by character; only the pattern is scanned, and englishOf
 * applies the same fill to a whole list.
 */
#include "core/utils/filled_text.h"

namespace tallimor {

QString filledText(const QString& pattern, const QStringList& args) {
  QString out;
  out.reserve(pattern.size() + 16);
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1].isDigit()) {
      qsizetype j = i + 1;
      int n = 0;
      while (j < pattern.size() && j < i + 3 && pattern[j].isDigit()) n = n * 10 + pattern[j++].digitValue();
      // At most two digits count, so %123 is argument 12 followed by a 3. A number with no
      // argument, such as %0, stays as written.
      if (n >= 1 && n <= args.size()) {
        out += args[n - 1];
        i = j - 1;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

QStringList englishOf(const QList<FilledText>& texts) {
  QStringList out;
  out.reserve(texts.size());
  for (const FilledText& t : texts) out << t.english();
  return out;
}

}  // namespace tallimor
