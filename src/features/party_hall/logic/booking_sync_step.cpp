#include "features/party_hall/logic/booking_sync_step.h"

#include "core/network/sync_service.h"
#include "core/utils/json_text.h"
#include "features/party_hall/logic/booking_delivery.h"

namespace tallimor {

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
      const std::optional<ApiRequest> look = booking_delivery::lookUp(element);
      if (!look) co_return false;
      try {
        const ApiResponse answer = co_await sync.send(*look);
        co_return answer.data.isArray() && booking_delivery::listed(answer.data.toArray(), element);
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
