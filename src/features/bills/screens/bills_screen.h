#pragma once

#include "features/bills/logic/bills_list.h"
#include "features/bills/screens/bills_table_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace tallimor {

class KeptBills;

class AppBar;
class ChoiceChip;
class Navigator;
class NotDeliveredPanel;
class ProviderContainer;

// The bills of one day (or, under "Advance", the advance and credit bills of
// every day) with the credit paid that day, filtered, searched and sorted,
// and the day's billed, collected and still-owed amounts. A row opens its
// receipt; its action edits, restores or shows the settlement receipt.
class BillsScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kSortKey = QStringLiteral("bills_active_sort");
  static const QStringList kFilters;
  static const QStringList kSorts;

  BillsScreen(ProviderContainer& ref, Navigator& nav, std::optional<QDateTime> day = std::nullopt,
              QString filter = QStringLiteral("All"), QWidget* parent = nullptr);

  QDate selectedDay() const { return day_.date(); }
  QString activeFilter() const { return filter_; }
  QString activeSort() const { return sort_; }
  // The rows as listed now: what the exports receive.
  const bills::BillsList& listed() const { return list_; }

  void setFilter(const QString& filter);
  void setSort(const QString& sort);
  // A day picked in the date picker.
  void chooseDay(const QDate& day);

  // Row actions, as the table's taps and buttons run them.
  void openReceipt(const OrderModel& bill);
  void openSettlementReceipt(const OrderModel& row);
  QCoro::Task<void> editBill(OrderModel bill);
  QCoro::Task<void> restoreBill(OrderModel bill);
  // The title bar's exports of the listed rows (share sheet).
  QCoro::Task<void> exportToExcel();
  QCoro::Task<void> exportToPdf();

  // For tests.
  AppBar* bar() const { return bar_; }
  QLineEdit* searchField() const { return search_; }
  QComboBox* sortBox() const { return sortBox_; }
  ChoiceChip* chip(const QString& filter) const { return chips_.value(filter); }
  QLabel* totalsLabel() const { return totals_; }
  QLabel* messageLabel() const { return message_; }
  QTableView* table() const { return table_; }
  BillsTableModel* tableModel() const { return model_; }
  QToolButton* excelButton() const { return excel_; }
  QToolButton* pdfButton() const { return pdf_; }
  QToolButton* calendarButton() const { return calendar_; }
  NotDeliveredPanel* notDeliveredPanel() const { return notDelivered_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The width decides the totals' type size and the room between columns.
  int widthClass() const;
  // After a change of the stores, the day, the filter or the sort: the rows
  // are assembled again. A keystroke only searches the assembled rows.
  void rebuild();
  void applySearch();
  void fitColumns();
  void runAction(const QModelIndex& index);
  void selectDate();
  QString money(double amount) const;

  ProviderContainer& ref_;
  Navigator& nav_;
  QDateTime day_;
  QString filter_;
  QString sort_ = QStringLiteral("Time");
  // The day's bills from the till's own history: the back end answers only
  // its newest bills.
  KeptBills* kept_ = nullptr;
  bool constructing_ = true;
  bool dayHasBills_ = true;
  bills::PreparedBills prepared_;
  bills::BillsList list_;
  int widthClass_ = -1;

  AppBar* bar_;
  QToolButton* excel_;
  QToolButton* pdf_;
  QToolButton* calendar_;
  QLineEdit* search_;
  QHash<QString, ChoiceChip*> chips_;
  QComboBox* sortBox_;
  QLabel* totals_;
  NotDeliveredPanel* notDelivered_;
  QStackedWidget* body_;
  QWidget* busy_;
  QLabel* message_;
  QTableView* table_;
  BillsTableModel* model_;
};

}  // namespace tallimor
