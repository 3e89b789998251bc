#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace tallimor::test {

// The program's sources (src/, the demo's answers left out) by path relative
// to src/, each as its text: read once per test binary.
const QHash<QString, QString>& programSources();

// Every "/api/..." text in the program's sources.
QSet<QString> routeTextsInSources();

// The texts the program writes in its sources as words a person reads: every
// string literal with a word of two letters or more (include lines left
// out). `whole` holds them as written; `filled` matches one whose "%1"... has
// been filled with values.
// `joined` holds those the program joins to other texts with "+": pieces of
// a sentence built in code ("Hall: " + name), longest first.
struct ProgramTexts {
  QSet<QString> whole;
  QRegularExpression filled;
  QStringList joined;
};
const ProgramTexts& programTexts();

// Every test the test sources define, as "Suite.Name".
const QSet<QString>& testNamesInSources();

}  // namespace tallimor::test
