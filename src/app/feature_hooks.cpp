/*
 * Passes functions of the bills board and party hall, with the app's own sync table, down into
 * core.
 */
#include "app/feature_hooks.h"

#include "app/sync_table.h"
#include "core/network/demo/demo_feature_rules.h"
#include "features/bills/board/daily_orders_board.h"
#include "features/party_hall/logic/demo_hall_clash.h"

namespace tallimor {

void installFeatureHooks() {
  defineSyncTable(appSyncTable);
  demo::defineFeatureRules({boardOrderCountOn, demo::demoHallClash});
}

}  // namespace tallimor
