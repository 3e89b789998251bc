#pragma once

#include "core/platform/media_module.h"
#include "core/platform/voice_note_player.h"

namespace tallimor {

// Voice notes on the default audio output, through the media module.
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
  std::unique_ptr<MediaModule::Player> player_;  // null without the module
};

}  // namespace tallimor
