#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "core/utils/filled_text.h"
#include "features/counter/logic/voice_order.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace tallimor {

class LanguageModelClient;
class SpeechRecognizer;

struct VoiceOrderNotifierState : VoiceOrderState {
  // The last failure came from a missing key: the sheet offers a field for it.
  bool needsApiKey = false;
  // The last failure as its words and the reason given, for the sheet to say
  // in the shown language; `error` holds it in English.
  FilledText failure;
};

class VoiceOrderNotifier : public StateNotifier<VoiceOrderNotifierState> {
 public:
  using ProductsSource = std::function<QList<Product>()>;
  VoiceOrderNotifier(std::shared_ptr<SpeechRecognizer> recognizer, std::shared_ptr<LanguageModelClient> model,
                     ProductsSource products);
  ~VoiceOrderNotifier() override;

  QCoro::Task<void> startListening();
  QCoro::Task<void> stopListeningAndProcess();
  // Back to the initial state. A run still waiting for the model is dropped
  // when it answers: the sheet that asked is gone, and the next one must not
  // bill an order spoken into the last.
  void cancel();

 private:
  QCoro::Task<void> processText(QString text);
  const VoiceProductIndex& index(const QList<Product>& products);
  void update(const std::function<void(VoiceOrderNotifierState&)>& change);

  std::shared_ptr<SpeechRecognizer> recognizer_;
  std::shared_ptr<LanguageModelClient> model_;
  ProductsSource products_;
  quint64 generation_ = 0;
  // The bigrams of the catalogue, redone only when the list itself changes.
  std::unique_ptr<VoiceProductIndex> index_;
  const Product* indexedData_ = nullptr;
  qsizetype indexedSize_ = -1;
};

extern const Provider<VoiceOrderNotifier> voiceOrderProvider;

}  // namespace tallimor
