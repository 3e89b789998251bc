#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace tallimor::test {

// The program's sources (src/, the demo's answers left out) by path relative
// to src/, each as its text: read once per test binary.
const QHash<QString, QString>& programSources();

// Every "/api/..." text in the program's sources.
QSet<QString> routeTextsInSources();

// Every test the test sources define, as "Suite.Name".
const QSet<QString>& testNamesInSources();

}  // namespace tallimor::test
