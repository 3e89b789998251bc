#pragma once

#include <QString>
#include <QStringList>

namespace tallimor {

// `pattern` with %1 to %99 replaced by `args`, in one pass: an argument that
// holds "%2" (a product named so) stays as it is. Texts made of words and
// values keep their pattern apart so the words can be shown in another
// language and filled the same way.
QString filledText(const QString& pattern, const QStringList& args);

// Such a text, kept as its pattern and values until it is shown.
struct FilledText {
  QString pattern;
  QStringList args;
  QString english() const { return filledText(pattern, args); }
  bool operator==(const FilledText&) const = default;
};

// Each text as it reads in English.
QStringList englishOf(const QList<FilledText>& texts);

}  // namespace tallimor
