#pragma once

#include <QFrame>

namespace tallimor {

// A horizontal rule across its parent: a thin grey one between related rows,
// a heavy dark one where a new block begins.
class Divider : public QFrame {
  Q_OBJECT
 public:
  explicit Divider(bool heavy = false, QWidget* parent = nullptr) : QFrame(parent) {
    setObjectName(heavy ? QStringLiteral("HeavyDivider") : QStringLiteral("Divider"));
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(heavy ? 2 : 1);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, heavy ? QColor(0x21, 0x21, 0x21) : QColor(0xBD, 0xBD, 0xBD));
    setPalette(p);
  }
  bool isHeavy() const { return objectName() == QLatin1String("HeavyDivider"); }
};

}  // namespace tallimor
