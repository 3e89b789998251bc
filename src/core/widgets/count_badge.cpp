/*
 * A label that setCount shows, resizes or hides to suit the number.
 */
#include "core/widgets/count_badge.h"

namespace tallimor {

CountBadge::CountBadge(Tone tone, int cap, QWidget* parent) : QLabel(parent), cap_(cap) {
  setObjectName(QStringLiteral("CountBadge"));
  setProperty("tone", tone == Tone::Green ? QStringLiteral("green") : QStringLiteral("red"));
  setAlignment(Qt::AlignCenter);
  setMinimumSize(18, 18);
  // Presses go through to the widget underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
}

void CountBadge::setCount(int count) {
  count_ = count;
  if (count <= 0) {
    clear();
    hide();
    return;
  }
  // With a cap of 9, 9 reads "9" and 10 reads "9+".
  setText(cap_ > 0 && count > cap_ ? QString::number(cap_) + QLatin1Char('+') : QString::number(count));
  adjustSize();
  show();
  raise();
}

}  // namespace tallimor
