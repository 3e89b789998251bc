#pragma once

#include <QFrame>

namespace tallimor {

// A white rounded panel with a light border that groups related content.
class Card : public QFrame {
  Q_OBJECT
 public:
  explicit Card(QWidget* parent = nullptr) : QFrame(parent) {
    setObjectName(QStringLiteral("Card"));
    setAttribute(Qt::WA_StyledBackground);
  }
};

}  // namespace tallimor
