#pragma once

#include "core/platform/voice_note_player.h"

#include <QList>
#include <memory>

namespace tallimor::test {

// A player that records what it was told and reports what the test makes it
// report, as a real one would from its own event loop.
class FakeVoiceNotePlayer : public VoiceNotePlayer {
 public:
  struct Script {
    bool available = true;
    QList<QUrl> sources;
    int resumes = 0;
    int pauses = 0;
    int released = 0;
    FakeVoiceNotePlayer* live = nullptr;  // the player of the open dialog
  };
  explicit FakeVoiceNotePlayer(std::shared_ptr<Script> s) : s_(std::move(s)) { s_->live = this; }
  ~FakeVoiceNotePlayer() override {
    ++s_->released;
    if (s_->live == this) s_->live = nullptr;
  }

  bool isAvailable() const override { return s_->available; }
  void setSource(const QUrl& url) override { s_->sources.append(url); }
  void resume() override { ++s_->resumes; }
  void pause() override { ++s_->pauses; }

  // What the audio side reports back.
  void reportPlaying(bool playing) { emit playingChanged(playing); }
  // Only the completion event: the dialog must not rely on a state report too.
  void reportCompleted() { emit completed(); }
  void reportFailure(const QString& reason) { emit failed(reason); }

  // Installs players sharing `script` for every dialog until reset.
  static void install(const std::shared_ptr<Script>& script) {
    VoiceNotePlayer::setFactory([script] { return std::make_unique<FakeVoiceNotePlayer>(script); });
  }

 private:
  std::shared_ptr<Script> s_;
};

}  // namespace tallimor::test
