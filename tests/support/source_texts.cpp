#include "support/source_texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tallimor::test {
namespace {

QString repoPath(const QString& folder) {
  return QDir(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../") + folder).absolutePath();
}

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
  static const QRegularExpression literal(QStringLiteral(R"re("(/api/[^"]*)")re"));
  QSet<QString> out;
  for (const QString& text : programSources())
    for (auto m = literal.globalMatch(text); m.hasNext();) out.insert(m.next().captured(1));
  return out;
}

const QSet<QString>& testNamesInSources() {
  static const QSet<QString> names = [] {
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
