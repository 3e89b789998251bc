/*
 * Keeps one locale for the whole program, which the date helpers read at each call.
 */
#include "core/utils/shown_dates.h"

namespace tallimor::shown_dates {
namespace {

QLocale& shownLocale() {
  static QLocale locale(QLocale::English);
  return locale;
}

}  // namespace

void setLanguage(const QString& language) {
  // Matches the exact key; any other text gives English.
  shownLocale() = language == QStringLiteral("Française") ? QLocale(QLocale::French, QLocale::France)
                                                          : QLocale(QLocale::English);
}

QLocale locale() { return shownLocale(); }

bool timesIn24Hours(bool shopChoosesIt) {
  // Qt marks AM/PM in a time pattern with the letters AP, so a pattern without an A is a 24-hour
  // one.
  return shopChoosesIt || !locale().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('A'), Qt::CaseInsensitive);
}

}  // namespace tallimor::shown_dates
