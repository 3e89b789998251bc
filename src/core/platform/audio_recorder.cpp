/*
 * Makes recorders through the installed factory, or falls back to one that has no input, refuses
 * permission and fails on start. A factory set later affects only recorders created after it.
 */
#include "core/platform/audio_recorder.h"

#include <stdexcept>

namespace tallimor {
namespace {

class NoInputRecorder : public AudioRecorder {
 public:
  bool hasInput() const override { return false; }
  QCoro::Task<bool> permitted() override { co_return false; }
  QCoro::Task<void> start(QString) override {
    throw std::runtime_error("no audio input");
    // Makes this function a coroutine, so the error is thrown where the task is awaited.
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
  void release() override {}
};

AudioRecorder::Factory& factory() {
  static AudioRecorder::Factory f;
  return f;
}

}  // namespace

std::unique_ptr<AudioRecorder> AudioRecorder::create() {
  if (factory()) return factory()();
  return std::make_unique<NoInputRecorder>();
}

void AudioRecorder::setFactory(Factory f) { factory() = std::move(f); }

}  // namespace tallimor
