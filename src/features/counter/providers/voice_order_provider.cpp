/*
 * Turns spoken words into a parsed order. The recogniser's signals write the text into the state;
 * once listening ends, by itself or through stopListeningAndProcess(), processText() sends that
 * text to the language model and matches the answer against the catalogue. isListening and
 * isProcessing keep one utterance from being processed twice. The generation counter, raised by
 * cancel(), separates the current run from one whose answer comes too late.
 */
#include "features/counter/providers/voice_order_provider.h"

#include "core/network/language_model_client.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/platform/speech_recognizer.h"
#include "core/state/provider_container.h"
#include "features/products/providers/products_provider.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace tallimor {

namespace {

const QString kNoMicrophone = QStringLiteral("Microphone permission denied or not available on this browser.");

// A failure: its words around the reason, kept for the sheet and in English.
void failWith(VoiceOrderNotifierState& s, const QString& pattern, const QStringList& reason = {}) {
  // The English error is derived from failure, so the two are set together here and emptied
  // together in clearFailure().
  s.failure = FilledText{pattern, reason};
  s.error = s.failure.english();
}

void clearFailure(VoiceOrderNotifierState& s) {
  s.error.clear();
  s.failure = {};
}

}  // namespace

VoiceOrderNotifier::VoiceOrderNotifier(std::shared_ptr<SpeechRecognizer> recognizer,
                                       std::shared_ptr<LanguageModelClient> model, ProductsSource products)
    : recognizer_(std::move(recognizer)), model_(std::move(model)), products_(std::move(products)) {
  connect(recognizer_.get(), &SpeechRecognizer::result, this,
          [this](const QString& words) { update([&](auto& s) { s.recognizedText = words; }); });
  // Clearing isListening here also means that an end status following the error finds wasListening
  // false and does not process the words heard so far.
  connect(recognizer_.get(), &SpeechRecognizer::error, this, [this](const QString& message) {
    update([&](auto& s) {
      s.isListening = false;
      failWith(s, QStringLiteral("Speech error: %1"), {message});
    });
  });
  // Handles listening that ends by itself. The flag and the text are read before the update,
  // because the update clears the very flag that decides whether to process.
  connect(recognizer_.get(), &SpeechRecognizer::status, this, [this](SpeechRecognizer::Status status) {
    if (status == SpeechRecognizer::Status::Listening) return;
    const bool wasListening = state().isListening;
    const QString text = state().recognizedText;
    update([](auto& s) { s.isListening = false; });
    if (wasListening && !text.isEmpty()) processText(text);
  });
}

// The recogniser is shared and may live on. The connections are cut while the members the handlers
// use still exist.
VoiceOrderNotifier::~VoiceOrderNotifier() { recognizer_->disconnect(this); }

// Changes a copy and hands it over with one setState, so fields that belong together, such as
// isListening and the failure, change in one step.
void VoiceOrderNotifier::update(const std::function<void(VoiceOrderNotifierState&)>& change) {
  VoiceOrderNotifierState next = state();
  change(next);
  setState(std::move(next));
}

QCoro::Task<void> VoiceOrderNotifier::startListening() {
  update([](auto& s) {
    clearFailure(s);
    s.needsApiKey = false;
  });
  try {
    if (recognizer_->initialize()) {
      // The state is set before listen(): a result arriving early is not wiped by the clear, and
      // an early end status already finds isListening true.
      update([](auto& s) {
        s.isListening = true;
        s.recognizedText.clear();
      });
      recognizer_->listen(kSpeechListenLimitMs);
    } else {
      update([](auto& s) {
        s.isListening = false;
        failWith(s, kNoMicrophone);
      });
    }
  } catch (const std::exception& e) {
    const QString what = QString::fromUtf8(e.what());
    update([&](auto& s) {
      s.isListening = false;
      failWith(s, QStringLiteral("Crash: %1"), {what});
    });
  }
  co_return;
}

QCoro::Task<void> VoiceOrderNotifier::stopListeningAndProcess() {
  // Cleared first so the recogniser's own end status, which may arrive while
  // it stops, does not start a second run for the same words.
  update([](auto& s) { s.isListening = false; });
  const QPointer<VoiceOrderNotifier> self(this);
  co_await recognizer_->stop();
  if (!self) co_return;
  // Read only after the stop, so words delivered during the wait count. If cancel() ran meanwhile,
  // it has emptied the text; if a run is already going, processText() returns at once.
  const QString text = state().recognizedText;
  if (!text.isEmpty()) co_await processText(text);
}

void VoiceOrderNotifier::cancel() {
  // cancel() also resets isProcessing, so a new run may start while an old one still waits.
  // Example: the old run holds 0, this makes it 1 and the next run holds 1; when the old answer
  // arrives, 0 != 1 and it leaves the state alone.
  ++generation_;
  // Stopping is not waited for: the state below is the initial one anyway.
  recognizer_->stop();
  setState(VoiceOrderNotifierState{});
}

const VoiceProductIndex& VoiceOrderNotifier::index(const QList<Product>& products) {
  // Copies of a QList share one buffer until one of them is written to, so the same address and
  // length let repeated orders reuse the index without comparing products.
  if (!index_ || indexedData_ != products.constData() || indexedSize_ != products.size()) {
    index_ = std::make_unique<VoiceProductIndex>(products);
    indexedData_ = products.constData();
    indexedSize_ = products.size();
  }
  return *index_;
}

// Takes the text by value, since the coroutine goes on after the caller's string is gone. The
// isProcessing check and the update that sets it have no wait between them, so a second call
// cannot slip in.
QCoro::Task<void> VoiceOrderNotifier::processText(QString text) {
  if (state().isProcessing) co_return;
  const quint64 run = generation_;
  update([](auto& s) {
    s.isProcessing = true;
    clearFailure(s);
    s.needsApiKey = false;
  });
  // Filled by whichever path the try block takes; one update at the end then closes the run for an
  // order, a parse error and an exception alike.
  QString failure;
  bool missingKey = false;
  std::shared_ptr<const ParsedVoiceOrder> order;
  // The sheet may close and the notifier go while the model thinks: the run
  // keeps the client alive itself and looks for its notifier before each use.
  const QPointer<VoiceOrderNotifier> self(this);
  const std::shared_ptr<LanguageModelClient> model = model_;
  try {
    QString answer = co_await model->generate(voiceOrderPrompt(text, Clock::instance().now().date().year()));
    if (!self || run != generation_) co_return;
    // An empty answer becomes an empty JSON object, so the parser gets an object to read.
    if (answer.isEmpty()) answer = QStringLiteral("{}");
    // The products are fetched after the answer has come, so the words are matched against the
    // catalogue as it is now, not as it was when the request went out.
    const VoiceParseOutcome outcome = parseVoiceOrderAnswer(answer, index(products_()));
    order = outcome.order;
    failure = outcome.error;
  } catch (const LanguageModelError& e) {
    failure = e.message;
    missingKey = e.missingKey;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Checked again because an exception skips the check inside the try block, and the notifier may
  // have gone or been cancelled by then too.
  if (!self || run != generation_) co_return;
  update([&](auto& s) {
    s.isProcessing = false;
    if (order) {
      s.result = order;
    } else {
      failWith(s, QStringLiteral("Failed: %1"), {failure});
      s.needsApiKey = missingKey;
    }
  });
}

// The client and the notifier receive functions instead of values, so settings and products are
// looked up when asked for. The products function keeps a plain pointer to the container, which
// must therefore outlive the notifier.
const Provider<VoiceOrderNotifier> voiceOrderProvider{
    QStringLiteral("voiceOrderProvider"), [](ProviderContainer& ref) {
      auto nam = std::make_shared<QNetworkAccessManager>();
      auto model = std::make_shared<HttpLanguageModelClient>(nam, [] {
        return readLanguageModelSettings(*PreferencesStore::instance(), *SecretStore::instance());
      });
      ProviderContainer* container = &ref;
      return std::make_shared<VoiceOrderNotifier>(SpeechRecognizer::instance(), model, [container] {
        return container->read(productsProvider).currentProducts();
      });
    }};

}  // namespace tallimor
