#pragma once

#include <QStyledItemDelegate>

namespace tallimor {

// A button drawn in a cell of a list: the cell's text (a glyph or a word) in
// its foreground colour, a light round back under the pointer. A click on
// the cell presses it, unless the model takes the cell's enabled flag away
// (then it is drawn grey); nothing is made per row, so a list of any length
// costs only the rows on show.
class RowButtonDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 signals:
  void pressed(const QModelIndex& index);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace tallimor
