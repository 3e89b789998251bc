#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <vector>

namespace tallimor {

class SyncService;

// One queue the synchroniser delivers. The feature that writes the queue
// provides its step; the synchroniser knows only the steps it is given.
struct SyncStep {
  QString name;
  // Unset: the step looks for its work itself. False skips the step without
  // starting it.
  std::function<bool()> hasWork;
  std::function<QCoro::Task<void>(SyncService&)> deliver;
};

// The steps of one synchroniser: those of each 15-second period (started side
// by side) and those of a flush, in the order the back end needs the data.
// Made afresh for each synchroniser, so a step may keep what it remembers
// between passes with it.
struct SyncTable {
  std::vector<SyncStep> everyPeriod;
  std::vector<SyncStep> flush;
};

// The program defines its table once at start; every synchroniser made after
// that gets a fresh one. Without a definition a synchroniser has no steps.
void defineSyncTable(std::function<SyncTable()> make);
SyncTable makeSyncTable();

}  // namespace tallimor
