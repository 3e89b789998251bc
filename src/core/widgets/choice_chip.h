#pragma once

#include <QPushButton>

namespace tallimor {

// One choice of a small set, shown as a rounded chip; checked marks the choice.
class ChoiceChip : public QPushButton {
  Q_OBJECT
 public:
  explicit ChoiceChip(const QString& text, QWidget* parent = nullptr) : QPushButton(text, parent) {
    setObjectName(QStringLiteral("ChoiceChip"));
    // The look follows this, so a chip renamed for its screen stays a chip.
    setProperty("chip", true);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // A target a finger or a hurried pointer still hits.
    setMinimumHeight(40);
  }
};

}  // namespace tallimor
