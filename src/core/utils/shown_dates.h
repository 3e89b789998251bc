#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// Dates as a person reads them, one way per kind, the same on every screen:
// a bill's day as its receipt prints it, a chosen day in a heading, a moment
// with its time. Month and day names are written in the language the screens
// are shown in ("16 déc. 2026" on French screens).
namespace tallimor::shown_dates {

// Follows the language the screens are shown in (a key of the language
// table): names are written as that language writes them from now on.
void setLanguage(const QString& language);
// How the shown language writes month and day names and times: French for
// the French table, English otherwise (the table's own language).
QLocale locale();
// Whether a time of day reads on a 24-hour clock: when the shop chose it,
// and always in a language whose own way it is (French writes "16:05", never
// "4:05 PM"; its readers do not read AM and PM).
bool timesIn24Hours(bool shopChoosesIt);

// A bill's day, as the receipt prints it by default ("16-12-26"). Digits
// only: the same in every language, as on the paper.
inline const QString kBillDay = QStringLiteral("dd-MM-yy");

inline QString billDay(const QDate& day) { return QLocale::c().toString(day, kBillDay); }
// A bill's day and time ("16-12-26 4:05 PM").
inline QString billMoment(const QDateTime& at) {
  return QLocale::c().toString(at, kBillDay + QStringLiteral(" h:mm AP"));
}
// A day named in a heading or a list ("16 Dec 2026").
inline QString longDay(const QDate& day) { return locale().toString(day, QStringLiteral("dd MMM yyyy")); }
// A moment named in a list ("16 Dec 2026, 04:05 PM", or "16 Dec 2026, 16:05"
// on a 24-hour clock).
inline QString longMoment(const QDateTime& at, bool twentyFourHour = false) {
  return locale().toString(at, twentyFourHour ? QStringLiteral("dd MMM yyyy, HH:mm")
                                              : QStringLiteral("dd MMM yyyy, hh:mm AP"));
}
// A time of day ("4:05 PM", or "16:05" on a 24-hour clock).
inline QString timeOfDay(const QTime& t, bool twentyFourHour) {
  return locale().toString(t, twentyFourHour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
}
// A day with its weekday, where the weekday matters ("Wed, 16 Dec 2026").
inline QString weekdayAndDay(const QDate& day) {
  return locale().toString(day, QStringLiteral("ddd, dd MMM yyyy"));
}
// A month as a calendar's heading names it ("December 2026").
inline QString month(const QDate& day) { return locale().toString(day, QStringLiteral("MMMM yyyy")); }
// A day of this year where room is short, a title or a chip ("16 Dec").
inline QString shortDay(const QDate& day) { return locale().toString(day, QStringLiteral("dd MMM")); }
// A recent moment where room is short, a line under a name ("16 Dec, 04:05 PM").
inline QString shortMoment(const QDateTime& at, bool twentyFourHour = false) {
  return shortDay(at.date()) + QStringLiteral(", ") +
         locale().toString(at.time(), twentyFourHour ? QStringLiteral("HH:mm") : QStringLiteral("hh:mm AP"));
}

}  // namespace tallimor::shown_dates
