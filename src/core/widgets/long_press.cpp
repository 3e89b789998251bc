/*
 * Times a left press by filtering the target's events: the press starts a one-shot timer, and a
 * release before it runs out stops it and goes through as an ordinary click.
 */
#include "core/widgets/long_press.h"

#include <QAbstractButton>
#include <QMouseEvent>

namespace tallimor {

LongPress::LongPress(QWidget* target, int ms) : QObject(target), target_(target) {
  timer_.setSingleShot(true);
  timer_.setInterval(ms);
  connect(&timer_, &QTimer::timeout, this, [this] {
    fired_ = true;
    emit longPressed();
  });
  target->installEventFilter(this);
}

bool LongPress::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) return false;
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    fired_ = false;
    timer_.start();
  } else if (event->type() == QEvent::MouseButtonRelease) {
    timer_.stop();
    if (fired_) {
      fired_ = false;
      // The button never sees the swallowed release, so it would stay down without this.
      if (auto* button = qobject_cast<QAbstractButton*>(target_)) button->setDown(false);
      return true;
    }
  }
  return false;
}

}  // namespace tallimor
