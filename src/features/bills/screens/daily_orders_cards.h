#pragma once

#include "features/bills/board/daily_orders_board.h"
#include "features/customers/logic/customer_names.h"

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

// The cards of the daily orders board: the day's lines, narrowed by the
// status chip. The texts and the picture of a card are worked out when it is
// first shown and kept until its line changes, whichever chip is chosen; a
// publish that changes an order in place redraws its cards only.
class BoardCardsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role {
    TokenRole = Qt::UserRole + 1,
    MessageRole,
    NoteRole,
    HallRole,
    CustomerRole,
    // The status marked on the card as an int of BoardStatus, or -1 when none is.
    SelectedStatusRole,
    // False while the card's order is being changed, and for returned or deleted orders.
    ButtonsEnabledRole,
  };

  BoardCardsModel(const BoardDayLines& day, QObject* parent);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The day's lines changed as `change` says.
  void dayChanged(const BoardDayLines::Change& change);
  // Shows the lines the status chip `filter` keeps.
  void setFilter(const QString& filter);
  // The shown lines, in their order.
  QList<DailyOrderItem> lines() const;
  const DailyOrderItem& line(int row) const { return day_.lines().at(shown_.at(row)); }

  void setBusy(qint64 orderId, bool busy);
  // The shop's customers, who name the orders their phones are on.
  void setCustomers(const QList<Customer>& customers);

  struct Texts {
    QString message;
    QString note;  // the note, or a word for a voice note without one; empty when neither
    QString hall;
    QString customer;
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
  QList<int> linesShown() const;
  void emitRow(int row);

  const BoardDayLines& day_;
  QString filter_ = board_filter::kAll;
  QList<int> shown_;             // the day's lines shown, by their place in the day
  mutable QList<Extras> extras_;  // one per line of the day
  QSet<qint64> busy_;
  CustomerPhoneIndex customers_{QList<Customer>()};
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
