/*
 * Turns the texts of a quick booking into values and back. Times and decoration choices are
 * recovered from what was written on the bill, so the readers depend on the exact line names and
 * on where counts and letters stand in them. The summary is plain text built from a filled struct,
 * and the link builder then packs such a text into a chat address. Nothing here keeps state
 * between calls.
 */
#include "features/party_hall/logic/quick_booking.h"

#include "core/utils/json_read.h"
#include "core/utils/paise.h"

#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace tallimor::quick_booking {

// Reads the first word as the clock and the second as the half of the day; seconds and further
// words are ignored. "12:15 am" gives 0:15 and "2:05 PM" gives 14:05, while "10:30AM" without the
// space fails because "30AM" is no number.
std::optional<QTime> parseTime(const QString& text) {
  const QStringList words = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.isEmpty()) return std::nullopt;
  const QStringList parts = words[0].split(QLatin1Char(':'));
  if (parts.size() < 2) return std::nullopt;
  bool okH = false, okM = false;
  int hour = parts[0].toInt(&okH);
  const int minute = parts[1].toInt(&okM);
  if (!okH || !okM) return std::nullopt;
  if (words.size() > 1) {
    const QString half = words[1].toLower();
    if (half == QLatin1String("pm") && hour < 12) hour += 12;
    if (half == QLatin1String("am") && hour == 12) hour = 0;
  }
  // QTime does the range check, so 25:00 or 10:75 ends up as no time.
  const QTime t(hour, minute);
  return t.isValid() ? std::optional(t) : std::nullopt;
}

QString shortTime(const std::optional<QTime>& t) {
  return t ? QLocale(QLocale::English).toString(*t, QStringLiteral("h:mm AP")) : QString();
}

hall_booking::Decorations decorationsFromLines(const QJsonArray& lines, const PartyHall& hall) {
  hall_booking::Decorations d;
  static const QRegularExpression digitsInBrackets(QStringLiteral("\\((\\d+)\\)"));
  static const QRegularExpression foilInBrackets(QStringLiteral("\\(([^)\\n]*)\\)"));
  for (const QJsonValue& v : lines) {
    const QString name = json::readText(v.toObject().value(QLatin1String("name"))).value_or(QString());
    if (name == QLatin1String("Balloons")) {
      d.enabled = d.balloons = true;
    } else if (name == QLatin1String("Floor Balloons")) {
      d.enabled = d.floorBalloons = true;
    } else if (name == QLatin1String("Happy Birthday Banner")) {
      d.enabled = d.banner = true;
    } else if (name.startsWith(QLatin1String("Hanging Photos"))) {
      d.enabled = d.hangingPhotos = true;
      // The lines the dialogs write carry the count as the quantity, not in the name.
      const qint64 qty = json::readWhole(v.toObject().value(QLatin1String("qty")), 0);
      // A number in brackets wins over the quantity: "Hanging Photos (20)" with quantity 1 gives
      // "20". Without brackets a quantity of 20 gives "20", and 0 leaves the count empty.
      if (const auto m = digitsInBrackets.match(name); m.hasMatch()) d.hangingPhotosCount = m.captured(1);
      else if (qty > 0) d.hangingPhotosCount = QString::number(qty);
    } else if (name.startsWith(QLatin1String("Foil Balloon Names"))) {
      d.enabled = true;
      // The letters stand on the line's second row; the brackets on its first
      // hold the letter price, which must not come back as letters.
      const qsizetype br = name.indexOf(QLatin1Char('\n'));
      // Only a line without a second row falls back to the brackets, so "Foil Balloon Names
      // (ANNA)" gives "ANNA".
      if (br >= 0) d.foilName = name.mid(br + 1).trimmed();
      else if (const auto m = foilInBrackets.match(name); m.hasMatch()) d.foilName = m.captured(1);
    } else {
      for (const QJsonValue& c : hall.settings.value(QLatin1String("customDecorations")).toArray()) {
        const QString custom = json::readText(c.toObject().value(QLatin1String("name"))).value_or(QString());
        // An empty name is skipped because every text starts with it. Matching the start lets a
        // line carry more text after the decoration's name.
        if (custom.isEmpty() || !name.startsWith(custom)) continue;
        d.enabled = true;
        if (!d.custom.contains(custom)) d.custom << custom;
      }
    }
  }
  return d;
}

QString summaryText(const Summary& s) {
  return QStringLiteral("Party Hall Booking Details:\nName: ") + s.name + QStringLiteral("\nPhone: ") + s.contact +
         QStringLiteral("\nDate: ") + QLocale(QLocale::English).toString(s.date, QStringLiteral("MMM dd, yyyy")) +
         QStringLiteral("\nTime: ") + shortTime(s.start) + QStringLiteral(" to ") + shortTime(s.end) +
         QStringLiteral("\nTotal: Rs.") + moneyText(s.total) + QStringLiteral("\nAdvance: Rs.") +
         s.advance + QStringLiteral("\nBalance: Rs.") + moneyText(s.balance) +
         QStringLiteral("\nNotes: ") + s.notes;
}

std::optional<QUrl> chatLink(const QString& base, const QString& contact, const QString& text) {
  QString digits;
  for (const QChar c : contact.trimmed())
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  if (digits.isEmpty()) return std::nullopt;
  if (digits.size() == 10) digits.prepend(QStringLiteral("91"));
  QString root = base.trimmed();
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  // The text is percent-encoded before joining, so a line break or "&" in it cannot cut the `text`
  // parameter short. Strict parsing turns a malformed base into an invalid address, and so into no
  // link.
  const QUrl url = QUrl::fromEncoded(root.toUtf8() + '/' + digits.toLatin1() + "?text=" + QUrl::toPercentEncoding(text),
                                     QUrl::StrictMode);
  return url.isValid() ? std::optional(url) : std::nullopt;
}

}  // namespace tallimor::quick_booking
