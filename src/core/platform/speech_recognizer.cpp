/*
 * Hands out the process's speech recogniser, creating one that is never available when none is
 * installed.
 */
#include "core/platform/speech_recognizer.h"

namespace tallimor {
namespace {

class UnavailableSpeechRecognizer : public SpeechRecognizer {
 public:
  bool initialize() override { return false; }
  void listen(int) override {}
  QCoro::Task<void> stop() override { co_return; }
};

std::shared_ptr<SpeechRecognizer>& slot() {
  static std::shared_ptr<SpeechRecognizer> recognizer;
  return recognizer;
}

}  // namespace

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::instance() {
  // Checked on each call, so after setInstance(nullptr) the next caller gets the unavailable
  // recogniser, not a null pointer.
  if (!slot()) slot() = std::make_shared<UnavailableSpeechRecognizer>();
  return slot();
}

void SpeechRecognizer::setInstance(std::shared_ptr<SpeechRecognizer> recognizer) { slot() = std::move(recognizer); }

}  // namespace tallimor
