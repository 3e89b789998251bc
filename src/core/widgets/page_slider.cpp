/*
 * Lays pages in a row and shows the stretch of it that one fractional position points at. Jumps,
 * animation ticks and drags all go through `setPosition`, which clamps the value and has
 * `placePages` move, show or hide the pages. A press stops a running animation first, as both
 * would write the position. After a release the pages stay where the drag left them until the
 * owner calls `animateTo` or `jumpTo`.
 */
#include "core/widgets/page_slider.h"

#include <QMouseEvent>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace tallimor {

PageSlider::PageSlider(QWidget* parent) : QWidget(parent), anim_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("PageSlider"));
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPosition(v.toDouble()); });
}

void PageSlider::addPage(QWidget* page) {
  page->setParent(this);
  pages_.append(page);
  page->show();
  placePages();
}

void PageSlider::setPage(int index, QWidget* page) {
  // On a bad index `page` is not adopted and stays the caller's.
  if (index < 0 || index >= pages_.size()) return;
  QWidget* old = pages_[index];
  page->setParent(this);
  pages_[index] = page;
  page->show();
  old->hide();
  // Deleted from the event loop, so a page may be replaced from within its own signal.
  old->deleteLater();
  placePages();
}

int PageSlider::currentPage() const { return int(std::lround(position_)); }

bool PageSlider::isAnimating() const { return anim_->state() == QAbstractAnimation::Running; }

void PageSlider::jumpTo(int index) {
  anim_->stop();
  setPosition(index);
}

void PageSlider::animateTo(int index, int durationMs, QEasingCurve curve) {
  anim_->stop();
  // Starting from the present position keeps an interrupted slide from jumping. Both ends are
  // doubles, so the values between are fractions.
  anim_->setStartValue(position_);
  anim_->setEndValue(double(index));
  anim_->setDuration(durationMs);
  anim_->setEasingCurve(curve);
  anim_->start();
}

void PageSlider::setPosition(double pos) {
  // Three pages allow 0 to 2; no pages leave 0.
  position_ = std::clamp(pos, 0.0, double(qMax(0, int(pages_.size()) - 1)));
  placePages();
}

void PageSlider::placePages() {
  const int w = width();
  for (int i = 0; i < pages_.size(); ++i) {
    // At width 400 and position 0.25, page 0 sits at -100 and page 1 at 300, both visible.
    const int x = int(std::lround((i - position_) * w));
    pages_[i]->setGeometry(x, 0, w, height());
    // Pages out of sight take no focus and no paint.
    pages_[i]->setVisible(x > -w && x < w);
  }
}

void PageSlider::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placePages();
}

void PageSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || width() <= 0) return QWidget::mousePressEvent(e);
  anim_->stop();
  dragging_ = true;
  dragStartX_ = e->position().x();
  dragStartPos_ = position_;
}

void PageSlider::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return QWidget::mouseMoveEvent(e);
  // Dragging 100 to the left at width 400 adds 0.25.
  setPosition(dragStartPos_ - (e->position().x() - dragStartX_) / width());
}

void PageSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (!dragging_) return QWidget::mouseReleaseEvent(e);
  dragging_ = false;
  const double moved = position_ - dragStartPos_;
  // A quarter of the width is a deliberate swipe to the next page.
  int target = int(std::lround(dragStartPos_));
  // Counted from the page nearest the drag's start, so one drag moves one page at most; exactly
  // 0.25 stays.
  if (moved > 0.25) target += 1;
  if (moved < -0.25) target -= 1;
  target = std::clamp(target, 0, qMax(0, int(pages_.size()) - 1));
  emit dragLanded(target);
}

}  // namespace tallimor
