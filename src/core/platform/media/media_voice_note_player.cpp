#include "core/platform/media/media_voice_note_player.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace tallimor {

MediaVoiceNotePlayer::MediaVoiceNotePlayer() {
  player_ = new QMediaPlayer(this);
  output_ = new QAudioOutput(this);
  player_->setAudioOutput(output_);
  connect(player_, &QMediaPlayer::playbackStateChanged, this,
          [this](QMediaPlayer::PlaybackState s) { emit playingChanged(s == QMediaPlayer::PlayingState); });
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
    if (s == QMediaPlayer::EndOfMedia) emit completed();
  });
  connect(player_, &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error, const QString& reason) { emit failed(reason); });
}

MediaVoiceNotePlayer::~MediaVoiceNotePlayer() {
  // Stopped before the members go so no signal reaches a half-destroyed owner.
  player_->disconnect(this);
  player_->stop();
}

bool MediaVoiceNotePlayer::isAvailable() const { return !QMediaDevices::defaultAudioOutput().isNull(); }

void MediaVoiceNotePlayer::setSource(const QUrl& url) { player_->setSource(url); }

void MediaVoiceNotePlayer::resume() { player_->play(); }

void MediaVoiceNotePlayer::pause() { player_->pause(); }

}  // namespace tallimor
