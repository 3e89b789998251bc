/*
 * Turns audio from a microphone or a file into words, decoding on a thread of its own. initialize
 * builds the decoder, and listen does nothing until that has succeeded. listen opens the input and
 * starts a timer; pump reads chunks and queues them to the decoder's feed, whose words come back
 * to onWords through a queued signal. Calls to the decoder run in the order they were queued:
 * begin, the feeds, then finish. The period number travels with them, so leftovers of an earlier
 * period are ignored.
 */
#include "core/platform/media/pocketsphinx_recognizer.h"

#include "core/platform/late_library.h"
#include "core/platform/media_module.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QIODevice>
#include <QTimer>

#include <pocketsphinx.h>

namespace tallimor {
namespace {

// The decoder and the numeric libraries under it (BLAS, LAPACK, Fortran's
// run time: about 1 MB mapped and six libraries to relocate) are loaded when
// speech is first asked for, not with every start of the till.
#define SPHINX_FUNCTIONS(X) \
  X(cmd_ln_init) X(cmd_ln_free_r) X(ps_args) X(ps_init) X(ps_free) X(ps_start_utt) X(ps_end_utt) \
  X(ps_process_raw) X(ps_get_in_speech) X(ps_get_hyp)
TALLIMOR_LATE_FUNCTIONS(Sphinx, SPHINX_FUNCTIONS)

const Sphinx& sphinx() {
  // The decoder's library brings the configuration one (sphinxbase) with it,
  // and a look-up through its handle finds both.
  static const Sphinx s{LateLibrary(QStringLiteral("pocketsphinx"), 3)};
  return s;
}

}  // namespace

// Owns the decoder; every call runs on the worker thread, one at a time.
class SphinxDecoder : public QObject {
  Q_OBJECT
 public:
  explicit SphinxDecoder(ps_decoder_t* ps, cmd_ln_t* config) : ps_(ps), config_(config) {}
  ~SphinxDecoder() override {
    sphinx().ps_free(ps_);
    sphinx().cmd_ln_free_r(config_);
  }

  void begin(quint64 period, int limitMs) {
    if (open_) sphinx().ps_end_utt(ps_);
    period_ = period;
    // The limit is kept in samples: at 16000 a second, for example, 3000 ms give 48000. Widening
    // limitMs first keeps the product from overflowing an int.
    limitSamples_ = qint64(limitMs) * PocketsphinxRecognizer::kSampleRate / 1000;
    heard_ = 0;
    sinceSpeech_ = 0;
    finished_ = false;
    // If the utterance does not start, feed drops the period's audio and finish still answers,
    // with empty text.
    open_ = sphinx().ps_start_utt(ps_) == 0;
  }

  void feed(quint64 period, const QByteArray& pcm) {
    if (!open_ || period != period_) return;
    const auto* samples = reinterpret_cast<const int16*>(pcm.constData());
    // Samples are 16 bits wide, so a chunk of 640 bytes counts as 320.
    const size_t count = size_t(pcm.size() / 2);
    sphinx().ps_process_raw(ps_, samples, count, FALSE, FALSE);
    heard_ += qint64(count);
    // Speech sets the silent run back to 0; otherwise it grows by the whole chunk.
    sinceSpeech_ = sphinx().ps_get_in_speech(ps_) ? 0 : sinceSpeech_ + qint64(count);
    emit words(period, hypothesis(), false);
    // Both limits count audio, not wall time, so a file is judged like speech.
    if (heard_ >= limitSamples_ || sinceSpeech_ >= limitSamples_) finish(period);
  }

  // Always answers once per period, so a stop never waits for nothing.
  void finish(quint64 period) {
    if (period != period_ || finished_) return;
    finished_ = true;
    if (open_) sphinx().ps_end_utt(ps_);
    // Remembered before open_ is cleared, as only a started utterance has words to read.
    const bool decoded = open_;
    open_ = false;
    emit words(period, decoded ? hypothesis() : QString(), true);
  }

 signals:
  void words(quint64 period, const QString& text, bool final);

 private:
  QString hypothesis() {
    int32 score = 0;
    const char* hyp = sphinx().ps_get_hyp(ps_, &score);
    // A null means nothing was recognised. The text belongs to the decoder, so it is copied before
    // the next call.
    return hyp ? QString::fromUtf8(hyp).simplified() : QString();
  }

  ps_decoder_t* ps_;
  cmd_ln_t* config_;
  quint64 period_ = 0;
  bool open_ = false;
  bool finished_ = false;
  qint64 limitSamples_ = 0;
  qint64 heard_ = 0;
  qint64 sinceSpeech_ = 0;
};

PocketsphinxRecognizer::PocketsphinxRecognizer(QString modelFolder, InputOpener openInput, std::function<bool()> hasInput)
    : modelFolder_(std::move(modelFolder)), openInput_(std::move(openInput)), hasInput_(std::move(hasInput)) {
  thread_.setObjectName(QStringLiteral("speech"));
}

PocketsphinxRecognizer::~PocketsphinxRecognizer() {
  // The pump timer goes with its owner, so no more audio is queued. The decoder is then deleted on
  // its own thread, after the calls still waiting there, and the blocking call returns before the
  // thread is told to quit.
  delete inputOwner_;
  if (decoder_ && thread_.isRunning())
    QMetaObject::invokeMethod(decoder_, [d = decoder_] { delete d; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

// A failure leaves decoder_ null, so a later call runs the checks again; only the outcome of
// loading the library is kept for the whole process.
bool PocketsphinxRecognizer::initialize() {
  if (decoder_) return true;
  if (!hasInput_ || !hasInput_()) return false;
  const QString hmm = modelFolder_ + QStringLiteral("/en-us/en-us");
  const QString lm = modelFolder_ + QStringLiteral("/en-us/en-us.lm.bin");
  const QString dict = modelFolder_ + QStringLiteral("/en-us/cmudict-en-us.dict");
  if (!QFileInfo(hmm).isDir() || !QFileInfo::exists(lm) || !QFileInfo::exists(dict)) return false;
  const Sphinx& lib = sphinx();
  if (!lib.loaded) return false;
  const QByteArray hmmPath = hmm.toLocal8Bit(), lmPath = lm.toLocal8Bit(), dictPath = dict.toLocal8Bit();
  // The options are name and value pairs closed by a null pointer. The log file option keeps the
  // decoder's own messages out of the program's output.
  cmd_ln_t* config = lib.cmd_ln_init(nullptr, lib.ps_args(), TRUE, "-hmm", hmmPath.constData(), "-lm",
                                     lmPath.constData(), "-dict", dictPath.constData(), "-logfn", "/dev/null",
                                     nullptr);
  if (!config) return false;
  ps_decoder_t* ps = lib.ps_init(config);
  if (!ps) {
    // Nothing owns the configuration yet; once SphinxDecoder is made, it frees both.
    lib.cmd_ln_free_r(config);
    return false;
  }
  // Made without a parent, since a QObject that has one cannot be moved to another thread; the
  // destructor deletes it.
  decoder_ = new SphinxDecoder(ps, config);
  decoder_->moveToThread(&thread_);
  connect(decoder_, &SphinxDecoder::words, this, &PocketsphinxRecognizer::onWords, Qt::QueuedConnection);
  thread_.start();
  return true;
}

void PocketsphinxRecognizer::listen(int limitMs) {
  if (!decoder_) return;
  if (listening_) endPeriod();
  // A new number makes onWords ignore the final words of a period that was cut short, so only the
  // new one reports Done.
  const quint64 period = ++period_;
  lastWords_.clear();
  delete inputOwner_;
  inputOwner_ = new QObject(this);
  input_ = openInput_(inputOwner_);
  if (!input_) {
    emit error(QStringLiteral("No audio input"));
    emit status(Status::NotListening);
    return;
  }
  listening_ = true;
  QMetaObject::invokeMethod(decoder_, [d = decoder_, period, limitMs] { d->begin(period, limitMs); });
  pump_ = new QTimer(inputOwner_);
  // A live source is polled every 20 ms; a file, at interval 0, gives a chunk on each turn of the
  // event loop.
  pump_->setInterval(input_->isSequential() ? 20 : 0);
  connect(pump_, &QTimer::timeout, this, &PocketsphinxRecognizer::pump);
  pump_->start();
  emit status(Status::Listening);
}

void PocketsphinxRecognizer::pump() {
  if (!listening_ || !input_) return;
  while (input_->bytesAvailable() >= 2) {
    // The mask clears the lowest bit so that no sample is split: with 641 bytes available at most
    // 640 are read, and the odd one waits for its other half.
    const QByteArray chunk = input_->read(qMin<qint64>(kChunkBytes, input_->bytesAvailable() & ~qint64(1)));
    if (chunk.isEmpty()) break;
    const quint64 period = period_;
    QMetaObject::invokeMethod(decoder_, [d = decoder_, period, chunk] { d->feed(period, chunk); });
    if (!input_->isSequential()) break;  // a file: one chunk per turn, as a microphone would deliver it
  }
  if (!input_->isSequential() && input_->atEnd()) endPeriod();
}

void PocketsphinxRecognizer::endPeriod() {
  if (!listening_) return;
  listening_ = false;
  if (pump_) pump_->stop();
  const quint64 period = period_;
  // Queued behind the chunks already sent, so those are decoded before the utterance ends.
  QMetaObject::invokeMethod(decoder_, [d = decoder_, period] { d->finish(period); });
}

void PocketsphinxRecognizer::onWords(quint64 period, const QString& words, bool final) {
  if (period != period_) return;
  // Each chunk is answered with the whole text so far, so result is sent only when that text has
  // changed.
  if (!words.isEmpty() && words != lastWords_) {
    lastWords_ = words;
    emit result(words);
  }
  if (!final) return;
  // The decoder also ends a period by itself at the limit, and then the pump is still running
  // here.
  listening_ = false;
  if (pump_) pump_->stop();
  delete inputOwner_;  // the microphone is released between periods
  inputOwner_ = nullptr;
  emit status(Status::Done);
  // Sent last, so a waiting stop resumes with the input already released.
  emit periodEnded();
}

QCoro::Task<void> PocketsphinxRecognizer::stop() {
  if (!listening_) co_return;
  QPointer<PocketsphinxRecognizer> self(this);
  endPeriod();
  // The final words arrive through this thread's event loop, so the signal cannot fire before the
  // wait begins.
  co_await qCoro(this, &PocketsphinxRecognizer::periodEnded);
}

QString PocketsphinxRecognizer::defaultModelFolder() { return QStringLiteral(TALLIMOR_SPHINX_MODELDIR); }

// Both functions ask for the media module when called, so making a recognizer does not load it.
std::shared_ptr<PocketsphinxRecognizer> PocketsphinxRecognizer::withMicrophone() {
  return std::make_shared<PocketsphinxRecognizer>(
      defaultModelFolder(),
      [](QObject* owner) -> QIODevice* {
        MediaModule* media = mediaModule();
        return media ? media->openMicrophone(owner, kSampleRate) : nullptr;
      },
      [] {
        MediaModule* media = mediaModule();
        return media && media->hasAudioInput();
      });
}

}  // namespace tallimor

#include "pocketsphinx_recognizer.moc"
