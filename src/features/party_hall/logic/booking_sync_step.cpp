#include "features/party_hall/logic/booking_sync_step.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/sync_service.h"
#include "core/utils/json_text.h"
#include "features/party_hall/logic/booking_delivery.h"

namespace tallimor {
namespace {

// True once the back end's booking is gone (or the cancel is listed for a
// person); nothing when it cannot be told now.
QCoro::Task<std::optional<bool>> cancelThere(SyncService& sync, QJsonObject row, QJsonObject queued) {
  const QString path = QStringLiteral("/api/party-halls/bookings/") + jsonValueText(row.value(QStringLiteral("id")));
  try {
    co_await sync.send(sync_delivery::makeRequest(QStringLiteral("DELETE"), path, QJsonValue::Undefined),
                       QStringLiteral("pending_bookings"));
    co_return true;
  } catch (const ApiException& e) {
    if (e.statusCode() == 404) co_return true;  // gone already
    if (classifyRefusal(e.statusCode()) != RefusalClass::Refused) co_return std::nullopt;
    const NotDelivered entry = not_delivered::refusalOf(
        QStringLiteral("hall_bookings"), QStringLiteral("cancel:") + jsonValueText(row.value(QStringLiteral("id"))),
        QStringLiteral("Cancellation of the hall booking for %1 on %2")
            .arg(jsonValueText(queued.value(QStringLiteral("customer_name"))),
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
      return keyedPost(QStringLiteral("/api/party-halls/book"), element.toObject());
    };
    // The key alone does not keep a back end that ignores it from booking the
    // slot twice, or from refusing the resend as a clash with itself.
    s.alreadyThere = [&sync](QJsonObject element) -> QCoro::Task<std::optional<bool>> {
      const bool cancelled = booking_delivery::isCancelled(element);
      const std::optional<ApiRequest> look = booking_delivery::lookUp(element);
      // A cancelled booking with no slot to look in was never booked: done.
      if (!look) co_return cancelled;
      try {
        const ApiResponse answer = co_await sync.send(*look);
        const QJsonArray rows = answer.data.isArray() ? answer.data.toArray() : QJsonArray();
        if (!cancelled) co_return booking_delivery::listed(rows, element);
        // Cancelled here: never posted again; if an earlier try arrived, the
        // booking it made is cancelled there.
        const std::optional<QJsonObject> there = booking_delivery::find(rows, element);
        if (!there) co_return true;
        co_return co_await cancelThere(sync, *there, element);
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
