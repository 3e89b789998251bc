/*
 * Packs a booking's decoration choices and total into its notes text and unpacks them again. The
 * writer puts readable text first, then the mark, then compact JSON; both readers split at the
 * last mark, so the key names and the mark must stay the same on the two sides. Reading is
 * lenient: a broken payload costs the choices or the total, never the visible text. The remaining
 * helpers fix the formats of dates, times and the update body.
 */
#include "features/party_hall/models/hall_booking.h"

#include "core/utils/json_read.h"
#include "features/party_hall/logic/booking_clash.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor::hall_booking {

// With "Cake at 6" typed and balloons chosen, the result is "Cake at 6", a new row "| Decorations:
// Balloons", then the mark and the payload. The payload is written even when decorations are off,
// since it also carries the total.
QString buildNotes(const QString& typed, const Decorations& d, double total, bool withCustom) {
  // The mark in typed text would make it read as the payload.
  QString text = QString(typed).remove(kPayloadMark).trimmed();
  if (d.enabled) {
    QStringList names;
    if (d.balloons) names << QStringLiteral("Balloons");
    if (d.hangingPhotos) names << QStringLiteral("Hanging Photos");
    if (d.floorBalloons) names << QStringLiteral("Floor Balloons");
    if (d.banner) names << QStringLiteral("Birthday Banner");
    if (!d.foilName.isEmpty()) names << QStringLiteral("Foil Name: ") + d.foilName.trimmed();
    names << d.custom;
    if (!names.isEmpty()) text += QStringLiteral("\n| Decorations: ") + names.join(QStringLiteral(", "));
  }
  bool ok = false;
  // A count that is no whole number is stored as 0, which readNotes turns back into an empty
  // field.
  const int count = d.hangingPhotosCount.trimmed().toInt(&ok);
  QJsonObject payload{{QStringLiteral("grand_total"), total},
                      {QStringLiteral("is_decoration_enabled"), d.enabled},
                      {QStringLiteral("has_balloons"), d.balloons},
                      {QStringLiteral("has_hanging_photos"), d.hangingPhotos},
                      {QStringLiteral("hanging_photos_count"), ok ? count : 0},
                      {QStringLiteral("has_floor_balloons"), d.floorBalloons},
                      {QStringLiteral("has_banner"), d.banner},
                      {QStringLiteral("foil_name"), d.foilName.trimmed()}};
  // The custom names still stand in the readable line above when they are kept out of the payload;
  // readNotes then finds no key and returns an empty list.
  if (withCustom) payload.insert(QStringLiteral("custom_decorations"), QJsonArray::fromStringList(d.custom));
  // Trimming again drops the leading line break that the decorations line brings when nothing was
  // typed.
  return text.trimmed() + kPayloadMark + QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

ReadNotes readNotes(const QJsonObject& booking) {
  ReadNotes out;
  const QString notes = json::readText(booking.value(QLatin1String("notes"))).value_or(QString());
  if (!notes.contains(kPayloadMark)) {
    out.visible = notes;
    return out;
  }
  // The payload is what follows the last mark; whatever came before is text.
  const qsizetype at = notes.lastIndexOf(kPayloadMark);
  // Earlier marks are dropped but the text around them is kept: "a", mark, "b", mark, payload
  // shows as "ab".
  out.visible = notes.left(at).remove(kPayloadMark).trimmed();
  const QJsonDocument doc = QJsonDocument::fromJson(notes.mid(at + kPayloadMark.size()).toUtf8());
  if (!doc.isObject()) return out;
  const QJsonObject p = doc.object();
  // Only a JSON true switches a choice on; a missing key, 1 or "true" reads as off.
  auto flag = [&p](const char* key) { return p.value(QLatin1String(key)).toBool(false); };
  Decorations& d = out.choices;
  d.enabled = flag("is_decoration_enabled");
  d.balloons = flag("has_balloons");
  d.hangingPhotos = flag("has_hanging_photos");
  d.floorBalloons = flag("has_floor_balloons");
  d.banner = flag("has_banner");
  const QString count = json::readText(p.value(QLatin1String("hanging_photos_count"))).value_or(QStringLiteral("0"));
  d.hangingPhotosCount = count == QLatin1String("0") ? QString() : count;
  d.foilName = json::readText(p.value(QLatin1String("foil_name"))).value_or(QString());
  for (const QJsonValue& v : p.value(QLatin1String("custom_decorations")).toArray()) {
    const QString name = json::readText(v).value_or(QString());
    // Repeated names are kept once, at their first position.
    if (!d.custom.contains(name)) d.custom << name;
  }
  return out;
}

std::optional<double> grandTotal(const QJsonObject& booking) {
  const QString notes = booking.value(QLatin1String("notes")).toString();
  const qsizetype at = notes.lastIndexOf(kPayloadMark);
  if (at < 0) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(notes.mid(at + kPayloadMark.size()).toUtf8());
  const QJsonValue total = doc.object().value(QLatin1String("grand_total"));
  // A total must be a JSON number: a saved 0 is returned as 0, while "500" as text gives none.
  // Callers can thus tell a free booking from one without a total.
  if (!doc.isObject() || !total.isDouble()) return std::nullopt;
  return total.toDouble();
}

double advance(const QJsonObject& booking) { return json::readReal(booking.value(QLatin1String("advance_payment")), 0); }

QString dateText(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

// Seconds are dropped, not rounded: 14:30:59 becomes "14:30:00".
QString timeText(const QTime& time) { return time.toString(QStringLiteral("HH:mm")) + QStringLiteral(":00"); }

std::optional<QTime> readTime(const QString& text) {
  const std::optional<int> minutes = hall_clash::minutesOf(text);
  if (!minutes) return std::nullopt;
  // Minutes since midnight are split again: 870 gives 14 hours and 30 minutes.
  return QTime(*minutes / 60, *minutes % 60);
}

QJsonObject updateBody(const QString& customerName, const QString& customerPhone, const QString& notes,
                       double advancePayment, const QString& bookingDate, const QString& startTime,
                       const QString& endTime) {
  return {{QStringLiteral("customer_name"), customerName}, {QStringLiteral("customer_phone"), customerPhone},
          {QStringLiteral("notes"), notes},                {QStringLiteral("advance_payment"), advancePayment},
          {QStringLiteral("booking_date"), bookingDate},   {QStringLiteral("start_time"), startTime},
          {QStringLiteral("end_time"), endTime}};
}

}  // namespace tallimor::hall_booking
