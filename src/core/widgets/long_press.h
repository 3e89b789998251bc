#pragma once

#include <QObject>
#include <QTimer>

namespace tallimor {

// Turns a press held on a button into `longPressed`. The release that ends a
// long press is swallowed, so the button's own click does not follow it.
class LongPress : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultMs = 600;
  explicit LongPress(QWidget* target, int ms = kDefaultMs);

 signals:
  void longPressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* target_;
  QTimer timer_;
  bool fired_ = false;
};

}  // namespace tallimor
