#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

namespace tallimor {

// Camera, microphone and sound through Qt Multimedia, from the module loaded
// when one of them is first used. Callbacks, not signals, cross into the
// program, so the module needs nothing of the program's own code.
class MediaModule {
 public:
  // A running camera; destroying it stops the camera.
  class Camera {
   public:
    virtual ~Camera() = default;
    // Stops the frames; safe from inside a frame's callback.
    virtual void stop() = 0;
  };
  // One sound, loaded once and played as often as asked.
  class Sound {
   public:
    virtual ~Sound() = default;
    virtual bool failed() const = 0;
    virtual void play() = 0;
  };
  // One recording of the microphone into a file (see AudioRecorder).
  class Recording {
   public:
    virtual ~Recording() = default;
    virtual QCoro::Task<void> start(QString path) = 0;
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
  };
  // Plays one source on the default output; destroying it stops playback.
  class Player {
   public:
    virtual ~Player() = default;
    virtual void setSource(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
  };
  struct PlayerEvents {
    std::function<void(bool playing)> playingChanged;
    std::function<void()> completed;
    std::function<void(const QString& reason)> failed;
  };

  virtual ~MediaModule() = default;

  virtual bool hasCamera() const = 0;
  virtual bool hasAudioInput() const = 0;
  virtual bool hasAudioOutput() const = 0;

  // Starts the default camera; frames and failures arrive on the calling thread.
  virtual std::unique_ptr<Camera> startCamera(std::function<void(const QImage&)> onFrame,
                                              std::function<void(const QString&)> onError) = 0;
  // One picture of the first camera as JPEG; throws std::runtime_error.
  virtual QCoro::Task<QByteArray> takeStillPicture() = 0;
  virtual std::unique_ptr<Sound> loadSound(const QUrl& source, float volume) = 0;
  virtual std::unique_ptr<Recording> newRecording() = 0;
  virtual bool canEncodeVoiceNotes() const = 0;
  virtual std::unique_ptr<Player> newPlayer(PlayerEvents events) = 0;
  // The default microphone as 16-bit mono PCM at `sampleRate`, owned by
  // `owner`; null when there is none or it cannot give that format.
  virtual QIODevice* openMicrophone(QObject* owner, int sampleRate) = 0;
};

// The loaded module, or null with `why` set.
MediaModule* mediaModule(QString* why = nullptr);

}  // namespace tallimor

Q_DECLARE_INTERFACE(tallimor::MediaModule, "com.tallimor.MediaModule/1")
