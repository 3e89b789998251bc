#pragma once

#include "core/platform/voice_note_player.h"

class QAudioOutput;
class QMediaPlayer;

namespace tallimor {

// Voice notes through Qt Multimedia on the default audio output.
class MediaVoiceNotePlayer : public VoiceNotePlayer {
  Q_OBJECT
 public:
  MediaVoiceNotePlayer();
  ~MediaVoiceNotePlayer() override;

  bool isAvailable() const override;
  void setSource(const QUrl& url) override;
  void resume() override;
  void pause() override;

 private:
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* output_ = nullptr;
};

}  // namespace tallimor
