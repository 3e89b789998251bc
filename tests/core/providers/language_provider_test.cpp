/*
 * Checks the table that turns English labels into the chosen language, and the notifier that
 * remembers the choice. A lookup needs the exact label and the exact language name, and gives the
 * label back when there is no entry. LanguageNotifier keeps the chosen name in the preferences
 * under kKey and applies it in tr(). A restart is imitated by reopening the preferences file and
 * reading the provider from a new container.
 */
#include "core/providers/language_provider.h"

#include "core/state/provider_container.h"
#include "support/app_test.h"
#include "support/log_capture.h"

namespace tallimor {
namespace {

using LanguageTest = test::AppTest;

TEST_F(LanguageTest, TableHoldsTwentyOneLanguagesInOrderEachWithTheCommonLabels) {
  const LanguageTranslations& t = LanguageTranslations::builtIn();
  // These names are the lookup keys and also the values stored as the user's choice. "Française"
  // is such a key, although the label shown for it reads "Langue - Français". After a renamed key,
  // a till that stored the old name would show English labels, as "Esperanto" does in the last
  // test.
  const QStringList expected = {
      QStringLiteral("English"), QStringLiteral("தமிழ்"), QStringLiteral("हिंदी"), QStringLiteral("عربي"),
      QStringLiteral("Française"), QStringLiteral("Española"), QStringLiteral("বাঙালি"), QStringLiteral("Filipino"),
      QStringLiteral("Melayu"), QStringLiteral("Portuguesa"), QStringLiteral("Русский"), QStringLiteral("ಕನ್ನಡ"),
      QStringLiteral("తెలుగు"), QStringLiteral("मराठी"), QStringLiteral("日本語"), QStringLiteral("中文"),
      QStringLiteral("Deutsche"), QStringLiteral("Bahasa Indonesia"), QStringLiteral("עברית"),
      QStringLiteral("Kiswahili"), QStringLiteral("Türkçe")};
  EXPECT_EQ(t.languages(), expected);
  const QStringList labels = {QStringLiteral("Reports"), QStringLiteral("Logout"), QStringLiteral("I want to sell..."),
                              QStringLiteral("Roles & Permissions"), QStringLiteral("Inventory Mgmt.")};
  // Every language translates every label: none falls back to English by a
  // missing entry (a few read the same, like "Feedback" in German).
  for (const QString& lang : expected) {
    // English is left out because its text may equal the label: "Reports" gives "Reports", which
    // the inequality below would report as an error.
    if (lang == QLatin1String("English")) continue;
    for (const QString& label : labels) EXPECT_NE(t.lookup(label, lang), label) << lang.toStdString() << " " << label.toStdString();
  }
}

TEST_F(LanguageTest, RowsForChoosingALanguageAreExact) {
  // The fields are plain UTF-8 pointers, so they can go straight into the failure message and are
  // converted with fromUtf8 for the lookup.
  struct Row { const char* lang; const char* select; const char* cont; const char* name; };
  const Row rows[] = {
      {"English", "Select Language", "Continue", "Language - English"},
      {"தமிழ்", "மொழியைத் தேர்ந்தெடு", "தொடரவும்", "மொழி - தமிழ்"},
      {"हिंदी", "भाषा चुनें", "जारी रखें", "भाषा - हिंदी"},
      {"عربي", "اختر اللغة", "متابعة", "اللغة - العربية"},
      {"Française", "Choisir langue", "Continuer", "Langue - Français"},
      {"Española", "Seleccionar idioma", "Continuar", "Idioma - Español"},
      {"বাঙালি", "ভাষা নির্বাচন", "চালিয়ে যান", "ভাষা - বাংলা"},
      {"Filipino", "Pumili ng Wika", "Magpatuloy", "Wika - Filipino"},
      {"Melayu", "Pilih Bahasa", "Teruskan", "Bahasa - Melayu"},
      {"Portuguesa", "Selecionar idioma", "Continuar", "Idioma - Português"},
      {"Русский", "Выберите язык", "Продолжить", "Язык - Русский"},
      {"ಕನ್ನಡ", "ಭಾಷೆ ಆಯ್ಕೆ", "ಮುಂದುವರಿಸಿ", "ಭಾಷೆ - ಕನ್ನಡ"},
      {"తెలుగు", "భాష ఎంచుకోండి", "కొనసాగించు", "భాష - తెలుగు"},
      {"मराठी", "भाषा निवडा", "पुढे जा", "भाषा - मराठी"},
      {"日本語", "言語選択", "次へ", "言語 - 日本語"},
      {"中文", "选择语言", "继续", "语言 - 中文"},
      {"Deutsche", "Sprache wählen", "Weiter", "Sprache - Deutsch"},
      {"Bahasa Indonesia", "Pilih Bahasa", "Lanjutkan", "Bahasa - Indonesia"},
      {"עברית", "בחר שפה", "המשך", "שפה - עברית"},
      {"Kiswahili", "Chagua Lugha", "Endelea", "Lugha - Kiswahili"},
      {"Türkçe", "Dil Seçin", "Devam", "Dil - Türkçe"},
  };
  for (const Row& r : rows) {
    const QString lang = QString::fromUtf8(r.lang);
    EXPECT_EQ(LanguageTranslations::translate(QStringLiteral("Select Language"), lang), QString::fromUtf8(r.select)) << r.lang;
    EXPECT_EQ(LanguageTranslations::translate(QStringLiteral("Continue"), lang), QString::fromUtf8(r.cont)) << r.lang;
    // "Language - English" is a key as a whole; the name inside it is not replaced separately. For
    // "Deutsche" the entry gives "Sprache - Deutsch", although the key of that language is spelled
    // differently.
    EXPECT_EQ(LanguageTranslations::translate(QStringLiteral("Language - English"), lang), QString::fromUtf8(r.name)) << r.lang;
  }
}

TEST_F(LanguageTest, LookupsAreExactWithTheLabelAsFallback) {
  struct Case { const char* label; const char* lang; const char* shown; };
  // English goes through the table too, which is how "Customers Management" becomes "Customers".
  // The rows with equal label and result show the fallback for an unknown label, a different case,
  // an unknown language and a label with a value added to it.
  const Case cases[] = {
      {"Customers Management", "English", "Customers"},
      {"Table Management", "English", "Tables"},
      {"Returned Receipt", "English", "Returns"},
      {"Reports", "English", "Reports"},
      {"Reports", "தமிழ்", "அறிக்கைகள்"},
      {"Reports", "हिंदी", "रिपोर्ट्स"},
      {"Reports", "Française", "Rapports"},
      {"Counter", "Française", "Caisse"},
      {"Reports", "Deutsche", "Berichte"},
      {"Counter", "Deutsche", "Kasse"},
      {"Settings", "Deutsche", "Einstellungen"},
      {"Select Country", "Deutsche", "Select Country"},  // not a key
      {"Select Country", "日本語", "Select Country"},
      {"reports", "Deutsche", "reports"},                // case-sensitive
      {"Reports", "Klingon", "Reports"},                 // unknown language
      {"Reports: 5", "Deutsche", "Reports: 5"},          // composed text
      {"Complete Payment", "Française", "Valider le paiement"},  // French has the till's own labels
      {"Complete Payment", "Deutsche", "Complete Payment"},      // others show them in English
  };
  for (const Case& c : cases) {
    // Label and language both have to be decoded as UTF-8; read as Latin-1, "日本語" would match no
    // key and the test would see the fallback.
    EXPECT_EQ(LanguageTranslations::translate(QString::fromUtf8(c.label), QString::fromUtf8(c.lang)),
              QString::fromUtf8(c.shown))
        << c.label << " / " << c.lang;
  }
}

TEST_F(LanguageTest, UnreadableOrMalformedTableLeavesEnglishAndLogs) {
  // The text ends after the "Deutsche" key, so this file can be opened but not parsed. The other
  // path in the loop is not written at all, which covers the second way to fail.
  writeBytes(dataPath(QStringLiteral("broken.json")), "{\"table\": {\"Deutsche\": ");
  for (const QString& path : {dataPath(QStringLiteral("missing.json")), dataPath(QStringLiteral("broken.json"))}) {
    // A new capture for each path keeps the message logged for the first file from satisfying the
    // check for the second.
    test::LogCapture log;
    const LanguageTranslations t = LanguageTranslations::load(path);
    EXPECT_TRUE(t.isEmpty());
    // A failed load still returns a table that can be asked; being empty, it answers with the
    // label itself.
    EXPECT_EQ(t.lookup(QStringLiteral("Settings"), QStringLiteral("Deutsche")), QStringLiteral("Settings"));
    EXPECT_TRUE(log.contains(QStringLiteral("Translation table unreadable"))) << path.toStdString();
  }
}

TEST_F(LanguageTest, ChosenLanguageRelabelsAtOnceAndSurvivesARestart) {
  {
    // The inner block ends the life of this container and its notifier before the store is
    // reopened, so the second container cannot take the language from them.
    ProviderContainer c;
    LanguageNotifier& lang = c.read(languageProvider);
    EXPECT_EQ(lang.state(), QStringLiteral("English"));
    EXPECT_EQ(lang.tr(QStringLiteral("Customers Management")), QStringLiteral("Customers"));
    EXPECT_TRUE(lang.changeLanguage(QStringLiteral("Deutsche")));
    // No reload lies between the change and this lookup: the next tr() already uses the new
    // language.
    EXPECT_EQ(lang.tr(QStringLiteral("Settings")), QStringLiteral("Einstellungen"));
  }
  // Opening the same path again makes the later read depend on what reached the file, not on
  // values the earlier store object held in memory.
  PreferencesStore::setInstance(PreferencesStore::open(prefs().filePath()));
  ProviderContainer again;
  EXPECT_EQ(again.read(languageProvider).state(), QStringLiteral("Deutsche"));
}

TEST_F(LanguageTest, StoredValueOfAnotherTypeOrUnknownKey) {
  // The key exists but holds a number, which cannot name a language, so the notifier starts in
  // English as if nothing were stored.
  prefs().setInt(LanguageNotifier::kKey, 3);
  EXPECT_EQ(LanguageNotifier().state(), QStringLiteral("English"));
  // An old key not in the table is kept; its labels show in English.
  prefs().setString(LanguageNotifier::kKey, QStringLiteral("Esperanto"));
  // Built after the key was written, because the state checked below is the one it takes from the
  // store at the start.
  LanguageNotifier old;
  EXPECT_EQ(old.state(), QStringLiteral("Esperanto"));
  EXPECT_EQ(old.tr(QStringLiteral("Settings")), QStringLiteral("Settings"));
}

}  // namespace
}  // namespace tallimor
