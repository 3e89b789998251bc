#include "core/platform/media/media_audio_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCoro/QCoroSignal>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>
#include <stdexcept>

namespace tallimor {
namespace {
constexpr int kStateWaitMs = 5000;
}

MediaAudioRecorder::MediaAudioRecorder() = default;

MediaAudioRecorder::~MediaAudioRecorder() { release(); }

bool MediaAudioRecorder::hasInput() const { return !QMediaDevices::defaultAudioInput().isNull(); }

QCoro::Task<bool> MediaAudioRecorder::permitted() { co_return hasInput(); }

namespace {
QMediaFormat voiceNoteFormat() {
  QMediaFormat format(QMediaFormat::Mpeg4Audio);
  format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
  return format;
}
}  // namespace

bool MediaAudioRecorder::canEncodeVoiceNotes() {
  QMediaFormat container(QMediaFormat::Mpeg4Audio);
  return container.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC) &&
         voiceNoteFormat().isSupported(QMediaFormat::Encode);
}

QCoro::Task<void> MediaAudioRecorder::start(QString path) {
  release();
  if (!hasInput()) throw std::runtime_error("No microphone found");
  session_ = new QMediaCaptureSession(this);
  input_ = new QAudioInput(QMediaDevices::defaultAudioInput(), this);
  recorder_ = new QMediaRecorder(this);
  session_->setAudioInput(input_);
  session_->setRecorder(recorder_);
  recorder_->setMediaFormat(voiceNoteFormat());
  recorder_->setAudioSampleRate(16000);
  recorder_->setAudioBitRate(16000);
  recorder_->setAudioChannelCount(2);
  recorder_->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
  recorder_->setOutputLocation(QUrl::fromLocalFile(path));
  QPointer<QMediaRecorder> recorder(recorder_);
  recorder_->record();
  if (recorder_->error() != QMediaRecorder::NoError) throw std::runtime_error(recorder_->errorString().toStdString());
  if (recorder_->recorderState() != QMediaRecorder::RecordingState) {
    co_await qCoro(recorder_, &QMediaRecorder::recorderStateChanged, std::chrono::milliseconds(kStateWaitMs));
    if (!recorder) throw std::runtime_error("recorder released");
    if (recorder->error() != QMediaRecorder::NoError) throw std::runtime_error(recorder->errorString().toStdString());
    if (recorder->recorderState() != QMediaRecorder::RecordingState)
      throw std::runtime_error("the recording did not start");
  }
}

QCoro::Task<std::optional<QString>> MediaAudioRecorder::stop() {
  if (!recorder_) co_return std::nullopt;
  QPointer<QMediaRecorder> recorder(recorder_);
  recorder_->stop();
  if (recorder_->recorderState() != QMediaRecorder::StoppedState)
    co_await qCoro(recorder_, &QMediaRecorder::recorderStateChanged, std::chrono::milliseconds(kStateWaitMs));
  if (!recorder) co_return std::nullopt;
  if (recorder->error() != QMediaRecorder::NoError) throw std::runtime_error(recorder->errorString().toStdString());
  const QUrl where = recorder->actualLocation();
  co_return where.isEmpty() ? std::nullopt : std::optional<QString>(where.toLocalFile());
}

void MediaAudioRecorder::release() {
  if (recorder_) recorder_->stop();
  delete recorder_;
  delete input_;
  delete session_;
  recorder_ = nullptr;
  input_ = nullptr;
  session_ = nullptr;
}

}  // namespace tallimor
