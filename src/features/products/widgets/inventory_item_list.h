#pragma once

#include "features/products/logic/inventory_items.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

namespace tallimor {

// The items tab's rows: one per grouped item, narrowed by the screen. A row
// keeps the variant a person chose by its group key, so the choice follows the
// item when rows move or the list is narrowed.
class InventoryItemsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    StockTextRole = Qt::UserRole + 1,  // "Stock: 5" or "Out of stock", for the chosen variant
    OutOfStockRole,
    PriceTextRole,  // the chosen variant's price with the shop's currency
    TagsRole,
    TaxRole,        // "Tax 5% (Incl)", empty without tax
    VariantsRole,   // QStringList of chip labels
    ChosenRole,     // index into VariantsRole
    ImageRole,      // the item's picture, else its category's; empty without
  };

  explicit InventoryItemsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void setItems(QList<inventory::InventoryItem> items);
  void setCategoryImages(QHash<qint64, QString> images);
  const inventory::InventoryItem& item(int row) const { return items_.at(row); }
  // The variant shown for `item`: the chosen one, the first when none was.
  int chosen(const inventory::InventoryItem& item) const;
  void choose(int row, int variant);

 private:
  QList<inventory::InventoryItem> items_;
  QHash<QString, int> chosen_;
  QHash<qint64, QString> categoryImages_;
};

// Paints a row straight from the model: picture, name, count, price, tags,
// tax and the variant chips; rows are all one height.
class InventoryItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 112;
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where each variant chip of the row drawn in `cell` lies; chips that do not
  // fit on the row's width are left out.
  static QList<QRect> chipRects(const QRect& cell, const QStringList& variants);
};

// The list itself: a tap on a chip chooses that variant, a tap elsewhere on a
// row opens the item.
class InventoryItemList : public QListView {
  Q_OBJECT
 public:
  InventoryItemList(InventoryItemsModel* model, QWidget* parent = nullptr);
  InventoryItemsModel* itemsModel() const { return model_; }
  // Room under the last row, so that a floating button covers none.
  void setBottomRoom(int px) { setViewportMargins(0, 0, 0, px); }

 signals:
  void itemOpened(int row);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  InventoryItemsModel* model_;
};

}  // namespace tallimor
