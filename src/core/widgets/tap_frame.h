#pragma once

#include <QFrame>
#include <QMouseEvent>

#include <functional>

namespace tallimor {

// A frame that answers a click anywhere its own buttons do not take. The
// release must land inside, so a press dragged away cancels, as on a button.
class TapFrame : public QFrame {
 public:
  explicit TapFrame(std::function<void()> onTap, QWidget* parent = nullptr)
      : QFrame(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace tallimor
