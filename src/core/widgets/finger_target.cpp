/*
 * Raises widgets to a least pressable size, and gives a check box that size with its whole
 * rectangle taking the press.
 */
#include "core/widgets/finger_target.h"

#include <algorithm>

namespace tallimor {

// Each way is raised by itself: a least size of 24 by 60 becomes 40 by 60.
void sizeForFinger(QWidget* w) {
  w->setMinimumSize(std::max(w->minimumWidth(), kFingerTarget), std::max(w->minimumHeight(), kFingerTarget));
}

FingerCheckBox::FingerCheckBox(QWidget* parent) : FingerCheckBox(QString(), parent) {}

FingerCheckBox::FingerCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setCursor(Qt::PointingHandCursor);
  sizeForFinger(this);
}

bool FingerCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace tallimor
