#include "core/platform/ui/desktop_share_service.h"

#include "core/widgets/snack_bar.h"
#include "support/task_runner.h"
#include "support/screen_shots.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

struct Ended {
  std::optional<ShareService::Outcome> outcome;
  QString error;
};

QCoro::Task<void> shareInto(ShareService& service, ShareRequest request, Ended* ended) {
  try {
    ended->outcome = co_await service.share(std::move(request));
  } catch (const ShareFailed& e) {
    ended->error = QString::fromUtf8(e.what());
  }
}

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
  auto task = shareInto(service, kitchen(), &ended);
  QFileDialog* d = saveDialog();
  ASSERT_NE(d, nullptr);
  auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "KOT_.._ZT_0041.jpg");
  test::saveShot(*d, QStringLiteral("share_save_dialog"));
  const QString path = dir.filePath(QStringLiteral("kot.jpg"));
  d->selectFile(path);
  QMetaObject::invokeMethod(d, "accept");
  ASSERT_TRUE(test::waitUntil([&] { return ended.outcome.has_value() || !ended.error.isEmpty(); }));
  EXPECT_EQ(ended.outcome, ShareService::Outcome::Shared) << ended.error.toStdString();
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("\xFF\xD8jpeg"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Hi *Chef*\n");
}

TEST_F(DesktopShareServiceTest, ClosingTheSaveDialogIsNoFailure) {
  Ended ended;
  auto task = shareInto(service, kitchen(), &ended);
  QFileDialog* d = saveDialog();
  ASSERT_NE(d, nullptr);
  d->reject();
  ASSERT_TRUE(test::waitUntil([&] { return ended.outcome.has_value() || !ended.error.isEmpty(); }));
  EXPECT_EQ(ended.outcome, ShareService::Outcome::Dismissed);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  EXPECT_EQ(SnackBar::current(&window), nullptr);
}

}  // namespace
}  // namespace tallimor
