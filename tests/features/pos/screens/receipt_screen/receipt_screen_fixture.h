#pragma once

#include "core/platform/clock.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "features/orders/providers/order_uploads.h"

#include <QDateTime>
#include <QJsonArray>
#include <memory>

namespace tallimor::test {

// Receipt screens are tested on 10 March 2026 at 14:00 over an order store
// whose files hold nothing but `orders` in its cache.
inline void startWithCachedOrders(const QJsonArray& orders) {
  AppCacheService::resetForTesting();
  OfflineVaultService::resetForTesting();
  OrderUploads::instance().resetForTesting();
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 0))));
  AppCacheService::saveOrders(orders);
}

}  // namespace tallimor::test
