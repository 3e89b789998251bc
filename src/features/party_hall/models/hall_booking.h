#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>

// A hall booking travels as a plain JSON map (keys as the back end names
// them); these helpers write and read the parts of it that carry meaning
// beyond a single value: the notes with their hidden payload, the update
// body, the date and time texts.
namespace tallimor::hall_booking {

inline const QString kPayloadMark = QStringLiteral("|||JSON|||");

// The decoration choices of a booking as the forms hold them.
struct Decorations {
  bool enabled = false;
  bool balloons = false;
  bool hangingPhotos = false;
  bool floorBalloons = false;
  bool banner = false;
  QString hangingPhotosCount;  // as typed
  QString foilName;            // as typed
  QStringList custom;          // chosen custom decoration names, in the order chosen
  bool operator==(const Decorations&) const = default;
};

// The notes text: what was typed, the decorations line while decorations are
// on, then the mark and the payload with the total. `withCustom` false leaves
// the custom decorations out of the payload (the quick dialog has none there).
QString buildNotes(const QString& typed, const Decorations& d, double grandTotal, bool withCustom);

struct ReadNotes {
  QString visible;
  Decorations choices;
};
// The notes read back for editing. A payload that does not decode leaves the
// choices not yet read at their defaults; the visible text stays.
ReadNotes readNotes(const QJsonObject& booking);

// The total saved with the booking; none when the notes carry no readable one.
std::optional<double> grandTotal(const QJsonObject& booking);
// `advance_payment` as a number or numeric text; 0 otherwise.
double advance(const QJsonObject& booking);

QString dateText(const QDate& day);   // "yyyy-MM-dd"
QString timeText(const QTime& time);  // "HH:mm:00"
// "HH:mm", "HH:mm:ss" or a 12-hour "h:mm AM", read as the clash check reads it.
std::optional<QTime> readTime(const QString& text);

// The body of an update: the hall and the duplicate time keys are never sent.
QJsonObject updateBody(const QString& customerName, const QString& customerPhone, const QString& notes,
                       double advancePayment, const QString& bookingDate, const QString& startTime,
                       const QString& endTime);

}  // namespace tallimor::hall_booking
