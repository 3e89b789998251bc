/*
 * Records from the microphone through the media module, holding at most one recording at a time.
 * start drops the one held, checks the module and the input, then awaits a new recording; stop
 * awaits that recording's result.
 */
#include "core/platform/media/media_audio_recorder.h"

#include <stdexcept>

namespace tallimor {

MediaAudioRecorder::MediaAudioRecorder() = default;

MediaAudioRecorder::~MediaAudioRecorder() { release(); }

bool MediaAudioRecorder::hasInput() const {
  MediaModule* media = mediaModule();
  return media && media->hasAudioInput();
}

QCoro::Task<bool> MediaAudioRecorder::permitted() { co_return hasInput(); }

bool MediaAudioRecorder::canEncodeVoiceNotes() {
  MediaModule* media = mediaModule();
  return media && media->canEncodeVoiceNotes();
}

QCoro::Task<void> MediaAudioRecorder::start(QString path) {
  release();
  QString why;
  MediaModule* media = mediaModule(&why);
  // Thrown inside a coroutine, this reaches the caller when it awaits the task.
  if (!media) throw std::runtime_error(("Recording is not available: " + why).toStdString());
  if (!media->hasAudioInput()) throw std::runtime_error("No microphone found");
  recording_ = media->newRecording();
  co_await recording_->start(std::move(path));
}

QCoro::Task<std::optional<QString>> MediaAudioRecorder::stop() {
  if (!recording_) co_return std::nullopt;
  // The recording stays held after a stop, until release or the next start drops it.
  co_return co_await recording_->stop();
}

void MediaAudioRecorder::release() { recording_.reset(); }

}  // namespace tallimor
