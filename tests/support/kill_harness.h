#pragma once

#include "core/state/provider_container.h"
#include "support/kill_child.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace tallimor {
class SyncService;
}

namespace tallimor::test {

class FakeBackend;

// A kill test runs this program again as a child that works as a till until
// it is killed, over and over, then starts the till once more and judges
// what the back end and the disk hold.

// --- The child's side ---

// The number the parent handed the child to count its steps from; none when
// this program was not started as that child (the test then skips itself).
std::optional<int> killChildStart(const char* var);

// The till inside the child: the data folder's preferences, the till's logs
// off (the parent shows the child's errors only), and `ref` reaching the
// test's back end without a name look-up.
void openTillInChild(ProviderContainer& ref);

// Tells the parent that step `n` returned.
void reportStep(int n);

// Runs `step` for n = first, first + 1, ... and reports each that returns
// true, letting the events due meanwhile run (uploads go out between steps);
// one that returns false ends the child with exit code 3. It steps until the
// parent kills it, or ends when the parent is gone.
[[noreturn]] void stepUntilKilled(int first, const std::function<bool(int)>& step);

// --- The parent's side ---

// One run of the child, killed at a random moment.
struct KillRound {
  int first = 0;                       // the number the child counts its steps from
  qsizetype atLeast = 2;               // steps it reports before the kill may come
  std::function<void()> beforePause;   // what else is waited for, if anything
  int pauseBelowMs = 60;               // then a random pause shorter than this
  QProcessEnvironment more;            // variables the child needs besides
};

// Starts the child test `filter` on the test's data folder against the
// back end, with `startVar` set to each round's first number.
class KillHarness {
 public:
  KillHarness(QString filter, const char* startVar, QString dataDir, const FakeBackend& backend);

  // One round; the preferences are the child's while it runs, so none stay
  // open here. Fails when the child reported too little or ended by itself.
  ::testing::AssertionResult run(const KillRound& round);
  // The steps the child of the last round reported.
  const QList<int>& reported() const { return reported_; }

 private:
  QString filter_;
  QString startVar_;
  QString dataDir_;
  QString baseUrl_;
  QList<int> reported_;
};

// Whether the preferences file a killed child left is whole.
::testing::AssertionResult preferencesWhole();

// The till started again after the kills: the preferences opened again, the
// back end's address set and `ref()` reaching it without a name look-up.
// When it goes, it first waits for the synchroniser's own flush to end, and
// the back end's address goes with it.
class KillRestart {
 public:
  explicit KillRestart(const FakeBackend& backend);
  ~KillRestart();
  KillRestart(const KillRestart&) = delete;
  KillRestart& operator=(const KillRestart&) = delete;

  ProviderContainer& ref() { return ref_; }

  // Calls `pass` with the synchroniser until `done` holds, at most `passes`
  // times. The synchroniser's connection check starts a flush of its own,
  // and a step that flush runs makes the same step called here return at
  // once: after each pass the flush is waited for, so no request of it is
  // still out ("sending") when the queues are judged or the till goes.
  ::testing::AssertionResult deliverUntil(const std::function<void(SyncService&)>& pass,
                                          const std::function<bool()>& done, int passes = 20);
  // Waits until no flush of the synchroniser runs (none when it was never started).
  ::testing::AssertionResult flushEnded();

 private:
  ProviderContainer ref_;
};

}  // namespace tallimor::test
