/*
 * Turns English labels into the text of the chosen interface language and keeps that choice
 * between runs. load() reads a JSON table into three structures that share their language keys:
 * the order to list them in, the label-to-text map and the set of texts shown. builtIn() loads the
 * bundled table once, and the static helpers and tr() look labels up in it. LanguageNotifier
 * starts with its default and then takes the stored language.
 */
#include "core/providers/language_provider.h"

#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallimor {

const Provider<LanguageNotifier> languageProvider{QStringLiteral("languageProvider"),
                                                  [](ProviderContainer&) { return std::make_shared<LanguageNotifier>(); }};

LanguageTranslations LanguageTranslations::load(const QString& path) {
  LanguageTranslations t;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    TWARN(lcUi) << "Translation table unreadable, labels stay English: " << path << ": " << f.errorString();
    return t;
  }
  QJsonParseError err{};
  // A parse failure yields a null document whose object() is empty, so the table can be taken out
  // before the error is looked at.
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
  const QJsonObject table = doc.object().value(QStringLiteral("table")).toObject();
  if (err.error != QJsonParseError::NoError || table.isEmpty()) {
    TWARN(lcUi) << "Translation table unreadable, labels stay English: " << path << ": "
                << (err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("no table"));
    return t;
  }
  for (const QJsonValue& v : doc.object().value(QStringLiteral("languages")).toArray()) {
    if (table.contains(v.toString())) t.languages_ << v.toString();
  }
  for (auto it = table.begin(); it != table.end(); ++it) {
    QHash<QString, QString> inner;
    const QJsonObject labels = it.value().toObject();
    // operator[] adds the language even when it has no usable label, so shown_ gets the same keys
    // as table_.
    QSet<QString>& shown = t.shown_[it.key()];
    for (auto l = labels.begin(); l != labels.end(); ++l) {
      if (!l.value().isString()) continue;
      inner.insert(l.key(), l.value().toString());
      shown.insert(l.value().toString());
    }
    t.table_.insert(it.key(), inner);
    // A language missing from the "languages" list comes after the listed ones, in the sorted key
    // order of QJsonObject: the list [French] with tables for English and French gives French,
    // English.
    if (!t.languages_.contains(it.key())) t.languages_ << it.key();
  }
  return t;
}

const LanguageTranslations& LanguageTranslations::builtIn() {
  // Loaded on first use and kept for the run, also when loading failed and the table is empty.
  static const LanguageTranslations table = load(QStringLiteral(":/translations.json"));
  return table;
}

QString LanguageTranslations::translate(const QString& label, const QString& language) {
  return builtIn().lookup(label, language);
}

QString LanguageTranslations::lookup(const QString& label, const QString& language) const {
  const auto inner = table_.constFind(language);
  if (inner == table_.cend()) return label;
  return inner->value(label, label);
}

bool LanguageTranslations::isShownIn(const QString& text, const QString& language) const {
  const auto shown = shown_.constFind(language);
  return shown != shown_.cend() && shown->contains(text);
}

bool LanguageTranslations::isTranslation(const QString& text, const QString& language) {
  return builtIn().isShownIn(text, language);
}

LanguageNotifier::LanguageNotifier() : StateNotifier<QString>(kDefault) { _loadLanguage(); }

void LanguageNotifier::_loadLanguage() {
  // The store is read in memory; a value of another type counts as absent.
  if (auto stored = PreferencesStore::instance()->getString(kKey)) setState(*stored);
}

bool LanguageNotifier::changeLanguage(const QString& language) {
  setState(language);
  if (PreferencesStore::instance()->setString(kKey, language)) return true;
  TWARN(lcSettings) << "Could not store the interface language: " << PreferencesStore::instance()->lastError();
  return false;
}

}  // namespace tallimor
