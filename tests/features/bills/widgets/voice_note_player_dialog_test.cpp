/*
 * Tests the dialog that plays a voice note against a fake player. The fake and the test share a
 * Script: it records the sources, resumes, pauses and releases asked of the player, and through it
 * the test reports playing, completion or failure back to the dialog. The dialog is expected to
 * show what the player reports, not what was pressed.
 */
#include "features/bills/widgets/voice_note_player_dialog.h"

#include "support/app_test.h"
#include "support/fake_voice_note_player.h"
#include "support/screen_shots.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

// The fake has to be installed before a dialog is built, and the factory is cleared afterwards so
// that the next test does not inherit it.
class VoiceNotePlayerDialogTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The base has a path of its own, so that the address test notices if joining drops it.
    qputenv("TALLIMOR_API_BASE", "http://127.0.0.1:9/base");
    test::FakeVoiceNotePlayer::install(script);
  }
  void TearDown() override {
    VoiceNotePlayer::setFactory(nullptr);
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  // Held jointly with the fake, so the counts can still be read after the dialog and its player
  // are gone.
  std::shared_ptr<test::FakeVoiceNotePlayer::Script> script = std::make_shared<test::FakeVoiceNotePlayer::Script>();
};

// A stored path gives the same address with or without a leading slash, and a full address is left
// as it is.
TEST_F(VoiceNotePlayerDialogTest, AddressesAreMadeFull) {
  const QList<QPair<QString, QString>> cases{
      {"uploads/a.m4a", "http://127.0.0.1:9/base/uploads/a.m4a"},
      {"/uploads/a.m4a", "http://127.0.0.1:9/base/uploads/a.m4a"},
      {"https://cdn.example.com/n.m4a", "https://cdn.example.com/n.m4a"},
  };
  for (const auto& [stored, played] : cases) {
    VoiceNotePlayerDialog dialog(stored);
    // All dialogs of the loop write to the same script, so the last source belongs to the dialog
    // just built.
    EXPECT_EQ(script->sources.last().toString(), played) << stored.toStdString();
  }
}

TEST_F(VoiceNotePlayerDialogTest, IconFollowsThePlayerAndClosingReleasesIt) {
  QWidget host;
  host.resize(500, 400);
  host.show();
  // Made on the heap because closing it deletes it; the guarded pointer below turns null when that
  // happens.
  auto* dialog = new VoiceNotePlayerDialog("uploads/a.m4a", &host);
  QPointer<VoiceNotePlayerDialog> alive(dialog);
  dialog->show();
  QApplication::processEvents();
  EXPECT_FALSE(dialog->problemLabel()->isVisible());
  // Remembered from the idle dialog, so the test needs no knowledge of the sign itself.
  const QString playIcon = dialog->playButton()->text();
  test::saveShot(*dialog, "bills-voice_note_player-ready");

  // A press asks; the icon changes only when the player reports.
  QTest::mouseClick(dialog->playButton(), Qt::LeftButton);
  EXPECT_EQ(script->resumes, 1);
  EXPECT_EQ(dialog->playButton()->text(), playIcon);
  script->live->reportPlaying(true);
  EXPECT_TRUE(dialog->isPlaying());
  EXPECT_NE(dialog->playButton()->text(), playIcon);

  QTest::mouseClick(dialog->playButton(), Qt::LeftButton);
  EXPECT_EQ(script->pauses, 1);
  script->live->reportPlaying(false);
  QTest::mouseClick(dialog->playButton(), Qt::LeftButton);
  EXPECT_EQ(script->resumes, 2);
  script->live->reportPlaying(true);

  // Played to the end: back to the play sign.
  script->live->reportCompleted();
  EXPECT_FALSE(dialog->isPlaying());
  EXPECT_EQ(dialog->playButton()->text(), playIcon);

  // Closing during playback releases the player, which stops the sound.
  script->live->reportPlaying(true);
  dialog->close();
  QApplication::processEvents();
  // The dialog is deleted through a deferred event, which processEvents alone may leave waiting.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(script->released, 1);
}

// Four causes lead to the same visible message: a failure reported by the player, an empty
// address, a player that is not available, and no player installed at all.
TEST_F(VoiceNotePlayerDialogTest, SaysWhenANoteCannotBePlayed) {
  VoiceNotePlayerDialog dialog("uploads/a.m4a");
  dialog.show();
  script->live->reportFailure("404");
  EXPECT_TRUE(dialog.problemLabel()->isVisible());
  EXPECT_FALSE(dialog.isPlaying());

  VoiceNotePlayerDialog empty("");
  empty.show();
  EXPECT_TRUE(empty.problemLabel()->isVisible());

  // Switched off only now, so that the two dialogs above were built with a working player.
  script->available = false;
  VoiceNotePlayerDialog silent("uploads/a.m4a");
  silent.show();
  EXPECT_TRUE(silent.problemLabel()->isVisible());

  // Without an installed player, a press reports instead of doing nothing.
  VoiceNotePlayer::setFactory(nullptr);
  VoiceNotePlayerDialog none("uploads/a.m4a");
  none.show();
  QTest::mouseClick(none.playButton(), Qt::LeftButton);
  EXPECT_TRUE(none.problemLabel()->isVisible());
  EXPECT_FALSE(none.isPlaying());
}

}  // namespace
}  // namespace tallimor
