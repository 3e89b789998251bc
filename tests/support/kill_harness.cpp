/*
 * Runs a test of this program as a till in a child process, kills it at work and opens the till
 * again on what it left. The parent's run() hands over the first step number, the data folder and
 * the back end's address as environment variables; the child gets its number through
 * killChildStart() and reports steps on standard output, where KillChild collects them. run() lets
 * go of the parent's preferences store before the child starts, and KillRestart opens it again.
 */
#include "support/kill_harness.h"

#include "core/network/sync_service.h"
#include "core/platform/app_paths.h"
#include "core/platform/host_resolver.h"
#include "core/platform/preferences_store.h"
#include "support/fake_backend.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace tallimor::test {
namespace {

void reachBackendWithoutLookUp(ProviderContainer& ref) {
  ref.overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<ScriptedHostResolver>());
}

}  // namespace

std::optional<int> killChildStart(const char* var) {
  // An unset variable and an empty one both mean no child; text that is not a number gives 0.
  const QByteArray first = qgetenv(var);
  if (first.isEmpty()) return std::nullopt;
  return first.toInt();
}

void openTillInChild(ProviderContainer& ref) {
  QLoggingCategory::setFilterRules(QStringLiteral("tallimor.*=false"));
  PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
  reachBackendWithoutLookUp(ref);
}

void reportStep(int n) {
  std::printf("%d\n", n);
  // Standard output to a pipe is buffered in blocks: without the flush the parent would wait for
  // numbers the child still holds, and the kill would lose them.
  std::fflush(stdout);
}

void stepUntilKilled(int first, const std::function<bool(int)>& step) {
  // Until the parent kills it: a set time of the child's own ran out before
  // the kill where a sanitized build on a loaded machine runs it ten times
  // slower. A parent gone without killing it (a run cut short) hands it to
  // another parent, and then it ends.
  const pid_t parent = getppid();
  for (int n = first; getppid() == parent; ++n) {
    if (!step(n)) _exit(3);
    // The report follows the step, so a kill between the two leaves a finished step unreported:
    // with 5 and 6 reported, step 7 may be done too.
    reportStep(n);
    QCoreApplication::processEvents();
  }
  _exit(0);
}

KillHarness::KillHarness(QString filter, const char* startVar, QString dataDir, const FakeBackend& backend)
    : filter_(std::move(filter)),
      startVar_(QString::fromLatin1(startVar)),
      dataDir_(std::move(dataDir)),
      baseUrl_(backend.baseUrl()) {}

::testing::AssertionResult KillHarness::run(const KillRound& round) {
  reported_.clear();
  PreferencesStore::setInstance(nullptr);
  QProcessEnvironment env = round.more;
  // These three go in after the round's own variables and win over equal names there.
  env.insert(startVar_, QString::number(round.first));
  env.insert(QStringLiteral("TALLIMOR_DATA_DIR"), dataDir_);
  env.insert(QStringLiteral("TALLIMOR_API_BASE"), baseUrl_);
  KillChild child(filter_, env);
  if (!child.started()) return ::testing::AssertionFailure() << "the till did not start";
  if (!child.waitForNumbers(round.atLeast))
    return ::testing::AssertionFailure() << "the till reported " << child.numbers().size() << " of "
                                         << round.atLeast << " steps" << child.ending() << ": "
                                         << child.errors().toStdString();
  if (round.beforePause) round.beforePause();
  // The upper bound is exclusive: 60 gives 0 to 59 ms.
  QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(0, round.pauseBelowMs)));
  if (!child.kill())
    return ::testing::AssertionFailure() << "the till stopped by itself: " << child.errors().toStdString();
  // Filled only after a real kill; a failed round leaves the list empty.
  reported_ = child.numbers();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult preferencesWhole() {
  QFile file(AppPaths::preferencesFilePath());
  if (!file.open(QIODevice::ReadOnly)) return ::testing::AssertionFailure() << "no preferences file";
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject())
    return ::testing::AssertionFailure() << "torn preferences file: " << err.errorString().toStdString();
  return ::testing::AssertionSuccess();
}

KillRestart::KillRestart(const FakeBackend& backend) {
  PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
  qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
  reachBackendWithoutLookUp(ref_);
}

KillRestart::~KillRestart() {
  // This runs before ref_ is destroyed, so the flush ends while the container and the address are
  // still there.
  if (const auto ended = flushEnded(); !ended) ADD_FAILURE() << ended.message();
  qunsetenv("TALLIMOR_API_BASE");
}

::testing::AssertionResult KillRestart::deliverUntil(const std::function<void(SyncService&)>& pass,
                                                     const std::function<bool()>& done, int passes) {
  SyncService& sync = ref_.read(syncServiceProvider);
  // The condition is asked before each pass, so one already met costs none. Running out of passes
  // is also a success: the caller must check the condition itself.
  for (int n = 0; n < passes && !done(); ++n) {
    pass(sync);
    if (auto ended = flushEnded(); !ended) return ended << " (pass " << n << ")";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult KillRestart::flushEnded() {
  if (!ref_.exists(syncServiceProvider)) return ::testing::AssertionSuccess();
  const SyncService& sync = ref_.read(syncServiceProvider);
  if (waitUntil([&] { return !sync.isFlushing(); }, 120000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the synchroniser's flush did not end";
}

}  // namespace tallimor::test
