#pragma once

#include "core/widgets/navigator.h"

#include <QWidget>

namespace tallimor {

// The moment between a completed bill and its receipt: a click, "Bill
// Generated!", and after 700 ms the receipt takes the overlay's place, so
// going back from the receipt returns to the counter.
class SuccessAnimationOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kShowMs = 700;
  static constexpr int kFadeMs = 300;

  SuccessAnimationOverlay(Navigator& nav, ScreenBuilder receipt, QWidget* parent = nullptr);

 private:
  void playPosChimeSound();
  void showReceipt();

  Navigator& nav_;
  ScreenBuilder receipt_;
};

// Opens the overlay over the navigator's top screen with a fade.
void showSuccessOverlay(Navigator& nav, ScreenBuilder receipt);

}  // namespace tallimor
