#pragma once

#include "core/platform/audio_recorder.h"

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace tallimor {

// The default microphone through Qt Multimedia. Debian's Qt Multimedia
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

  // Whether this build of Qt Multimedia encodes AAC in MPEG-4 audio, the
  // format of a voice note.
  static bool canEncodeVoiceNotes();

 private:
  QMediaCaptureSession* session_ = nullptr;
  QAudioInput* input_ = nullptr;
  QMediaRecorder* recorder_ = nullptr;
};

}  // namespace tallimor
