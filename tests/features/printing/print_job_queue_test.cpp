// The unattended queue against loopback printers: a dead printer fails its
// job within the bound and holds up nothing after it; a screen's print is
// never interleaved with a queued one, nor turned away by one.
#include "features/printing/print_job_queue.h"

#include "features/printing/unattended_printing_fixture.h"
#include "features/receipts/logic/receipt_printing.h"
#include "support/log_capture.h"

#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::runTask;

class PrintJobQueueTest : public test::UnattendedPrintingTest {
 protected:
  PrintJobQueue& queue() {
    printer();
    return ref->read(printJobQueueProvider);
  }
  // Starts a job without waiting for it; the result lands in `out`.
  void startJob(const QByteArray& bytes, PrintJobOrigin origin, std::optional<PrintJobResult>& out) {
    [](PrintJobQueue& q, QByteArray bytes, PrintJobOrigin origin, std::optional<PrintJobResult>* out) -> QCoro::Task<void> {
      *out = co_await q.print(bytes, QStringLiteral("job"), origin);
    }(queue(), bytes, origin, &out);
  }
};

TEST_F(PrintJobQueueTest, ADeadPrinterFailsItsJobKeepsItAndANewPrinterPrintsAtOnce) {
  network.stopReadingAfter(0);
  const QByteArray big(32 << 20, 'x');  // more than the socket buffers hold
  PrintJobQueue& q = queue();
  std::optional<PrintJobResult> dead;
  startJob(big, PrintJobOrigin::relayed, dead);
  ASSERT_EQ(q.state().waiting.size(), 1);
  EXPECT_EQ(q.state().waiting[0].lane, "network:127.0.0.1");
  ASSERT_TRUE(test::waitUntil([&] { return dead.has_value(); }, 30000));
  // The printer's buffers took part of it before it stalled: it may have
  // printed that part.
  EXPECT_EQ(*dead, PrintJobResult::uncertain);
  // A relayed job has no other holder: it is kept and shown for RETRY.
  ASSERT_TRUE(test::waitUntil([&] { return printer().state().failedJobs.size() == 1; }, 10000));
  EXPECT_TRUE(printer().state().failedJobs[0].uncertain);
  EXPECT_TRUE(q.state().waiting.isEmpty());

  // Another printer (another address): its lane is free and the job prints at once.
  network.stopReadingAfter(-1);
  ASSERT_FALSE(runTask(printer().setIpAddress(QStringLiteral("localhost"))).has_value());
  EXPECT_EQ(runTask(q.print("next job", QStringLiteral("job"), PrintJobOrigin::relayed)), PrintJobResult::printed);
  ASSERT_TRUE(network.waitForBytes(8));
  EXPECT_EQ(printedWith("next job"), 1);

  // A print-server job that fails is not kept: its sender holds it.
  network.stopReadingAfter(0);
  EXPECT_EQ(runTask(q.print(big, QStringLiteral("job"), PrintJobOrigin::printServer)), PrintJobResult::uncertain);
  EXPECT_EQ(printer().state().failedJobs.size(), 1);
  // A back-end job that may have printed is acknowledged there, so it is
  // kept here (RETRY asks before printing it again).
  EXPECT_EQ(runTask(q.print(big, QStringLiteral("job"), PrintJobOrigin::backEnd)), PrintJobResult::uncertain);
  ASSERT_EQ(printer().state().failedJobs.size(), 2);
  EXPECT_TRUE(printer().state().failedJobs[1].uncertain);
  // One that never reached the printer stays on the back end, not here.
  ASSERT_FALSE(runTask(printer().setIpAddress(QStringLiteral("127.0.0.2"))).has_value());
  EXPECT_FALSE(runTask(printer().connectNetwork()));
  EXPECT_EQ(runTask(q.print("refused", QStringLiteral("job"), PrintJobOrigin::backEnd)), PrintJobResult::failed);
  EXPECT_EQ(printer().state().failedJobs.size(), 2);
}

TEST_F(PrintJobQueueTest, TheBoundEndsTheWaitNotASendThePrinterIsStillTaking) {
  queueSettings.sendBoundMs = 200;
  // Well past the printer's pause: 32 MiB through a loaded or sanitized build
  // has gaps of seconds between reads, which is no stall of this printer.
  stallTimeoutMs = 20000;
  restartProgram();
  network.stopReadingAfter(0);
  PrintJobQueue& q = queue();
  // A slow printer: it takes nothing for longer than the bound, then all.
  QTimer::singleShot(800, &network, [this] { network.resumeReading(); });
  const QByteArray job = "SLOW JOB" + QByteArray(32 << 20, 'x');
  EXPECT_EQ(runTask(q.print(job, QStringLiteral("job"), PrintJobOrigin::relayed)), PrintJobResult::printed);
  EXPECT_TRUE(printer().state().failedJobs.isEmpty());  // nothing for RETRY to print a second time
  ASSERT_TRUE(network.waitForBytes(job.size(), 60000));
  EXPECT_EQ(printedWith("SLOW JOB"), 1);
}

TEST_F(PrintJobQueueTest, AScreensPrintAndAnUnattendedJobEachWaitForTheOther) {
  stallTimeoutMs = 15000;  // the printer pauses, it does not fail
  queueSettings.sendBoundMs = 60000;
  restartProgram();
  PrinterNotifier& p = printer();
  PrintJobQueue& q = queue();
  // A slow printer: the unattended job is still going out when the person
  // presses print on a screen.
  network.stopReadingAfter(0);
  const QByteArray slow = "QUEUED ONE" + QByteArray(32 << 20, 'x');
  std::optional<PrintJobResult> first;
  startJob(slow, PrintJobOrigin::printServer, first);
  ASSERT_TRUE(test::waitUntil([&] { return p.isBusy(); }));
  std::optional<bool> screen;
  [](PrintJobQueue& q, std::optional<bool>* out) -> QCoro::Task<void> {
    *out = co_await q.printFromScreen("SCREEN ONE", QStringLiteral("Bill 1"));
  }(q, &screen);
  ASSERT_EQ(q.state().waiting.size(), 2);  // it waits its turn, not refused with "Already printing"
  EXPECT_FALSE(screen.has_value());
  network.stopReadingAfter(-1);
  network.resumeReading();
  ASSERT_TRUE(test::waitUntil([&] { return screen.has_value(); }, 30000));
  EXPECT_TRUE(*screen);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, PrintJobResult::printed);
  ASSERT_TRUE(network.waitForBytes(slow.size() + 10));
  EXPECT_EQ(printedWith("QUEUED ONE"), 1);
  EXPECT_EQ(printedWith("SCREEN ONE"), 1);
  EXPECT_TRUE(p.state().failedJobs.isEmpty());

  // The other way round: a queued job waits for a print that holds the
  // printer by itself, outside the queue.
  bool screenDone = false;
  [](PrinterNotifier& p, bool* done) -> QCoro::Task<void> {
    co_await p.printBytes("screen two", QStringLiteral("Bill 2"));
    *done = true;
  }(p, &screenDone);
  std::optional<PrintJobResult> second;
  startJob("queued two", PrintJobOrigin::backEnd, second);
  ASSERT_TRUE(test::waitUntil([&] { return second.has_value(); }));
  EXPECT_TRUE(screenDone);
  EXPECT_EQ(*second, PrintJobResult::printed);
  EXPECT_EQ(printedWith("screen two"), 1);
  EXPECT_EQ(printedWith("queued two"), 1);
}

// The test page is a job like any other: behind an unattended job it waits
// its turn rather than being refused as busy.
TEST_F(PrintJobQueueTest, ATestPageWaitsItsTurnBehindAnUnattendedJob) {
  stallTimeoutMs = 15000;
  restartProgram();
  PrinterNotifier& p = printer();
  network.stopReadingAfter(0);
  std::optional<PrintJobResult> relayed;
  startJob("RELAYED" + QByteArray(8 << 20, 'r'), PrintJobOrigin::relayed, relayed);
  ASSERT_TRUE(test::waitUntil([&] { return p.isBusy(); }));
  std::optional<bool> page;
  [](PrinterNotifier& p, std::optional<bool>* out) -> QCoro::Task<void> { *out = (co_await p.printTestReceipt()).result == PrintJobResult::printed; }(p, &page);
  ASSERT_TRUE(test::waitUntil([&] { return queue().state().waiting.size() == 2 || page.has_value(); }));
  EXPECT_FALSE(page.has_value()) << "answered at once: " << page.value_or(false);
  network.stopReadingAfter(-1);
  network.resumeReading();
  ASSERT_TRUE(test::waitUntil([&] { return page.has_value(); }, 30000));
  EXPECT_TRUE(*page);
  EXPECT_EQ(printedWith("PRINTER DIAGNOSTIC TEST"), 1);
  EXPECT_EQ(relayed, PrintJobResult::printed);
}

TEST_F(PrintJobQueueTest, AJobThatCannotBeSentWithinTheBoundIsWithdrawnUnsent) {
  queueSettings.sendBoundMs = 200;
  restartProgram();
  network.stopReadingAfter(0);
  PrinterNotifier& p = printer();
  // A screen's print to a printer that stopped reading holds the printer.
  [](PrinterNotifier& p) -> QCoro::Task<void> { co_await p.printBytes(QByteArray(32 << 20, 's')); }(p);
  ASSERT_TRUE(p.isBusy());
  EXPECT_EQ(runTask(queue().print("never sent", QStringLiteral("job"), PrintJobOrigin::printServer)),
            PrintJobResult::timedOut);
  ASSERT_TRUE(test::waitUntil([&] { return !p.isBusy(); }, 10000));
  network.stopReadingAfter(-1);
  EXPECT_EQ(runTask(queue().print("after", QStringLiteral("job"), PrintJobOrigin::printServer)), PrintJobResult::printed);
  EXPECT_EQ(printedWith("never sent"), 0);
}

// A bill's print that fails says why this press failed: each path's reason
// comes back with its own job, never read from a job kept earlier under the
// same bill.
TEST_F(PrintJobQueueTest, AFailedReceiptSaysWhyThisPressFailed) {
  queueSettings.sendBoundMs = 200;
  restartProgram();
  const auto pressPrint = [this] {
    ReceiptInput bill;
    bill.orderNumber = QStringLiteral("ZT-7");
    bill.grandTotal = 10;
    printer();
    return runTask(printScreenReceipt(*ref, bill));
  };
  struct Case {
    const char* path;
    std::function<void()> arrange;
    const char* reasonHas;
  };
  const Case cases[] = {
      {"nothing listens at the printer's address",
       [this] {
         ASSERT_FALSE(runTask(printer().setIpAddress(QStringLiteral("127.0.0.2"))).has_value());
         ASSERT_FALSE(runTask(printer().connectNetwork()));
       },
       "refused the connection"},
      // The earlier press's job is still kept under this bill, with its own words.
      {"the printer stays busy with another job past the bound",
       [this] {
         ASSERT_FALSE(runTask(printer().setIpAddress(QStringLiteral("127.0.0.1"))).has_value());
         ASSERT_TRUE(runTask(printer().connectNetwork()));
         network.stopReadingAfter(0);
         [](PrinterNotifier& p) -> QCoro::Task<void> { co_await p.printBytes(QByteArray(32 << 20, 's'), {}, false); }(printer());
         ASSERT_TRUE(printer().isBusy());
       },
       "stayed busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    c.arrange();
    const ReceiptPrintOutcome outcome = pressPrint();
    EXPECT_FALSE(outcome.printed);
    ASSERT_TRUE(outcome.reason.has_value());
    EXPECT_TRUE(outcome.reason->contains(QLatin1String(c.reasonHas))) << outcome.reason->toStdString();
  }
  EXPECT_EQ(printedWith("ZT-7"), 0);
  ASSERT_TRUE(test::waitUntil([&] { return !printer().isBusy(); }, 10000));
}

}  // namespace
}  // namespace tallimor
