#pragma once

#include "features/counter/logic/voice_order.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tallimor {

class AppBottomSheet;
class ProviderContainer;

// The body of the voice-order sheet: what was heard, the microphone, and the
// outcome of the model's reading. A matched product goes onto the bill and
// closes the sheet.
class VoiceOrderWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHoldMs = 400;
  static constexpr int kDetailsDelayMs = 50;

  VoiceOrderWidget(ProviderContainer& ref, AppBottomSheet& sheet);

  QPushButton* micButton() const { return mic_; }
  QLabel* heardText() const { return heard_; }
  QLabel* errorBand() const { return error_; }
  QLabel* processingText() const { return processing_; }
  QLineEdit* apiKeyEdit() const { return key_; }
  QPushButton* saveKeyButton() const { return saveKey_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void react();
  void tap();

  ProviderContainer& ref_;
  AppBottomSheet& sheet_;
  std::shared_ptr<const ParsedVoiceOrder> lastResult_;
  QLabel* error_;
  QWidget* keyRow_;
  QLineEdit* key_;
  QPushButton* saveKey_;
  QWidget* busy_;
  QLabel* processing_;
  QLabel* heard_;
  QPushButton* mic_;
  QTimer* hold_;
  bool held_ = false;
};

// Opens the voice-order sheet over `anchor`'s window; closing it by any means
// resets the voice-order state.
AppBottomSheet* showVoiceOrderBottomSheet(QWidget* anchor, ProviderContainer& ref);

}  // namespace tallimor
