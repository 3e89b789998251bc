#pragma once

#include "features/party_hall/models/party_hall.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QTime>
#include <optional>

namespace tallimor {

// A reminder the service hands to the notification layer for one booking.
struct HallReminder {
  qint64 bookingId = 0;
  QString customerName;
  QString hallName;
  QDateTime start;
  QString eventName;
  bool operator==(const HallReminder&) const = default;
};

// The halls and their bookings as the back end keeps them. Reads never fail:
// without the back end they answer the last list it sent (or nothing), so a
// booking can be looked up offline as far as the cache goes. A booking the
// back end does not take (for any reason but a clash with another booking) is
// queued for the synchroniser and shown at once from the cache.
//
// Operations that can fail answer the failure's text, nothing on success.
class PartyHallService {
 public:
  static inline const QString kHallsCacheKey = QStringLiteral("cache_party_halls");
  static inline const QString kBookingsCacheKey = QStringLiteral("cache_all_bookings");
  static inline const QString kPendingBookingsKey = QStringLiteral("pending_bookings");
  // What a refused booking's failure text starts with; the conflicting
  // customer's name follows it.
  static inline const QString kOverlapMark = QStringLiteral("OVERLAP:");
  // What a booking kept on this device for the synchroniser answers: it is
  // not booked until the back end takes it.
  static inline const QString kQueuedText = QStringLiteral("Saved on this device; will sync when online.");

  // The back end's address followed by "/api/party-halls".
  static QString baseUrl();

  QCoro::Task<QList<PartyHall>> getPartyHalls();
  QCoro::Task<std::optional<QString>> createPartyHall(QString name, qint64 capacity, double pricePerHour,
                                                      QJsonObject settings);
  // `changes` holds only what the edit changed ("name", "capacity",
  // "price_per_hour", and in "settings" only the changed keys); they go over
  // the hall as read at the press. Refused, nothing sent, when that read fails
  // or the hall is gone.
  QCoro::Task<std::optional<QString>> updatePartyHall(qint64 hallId, QJsonObject changes);
  QCoro::Task<std::optional<QString>> deletePartyHall(qint64 hallId);

  QCoro::Task<QList<QJsonObject>> getAllBookings();
  // The halls and all bookings, both asked for at once (the two screens that
  // list bookings load them together).
  struct HallsAndBookings {
    QList<PartyHall> halls;
    QList<QJsonObject> bookings;
  };
  QCoro::Task<HallsAndBookings> getHallsAndBookings();
  // One hall's bookings on one day ("yyyy-MM-dd").
  QCoro::Task<QList<QJsonObject>> getAvailability(qint64 hallId, QString day);
  // Bookings per day of a month ("yyyy-MM"); empty on any failure.
  QCoro::Task<QMap<QString, int>> getBookingCounts(qint64 hallId, QString month);

  // Nothing when the back end took it; kQueuedText when it could not answer
  // and the booking waits here (after this device found no clash); else the
  // failure: a clash ("OVERLAP:" and the other customer) or the refusal.
  QCoro::Task<std::optional<QString>> bookPartyHall(qint64 hallId, QString customerName, QString customerPhone,
                                                    QString bookingDate, QString startTime, QString endTime,
                                                    double advancePayment, QString notes);
  // `changes` holds only the fields the edit changed; they go over the booking
  // as read at the press (or over the queued one). Refused, nothing sent, when
  // that read fails or the booking is gone.
  QCoro::Task<std::optional<QString>> updateBooking(qint64 bookingId, QJsonObject changes);
  QCoro::Task<std::optional<QString>> cancelBooking(qint64 bookingId);

  // The creation body, keys in the order the back end documents them.
  static QJsonObject bookingBody(qint64 hallId, const QString& customerName, const QString& customerPhone,
                                 const QString& bookingDate, const QString& startTime, const QString& endTime,
                                 double advancePayment, const QString& notes);
  // A start time in 12-hour ("6:30 PM") or 24-hour ("18:30:00") form. With
  // `minuteRequired` false a bare hour reads as on the hour.
  static std::optional<QTime> readStartTime(const QString& text, bool minuteRequired);
  // The reminder a listed booking passes; none when its day or start is missing or unreadable.
  // A booking that names only its hall's id takes the name from `halls`.
  static std::optional<HallReminder> reminderFor(const QJsonObject& booking, const QList<PartyHall>& halls = {});
};

}  // namespace tallimor
