#pragma once

#include <QList>
#include <QString>

namespace tallimor {

// What the program sets up for a shop in one country: currency, date pattern,
// tax setting and switch, tax registration label, dialling prefix, time zone.
// The rows are compiled in; nothing edits or loads them.
struct CountryPresetModel {
  QString country;
  QString code;
  QString flag;  // the two regional indicator symbols of `code`
  QString currencySymbol;
  QString currencyCode;
  QString currencyName;
  QString taxName;
  double taxRate = 0;
  QString taxDisplay;  // "-" where the country has no such tax
  QString taxLabel;
  QString phonePrefix;
  QString dateFormat;
  QString timezone;
  bool enableGst = false;
  int decimalPlaces = 2;

  // The 22 rows in the order the country list shows them.
  static const QList<CountryPresetModel>& presets();
  // First row whose name or code equals the text, letter case aside; India
  // (the first row) when none does.
  static const CountryPresetModel& findByName(const QString& name);
  static const CountryPresetModel& findByCode(const QString& code);
  // The flag emoji of a two-letter code.
  static QString flagOf(const QString& code);
  // The rows a search text picks, in table order: name, code, currency code
  // and symbol, dialling prefix or tax name contain the trimmed, lower-cased
  // text; every row for an empty text.
  static QList<CountryPresetModel> search(const QString& text);
};

}  // namespace tallimor
