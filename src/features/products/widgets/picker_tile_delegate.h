#pragma once

#include <QStyledItemDelegate>

namespace tallimor {

class PickerState;
struct PickerItem;

// Paints the picker's tiles (grid and category views) and rows (list view)
// straight from the picker state: no widget per tile.
class PickerTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kListRowHeight = 64;
  static constexpr int kPriceBarHeight = 26;

  PickerTileDelegate(PickerState& state, QObject* parent = nullptr);

  void setTileSize(QSize size) { tile_ = size; }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where the price bar (grid, category) or the variant chip (list) of the
  // item drawn in `cell` lies; empty in a list row of a single-variant item.
  QRect priceBarRect(const QRect& cell, const PickerItem& item) const;
  // The image area of a tile or row, at the size its image is decoded.
  QRect imageRect(const QRect& cell) const;

 private:
  void paintTile(QPainter* p, const QRect& cell, const PickerItem& item, int row) const;
  void paintRow(QPainter* p, const QRect& cell, const PickerItem& item, int row) const;
  void paintImage(QPainter* p, const QRect& r, const PickerItem& item, bool onRed) const;
  void paintBadge(QPainter* p, const QRect& cell, qint64 quantity, bool xOnly) const;

  PickerState& state_;
  QSize tile_{140, 190};
};

}  // namespace tallimor
