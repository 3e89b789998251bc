#pragma once

#include <QCheckBox>

namespace tallimor {

// The least a control a person presses or types into measures each way, on
// the till and off it: what a finger or a hurried pointer still hits.
inline constexpr int kFingerTarget = 40;

// Raises `w`'s least size to a finger's target; a larger least size it has
// is kept.
void sizeForFinger(QWidget* w);

// A check box a finger's target in size, taking a press anywhere on it: its
// small square alone would be the only place a press counted.
class FingerCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit FingerCheckBox(QWidget* parent = nullptr);
  explicit FingerCheckBox(const QString& text, QWidget* parent = nullptr);

 protected:
  bool hitButton(const QPoint& pos) const override;
};

}  // namespace tallimor
