/*
 * Wraps items into rows with a single routine, arrange(), that both measures and places.
 * heightForWidth() runs it without applying and setGeometry() runs it applying, so the height
 * asked for matches the rows laid out.
 */
#include "core/widgets/flow_layout.h"

#include <QWidget>

namespace tallimor {

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpace_(hSpacing), vSpace_(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

// The widest and the tallest least size among the items, plus margins: enough for one item to a
// row.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->widget() && !item->widget()->isVisibleTo(parentWidget())) continue;
    const QSize hint = item->sizeHint();
    // right() is the last pixel inside, hence the + 1. In a width of 100 with gaps of 8, two items
    // of 46 end at exactly 100 and share a row; two of 47 would end at 102 and wrap. The first
    // test keeps an item wider than the area from leaving an empty row above it.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + vSpace_;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + hSpace_;
    rowHeight = qMax(rowHeight, hint.height());
  }
  return y + rowHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace tallimor
