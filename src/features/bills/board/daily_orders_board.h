#pragma once

#include "features/counter/models/cart_item.h"
#include "features/orders/models/order_model.h"
#include "features/products/models/category.h"
#include "features/receipts/logic/receipt_args.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tallimor {

// One card of the daily orders board: an order and one of its lines.
struct DailyOrderItem {
  OrderModel order;
  CartItem item;
};

enum class BoardStatus { Pending, Finished, Cancelled };

namespace board_filter {
inline const QString kAll = QStringLiteral("All");
inline const QString kPending = QStringLiteral("Pending");
inline const QString kFinished = QStringLiteral("Finished");
inline const QString kCancelled = QStringLiteral("Cancelled");
}  // namespace board_filter

struct BoardCounts {
  // Orders, never cards: a bill shows a card per line and counts once.
  int listed = 0;  // every order listed, as the "All" chip shows them
  int total = 0;   // the orders still standing: returned and deleted ones left out
  int finished = 0;
  int pending = 0;
  int cancelled = 0;
};

// The lines of an order as the board and its receipt see them: no modifier,
// item offer or session mark. Lines decoded before an unreadable element stay.
QList<CartItem> reconstructItems(const OrderModel& order);

// What a board already decoded of the stored lines of the orders it shows,
// by order id. The store republishes the whole list when one order changes;
// with this, only the orders whose lines text changed are decoded again.
class BoardLineCache {
 public:
  struct Entry {
    QString json;
    bool decoded = false;
    QList<CartItem> items;
  };
  // The entry of `order`, fresh for its lines text. Only orders a board
  // shows have one.
  Entry& entryOf(const OrderModel& order);
  // Forgets orders no longer in `orders`, once the entries clearly outnumber them.
  void trim(const QList<OrderModel>& orders, const QList<OrderModel>& beyond = {});

 private:
  QHash<qint64, Entry> entries_;
};

// How many of `orders` (the back end's JSON) the board lists on `day`: the
// demo back end's task list counts what its row opens.
int boardOrderCountOn(const QJsonArray& orders, const QDate& day);

// The board lines of `day`, in the store's order. Online orders and orders that
// wait for the shop or are held are never shown.
QList<DailyOrderItem> boardLinesOfDay(const QList<OrderModel>& orders, const QDate& day,
                                      const QStringList& selection, const QList<Category>& categories,
                                      BoardLineCache* cache = nullptr);

// Two lines are the same card when they show the same line of the same order:
// only the order's own fields (its status, say) may differ.
bool sameBoardCard(const DailyOrderItem& a, const DailyOrderItem& b);

// The board lines of one day kept between publishes of the store, which
// republishes its whole list when one order changes. Another day, category
// choice or catalogue, or orders that came, went or moved, assemble the day
// again; otherwise only the orders that differ are read again.
class BoardDayLines {
 public:
  struct Change {
    bool whole = false;  // every line may be another card
    QList<int> lines;    // otherwise the lines whose order changed; each is still the same card
  };
  Change follow(const QList<OrderModel>& orders, const QDate& day, const QStringList& selection,
                const QList<Category>& categories);
  // The same over the store's bills and the kept bills it lacks (`beyond`),
  // in that order, without joining them: a long store is never copied to
  // add a day's kept bills.
  Change follow(const QList<OrderModel>& store, const QList<OrderModel>& beyond, const QDate& day,
                const QStringList& selection, const QList<Category>& categories);
  void clear();
  const QList<DailyOrderItem>& lines() const { return lines_; }

 private:
  Change assemble(const QList<OrderModel>& store, const QList<OrderModel>& beyond);
  qsizetype orderCount() const { return orders_.size() + beyond_.size(); }
  const OrderModel& orderAt(qsizetype i) const {
    return i < orders_.size() ? orders_.at(i) : beyond_.at(i - orders_.size());
  }

  bool assembled_ = false;
  QList<OrderModel> orders_;
  QList<OrderModel> beyond_;
  QDate day_;
  QStringList selection_;
  QList<Category> categories_;
  QList<DailyOrderItem> lines_;
  QList<int> firstLine_;  // where each order's lines start in `lines_`, and one past the last
  BoardLineCache cache_;
};

BoardCounts countBoardLines(const QList<DailyOrderItem>& lines);
// The lines the status chip `filter` shows ("All", "Pending", "Finished", "Cancelled").
QList<DailyOrderItem> filterBoardLines(const QList<DailyOrderItem>& lines, const QString& filter);
bool boardFilterShows(const QString& filter, const OrderModel& order);

// Texts of one card; `position` counts from 1 in the shown list.
QString boardToken(const OrderModel& order, int position);
QString boardDateText(const DailyOrderItem& line);
QString boardTimeText(const DailyOrderItem& line);
QString boardMessageText(const DailyOrderItem& line);
QString boardPartyHallText(const OrderModel& order);
BoardStatus boardStatus(const OrderModel& order);
// A returned or deleted order: its goods and money went their way elsewhere,
// so no board button may change it.
bool boardStatusClosed(const OrderModel& order);
// The status an order store write carries for a card's button.
QString storedStatusFor(BoardStatus status);

// The receipt of a card's order, reopened with every line of the order.
ReceiptArgs boardReceiptArgs(const OrderModel& order);

}  // namespace tallimor
