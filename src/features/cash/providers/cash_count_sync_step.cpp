#include "features/cash/providers/cash_count_sync_step.h"

#include "core/network/sync_service.h"
#include "core/utils/json_text.h"
#include "features/cash/providers/cash_count_delivery.h"

#include <memory>

namespace tallimor {

SyncStep cashCountSyncStep() {
  using namespace sync_delivery;
  return listQueueStep(QStringLiteral("pending_cash_counts"), [](SyncService& sync) {
    SyncListStep s;
    s.byStatus = true;
    s.needsShopToken = true;
    // Every try carries the count's own key; a count whose answer was lost is
    // looked up first, as the back end may not know the key.
    s.request = [](const QJsonValue& element) -> std::optional<ApiRequest> {
      return cash_count_delivery::post(element.toObject());
    };
    // The list is read once a pass, however many counts wait to be looked up:
    // a count posted earlier in the pass is another count, not one of theirs.
    auto listed = std::make_shared<std::optional<std::optional<QJsonArray>>>();
    s.alreadyThere = [&sync, listed](QJsonObject element) -> QCoro::Task<std::optional<bool>> {
      if (!cash_count_delivery::needsLookUp(element)) co_return false;
      if (!*listed) {
        const ApiResponse answer =
            co_await sync.send(makeRequest(QStringLiteral("GET"), cash_count_delivery::kPath, {}));
        *listed = postedOk(answer) && answer.data.isArray() ? std::optional<QJsonArray>(answer.data.toArray())
                                                            : std::nullopt;
      }
      if (!**listed) co_return std::nullopt;
      co_return cash_count_delivery::arrived(***listed, element);
    };
    s.foundLine = QStringLiteral(" pending cash counts to sync.");
    s.successLine = [](const QJsonValue& e) {
      return QStringLiteral("SyncService: Cash count for %1 synced successfully.")
          .arg(jsonValueText(e.toObject().value(QStringLiteral("date"))));
    };
    s.failureLine = QStringLiteral("SyncService: Failed to sync cash count  - ");
    s.stepErrorLine = QStringLiteral("SyncService: Error syncing cash counts - ");
    // A count refused for good waits for a person on the cash flow screen.
    s.notDeliveredQueue = QStringLiteral("cash_counts");
    s.notDeliveredWhat = [](const QJsonObject& o) {
      return QStringLiteral("Cash count of ") + jsonValueText(o.value(QStringLiteral("date")));
    };
    return s;
  });
}

}  // namespace tallimor
