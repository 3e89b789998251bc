#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

namespace tallimor {

// Dictation with partial results: one listening period at a time.
class SpeechRecognizer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // True when a model and an audio input are there; after a first success it
  // answers true at once. Failures to load throw.
  virtual bool initialize() = 0;
  // Starts a listening period that ends by itself after limitMs of listening
  // or of silence, whichever comes first, with status Done.
  virtual void listen(int limitMs) = 0;
  // Ends the period; the last words arrive before the task completes.
  virtual QCoro::Task<void> stop() = 0;

  enum class Status { Listening, NotListening, Done };
  Q_ENUM(Status)

  // The one recogniser of the process. Start-up installs the real one; until
  // then (and in programs without one) it is a recogniser that is never
  // available, so the sheet says so instead of listening to nothing.
  static std::shared_ptr<SpeechRecognizer> instance();
  static void setInstance(std::shared_ptr<SpeechRecognizer> recognizer);

 signals:
  // The words recognised so far in this period.
  void result(const QString& words);
  void error(const QString& message);
  void status(tallimor::SpeechRecognizer::Status status);
};

inline constexpr int kSpeechListenLimitMs = 30000;

}  // namespace tallimor
