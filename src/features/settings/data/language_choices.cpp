/*
 * Builds the picker's fixed list of languages once and finds a stored key in it. The list order is
 * the index that selectedLanguageIndex returns, so moving a pair changes those indexes.
 */
#include "features/settings/data/language_choices.h"

namespace tallimor {

namespace {
QList<LanguageChoice> build() {
  const char* const pairs[][2] = {
      {"English", "ENGLISH"}, {"عربي", "عربي"},       {"Française", "Français"},   {"Española", "ESPAÑOLA"},
      {"हिंदी", "हिंदी"},         {"বাঙালি", "বাঙালি"},         {"Filipino", "FILIPINO"},     {"Melayu", "MELAYU"},
      {"Portuguesa", "PORTUGUESA"}, {"Русский", "РУССКИЙ"}, {"ಕನ್ನಡ", "ಕನ್ನಡ"},            {"తెలుగు", "తెలుగు"},
      {"தமிழ்", "தமிழ்"},       {"मराठी", "मराठी"},       {"日本語", "日本語"},           {"中文", "中文"},
      {"Deutsche", "DEUTSCHE"}, {"Bahasa Indonesia", "BAHASA INDONESIA"}, {"עברית", "עברית"},
      {"Kiswahili", "KISWAHILI"}, {"Türkçe", "TÜRKÇE"}};
  QList<LanguageChoice> out;
  for (const auto& p : pairs) {
    const QString key = QString::fromUtf8(p[0]);
    // The key "Française" is the adjective; the language is "Français".
    const QString shown = key == QStringLiteral("Française") ? QStringLiteral("Français") : key;
    // For the third pair this gives name "Française", native "Français" and shownName "Français";
    // only the name is compared with a stored key.
    out.append({key, QString::fromUtf8(p[1]), shown});
  }
  return out;
}
}  // namespace

const QList<LanguageChoice>& languageChoices() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const QList<LanguageChoice> all = build();
  return all;
}

// "française" gives 2, while "Français" gives -1, because the shown name is not searched.
int selectedLanguageIndex(const QString& key) {
  const auto& all = languageChoices();
  for (int i = 0; i < all.size(); ++i)
    if (all[i].name.toLower() == key.toLower()) return i;
  return -1;
}

}  // namespace tallimor
