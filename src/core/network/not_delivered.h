#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

class ApiException;

// A change the back end refused for good (a 4xx other than 401, 403, 408, 409
// and 429: see refused_delivery.h). It leaves its queue, so it blocks nothing
// behind it, and waits here until a person resolves it: sending it again,
// moving it elsewhere, or letting it go.
struct NotDelivered {
  QString queue;          // the queue it came from: "orders", "wallet", "expenses", "attendance", "hall_bookings"...
  QString key;            // the queue's own key for the change; one entry per queue and key
  QString what;           // what a person reads: "Bill INV-12", "Refill for Asha"
  qint64 amountCents = 0; // 0 when no money moves
  QString reason;         // the back end's words as plain text, never markup
  int status = 0;
  QDateTime at;           // when the refusal came
  QJsonObject body;       // what was sent, so "send again" sends the same change

  QJsonObject toJson() const;
  // Empty when the entry lacks its queue or key (an unreadable entry is skipped).
  static std::optional<NotDelivered> fromJson(const QJsonObject& json);
};

namespace not_delivered {

// Stored with the shop's undelivered work: a logout sets it aside with the shop.
inline const QString kKey = QStringLiteral("pending_not_delivered");

// Adds the entry, replacing one with the same queue and key. False when the
// list could not be written (the caller keeps the change in its queue then).
bool add(const NotDelivered& entry);
// Every entry, oldest first; only `queue`'s when given.
QList<NotDelivered> all(const QString& queue = {});
// Removes the entry. False when it could not be written; true when it is gone
// or was never there.
bool resolve(const QString& queue, const QString& key);

// "Send again" of an entry whose body is an element of the list queue under
// `queueKey`: the element goes back at the end of that queue and the entry
// leaves the list, in one write. False when that write failed (nothing
// changed). An entry already resolved counts as done.
bool sendAgainInto(const QString& queueKey, const QString& queue, const QString& key,
                   const QJsonValue& element);

// The entry of a change the back end refused with `e`: its words, its status,
// and now.
NotDelivered refusalOf(QString queue, QString key, QString what, const ApiException& e, QJsonObject body = {});

// What a person is shown for a refusal: the back end's `error` text (or its
// message) as plain text, at most 200 characters; the status when it said nothing.
QString reasonOf(const ApiException& e);

}  // namespace not_delivered
}  // namespace tallimor
