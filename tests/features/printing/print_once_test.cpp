// Two installations on loopback: till A owns the printer and runs the print
// server, till B prints through it. Whatever goes wrong between them, a job
// prints once or is kept, and one that may have printed is sent again only
// when a person says so.
#include "features/printing/local_print_server.h"

#include "features/printing/unattended_printing_fixture.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::runTask;

class PrintOnceTest : public test::UnattendedPrintingTest {
 protected:
  void TearDown() override {
    b_.reset();
    server_.reset();
    UnattendedPrintingTest::TearDown();
  }

  // Till A: the fixture's container and printer, with its print server.
  void startServerOfA(PrintServerSettings s) {
    printer();
    s.address = QHostAddress::LocalHost;
    s.port = 0;
    s.maxBodyBytes = 40 << 20;
    s.maxHeldBodyBytes = 40 << 20;
    server_ = std::make_unique<PrintServer>(*ref, s);
    ASSERT_TRUE(server_->start());
  }

  // Till B: a container of its own whose printer is remote, A's address.
  PrinterNotifier& tillB() {
    auto& prefs = *PreferencesStore::instance();
    prefs.setInt(QStringLiteral("saved_printer_type"), 3);
    prefs.setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
    prefs.remove(QStringLiteral("saved_printer_address"));
    b_ = std::make_unique<ProviderContainer>();
    PrinterTransportSettings s;
    s.networkPort = test::FakeNetworkPrinter::closedPort();
    s.printServerPort = server_->serverPort();
    s.connectTimeoutMs = 300;
    s.remoteTimeoutMs = 1000;
    b_->overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
    auto& p = b_->read(printerProvider);
    EXPECT_TRUE(test::waitUntil([&p] { return p.isStarted(); }));
    return p;
  }

  void holdAsPrinterWithAStuckScreenPrint() {
    network.stopReadingAfter(0);
    [](PrinterNotifier& p) -> QCoro::Task<void> {
      co_await p.printBytes(QByteArray(32 << 20, 's'), QStringLiteral("Screen"), false);
    }(printer());
    ASSERT_TRUE(printer().isBusy());
  }

  // Waits until A is idle and everything it sent has reached its printer, by
  // printing a last job after the others.
  void settle() {
    ASSERT_TRUE(test::waitUntil([&] { return !printer().isBusy() && ref->read(printJobQueueProvider).state().waiting.isEmpty(); }, 15000));
    network.resumeReading();
    const QByteArray end = "END-" + QByteArray::number(++ends_);
    ASSERT_TRUE(runTask(printer().printBytes(end, QStringLiteral("end"), false)));
    ASSERT_TRUE(test::waitUntil([&] { return printedWith(end) == 1; }, 10000));
  }

  static PrintOutcome printOn(PrinterNotifier& p, const QByteArray& bytes) {
    return runTask(p.printJob(bytes, QStringLiteral("Bill 9"), KeepWhen::anyFailure)).outcome;
  }

  std::unique_ptr<PrintServer> server_;
  std::unique_ptr<ProviderContainer> b_;
  int ends_ = 0;
};

TEST_F(PrintOnceTest, AJobThatCannotStartBeforeTheSenderGivesUpIsRefusedUnsentAndPrintsOnceOnRetry) {
  stallTimeoutMs = 3000;
  restartProgram();
  PrintServerSettings s;
  s.laneWaitMs = 400;  // B waits 1 s
  startServerOfA(s);
  holdAsPrinterWithAStuckScreenPrint();
  PrinterNotifier& b = tillB();

  EXPECT_EQ(printOn(b, "JOB-WAITED"), PrintOutcome::notSent);
  ASSERT_EQ(b.state().failedJobs.size(), 1);
  EXPECT_FALSE(b.state().failedJobs[0].uncertain);

  settle();
  EXPECT_EQ(printedWith("JOB-WAITED"), 0);
  runTask(b.retryFailedJobs());  // not sent: RETRY prints it without asking
  EXPECT_TRUE(b.state().failedJobs.isEmpty());
  settle();
  EXPECT_EQ(printedWith("JOB-WAITED"), 1);
}

TEST_F(PrintOnceTest, AJobWhoseSenderLeftIsDroppedAndTheSenderKeepsItAsMayHavePrinted) {
  stallTimeoutMs = 3000;
  restartProgram();
  PrintServerSettings s;
  s.laneWaitMs = 5000;  // longer than B waits: B hangs up first
  startServerOfA(s);
  holdAsPrinterWithAStuckScreenPrint();
  PrinterNotifier& b = tillB();

  // B's time-out after sending: it cannot know, so the job may have printed.
  EXPECT_EQ(printOn(b, "JOB-LEFT"), PrintOutcome::uncertain);
  ASSERT_EQ(b.state().failedJobs.size(), 1);
  EXPECT_TRUE(b.state().failedJobs[0].uncertain);

  settle();
  EXPECT_EQ(printedWith("JOB-LEFT"), 0);  // A dropped it when B hung up
  runTask(b.retryFailedJobs());           // RETRY without a yes leaves it
  ASSERT_EQ(b.state().failedJobs.size(), 1);
  settle();
  EXPECT_EQ(printedWith("JOB-LEFT"), 0);
  runTask(b.retryFailedJobs(true));  // the person said print it again
  EXPECT_TRUE(b.state().failedJobs.isEmpty());
  settle();
  EXPECT_EQ(printedWith("JOB-LEFT"), 1);
}

TEST_F(PrintOnceTest, AJobPrintedAfterTheSenderGaveUpIsNotPrintedAgainWhenItIsSentUnderItsId) {
  stallTimeoutMs = 5000;
  restartProgram();
  PrintServerSettings s;
  s.laneWaitMs = 400;
  startServerOfA(s);
  PrinterNotifier& b = tillB();
  // A slow printer with a small buffer: the job is on its way when B stops waiting.
  network.setReceiveBuffer(1024);
  network.stopReadingAfter(0);
  const QByteArray job = "JOB-SLOW" + QByteArray(512 << 10, 'x');

  EXPECT_EQ(printOn(b, job), PrintOutcome::uncertain);
  ASSERT_EQ(b.state().failedJobs.size(), 1);
  EXPECT_TRUE(b.state().failedJobs[0].uncertain);
  network.resumeReading();
  settle();
  EXPECT_EQ(printedWith("JOB-SLOW"), 1);

  runTask(b.retryFailedJobs(true));
  EXPECT_TRUE(b.state().failedJobs.isEmpty());  // A answered: printed already
  settle();
  EXPECT_EQ(printedWith("JOB-SLOW"), 1);
  // A job without an id (a till not yet updated) still prints as before.
  PrintServer& server = *server_;
  QTcpSocket old;
  old.connectToHost(QHostAddress::LocalHost, server.serverPort());
  ASSERT_TRUE(test::waitUntil([&] { return old.state() == QAbstractSocket::ConnectedState; }));
  old.write("POST /print HTTP/1.1\r\nContent-Length: 10\r\n\r\nJOB-OLDER!");
  ASSERT_TRUE(test::waitUntil([&] { return old.state() == QAbstractSocket::UnconnectedState; }, 10000));
  settle();
  EXPECT_EQ(printedWith("JOB-OLDER!"), 1);
}

}  // namespace
}  // namespace tallimor
