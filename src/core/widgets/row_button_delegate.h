#pragma once

#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;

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

// Works a list's rows from the keyboard as the pointer works them. Tab
// brings the focus to the list and takes it on (a table's cells are no Tab
// stops of their own: a list of thousands would hold the focus); the arrows
// choose a row, and in a table a cell, so a row's drawn buttons are reached
// as its other cells are; Enter, Return or Space do there what a click does:
// press the cell's drawn button, and tell the view's `clicked`. A list whose
// rows have one action of their own passes it as `act` instead. A held key
// acts once. With `ring`, the current cell of the focused list is ringed
// above whatever its delegate draws, so a person sees where a key lands.
class RowKeys : public QObject {
 public:
  using Act = std::function<void(const QModelIndex&)>;
  explicit RowKeys(QAbstractItemView* view, Act act = {}, bool ring = true);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractItemView* view_;
  Act act_;
  QWidget* ring_ = nullptr;
};

}  // namespace tallimor
