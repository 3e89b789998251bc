#pragma once

#include <QList>
#include <QString>

namespace tallimor {

// One interface language as the picker shows it: the translation table's key
// (kept as stored, preferences hold it), the title of its tile, and the
// language's own name under the title.
struct LanguageChoice {
  QString name;
  QString native;
  QString shownName;
};

// The 21 languages in the picker's order.
const QList<LanguageChoice>& languageChoices();

// The index of the choice whose name equals `key`, letter case aside; -1 when
// none does.
int selectedLanguageIndex(const QString& key);

}  // namespace tallimor
