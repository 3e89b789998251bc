#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

// Dates as a person reads them, one way per kind, the same on every screen:
// a bill's day as its receipt prints it, a chosen day in a heading, a moment
// with its time. Written with English month names, as the screens' words
// are until the language table turns them.
namespace tallimor::shown_dates {

// A bill's day, as the receipt prints it by default ("16-12-26").
inline const QString kBillDay = QStringLiteral("dd-MM-yy");

inline QString billDay(const QDate& day) { return QLocale::c().toString(day, kBillDay); }
// A bill's day and time ("16-12-26 4:05 PM").
inline QString billMoment(const QDateTime& at) {
  return QLocale::c().toString(at, kBillDay + QStringLiteral(" h:mm AP"));
}
// A day named in a heading or a list ("16 Dec 2026").
inline QString longDay(const QDate& day) { return QLocale::c().toString(day, QStringLiteral("dd MMM yyyy")); }
// A moment named in a list ("16 Dec 2026, 04:05 PM", or "16 Dec 2026, 16:05"
// on a 24-hour clock).
inline QString longMoment(const QDateTime& at, bool twentyFourHour = false) {
  return QLocale::c().toString(at, twentyFourHour ? QStringLiteral("dd MMM yyyy, HH:mm")
                                                  : QStringLiteral("dd MMM yyyy, hh:mm AP"));
}
// A time of day ("4:05 PM", or "16:05" on a 24-hour clock).
inline QString timeOfDay(const QTime& t, bool twentyFourHour) {
  return QLocale::c().toString(t, twentyFourHour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
}
// A day of this year where room is short, a title or a chip ("16 Dec").
inline QString shortDay(const QDate& day) { return QLocale::c().toString(day, QStringLiteral("dd MMM")); }

}  // namespace tallimor::shown_dates
