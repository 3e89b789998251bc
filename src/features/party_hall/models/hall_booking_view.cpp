/*
 * Derives display texts and badges from the raw JSON of a booking. Stored values that cannot be
 * parsed are shown as they stand, so odd data stays visible in a list instead of vanishing. The
 * badges rest on the advance and on the decoration choices in the notes payload, and the time slot
 * is composed from two separately formatted ends. The functions only read the booking they are
 * given.
 */
#include "features/party_hall/models/hall_booking_view.h"

#include "core/utils/json_read.h"
#include "core/utils/shown_dates.h"
#include "features/party_hall/models/hall_booking.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace tallimor::hall_booking_view {

QString shownNote(const QJsonObject& booking) {
  const QString notes = json::readText(booking.value(QLatin1String("notes"))).value_or(QString());
  const qsizetype at = notes.lastIndexOf(hall_booking::kPayloadMark);
  return at < 0 ? notes : notes.left(at).remove(hall_booking::kPayloadMark).trimmed();
}

bool isPaid(const QJsonObject& booking) { return hall_booking::advance(booking) > 0; }

bool isDecorated(const QJsonObject& booking) {
  const QString notes = json::readText(booking.value(QLatin1String("notes"))).value_or(QString());
  // Every form booking carries its choices: they decide, not the words.
  if (notes.contains(hall_booking::kPayloadMark)) {
    const hall_booking::Decorations d = hall_booking::readNotes(booking).choices;
    // The main switch alone is not enough: enabled with nothing chosen does not count as
    // decorated, nor do choices left ticked while it is off.
    return d.enabled && (d.balloons || d.hangingPhotos || d.floorBalloons || d.banner || !d.foilName.isEmpty() ||
                         !d.custom.isEmpty());
  }
  // Notes without the mark are judged by their words, in either case: "Birthday Party" counts.
  const QString visible = notes.toLower();
  return visible.contains(QLatin1String("decor")) || visible.contains(QLatin1String("party"));
}

QStringList badges(const QJsonObject& booking) {
  QStringList out;
  if (isPaid(booking)) out << QStringLiteral("Paid");
  if (isDecorated(booking)) out << QStringLiteral("Decorations");
  if (out.isEmpty()) out << QStringLiteral("Free");
  return out;
}

QString advanceText(double advance) {
  QString text = QString::number(advance, 'g', 17);
  // The shortest text that reads back as the same number.
  for (int digits = 1; digits <= 17; ++digits) {
    // Precision grows until the text reads back as the same number, so 1250.5 stops at five
    // digits.
    const QString shorter = QString::number(advance, 'g', digits);
    if (shorter.toDouble() == advance) {
      text = shorter;
      break;
    }
  }
  // Round amounts stop early in exponent form: 500 matches at one digit as "5e+02" and is
  // rewritten here as "500.0".
  if (text.contains(QLatin1Char('e'))) text = QString::number(advance, 'f', 1);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

QString listTime(const QJsonValue& value, bool twentyFourHour) {
  if (value.isUndefined() || value.isNull()) return {};
  const QString text = json::readText(value).value_or(QString());
  QTime t;
  // The test is for capitals only. "6:30 pm" takes the other branch, where "30 pm" is no number,
  // and is returned unchanged.
  if (text.contains(QLatin1String("AM")) || text.contains(QLatin1String("PM"))) {
    if (!twentyFourHour) return text;
    // The C locale keeps AM and PM readable whatever language the system runs in. The first form
    // that fits ends the search, so "6:30 PM" becomes 18:30.
    for (const QString& form : {QStringLiteral("h:mm AP"), QStringLiteral("hh:mm AP"), QStringLiteral("h:mm:ss AP")})
      if (t = QLocale::c().toTime(text.trimmed(), form); t.isValid()) break;
  } else {
    const QStringList parts = text.split(QLatin1Char(':'));
    bool okH = false, okM = false;
    if (parts.size() >= 2) t = QTime(parts[0].toInt(&okH), parts[1].toInt(&okM));
    // Also reached with fewer than two parts, where both flags are still false; the text is then
    // returned as stored.
    if (!okH || !okM) t = QTime();
  }
  return t.isValid() ? shown_dates::timeOfDay(t, twentyFourHour) : text;
}

QJsonValue timeValue(const QJsonObject& booking, const char* key, const char* fallback) {
  const QJsonValue v = booking.value(QLatin1String(key));
  // A stored null counts as missing, so the fallback key still gets its chance.
  return v.isUndefined() || v.isNull() ? booking.value(QLatin1String(fallback)) : v;
}

QString timeSlot(const QJsonObject& booking, bool twentyFourHour) {
  QStringList ends;
  for (const QString& t : {listTime(timeValue(booking, "start_time", "startTime"), twentyFourHour),
                           listTime(timeValue(booking, "end_time", "endTime"), twentyFourHour)})
    if (!t.isEmpty()) ends << t;
  return ends.join(QStringLiteral(" - "));
}

QString listDate(const QJsonObject& booking) {
  const QString stored = json::readText(booking.value(QLatin1String("booking_date"))).value_or(QString());
  // Only the first ten characters are parsed, so "2025-02-10T18:30:00" is read as its day.
  const QDate day = QDate::fromString(stored.left(10), Qt::ISODate);
  return day.isValid() ? shown_dates::longDay(day) : stored;
}

}  // namespace tallimor::hall_booking_view
