#include "core/platform/media/media_voice_note_player.h"

namespace tallimor {

MediaVoiceNotePlayer::MediaVoiceNotePlayer() {
  if (MediaModule* media = mediaModule())
    player_ = media->newPlayer({[this](bool playing) { emit playingChanged(playing); },
                                [this] { emit completed(); },
                                [this](const QString& reason) { emit failed(reason); }});
}

// The player goes first and stops without a word, so nothing reaches this
// object while it is half destroyed.
MediaVoiceNotePlayer::~MediaVoiceNotePlayer() { player_.reset(); }

bool MediaVoiceNotePlayer::isAvailable() const {
  MediaModule* media = mediaModule();
  return player_ && media && media->hasAudioOutput();
}

void MediaVoiceNotePlayer::setSource(const QUrl& url) {
  if (player_) player_->setSource(url);
}

void MediaVoiceNotePlayer::resume() {
  if (player_) player_->play();
}

void MediaVoiceNotePlayer::pause() {
  if (player_) player_->pause();
}

}  // namespace tallimor
