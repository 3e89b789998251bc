/*
 * Drives the item note popup with simulated clicks and key presses against a fake audio recorder
 * and a fake HTTP backend, following a voice note from the microphone button to its attached
 * address. A note passes through recording, upload and attachment, and the page index of the
 * stacked view shows where it stands. The fixture's callback gathers what the popup reports, which
 * lets a test tell what the popup holds from what it has passed on. State changes arrive through
 * the event loop, so the tests wait for a state before acting on it.
 */
#include "features/counter/dialogs/item_note_popup.h"

#include "core/platform/clock.h"
#include "core/theme/app_theme.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/services/voice_note_upload.h"
#include "support/app_test.h"
#include "support/fake_audio_recorder.h"
#include "support/fake_backend.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextCursor>

namespace tallimor {
namespace {

class VoiceNoteTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
    // The last day of the year: the upload test looks for 2027-01-01 in the request, so a shift of
    // one day has to carry month and year with it.
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 31), QTime(18, 0))));
    script = test::FakeAudioRecorder::install();
    host = std::make_unique<QWidget>();
    host->resize(700, 700);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }
  void TearDown() override {
    // The host goes first, while the fake recorder factory and the backend address are still in
    // place; the base class is torn down last, mirroring SetUp.
    host.reset();
    AudioRecorder::setFactory(nullptr);
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  // Opens a popup whose reports land in the fixture's list. The popup deletes itself once closed,
  // so the returned pointer must not be used after control returns to the event loop following
  // close(); a test that needs to look later holds a QPointer.
  ItemNotePopup* open(const QString& note = {}, std::optional<QString> url = std::nullopt) {
    auto* p = new ItemNotePopup(host.get(), note, std::move(url), [this](const QString& n, const std::optional<QString>& u) {
      reports.append({n, u});
    });
    p->setAttribute(Qt::WA_DeleteOnClose);
    p->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(p));
    return p;
  }
  // Makes one whole recording. The second click means stop only once recording has begun, hence
  // the wait between the two. A failed ASSERT leaves just this helper, and the calling test runs
  // on.
  void record(ItemNotePopup* p) {
    QTest::mouseClick(p->micButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return p->isRecording(); }));
    QTest::mouseClick(p->micButton(), Qt::LeftButton);  // stop: the upload follows
  }
  QString snack(QWidget* w) {
    SnackBar* b = SnackBar::current(w);
    return b ? b->text() : QString();
  }

  test::FakeBackend backend;
  // Shared with the installed fake recorder: tests set failures and the presence of an input here,
  // and read back the last path, its permissions and the release count.
  std::shared_ptr<test::FakeAudioRecorder::Script> script;
  std::unique_ptr<QWidget> host;
  QList<QPair<QString, std::optional<QString>>> reports;
};

TEST_F(VoiceNoteTest, ARecordedNoteIsUploadedAttachedAndItsFileRemoved) {
  test::ScriptedResponse ok = test::ScriptedResponse::json(QJsonObject{{"success", true}, {"url", "/uploads/v1.m4a"}});
  // The delay keeps the upload pending long enough for the uploading page to be observed.
  ok.delayMs = 200;
  backend.on("POST", kVoiceNoteRoute, ok);
  ItemNotePopup* p = open(QStringLiteral("Eggless"));
  EXPECT_EQ(p->voiceView()->currentIndex(), ItemNotePopup::MicPage);
  QTest::mouseClick(p->micButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return p->isRecording(); }));
  const QString path = p->recordingPath();
  EXPECT_TRUE(path.startsWith(QDir::tempPath()));
  // Masks out the owner's bits: whatever the owner may do, group and others must have neither read
  // nor write access to the recording.
  EXPECT_EQ(script->lastPermissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFileDevice::Permissions());
  bool recordingShown = false;
  // Labels on hidden pages of the stacked view are found as children too, so the text counts only
  // when its label is visible.
  for (auto* l : p->findChildren<QLabel*>()) recordingShown |= l->isVisible() && l->text() == QStringLiteral("Recording...");
  EXPECT_TRUE(recordingShown);
  test::saveShot(*p, QStringLiteral("pos-item-note-recording"));
  QTest::mouseClick(p->micButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return p->isUploading(); }));
  EXPECT_EQ(p->voiceView()->currentIndex(), ItemNotePopup::UploadingPage);
  ASSERT_TRUE(test::waitUntil([&] { return !p->isUploading(); }));
  EXPECT_EQ(p->voiceNoteUrl(), QStringLiteral("/uploads/v1.m4a"));
  EXPECT_EQ(p->voiceView()->currentIndex(), ItemNotePopup::AttachedPage);
  EXPECT_FALSE(QFile::exists(path));
  test::saveShot(*p, QStringLiteral("pos-item-note-attached"));
  const test::RecordedRequest sent = backend.requestsTo("POST", kVoiceNoteRoute).first();
  EXPECT_EQ(sent.header("authorization"), QByteArray("Bearer tok"));
  EXPECT_TRUE(sent.body.contains("2027-01-01"));  // recorded on 31 December
  EXPECT_TRUE(reports.isEmpty());  // the address reaches the line with the next report

  // Typing at the end turns "Eggless" into "Eggless!", the text expected again when the note is
  // removed. Removal reports at once, without waiting for another edit.
  p->field()->moveCursor(QTextCursor::End);
  QTest::keyClicks(p->field(), QStringLiteral("!"));
  ASSERT_FALSE(reports.isEmpty());
  EXPECT_EQ(reports.last().second, QStringLiteral("/uploads/v1.m4a"));
  QTest::mouseClick(p->removeButton(), Qt::LeftButton);
  EXPECT_EQ(reports.last(), qMakePair(QStringLiteral("Eggless!"), std::optional<QString>()));
  EXPECT_EQ(p->voiceView()->currentIndex(), ItemNotePopup::MicPage);
}

TEST_F(VoiceNoteTest, TheLinesAddressSurvivesEditsOfTheText) {
  ItemNotePopup* p = open(QString(), QStringLiteral("/uploads/old.m4a"));
  EXPECT_EQ(p->voiceView()->currentIndex(), ItemNotePopup::AttachedPage);
  QTest::keyClicks(p->field(), QStringLiteral("a"));
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0].second, QStringLiteral("/uploads/old.m4a"));
}

TEST_F(VoiceNoteTest, FailedUploadsLeaveNoNoteAndNoFile) {
  struct Case {
    const char* what;
    test::ScriptedResponse answer;
    QString snack;  // empty: nothing shown
  };
  test::ScriptedResponse refused;
  refused.status = 500;
  refused.body = "storage down";
  refused.contentType = "text/plain";
  const QList<Case> cases = {
      {"refused", refused, QStringLiteral("Error: Server returned 500: storage down")},
      {"no success", test::ScriptedResponse::json(QJsonObject{{"success", false}}), QString()},
      {"success without url", test::ScriptedResponse::json(QJsonObject{{"success", true}}), QString()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    backend.on("POST", kVoiceNoteRoute, k.answer);
    ItemNotePopup* p = open();
    record(p);
    // Before the upload starts isUploading() is false as well, so the wait also asks for a request
    // to have reached the backend.
    ASSERT_TRUE(test::waitUntil([&] { return !p->isUploading() && !backend.requests().isEmpty(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !p->isUploading(); }));
    EXPECT_FALSE(p->voiceNoteUrl().has_value());
    EXPECT_EQ(p->voiceView()->currentIndex(), ItemNotePopup::MicPage);
    EXPECT_FALSE(QFile::exists(script->lastPath));
    EXPECT_EQ(snack(p), k.snack);
    SnackBar::hideCurrent(p);
    p->close();
    // The wait above relies on an empty request list at the start of each case; a request left
    // from the previous one would satisfy it too early.
    backend.clearRequests();
  }
}

TEST_F(VoiceNoteTest, TheRecorderAndDemoModeSayWhatStopsThem) {
  ItemNotePopup* p = open();
  script->startFailure = QStringLiteral("device busy");
  QTest::mouseClick(p->micButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !snack(p).isEmpty(); }));
  EXPECT_EQ(snack(p), QStringLiteral("Error starting record: device busy"));
  EXPECT_FALSE(p->isRecording());

  script->startFailure.clear();
  script->stopFailure = QStringLiteral("encoder died");
  QTest::mouseClick(p->micButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return p->isRecording(); }));
  // This stop fails, so the popup must remain in its recording state and send nothing to the
  // backend.
  QTest::mouseClick(p->micButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack(p).startsWith(QStringLiteral("Error stopping")); }));
  EXPECT_EQ(snack(p), QStringLiteral("Error stopping record: encoder died"));
  EXPECT_TRUE(p->isRecording());  // the view stays as it was
  EXPECT_EQ(backend.requestCount(), 0);
  p->close();

  script->stopFailure.clear();
  // Set before the popup opens. In demo mode recording itself still works; the stop ends in a
  // message, no request, and a deleted file.
  prefs().setBool(QStringLiteral("is_demo_mode"), true);
  p = open();
  record(p);
  ASSERT_TRUE(test::waitUntil([&] { return !snack(p).isEmpty(); }));
  EXPECT_EQ(snack(p), QStringLiteral("Voice notes are not uploaded in demo mode."));
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_FALSE(QFile::exists(script->lastPath));
  p->close();
  prefs().remove(QStringLiteral("is_demo_mode"));

  script->input = false;
  p = open();
  EXPECT_FALSE(p->micButton()->isEnabled());
  bool said = false;
  for (auto* l : p->findChildren<QLabel*>()) said |= l->text() == QStringLiteral("No microphone found");
  EXPECT_TRUE(said);
}

TEST_F(VoiceNoteTest, ClosingThePopupMidUploadDropsTheOutcome) {
  test::ScriptedResponse slow = test::ScriptedResponse::json(QJsonObject{{"success", true}, {"url", "/late.m4a"}});
  slow.delayMs = 300;
  backend.on("POST", kVoiceNoteRoute, slow);
  // Becomes null when the popup deletes itself after close(), which is how the test sees that it
  // is gone.
  QPointer<ItemNotePopup> p = open();
  record(p);
  ASSERT_TRUE(backend.waitForRequests(1));
  p->close();
  ASSERT_TRUE(test::waitUntil([&] { return p.isNull(); }));
  // Outlasts the 300 ms answer, so a late success would have had time to arrive and be reported.
  QTest::qWait(500);
  EXPECT_TRUE(reports.isEmpty());
  EXPECT_FALSE(QFile::exists(script->lastPath));
  EXPECT_GE(script->releases, 1);
}

}  // namespace
}  // namespace tallimor
