#pragma once

#include "core/platform/audio_recorder.h"

#include <QFile>
#include <stdexcept>

namespace tallimor::test {

// A microphone that "records" the bytes the test gives it into the file it
// was asked to write, and fails when told to.
class FakeAudioRecorder : public AudioRecorder {
 public:
  struct Script {
    bool input = true;
    bool permitted = true;
    QString startFailure;
    QString stopFailure;
    QByteArray bytes = QByteArray("\x00\x00\x00\x18" "ftypM4A ", 12);
    QString lastPath;
    QFileDevice::Permissions lastPermissions;
    int releases = 0;
  };
  explicit FakeAudioRecorder(std::shared_ptr<Script> script) : s_(std::move(script)) {}

  bool hasInput() const override { return s_->input; }
  QCoro::Task<bool> permitted() override { co_return s_->permitted; }
  QCoro::Task<void> start(QString path) override {
    if (!s_->startFailure.isEmpty()) throw std::runtime_error(s_->startFailure.toStdString());
    s_->lastPath = path;
    s_->lastPermissions = QFile(path).permissions();
    path_ = path;
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override {
    if (!s_->stopFailure.isEmpty()) throw std::runtime_error(s_->stopFailure.toStdString());
    QFile f(path_);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return std::nullopt;
    f.write(s_->bytes);
    co_return path_;
  }
  void release() override { ++s_->releases; }

  // Installs recorders that follow `script` for every popup.
  static std::shared_ptr<Script> install() {
    auto script = std::make_shared<Script>();
    AudioRecorder::setFactory([script] { return std::make_unique<FakeAudioRecorder>(script); });
    return script;
  }

 private:
  std::shared_ptr<Script> s_;
  QString path_;
};

}  // namespace tallimor::test
