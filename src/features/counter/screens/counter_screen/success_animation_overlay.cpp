/*
 * Shows a short confirmation and then swaps it for the receipt. showSuccessOverlay pushes the
 * overlay and fades it in; the constructor plays the click and starts the timer, and when that
 * fires showReceipt puts the screen made by the stored builder in its place and fades that in.
 */
#include "features/counter/screens/counter_screen/success_animation_overlay.h"

#include "core/platform/media/click_sound.h"
#include "core/utils/logging.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace tallimor {

SuccessAnimationOverlay::SuccessAnimationOverlay(Navigator& nav, ScreenBuilder receipt, QWidget* parent)
    : QWidget(parent), nav_(nav), receipt_(std::move(receipt)) {
  setObjectName(QStringLiteral("SuccessAnimationOverlay"));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  auto* column = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("Bill Generated!"), this);
  text->setObjectName(QStringLiteral("BillGeneratedText"));
  text->setAlignment(Qt::AlignCenter);
  text->setStyleSheet(QStringLiteral("color: #2e7d32; font-size: 24px; font-weight: bold;"));
  column->addWidget(text);
  playPosChimeSound();
  // The timer belongs to the overlay: closed early, it never fires.
  QTimer::singleShot(kShowMs, this, [this] { showReceipt(); });
}

void SuccessAnimationOverlay::playPosChimeSound() {
  // This desktop has no haptics; the click alone confirms the bill.
  if (auto error = ClickSound::instance().play()) TWARN(lcUi) << "POS sound playback error: " << *error;
}

void SuccessAnimationOverlay::showReceipt() {
  // With another screen on top when the timer fires, the swap is skipped and not tried again, as
  // the timer is single-shot.
  if (nav_.top() != this) return;
  nav_.replace(receipt_);
  fadeIn(nav_.top(), kFadeMs);
}

void showSuccessOverlay(Navigator& nav, ScreenBuilder receipt) {
  // The captured builder is const inside this lambda, so the overlay gets its own copy.
  nav.push([receipt = std::move(receipt)](Navigator& n) -> QWidget* { return new SuccessAnimationOverlay(n, receipt); });
  fadeIn(nav.top(), SuccessAnimationOverlay::kFadeMs);
}

}  // namespace tallimor
