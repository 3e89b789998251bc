#pragma once

#include "features/customers/logic/customer_messages.h"
#include "features/customers/logic/due_customers.h"
#include "features/customers/models/customer.h"
#include "features/orders/models/bill_list_changes.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QSet>
#include <QWidget>
#include <optional>

class QCalendarWidget;
class QFrame;
class QLabel;
class QTableView;
class QLineEdit;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace tallimor {

class ChoiceChip;
class KeptBills;
class NotDeliveredPanel;
class CustomersFilter;
class CustomersTableModel;
class DueCustomersFilter;
class DueCustomersModel;
class Navigator;
class ProviderContainer;

// The customers area: every customer, the upcoming cake pick-ups as a
// calendar of greetings, and the customers who owe money on credit bills.
class CustomersScreen : public QWidget {
  Q_OBJECT
 public:
  CustomersScreen(ProviderContainer& ref, Navigator& nav, int initialTab = 0, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }
  const QList<Customer>& customers() const { return customers_; }
  bool isLoading() const { return loading_; }
  const QSet<QString>& sentMarks() const { return sent_; }
  std::optional<QDate> filterDate() const { return filterDate_; }
  // The customers the ALL CUSTOMERS tab lists now, in its order.
  QList<Customer> shownCustomers() const;
  QTableView* allTable() const { return allTable_; }
  // Filters ALL CUSTOMERS by name or phone digits; shown by the search icon.
  QLineEdit* allSearch() const { return allSearch_; }
  // The rows of the DUE CUSTOMER tab as shown.
  QList<due_customers::DueCustomerEntry> dueRows() const;
  QTableView* dueTable() const { return dueTable_; }
  QLineEdit* dueSearch() const { return dueSearch_; }
  ChoiceChip* pendingOnlyChip() const { return pendingChip_; }
  QCalendarWidget* calendar() const { return calendar_; }

  QCoro::Task<void> loadCustomers();
  // Saves the back end refused for good, each with "Send again" and "Let go".
  NotDeliveredPanel* notDeliveredPanel() const { return notDelivered_; }
  QCoro::Task<void> sendGreeting(Customer customer);
  QCoro::Task<void> sendDueReminder(QString name, int dueBills, QString phone, double totalDue);
  void showSettingsDialog();
  void showDueCustomerDetails(const due_customers::DueCustomerEntry& entry);
  void selectBirthday(const QDate& day);
  void clearFilter();

 private:
  QCoro::Task<void> deliverAgain();
  void refresh();
  void refreshAll();
  void refreshBirthdays();
  void refreshDue();
  // The due rows after the store changed only the bills named, where they stand.
  void refreshDueAt(const QList<BillsPassing::Replaced>& changed);
  void showDueFiltered();
  void refreshBirthdaysIfShown();
  void markAsSent(const QString& mark);
  QCoro::Task<void> confirmDelete(Customer customer);
  QCoro::Task<void> openAndReload(std::function<QWidget*(Navigator&)> page);
  QList<OrderModel> heldOrders() const;
  QString currency() const;

  ProviderContainer& ref_;
  Navigator& nav_;
  // Credit bills of every day the till kept: a balance is owed however old
  // its bill.
  KeptBills* kept_ = nullptr;
  QList<Customer> customers_;
  bool loading_ = true;
  QSet<QString> sent_;
  bool birthdaysStale_ = true;
  std::optional<QDate> filterDate_;
  QDate focusedDay_;

  QTabWidget* tabs_ = nullptr;
  QLineEdit* allSearch_ = nullptr;
  QFrame* filterBanner_ = nullptr;
  QLabel* filterText_ = nullptr;
  NotDeliveredPanel* notDelivered_ = nullptr;
  QStackedWidget* allStack_ = nullptr;
  QWidget* allBusy_ = nullptr;
  QLabel* noCustomers_ = nullptr;
  QTableView* allTable_ = nullptr;
  CustomersTableModel* allModel_ = nullptr;
  CustomersFilter* allFilter_ = nullptr;
  QStackedWidget* birthdayStack_ = nullptr;
  QCalendarWidget* calendar_ = nullptr;
  QLineEdit* dueSearch_ = nullptr;
  ChoiceChip* pendingChip_ = nullptr;
  QStackedWidget* dueStack_ = nullptr;
  QWidget* dueBusy_ = nullptr;
  QWidget* dueEmpty_ = nullptr;
  QLabel* dueEmptyText_ = nullptr;
  QTableView* dueTable_ = nullptr;
  DueCustomersModel* dueModel_ = nullptr;
  DueCustomersFilter* dueFilter_ = nullptr;
  // What the due rows were last grouped from: a publish that changes neither
  // leaves them as they are.
  // The bills that can be due, tested again at each publish of the store: a
  // sync pass publishes over and over, and a copy of the store's list kept to
  // skip the test would make each of its renames copy the whole list.
  BillsPassing creditBills_{due_customers::mayBeDue, BillsPassing::Keeps::Nothing};
  QList<CreditSettlementModel> dueCredits_;
  due_customers::DueCollection dueCollection_;
  due_customers::DueGrouping dueGrouping_;
  // The store's publish the rows were last brought up to.
  quint64 duePublication_ = 0;
  QList<Customer> dueCustomers_;
  bool dueGrouped_ = false;
};

}  // namespace tallimor
