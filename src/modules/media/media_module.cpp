/*
 * Puts Qt Multimedia behind the MediaModule interface: camera frames, still pictures, sound
 * effects, voice notes, playback and raw microphone input. Most are handed out as objects that
 * release their Qt parts on destruction, with camera and playback news coming back through
 * callbacks. Recording and still pictures are coroutines instead: they wait for a Qt signal under
 * a time limit, then check the outcome and throw a runtime_error on failure.
 */
#include "core/platform/media_module.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioOutput>
#include <QAudioSource>
#include <QBuffer>
#include <QCamera>
#include <QCoro/QCoroSignal>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QPointer>
#include <QSoundEffect>
#include <QVideoFrame>
#include <QVideoSink>
#include <stdexcept>

namespace tallimor {
namespace {

constexpr int kStateWaitMs = 5000;

class StreamingCamera : public MediaModule::Camera {
 public:
  StreamingCamera(std::function<void(const QImage&)> onFrame, std::function<void(const QString&)> onError)
      : rig_(new QObject),
        session_(new QMediaCaptureSession(rig_)),
        camera_(new QCamera(QMediaDevices::defaultVideoInput(), rig_)),
        sink_(new QVideoSink(rig_)) {
    session_->setCamera(camera_);
    session_->setVideoSink(sink_);
    QObject::connect(camera_, &QCamera::errorOccurred, rig_,
                     [onError](QCamera::Error, const QString& text) { onError(text); });
    // Frames 3, 6, 9 and so on are passed on, so 30 a second become 10. The counter is read before
    // onFrame runs; nothing of this object may be touched after that call, which may have
    // destroyed it.
    QObject::connect(sink_, &QVideoSink::videoFrameChanged, rig_, [this, onFrame](const QVideoFrame& f) {
      // Turning every frame into an image would fall behind a 30 fps camera; every third is plenty.
      if ((++frames_ % 3) == 0) onFrame(f.toImage());
    });
    camera_->start();
  }
  // The camera may be dropped from one of its own frames: its objects go later.
  ~StreamingCamera() override {
    // The frame handler holds a pointer to this object, while the sink lives on until the deferred
    // deletion. Without the cut a late frame would count on a destroyed member.
    camera_->disconnect(rig_);
    sink_->disconnect(rig_);
    camera_->stop();
    rig_->deleteLater();
  }
  void stop() override { camera_->stop(); }

 private:
  // Parent of the session, camera and sink, and context of their connections: one deleteLater() on
  // it takes them all.
  QObject* rig_;
  QMediaCaptureSession* session_;
  QCamera* camera_;
  QVideoSink* sink_;
  quint64 frames_ = 0;
};

class EffectSound : public MediaModule::Sound {
 public:
  EffectSound(const QUrl& source, float volume) {
    effect_.setSource(source);
    effect_.setVolume(volume);
  }
  // QSoundEffect can load its source in the background, so false may also mean that loading is
  // still going on.
  bool failed() const override { return effect_.status() == QSoundEffect::Error; }
  void play() override { effect_.play(); }

 private:
  QSoundEffect effect_;
};

// Shared by the recorder and canEncodeVoiceNotes(), so the check asks about the same format that
// is then recorded.
QMediaFormat voiceNoteFormat() {
  QMediaFormat format(QMediaFormat::Mpeg4Audio);
  format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
  return format;
}

class MicrophoneRecording : public MediaModule::Recording {
 public:
  ~MicrophoneRecording() override {
    // The recorder is null until start() has run. It is deleted in the body, while the session and
    // input it is tied to still exist, and its deletion clears the QPointer by which a waiting
    // start() or stop() notices that this object is gone.
    if (recorder_) recorder_->stop();
    delete recorder_;
  }

  QCoro::Task<void> start(QString path) override {
    input_ = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
    recorder_ = new QMediaRecorder;
    session_.setAudioInput(input_.get());
    session_.setRecorder(recorder_);
    recorder_->setMediaFormat(voiceNoteFormat());
    recorder_->setAudioSampleRate(16000);
    // In bits a second: at this constant rate a note grows by about 2000 bytes a second, or 120 kB
    // a minute.
    recorder_->setAudioBitRate(16000);
    recorder_->setAudioChannelCount(2);
    recorder_->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    recorder_->setOutputLocation(QUrl::fromLocalFile(path));
    // The recording may be dropped while this waits: only the guarded
    // pointer is read after the wait.
    QPointer<QMediaRecorder> recorder(recorder_);
    recorder_->record();
    if (recorder_->error() != QMediaRecorder::NoError) throw std::runtime_error(recorder_->errorString().toStdString());
    if (recorder_->recorderState() != QMediaRecorder::RecordingState) {
      // The wait ends on the first state change or at the time limit, and its result is dropped,
      // so error and state are both checked afterwards.
      co_await qCoro(recorder_, &QMediaRecorder::recorderStateChanged, std::chrono::milliseconds(kStateWaitMs));
      if (!recorder) throw std::runtime_error("recorder released");
      if (recorder->error() != QMediaRecorder::NoError) throw std::runtime_error(recorder->errorString().toStdString());
      if (recorder->recorderState() != QMediaRecorder::RecordingState)
        throw std::runtime_error("the recording did not start");
    }
  }

  QCoro::Task<std::optional<QString>> stop() override {
    if (!recorder_) co_return std::nullopt;
    QPointer<QMediaRecorder> recorder(recorder_);
    recorder_->stop();
    // Waits only if the recorder did not stop within the call itself: a change already signalled
    // would not come again, and the full 5 seconds would pass.
    if (recorder_->recorderState() != QMediaRecorder::StoppedState)
      co_await qCoro(recorder_, &QMediaRecorder::recorderStateChanged, std::chrono::milliseconds(kStateWaitMs));
    if (!recorder) co_return std::nullopt;
    if (recorder->error() != QMediaRecorder::NoError) throw std::runtime_error(recorder->errorString().toStdString());
    // Asked of the recorder, not remembered from start(), because the file it really wrote can
    // differ from the location requested.
    const QUrl where = recorder->actualLocation();
    co_return where.isEmpty() ? std::nullopt : std::optional<QString>(where.toLocalFile());
  }

 private:
  QMediaCaptureSession session_;
  std::unique_ptr<QAudioInput> input_;
  QMediaRecorder* recorder_ = nullptr;
};

class OutputPlayer : public MediaModule::Player {
 public:
  explicit OutputPlayer(MediaModule::PlayerEvents events) {
    player_.setAudioOutput(&output_);
    // Paused and stopped both give false; reaching the end of the media is told apart by the
    // completed callback.
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_,
                     [f = events.playingChanged](QMediaPlayer::PlaybackState s) { f(s == QMediaPlayer::PlayingState); });
    QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_, [f = events.completed](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia) f();
    });
    QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                     [f = events.failed](QMediaPlayer::Error, const QString& reason) { f(reason); });
  }
  ~OutputPlayer() override {
    // Stopped without a word: no report reaches an owner that is going.
    player_.disconnect();
    player_.stop();
  }
  void setSource(const QUrl& url) override { player_.setSource(url); }
  void play() override { player_.play(); }
  void pause() override { player_.pause(); }

 private:
  // Declared before the player that uses it: members are destroyed in reverse order, so the player
  // goes first.
  QAudioOutput output_;
  QMediaPlayer player_;
};

// Collects the first captured image or error of one capture session.
class StillWaiter : public QObject {
  Q_OBJECT
 signals:
  // One signal for both outcomes, so a single wait covers them: a picture comes with an empty
  // text, a failure with a null image.
  void done(const QImage& image, const QString& error);
};

}  // namespace

class QtMultimediaModule : public QObject, public MediaModule {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "com.tallimor.MediaModule/1")
  Q_INTERFACES(tallimor::MediaModule)

 public:
  bool hasCamera() const override { return !QMediaDevices::videoInputs().isEmpty(); }
  bool hasAudioInput() const override { return !QMediaDevices::defaultAudioInput().isNull(); }
  bool hasAudioOutput() const override { return !QMediaDevices::defaultAudioOutput().isNull(); }

  std::unique_ptr<Camera> startCamera(std::function<void(const QImage&)> onFrame,
                                      std::function<void(const QString&)> onError) override {
    return std::make_unique<StreamingCamera>(std::move(onFrame), std::move(onError));
  }

  QCoro::Task<QByteArray> takeStillPicture() override {
    if (QMediaDevices::videoInputs().isEmpty()) throw std::runtime_error("No camera found");
    auto camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    auto capture = std::make_unique<QImageCapture>();
    // Declared after the camera and capture it points to, so it is destroyed before them, also
    // when an exception leaves the coroutine.
    QMediaCaptureSession session;
    session.setCamera(camera.get());
    session.setImageCapture(capture.get());
    StillWaiter waiter;
    QObject::connect(capture.get(), &QImageCapture::imageCaptured, &waiter,
                     [&waiter](int, const QImage& image) { emit waiter.done(image, QString()); });
    QObject::connect(capture.get(), &QImageCapture::errorOccurred, &waiter,
                     [&waiter](int, QImageCapture::Error, const QString& text) { emit waiter.done({}, text); });
    QObject::connect(camera.get(), &QCamera::errorOccurred, &waiter,
                     [&waiter](QCamera::Error, const QString& text) { emit waiter.done({}, text); });
    // A capture needs a ready camera, so the shot is taken from this signal and not right after
    // start(). Readiness may return and bring another shot, but only the first done is awaited.
    QObject::connect(capture.get(), &QImageCapture::readyForCaptureChanged, capture.get(),
                     [c = capture.get()](bool ready) {
                       if (ready) c->capture();
                     });
    camera->start();
    const auto outcome = co_await qCoro(&waiter, &StillWaiter::done, std::chrono::seconds(10));
    camera->stop();
    if (!outcome) throw std::runtime_error("The camera did not answer");
    const auto& [image, error] = *outcome;
    if (image.isNull()) throw std::runtime_error(error.isEmpty() ? "The camera gave no picture" : error.toStdString());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    co_return bytes;
  }

  std::unique_ptr<Sound> loadSound(const QUrl& source, float volume) override {
    return std::make_unique<EffectSound>(source, volume);
  }

  std::unique_ptr<Recording> newRecording() override { return std::make_unique<MicrophoneRecording>(); }

  bool canEncodeVoiceNotes() const override {
    QMediaFormat container(QMediaFormat::Mpeg4Audio);
    return container.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC) &&
           voiceNoteFormat().isSupported(QMediaFormat::Encode);
  }

  std::unique_ptr<Player> newPlayer(PlayerEvents events) override {
    return std::make_unique<OutputPlayer>(std::move(events));
  }

  QIODevice* openMicrophone(QObject* owner, int sampleRate) override {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return nullptr;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // Refused, not swapped for a near format, so a caller that gets a device can count on mono
    // 16-bit samples at its own rate: 16000 Hz means 32000 bytes a second.
    if (!device.isFormatSupported(format)) return nullptr;
    auto* source = new QAudioSource(device, format, owner);
    // The device belongs to the source and the source to owner, so the caller must not delete it
    // or use it after owner is gone.
    return source->start();
  }
};

}  // namespace tallimor

#include "media_module.moc"
