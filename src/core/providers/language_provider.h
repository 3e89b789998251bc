#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tallimor {

// The built-in table of translated labels: language key -> (English label ->
// text shown). It is data (resources/translations.json) so that translators
// edit it without touching code. Every language has the common labels of the
// menus; French also has every fixed text of the screens a cashier meets.
// A label a language lacks shows in English.
class LanguageTranslations {
 public:
  // Reads a table file; an unreadable or malformed file gives an empty table
  // (every label shows in English) and one log line.
  static LanguageTranslations load(const QString& path);
  // The table shipped with the program.
  static const LanguageTranslations& builtIn();
  // The built-in table's text for `label` in `language`; the label itself
  // when the language or the label is not in the table. Case-sensitive.
  static QString translate(const QString& label, const QString& language);

  QString lookup(const QString& label, const QString& language) const;
  // Whether `text` is what the table shows for some label in `language`:
  // a text already translated, not to be looked up again.
  bool isShownIn(const QString& text, const QString& language) const;
  static bool isTranslation(const QString& text, const QString& language);
  // Language keys in the table's order.
  const QStringList& languages() const { return languages_; }
  bool isEmpty() const { return table_.isEmpty(); }

 private:
  QStringList languages_;
  QHash<QString, QHash<QString, QString>> table_;
  QHash<QString, QSet<QString>> shown_;
};

// The interface language: a key of the translation table, kept under
// `app_language`.
class LanguageNotifier : public StateNotifier<QString> {
 public:
  static inline const QString kKey = QStringLiteral("app_language");
  static inline const QString kDefault = QStringLiteral("English");

  LanguageNotifier();

  // Publishes the new language at once, then stores it. Any text is taken.
  // False when the store did not take it (logged; the language stays for
  // this run).
  bool changeLanguage(const QString& language);
  QString tr(const QString& label) const { return LanguageTranslations::translate(label, state()); }

 private:
  void _loadLanguage();
};

extern const Provider<LanguageNotifier> languageProvider;

}  // namespace tallimor
