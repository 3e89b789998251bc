#pragma once

#include "core/platform/speech_recognizer.h"

#include <QStringList>
#include <stdexcept>

namespace tallimor::test {

// Speaks what the test scripts: partial results on say(), the end on finish().
class FakeSpeechRecognizer : public SpeechRecognizer {
 public:
  bool available = true;
  QString initFailure;  // non-empty: initialize() throws it
  int listens = 0;
  int stops = 0;
  bool listening = false;

  bool initialize() override {
    if (!initFailure.isEmpty()) throw std::runtime_error(initFailure.toStdString());
    return available;
  }
  void listen(int) override {
    ++listens;
    listening = true;
    emit status(Status::Listening);
  }
  QCoro::Task<void> stop() override {
    ++stops;
    if (listening) {
      listening = false;
      emit status(Status::Done);
    }
    co_return;
  }

  void say(const QString& words) { emit result(words); }
  // The recogniser's own end of the period (time limit or pause).
  void finish() {
    listening = false;
    emit status(Status::NotListening);
  }
  void fail(const QString& message) {
    listening = false;
    emit error(message);
  }
};

}  // namespace tallimor::test
