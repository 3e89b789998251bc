// A till that prints through another till's print server is killed after the
// other till took (and printed) the job but before the answer came back: the
// job is not lost, and after the restart it is kept as "may have printed", so
// RETRY asks before printing it a second time.
#include "core/platform/app_paths.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "features/settings/providers/kept_print_jobs.h"
#include "features/settings/providers/printer_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/fake_network_printer.h"
#include "support/kill_child.h"
#include "support/task_runner.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tallimor {
namespace {

const char* const kChildVar = "TALLIMOR_PRINT_KILL_CHILD";

// The child's side: a till whose printer is remote sends one job to the
// print server on the given port and waits for the answer until it is killed.
TEST(PrintKillChild, SendsAJobAndWaitsForTheAnswer) {
  const QByteArray port = qgetenv(kChildVar);
  if (port.isEmpty()) GTEST_SKIP() << "runs only as the child of the kill test";
  auto prefs = PreferencesStore::open(AppPaths::preferencesFilePath());
  PreferencesStore::setInstance(prefs);
  prefs->setInt(QStringLiteral("saved_printer_type"), 3);
  prefs->setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
  ProviderContainer ref;
  PrinterTransportSettings s;
  s.printServerPort = quint16(port.toUInt());
  s.networkPort = test::FakeNetworkPrinter::closedPort();
  s.remoteTimeoutMs = 60000;
  ref.overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
  auto& printer = ref.read(printerProvider);
  if (!test::waitUntil([&] { return printer.isStarted(); })) _exit(3);
  std::printf("1\n");
  std::fflush(stdout);
  test::runTask(printer.printBytes("KILLED TILL JOB", QStringLiteral("Bill 5")));
  _exit(0);
}

class PrintKillTest : public test::AppTest {};

TEST_F(PrintKillTest, ATillKilledBeforeItHeardTheOtherTillPrintedKeepsTheJobAsMayHavePrinted) {
  test::FakeBackend otherTill;  // takes the job and never answers
  test::ScriptedResponse never = test::ScriptedResponse::json(200, QJsonObject{});
  never.delayMs = 120000;
  otherTill.on("POST", "/print", never);
  QProcessEnvironment env;
  env.insert(kChildVar, QString::number(otherTill.port()));
  env.insert("TALLIMOR_DATA_DIR", dataDir());
  test::KillChild child("PrintKillChild.*", env);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitWhileRunning([&] { return otherTill.requestsTo("POST", "/print").size() == 1; }))
      << child.ending() << child.errors().toStdString();
  ASSERT_TRUE(child.kill());

  const QList<FailedPrintJob> kept = KeptPrintJobs::load();
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(kept[0].uncertain);
  EXPECT_EQ(kept[0].bytes, "KILLED TILL JOB");
  EXPECT_EQ(kept[0].label, QStringLiteral("Bill 5"));
  // Sent again, it goes under the id the other till saw: printed once there.
  EXPECT_EQ(kept[0].id.toLatin1(), otherTill.requestsTo("POST", "/print")[0].header("x-print-job-id"));
}

}  // namespace
}  // namespace tallimor
