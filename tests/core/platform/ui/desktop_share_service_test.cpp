/*
 * Drives the desktop share from request to result: text ends on the clipboard, a file goes through
 * a save dialog, and a snack bar on the anchor window tells what happened. A share with a file
 * stays suspended until its dialog is answered, so those tests start it as a coroutine, find the
 * open dialog, accept or reject it and then wait for an Ended to be filled in. The clipboard
 * belongs to the whole process and is cleared before each test.
 */
#include "core/platform/ui/desktop_share_service.h"

#include "core/widgets/snack_bar.h"
#include "support/task_runner.h"
#include "support/screen_shots.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Both members are empty while the share is running; the waits below take an outcome or a
// non-empty error as its end.
struct Ended {
  std::optional<ShareService::Outcome> outcome;
  QString error;
};

// Turns the result or a ShareFailed into plain data the test can poll. The request is taken by
// value so that it lives in the coroutine across its suspension; service and ended are only
// referred to and must outlive it.
QCoro::Task<void> shareInto(ShareService& service, ShareRequest request, Ended* ended) {
  try {
    ended->outcome = co_await service.share(std::move(request));
  } catch (const ShareFailed& e) {
    ended->error = QString::fromUtf8(e.what());
  }
}

// Returns null if no such dialog shows up before waitUntil gives up. The visibility check passes
// over a closed dialog that still exists, which matters when several shares follow each other.
QFileDialog* saveDialog() {
  QFileDialog* found = nullptr;
  test::waitUntil([&] {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->objectName() == "ShareSaveDialog" && d->isVisible()) found = d;
    return found != nullptr;
  });
  return found;
}

class DesktopShareServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(600, 400);
    window.show();
    QGuiApplication::clipboard()->clear();
  }
  ShareRequest kitchen() {
    ShareRequest r;
    r.text = QStringLiteral("Hi *Chef*\n");
    r.subject = QStringLiteral("KOT ZT/0041");
    // The name carries two slashes and a "..", so used as it stands it would be a path. The
    // content is six bytes, two escaped ones and the four letters.
    r.files = {SharedFile{QStringLiteral("KOT_../ZT/0041.jpg"), QStringLiteral("image/jpeg"), QByteArray("\xFF\xD8jpeg")}};
    r.anchor = &window;
    return r;
  }
  QWidget window;
  DesktopShareService service;
};

TEST_F(DesktopShareServiceTest, TextGoesToTheClipboardWithAMessage) {
  ShareRequest r;
  r.text = QStringLiteral("```\nBill ZT-0041\n```");
  r.subject = QStringLiteral("Invoice ZT-0041");
  r.anchor = &window;
  EXPECT_EQ(test::runTask(service.share(r)), ShareService::Outcome::Shared);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), r.text);
  ASSERT_NE(SnackBar::current(&window), nullptr);
  EXPECT_EQ(SnackBar::current(&window)->text(), "Copied to the clipboard");
}

TEST_F(DesktopShareServiceTest, FileIsSavedWhereChosenUnderASafeName) {
  QTemporaryDir dir;
  Ended ended;
  // A QCoro task starts running when called, so control returns here once the share waits on its
  // dialog. Running it to its end with runTask would block before the dialog could be answered.
  auto task = shareInto(service, kitchen(), &ended);
  QFileDialog* d = saveDialog();
  ASSERT_NE(d, nullptr);
  auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  // Each of the two slashes has become an underscore; the dots stay, harmless without a separator
  // beside them.
  EXPECT_EQ(name->text(), "KOT_.._ZT_0041.jpg");
  test::saveShot(*d, QStringLiteral("share_save_dialog"));
  const QString path = dir.filePath(QStringLiteral("kot.jpg"));
  d->selectFile(path);
  // accept is protected in QFileDialog, so it is called by name as a slot.
  QMetaObject::invokeMethod(d, "accept");
  ASSERT_TRUE(test::waitUntil([&] { return ended.outcome.has_value() || !ended.error.isEmpty(); }));
  EXPECT_EQ(ended.outcome, ShareService::Outcome::Shared) << ended.error.toStdString();
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("\xFF\xD8jpeg"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hi *Chef*\n");
}

// Under a home of its own: a document is offered in Documents, a picture in
// Pictures, and a saved file says where it went.
TEST_F(DesktopShareServiceTest, DocumentsStartInDocumentsAndTheSaveSaysWhere) {
  QTemporaryDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath("Documents"));
  ASSERT_TRUE(QDir(home.path()).mkpath("Pictures"));
  const QByteArray oldHome = qgetenv("HOME");
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toUtf8());
  // On Linux, Qt looks up the Documents and Pictures folders in a file under this directory, so
  // the user's own configuration could otherwise point them elsewhere.
  qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
  // Puts the environment back even when an ASSERT leaves the test early. qgetenv gives an empty
  // array for an unset variable, so an empty config is unset again instead of being set to
  // nothing.
  struct Restore {
    QByteArray home, config;
    ~Restore() {
      qputenv("HOME", home);
      if (config.isEmpty()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", config);
    }
  } restore{oldHome, oldConfig};

  const struct {
    const char* name;
    const char* folder;
  } cases[] = {{"BillsReport_2026-03-10.pdf", "Documents"}, {"Bills_2026-03-10.xlsx", "Documents"},
               {"KOT_1.jpg", "Pictures"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShareRequest r;
    // The type and the bytes are the same for each case, so only the file name can decide which
    // folder is offered.
    r.files = {SharedFile{QString::fromLatin1(c.name), QStringLiteral("application/octet-stream"), QByteArray("data")}};
    r.anchor = &window;
    Ended ended;
    auto task = shareInto(service, r, &ended);
    QFileDialog* d = saveDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->directory().absolutePath(), QDir(home.filePath(QString::fromLatin1(c.folder))).absolutePath());
    const QString path = home.filePath(QString::fromLatin1(c.folder) + "/" + QString::fromLatin1(c.name));
    d->selectFile(path);
    QMetaObject::invokeMethod(d, "accept");
    ASSERT_TRUE(test::waitUntil([&] { return ended.outcome.has_value() || !ended.error.isEmpty(); }));
    EXPECT_EQ(ended.outcome, ShareService::Outcome::Shared) << ended.error.toStdString();
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_NE(SnackBar::current(&window), nullptr);
    EXPECT_EQ(SnackBar::current(&window)->text(), "Saved to " + QDir::toNativeSeparators(path));
  }
}

TEST_F(DesktopShareServiceTest, ClosingTheSaveDialogIsNoFailure) {
  Ended ended;
  auto task = shareInto(service, kitchen(), &ended);
  QFileDialog* d = saveDialog();
  ASSERT_NE(d, nullptr);
  d->reject();
  ASSERT_TRUE(test::waitUntil([&] { return ended.outcome.has_value() || !ended.error.isEmpty(); }));
  EXPECT_EQ(ended.outcome, ShareService::Outcome::Dismissed);
  // The request had a text as well, so an empty clipboard shows that a dismissed save copies
  // nothing.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  EXPECT_EQ(SnackBar::current(&window), nullptr);
}

}  // namespace
}  // namespace tallimor
