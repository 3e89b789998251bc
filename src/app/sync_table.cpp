#include "app/sync_table.h"

#include "core/network/raw_materials_mark.h"
#include "core/network/sync_service.h"
#include "features/cash/providers/cash_count_sync_step.h"
#include "features/counter/providers/held_bill_sync_step.h"
#include "features/credits/providers/credit_settlement_sync_step.h"
#include "features/customers/providers/customer_sync_step.h"
#include "features/expenses/providers/expense_sync_step.h"
#include "features/orders/providers/order_sync_step.h"
#include "features/party_hall/logic/booking_sync_step.h"
#include "features/products/providers/catalogue_sync_steps.h"
#include "features/staff/providers/staff_sync_steps.h"
#include "features/table_management/providers/table_layout_sync_step.h"
#include "features/wallet/providers/wallet_sync_step.h"

namespace tallimor {

SyncTable appSyncTable() {
  // One bills step in both lists: a period's pass and a flush's share its guard and memory.
  const SyncStep bills = orderUploadStep();
  SyncTable table;
  table.everyPeriod = {bills, heldBillPullStep()};
  // Bills first (a change of a bill needs the bill), the people and money that
  // refer to them next, the catalogue's steps last.
  table.flush = {
      bills,
      orderUpdateStep(),
      customerSyncStep(),
      walletMoveSyncStep(),
      creditSettlementSyncStep(),
      expenseSyncStep(),
      {QStringLiteral("settings"), {}, [](SyncService& sync) { return sync.syncPendingSettings(); }},
      // A member's creation before any change of members: a removal found to
      // have reached the back end as a creation goes out in the same flush.
      newStaffSyncStep(),
      staffUpdateSyncStep(),
      staffDeleteSyncStep(),
      bookingSyncStep(),
      cashCountSyncStep(),
      attendanceSyncStep(),
      salarySlipSyncStep(),
      {QStringLiteral("raw_materials"), &raw_materials_mark::waiting,
       [](SyncService& sync) { return sync.syncRawMaterials(); }},
      modifiersSyncStep(),
      stockSyncStep(),
      tableLayoutSyncStep(),
  };
  return table;
}

}  // namespace tallimor
