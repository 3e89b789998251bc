/*
 * Keeps the program's one table maker in a function-local static and calls it anew for each table
 * requested.
 */
#include "core/network/sync_step.h"

namespace tallimor {
namespace {

std::function<SyncTable()>& tableMaker() {
  static std::function<SyncTable()> make;
  return make;
}

}  // namespace

void defineSyncTable(std::function<SyncTable()> make) { tableMaker() = std::move(make); }

SyncTable makeSyncTable() { return tableMaker() ? tableMaker()() : SyncTable{}; }

}  // namespace tallimor
