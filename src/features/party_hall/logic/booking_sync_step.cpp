#include "features/party_hall/logic/booking_sync_step.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/sync_service.h"
#include "core/network/write_key.h"
#include "core/utils/json_text.h"
#include "features/party_hall/logic/booking_delivery.h"

#include <QHash>
#include <memory>

namespace tallimor {
namespace {

// True once the back end's booking took the change (or the change is listed
// for a person); nothing when it cannot be told now. A cancel of a booking
// already gone there is done.
QCoro::Task<std::optional<bool>> sendThere(SyncService& sync, QJsonObject row, QJsonObject queued) {
  const bool cancel = booking_delivery::isCancelled(queued);
  const QString id = jsonValueText(row.value(QStringLiteral("id")));
  const QString path = QStringLiteral("/api/party-halls/bookings/") + id;
  ApiRequest request =
      cancel ? sync_delivery::makeRequest(QStringLiteral("DELETE"), path, QJsonValue::Undefined)
             : sync_delivery::makeRequest(QStringLiteral("PUT"), path, booking_delivery::changeBody(queued));
  // Put again after a lost answer, the change must not land over what
  // another till changed there since.
  if (!cancel) request.headers.insert(write_key::headerFor(booking_delivery::changeKey(queued)));
  try {
    co_await sync.send(request, QStringLiteral("pending_bookings"));
    co_return true;
  } catch (const ApiException& e) {
    if (cancel && e.statusCode() == 404) co_return true;  // gone already
    if (classifyRefusal(e.statusCode()) != RefusalClass::Refused) co_return std::nullopt;
    const QString what = cancel ? QStringLiteral("Cancellation of the hall booking for %1 on %2")
                                : QStringLiteral("Change of the hall booking for %1 on %2");
    const NotDelivered entry = not_delivered::refusalOf(
        QStringLiteral("hall_bookings"), (cancel ? QStringLiteral("cancel:") : QStringLiteral("change:")) + id,
        what.arg(jsonValueText(queued.value(QStringLiteral("customer_name"))),
                 jsonValueText(queued.value(QStringLiteral("booking_date")))),
        e, queued);
    if (!not_delivered::add(entry)) co_return std::nullopt;
    co_return true;
  }
}

}  // namespace

SyncStep bookingSyncStep() {
  using namespace sync_delivery;
  return listQueueStep(QStringLiteral("pending_bookings"), [](SyncService& sync) {
    SyncListStep s;
    s.byStatus = true;
    s.request = [](const QJsonValue& element) -> std::optional<ApiRequest> {
      return keyedPost(QStringLiteral("/api/party-halls/book"), booking_delivery::creationBody(element.toObject()));
    };
    // The key alone does not keep a back end that ignores it from booking the
    // slot twice, or from refusing the resend as a clash with itself.
    // Each hall's day is read once a pass, however many bookings of it wait.
    auto read = std::make_shared<QHash<QString, QJsonArray>>();
    s.alreadyThere = [&sync, read](QJsonObject element) -> QCoro::Task<std::optional<bool>> {
      const bool cancelled = booking_delivery::isCancelled(element);
      const QList<ApiRequest> looks = booking_delivery::lookUps(element);
      // A cancelled booking with no slot to look in was never booked: done.
      if (looks.isEmpty()) co_return cancelled;
      try {
        QJsonArray rows;
        for (const ApiRequest& look : looks) {
          const QString day = look.path + QLatin1Char('?') + look.query.toString();
          if (!read->contains(day)) {
            const QJsonValue held = (co_await sync.send(look)).data;
            // A failure the back end answers as a 200 tells nothing either.
            if (!held.isArray()) co_return std::nullopt;
            read->insert(day, held.toArray());
          }
          for (const QJsonValue& row : read->value(day)) rows.append(row);
        }
        const std::optional<QJsonObject> there = booking_delivery::find(rows, element);
        // Cancelled here: never posted again; if an earlier try arrived, the
        // booking it made is cancelled there. Edited here: posted as it now
        // reads, or, if an earlier form of it arrived, changed there.
        if (!there) co_return cancelled;
        if (!cancelled && !booking_delivery::isEdited(element)) co_return true;
        co_return co_await sendThere(sync, *there, element);
      } catch (const ApiException& e) {
        // No answer, or a back end failing now: the post would fare no better.
        const int status = e.response.statusCode;
        if (status == 0 || status == 408 || status == 429 || status >= 500) co_return std::nullopt;
        co_return false;  // no such read here: the key is the only guard
      }
    };
    s.foundLine = QStringLiteral(" pending bookings to sync.");
    s.successLine = [](const QJsonValue& e) {
      return QStringLiteral("SyncService: Booking for %1 synced successfully.")
          .arg(jsonValueText(e.toObject().value(QStringLiteral("customer_name"))));
    };
    s.failureLine = QStringLiteral("SyncService: Failed to sync booking  - ");
    s.stepErrorLine = QStringLiteral("SyncService: Error syncing bookings - ");
    s.notDeliveredQueue = QStringLiteral("hall_bookings");
    s.notDeliveredWhat = [](const QJsonObject& o) {
      return QStringLiteral("Hall booking for %1 on %2")
          .arg(jsonValueText(o.value(QStringLiteral("customer_name"))),
               jsonValueText(o.value(QStringLiteral("booking_date"))));
    };
    return s;
  });
}

}  // namespace tallimor
