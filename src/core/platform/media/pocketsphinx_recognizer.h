#pragma once

#include "core/platform/speech_recognizer.h"

#include <QPointer>
#include <QThread>
#include <functional>

class QIODevice;
class QTimer;

namespace tallimor {

class SphinxDecoder;

// English dictation on the machine itself: 16 kHz mono 16-bit PCM read from a
// device (the microphone, or a file in tests) is decoded on a worker thread,
// and the words so far are reported after every chunk.
class PocketsphinxRecognizer : public SpeechRecognizer {
  Q_OBJECT
 public:
  // Opens the audio to listen to, owned by `owner`; nullptr when there is no
  // input. A device that reaches its end ends the listening period.
  using InputOpener = std::function<QIODevice*(QObject* owner)>;

  static constexpr int kSampleRate = 16000;
  static constexpr int kChunkBytes = kSampleRate / 10 * 2;  // 100 ms

  PocketsphinxRecognizer(QString modelFolder, InputOpener openInput, std::function<bool()> hasInput);
  ~PocketsphinxRecognizer() override;

  bool initialize() override;
  void listen(int limitMs) override;
  QCoro::Task<void> stop() override;

  // Debian's US English model folder, and the microphone through Qt Multimedia.
  static QString defaultModelFolder();
  static std::shared_ptr<PocketsphinxRecognizer> withMicrophone();

 signals:
  void periodEnded();

 private:
  void pump();
  void endPeriod();
  void onWords(quint64 period, const QString& words, bool final);

  QString modelFolder_;
  InputOpener openInput_;
  std::function<bool()> hasInput_;
  QThread thread_;
  SphinxDecoder* decoder_ = nullptr;  // lives on thread_
  QObject* inputOwner_ = nullptr;
  QPointer<QIODevice> input_;
  QTimer* pump_ = nullptr;
  quint64 period_ = 0;
  bool listening_ = false;
  QString lastWords_;
};

}  // namespace tallimor
