#pragma once

#include <QEasingCurve>
#include <QList>
#include <QWidget>

class QVariantAnimation;

namespace tallimor {

// Pages side by side that slide: a tap elsewhere switches them through
// animateTo/jumpTo, and a horizontal drag moves them with the pointer. When a
// drag ends the slider reports the page it would land on (`dragLanded`) and
// goes nowhere itself: the owner decides (a refused page springs back).
class PageSlider : public QWidget {
  Q_OBJECT
 public:
  explicit PageSlider(QWidget* parent = nullptr);

  void addPage(QWidget* page);
  // Puts `page` in place of the page at `index` (the old one is deleted).
  void setPage(int index, QWidget* page);
  QWidget* page(int index) const { return pages_.value(index); }
  int count() const { return int(pages_.size()); }

  // The page shown, taken to the nearest whole page.
  int currentPage() const;
  double position() const { return position_; }
  bool isAnimating() const;

  void jumpTo(int index);
  void animateTo(int index, int durationMs, QEasingCurve curve);

 signals:
  void dragLanded(int index);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void setPosition(double pos);
  void placePages();

  QList<QWidget*> pages_;
  double position_ = 0;  // in pages: 1.5 is halfway between the 2nd and 3rd
  QVariantAnimation* anim_;
  bool dragging_ = false;
  double dragStartX_ = 0;
  double dragStartPos_ = 0;
};

}  // namespace tallimor
