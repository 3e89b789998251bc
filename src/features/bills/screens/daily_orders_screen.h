#pragma once

#include "features/bills/board/daily_orders_board.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tallimor {

class AppBottomSheet;
class Navigator;
class ProviderContainer;

// The production and pick-up list of one day: one card per order line, with
// counts per status, a status and a category filter, and each order's
// receipt one tap away. Everything shown is recomputed from the order store
// on every change; the page keeps only the day and the status filter.
class DailyOrdersScreen : public QWidget {
  Q_OBJECT
 public:
  DailyOrdersScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  QDate selectedDay() const { return day_; }
  QString statusFilter() const { return filter_; }
  // The board lines the list shows now, in their order.
  const QList<DailyOrderItem>& shownLines() const { return shown_; }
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
  void rebuildBody(const QList<DailyOrderItem>& dayLines);
  QWidget* buildDateRow();
  QWidget* buildSummaryCard(const QString& label, int value, const QString& icon, const QString& fill,
                            const QString& iconColour);
  QWidget* buildFilterChip(const QString& label, int count);
  QWidget* buildOrderCard(const DailyOrderItem& line, int position);
  QWidget* buildStatusButton(const OrderModel& order, BoardStatus status, bool selected, bool compact,
                             bool enabled);
  // Cancelling, and leaving Cancelled, move stock: both ask the accountant PIN.
  QCoro::Task<void> updateStatus(qint64 orderId, BoardStatus status, BoardStatus current);
  void openReceipt(const OrderModel& order);

  ProviderContainer& ref_;
  Navigator& nav_;
  QDate day_;
  QString filter_;
  QList<DailyOrderItem> shown_;
  bool builtWide_ = false;
  QStackedWidget* stack_ = nullptr;
  QLabel* error_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace tallimor
