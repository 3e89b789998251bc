#pragma once

#include <QTimer>
#include <QWidget>

namespace tallimor {

// A small turning ring that says work is going on.
class BusyRing : public QWidget {
  Q_OBJECT
 public:
  explicit BusyRing(int side = 20, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int side_;
  int angle_ = 0;
  QTimer turn_;
};

}  // namespace tallimor
