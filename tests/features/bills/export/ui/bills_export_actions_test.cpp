/*
 * Runs the PDF and Excel export actions from a real widget, with a recording share service in
 * place of the platform's. Each test starts an action, lets its task finish, then looks at the
 * requests the service recorded and at the snack bar on the screen. The service is installed
 * globally, so the fixture sets it before each test and clears it afterwards.
 */
#include "features/bills/export/ui/bills_export_actions.h"

#include "core/widgets/snack_bar.h"
#include "support/recording_share_service.h"
#include "support/task_runner.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace tallimor::bills_export {
namespace {

using Action = QCoro::Task<void> (*)(QWidget*, BillsExportInput);

struct Format {
  const char* name;
  Action action;
  QString error;
  QString fileName;
};

// The file names carry the day that SetUp puts into the listed input. The error texts differ only
// in the format they name.
const Format kFormats[] = {{"pdf", &exportToPdf, QStringLiteral("Error generating PDF: share sheet unavailable"),
                            QStringLiteral("BillsReport_2026-12-14.pdf")},
                           {"excel", &exportToExcel,
                            QStringLiteral("Error generating Excel: share sheet unavailable"),
                            QStringLiteral("Bills_2026-12-14.xlsx")}};

class BillsExportActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShareService::setInstance(share);
    screen = std::make_unique<QWidget>();
    screen->resize(480, 640);
    screen->show();
    OrderModel o;
    o.orderNumber = QStringLiteral("INV-1");
    o.total = 100;
    o.createdAt = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
    listed.day = QDate(2026, 12, 14);
    listed.rows << exportRow(o, QStringLiteral("Cash"), {});
  }
  void TearDown() override { ShareService::setInstance(nullptr); }

  // Gives an empty string when no bar is showing, so a test can compare against QString() to say
  // that nothing was reported.
  QString snack() const {
    SnackBar* s = SnackBar::current(screen.get());
    return s ? s->text() : QString();
  }

  std::shared_ptr<test::RecordingShareService> share = std::make_shared<test::RecordingShareService>();
  std::unique_ptr<QWidget> screen;
  BillsExportInput listed;
};

TEST_F(BillsExportActionsTest, EmptyListOnlySaysSo) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    test::runTask(f.action(screen.get(), BillsExportInput{}));
    EXPECT_EQ(snack(), QStringLiteral("No bills to export."));
    EXPECT_TRUE(share->requests.isEmpty());
  }
}

TEST_F(BillsExportActionsTest, SharesTheFileFromTheScreen) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    // Both formats share one service, so without this the second round would count the first
    // round's request as well.
    share->requests.clear();
    test::runTask(f.action(screen.get(), listed));
    ASSERT_EQ(share->requests.size(), 1);
    EXPECT_EQ(share->requests[0].anchor, screen.get());
    ASSERT_EQ(share->requests[0].files.size(), 1);
    EXPECT_EQ(share->requests[0].files[0].name, f.fileName);
    EXPECT_FALSE(share->requests[0].files[0].bytes.isEmpty());
    EXPECT_EQ(snack(), QString());
  }
}

TEST_F(BillsExportActionsTest, AFailedShareIsReported) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    // Set inside the loop so that the second format also starts with a failure due.
    share->failures = 1;
    test::runTask(f.action(screen.get(), listed));
    EXPECT_EQ(snack(), f.error);
    // Stops the test before the next line would dereference a null bar.
    ASSERT_NE(SnackBar::current(screen.get()), nullptr);
    EXPECT_EQ(SnackBar::current(screen.get())->kind(), SnackBar::Kind::Error);
  }
}

// The screen is closed while the share sheet is still open: the failure that
// follows has nowhere to show and ends quietly.
TEST_F(BillsExportActionsTest, ScreenClosedDuringTheShareEndsQuietly) {
  share->failures = 1;
  // Holds the share open long enough for the screen to be destroyed before the failure arrives.
  share->delayMs = 200;
  QPointer<QWidget> gone(screen.get());
  auto task = exportToExcel(screen.get(), listed);
  // Closing the screen any earlier would test an action that had not yet reached the share
  // service.
  ASSERT_TRUE(test::waitUntil([&] { return !share->requests.isEmpty(); }));
  screen.reset();
  // The action resumes here with its widget already deleted; touching the raw pointer it was given
  // would be a use after free.
  test::runTask(std::move(task));
  EXPECT_TRUE(gone.isNull());
}

}  // namespace
}  // namespace tallimor::bills_export
