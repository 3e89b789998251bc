#pragma once

#include "features/bills/board/daily_orders_board.h"

#include <QAbstractListModel>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <optional>

namespace tallimor {

struct BoardStatusLook {
  QString label;
  QColor colour;
  QColor light;
};
BoardStatusLook boardStatusLook(BoardStatus s);

// The tappable parts of a board card.
enum class CardPart { None, Picture, Name, Pending, Finished, Cancelled, ViewReceipt, PlayVoiceNote };

// The cards of the daily orders board. A store change that leaves the cards
// where they were changes those rows in place; the texts and the picture of a
// card are worked out when it is first shown, not for the whole day.
class BoardCardsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    TokenRole = Qt::UserRole + 1,
    MessageRole,
    NoteRole,
    HallRole,
    // The status marked on the card as an int of BoardStatus, or -1 when none is.
    SelectedStatusRole,
    // False while the card's order is being changed, and for returned or deleted orders.
    ButtonsEnabledRole,
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void setLines(const QList<DailyOrderItem>& lines);
  const QList<DailyOrderItem>& lines() const { return lines_; }
  const DailyOrderItem& line(int row) const { return lines_.at(row); }

  void setBusy(qint64 orderId, bool busy);

  struct Texts {
    QString message;
    QString note;  // the note, or a word for a voice note without one; empty when neither
    QString hall;
    QString date;
    QString time;
  };
  const Texts& textsOf(int row) const;
  // The line's picture, none when it has no readable one.
  const std::optional<QImage>& pictureOf(int row) const;
  // The picture cropped to a square of `side`; null without a picture.
  QPixmap thumbnailOf(int row, int side) const;

 private:
  struct Extras {
    std::optional<Texts> texts;
    bool pictureRead = false;
    std::optional<QImage> picture;
    QPixmap thumbnail;
  };
  void emitRow(int row);

  QList<DailyOrderItem> lines_;
  mutable QList<Extras> extras_;
  QSet<qint64> busy_;
};

// Paints a board card and its status buttons, and turns a click into the
// card part under it. Nothing is made per card.
class BoardCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  BoardCardDelegate(const BoardCardsModel& model, QObject* parent);

  void setWide(bool wide) { wide_ = wide; }
  bool isWide() const { return wide_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where `part` of the card at `row` lies in a cell `cell`; empty when the card has no such part.
  QRect partRect(const QRect& cell, int row, CardPart part) const;
  CardPart partAt(const QRect& cell, int row, const QPoint& at) const;

 signals:
  void partPressed(int row, CardPart part);

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  struct Geometry;
  Geometry geometryOf(const QRect& cell, int row) const;

  const BoardCardsModel& model_;
  bool wide_ = true;
};

}  // namespace tallimor
