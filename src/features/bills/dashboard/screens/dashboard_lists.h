#pragma once

#include "features/bills/dashboard/live_dashboard_logic.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QStyledItemDelegate>

namespace tallimor {

// The texts of a tile, for whoever reads the list without seeing it (the
// screen reader, a check): those drawn, in the order drawn.
inline constexpr int kTileTextsRole = Qt::UserRole + 1;

// A dashboard list given whole at every change (each second, each publish of
// a store) and laid into its view by what changed: rows gone are removed, new
// ones inserted, moved ones moved, and only rows whose texts changed are
// announced. A view over it keeps its place and draws again only those rows,
// however many the shop has.
template <typename Row>
class KeyedRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(rows_.size());
  }
  // A row's display text is its label.
  QVariant data(const QModelIndex& index, int role) const override {
    if (!this->checkIndex(index, QAbstractItemModel::CheckIndexOption::IndexIsValid)) return {};
    const Row& r = rows_.at(index.row());
    switch (role) {
      case Qt::DisplayRole: return labelOf(r);
      case kTileTextsRole: return textsOf(r);
      case Qt::AccessibleTextRole: return textsOf(r).join(QStringLiteral(", "));
      default: return {};
    }
  }
  const Row& row(int at) const { return rows_.at(at); }
  const QList<Row>& rows() const { return rows_; }

  void setRows(const QList<Row>& next) {
    QHash<QString, int> wanted;
    for (int i = 0; i < next.size(); ++i) wanted.insert(keyOf(next[i]), i);
    // Two rows under one key cannot be followed from one list to the next.
    if (wanted.size() != next.size()) {
      beginResetModel();
      rows_ = next;
      endResetModel();
      return;
    }
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
      if (wanted.contains(keyOf(rows_[i]))) continue;
      const int last = i;
      while (i > 0 && !wanted.contains(keyOf(rows_[i - 1]))) --i;
      beginRemoveRows(QModelIndex(), i, last);
      rows_.remove(i, last - i + 1);
      endRemoveRows();
    }
    QHash<QString, int> held;
    for (int i = 0; i < rows_.size(); ++i) held.insert(keyOf(rows_[i]), i);
    for (int i = 0; i < next.size(); ++i) {
      const QString key = keyOf(next[i]);
      if (!held.contains(key)) {
        int end = i;
        while (end + 1 < next.size() && !held.contains(keyOf(next[end + 1]))) ++end;
        beginInsertRows(QModelIndex(), i, end);
        for (int k = i; k <= end; ++k) rows_.insert(k, next[k]);
        endInsertRows();
        i = end;
        continue;
      }
      if (keyOf(rows_[i]) != key) {
        int from = i + 1;
        while (keyOf(rows_[from]) != key) ++from;
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
        rows_.move(from, i);
        endMoveRows();
      }
      const bool changed = !looksAlike(rows_[i], next[i]);
      rows_[i] = next[i];
      if (changed) emit dataChanged(index(i), index(i));
    }
  }

 protected:
  virtual QString keyOf(const Row& row) const = 0;
  virtual QString labelOf(const Row& row) const = 0;
  virtual QStringList textsOf(const Row& row) const = 0;
  // Whether the two draw the same tile.
  virtual bool looksAlike(const Row& a, const Row& b) const = 0;

 private:
  QList<Row> rows_;
};

// The kitchen's pending tickets, oldest first.
class KitchenTicketsModel : public KeyedRowsModel<KitchenTicket> {
 public:
  KitchenTicketsModel(bool wide, QObject* parent) : KeyedRowsModel(parent), wide_(wide) {}

 protected:
  QString keyOf(const KitchenTicket& t) const override { return QString::number(t.order.id); }
  QString labelOf(const KitchenTicket& t) const override { return t.label; }
  QStringList textsOf(const KitchenTicket& t) const override;
  bool looksAlike(const KitchenTicket& a, const KitchenTicket& b) const override;

 private:
  bool wide_;
};

// The bills parked at the counter.
class ParkedBillsModel : public KeyedRowsModel<CounterTile> {
 public:
  ParkedBillsModel(bool wide, QObject* parent) : KeyedRowsModel(parent), wide_(wide) {}

 protected:
  QString keyOf(const CounterTile& t) const override { return t.id; }
  QString labelOf(const CounterTile& t) const override { return t.label; }
  QStringList textsOf(const CounterTile& t) const override;
  bool looksAlike(const CounterTile& a, const CounterTile& b) const override;

 private:
  bool wide_;
};

// Today's hall bookings, in the order they were read.
class HallBookingsModel : public KeyedRowsModel<BookingRow> {
 public:
  using KeyedRowsModel::KeyedRowsModel;

 protected:
  QString keyOf(const BookingRow& b) const override { return b.key; }
  QString labelOf(const BookingRow& b) const override { return b.customer; }
  QStringList textsOf(const BookingRow& b) const override;
  bool looksAlike(const BookingRow& a, const BookingRow& b) const override;
};

// Draws each row of a dashboard list as the tile it stands for: a dark card
// with its texts, badges and, for a kitchen ticket, the Finish button, wide
// (one line) or narrow (stacked); a booking as a time badge beside its
// customer's name and phone, on the section's own background. A click on a drawn button is told by
// `buttonPressed`; nothing is made per row.
class DashboardTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  enum class Kind { Ticket, Parked, Booking };
  DashboardTileDelegate(Kind kind, bool wide, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Where the row at `rect` draws its button (empty for rows without one).
  QRect buttonRect(const QRect& rect, const QFont& font, const QModelIndex& index) const;

 signals:
  void buttonPressed(const QModelIndex& index);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  struct Piece;
  struct Tile;
  Tile layOut(const QRect& rect, const QFont& font, const QModelIndex& index) const;
  int widthFor(const QStyleOptionViewItem& option) const;

  Kind kind_;
  bool wide_;
};

}  // namespace tallimor
