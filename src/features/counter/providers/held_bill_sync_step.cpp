/*
 * Supplies the sync step that keeps held bills level with the back end. A run sends the changes
 * still owed, asks for the shop's list and hands it to HoldOrderNotifier. It stops quietly without
 * a sign-in or a shop id, and when the service ends or the shop changes on the way.
 */
#include "features/counter/providers/held_bill_sync_step.h"

#include "core/network/shop_token.h"
#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/state/shop_session.h"
#include "core/utils/logging.h"
#include "features/counter/providers/hold_order_provider.h"

namespace tallimor {
namespace {

using namespace sync_delivery;

ApiRequest holdOrdersRequest(const QString& shopId) {
  ApiRequest request;
  request.method = QStringLiteral("GET");
  request.path = QStringLiteral("/api/hold-orders");
  request.query.addQueryItem(QStringLiteral("shop_id"), shopId);
  return request;
}

QCoro::Task<void> fetchHoldOrders(SyncService& sync) {
  try {
    const QString token = PreferencesStore::instance()->getString(QStringLiteral("shop_token"), QString());
    if (token.isEmpty()) co_return;
    const QString shopId = shopIdFromToken(token);
    if (shopId.isEmpty()) co_return;
    std::shared_ptr<HoldOrderNotifier> holds = sync.ref().readShared(holdOrderProvider);
    // Taken before the first wait, since `sync` may no longer exist after it; the check that
    // follows comes before `sync` is used again.
    std::weak_ptr<int> alive = sync.life();
    const ShopSession shop;
    // What the back end did not take goes first, so the list below reflects it.
    // It travels on the store's client: the service may be gone when it ends.
    co_await holds->flushOwed();
    if (alive.expired() || shop.left()) co_return;
    // Must be drawn before the request goes out. A change answered later gets a higher number,
    // which tells takeInPulled() that this list may be older than that change.
    const quint64 pull = holds->pullStarted();
    const ApiResponse answer = co_await sync.send(holdOrdersRequest(shopId));
    if (answer.statusCode != 200 || !answer.data.isArray()) co_return;
    holds->takeInPulled(answer.data.toArray(), pull, Clock::instance().now());
  } catch (const ServiceGone&) {
  } catch (const ShopLeft&) {
  } catch (const std::exception& e) {
    TWARN(lcSync) << "SyncService: Error in fetchHoldOrders: " << errorText(e);
  }
}

}  // namespace

SyncStep heldBillPullStep() {
  return {QStringLiteral("held bills"), {}, [](SyncService& sync) { return fetchHoldOrders(sync); }};
}

}  // namespace tallimor
