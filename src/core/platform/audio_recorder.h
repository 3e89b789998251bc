#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tallimor {

// Records the microphone to a file: MPEG-4 audio, AAC-LC, 16,000 Hz,
// 16,000 bit/s, 2 channels. One recording at a time.
class AudioRecorder : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // False when this computer has no audio input to record from.
  virtual bool hasInput() const = 0;
  // Whether recording may start now (the input is there and not refused).
  virtual QCoro::Task<bool> permitted() = 0;
  // Starts recording into `path`; throws with the reason when it cannot.
  virtual QCoro::Task<void> start(QString path) = 0;
  // Ends the recording: where it was written, or none. Throws on failure.
  virtual QCoro::Task<std::optional<QString>> stop() = 0;
  // Drops a recording still running and frees the input.
  virtual void release() = 0;

  // A recorder for one user (each note popup has its own). Start-up installs
  // the microphone's maker; without one the recorder has no input.
  using Factory = std::function<std::unique_ptr<AudioRecorder>()>;
  static std::unique_ptr<AudioRecorder> create();
  static void setFactory(Factory factory);
};

// Debian's Qt Multimedia encodes AAC only in its FFmpeg backend: chosen before
// the application starts, unless the environment already names one.
inline void preferFfmpegMediaBackend() {
  if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

}  // namespace tallimor
