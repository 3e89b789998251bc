#pragma once

#include "core/platform/audio_recorder.h"
#include "core/platform/media_module.h"

namespace tallimor {

// The default microphone through the media module. Debian's Qt Multimedia
// encodes AAC only in its FFmpeg backend, which start-up selects.
class MediaAudioRecorder : public AudioRecorder {
  Q_OBJECT
 public:
  MediaAudioRecorder();
  ~MediaAudioRecorder() override;

  bool hasInput() const override;
  QCoro::Task<bool> permitted() override;
  QCoro::Task<void> start(QString path) override;
  QCoro::Task<std::optional<QString>> stop() override;
  void release() override;

  // Whether this installation encodes AAC in MPEG-4 audio, the format of a
  // voice note.
  static bool canEncodeVoiceNotes();

 private:
  std::unique_ptr<MediaModule::Recording> recording_;
};

}  // namespace tallimor
