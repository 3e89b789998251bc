#pragma once

#include "core/network/delivery_answer.h"
#include "core/widgets/snack_bar.h"

namespace tallimor {

// Says how a change ended: green `recordedText` only when the back end took
// it (nothing when it is empty: the screen shows the change itself), orange
// when it waits on this device, red with the back end's words.
inline void showDeliveryAnswer(QWidget* anchor, const DeliveryAnswer& answer, const QString& recordedText,
                               int durationMs = 4000) {
  if (!anchor) return;
  switch (answer.kind) {
    case DeliveryAnswer::Kind::Recorded:
      if (!recordedText.isEmpty()) SnackBar::show(anchor, recordedText, SnackBar::Kind::Success, durationMs);
      break;
    case DeliveryAnswer::Kind::Queued:
      SnackBar::show(anchor, kQueuedOnlyText, SnackBar::Kind::Warning, durationMs);
      break;
    case DeliveryAnswer::Kind::Refused:
      SnackBar::show(anchor, answer.error, SnackBar::Kind::Error, durationMs);
      break;
  }
}

}  // namespace tallimor
