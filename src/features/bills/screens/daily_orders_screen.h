#pragma once

#include "features/bills/board/daily_orders_board.h"
#include "features/bills/screens/daily_orders_cards.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QWidget>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tallimor {

class AppBottomSheet;
class KeptBills;
class Navigator;
class ProviderContainer;

// The production and pick-up list of one day: one card per order line, with
// counts per status, a status and a category filter, and each order's
// receipt one tap away. The cards are a model painted by a delegate; a store
// change that leaves them in place repaints only what changed.
class DailyOrdersScreen : public QWidget {
  Q_OBJECT
 public:
  DailyOrdersScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
  // Opens on `day` instead of today.
  DailyOrdersScreen(ProviderContainer& ref, Navigator& nav, QDate day, QWidget* parent = nullptr);

  QDate selectedDay() const { return day_; }
  QString statusFilter() const { return filter_; }
  // The board lines the list shows now, in their order.
  QList<DailyOrderItem> shownLines() const { return cards_->lines(); }
  const BoardCardsModel& cards() const { return *cards_; }
  QListView* cardList() const { return list_; }
  // Where `part` of the card at `row` lies on the list's viewport; empty when the card has no such part.
  QRect cardPartRect(int row, CardPart part) const;
  bool isWide() const { return width() >= kWideWidth; }

  // Opens the date picker over the page.
  void selectDate();
  // Opens the category filter sheet; returns it (it deletes itself on closing).
  AppBottomSheet* showCategoryFilter();

  static constexpr int kWideWidth = 700;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void refresh();
  QWidget* buildHeader();
  QWidget* buildSummaryCard(const QString& label, const QString& icon, const QString& fill, const QString& iconColour);
  QPushButton* buildFilterChip(const QString& label);
  void showCounts(const BoardCounts& counts);
  void pressCard(int row, CardPart part);
  // Cancelling, and leaving Cancelled, move stock: both ask the accountant PIN.
  QCoro::Task<void> updateStatus(qint64 orderId, BoardStatus status, BoardStatus current);
  void openReceipt(const OrderModel& order);

  ProviderContainer& ref_;
  Navigator& nav_;
  QDate day_;
  // The bills kept for the shown day, which the store may no longer hold.
  KeptBills* kept_ = nullptr;
  QString filter_;
  BoardDayLines dayLines_;
  BoardCardsModel* cards_ = nullptr;
  BoardCardDelegate* delegate_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* page_ = nullptr;
  QListView* list_ = nullptr;
  QPushButton* dateButton_ = nullptr;
  QHash<QString, QLabel*> countLabels_;
  QHash<QString, QPushButton*> chips_;
};

}  // namespace tallimor
