#pragma once

#include "features/bills/dashboard/live_dashboard_logic.h"
#include "features/orders/models/bill_list_changes.h"
#include "features/orders/models/order_model.h"

#include <QList>
#include <QWidget>
#include <memory>

class QListView;
class QShortcut;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class KeptBills;
class HallBookingsModel;
class KitchenTicketsModel;
class ParkedBillsModel;
class PartyHallBookingsNotifier;
class ProviderContainer;

// The live kitchen and order dashboard for a second display or the home
// screen's side panel: kitchen tickets, parked bills, today's hall bookings,
// orders ready for pickup, the sold-out list, the sales goal and deliveries.
// It only reads the stores (but for finishing a kitchen ticket) and derives
// every section again whenever one of them changes; tickets and parked bills
// are also worked out on every second's tick so that their timers advance.
// Those two and the bookings are lists of any length: models with views,
// laid in by what changed, so a tick or a publish redraws only the rows that
// changed.
class LiveDashboardScreen : public QWidget {
  Q_OBJECT
 public:
  // Above this width the sections sit in a grid; at or below, in one column.
  static constexpr int kWideAbove = 800;

  explicit LiveDashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
  ~LiveDashboardScreen() override;

  bool isWide() const { return wide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum Section { Kot, Counter, Party, Queue, Stock, Goal, Deliveries, SectionCount };

  void buildLayout();
  QWidget* buildHeader();
  QWidget* buildDashboardCard(Section section);
  void refreshAll();
  void refreshTimed();
  void fill(Section section);
  void fillContent(Section section);
  // The section's content area, emptied for new content.
  QVBoxLayout* clearContent(Section section);
  // A section with a list shows either it or what its content area holds.
  void showList(Section section, bool list);
  // The section's list laid out as `rows`, or, with none, its empty note.
  template <typename Model, typename Rows>
  void showRows(Section section, Model* model, const Rows& rows, QVBoxLayout* into);
  void buildKotSection(QVBoxLayout* into);
  void buildLiveCounterSection(QVBoxLayout* into);
  void buildPartyHallSection(QVBoxLayout* into);
  void buildQueueSection(QVBoxLayout* into);
  void buildStockCard(QVBoxLayout* into);
  void buildGoalCard(QVBoxLayout* into);
  void buildAdvanceOrdersSection(QVBoxLayout* into);
  void showEmpty(QVBoxLayout* into, Section section);
  void updateFullscreenIcon();
  // The window follows the full-screen choice.
  void applyFullscreen();
  void sync();
  // The dashboard process has no one at its screen to ask what it shows: a
  // line in its log names the kitchen tickets and parked bills whenever they
  // change, so a person (or a check run beside the till) can follow it.
  void logWhatIsShown();
  // The bills every section counts: of the store's and of the ones the till
  // kept for today that the store no longer holds, those that can show
  // today. Kept from one change to the next, so the one-second tick and a
  // publish of the store look again only at the bills that changed. True
  // when the sections' bills changed.
  bool followBills();
  const QList<OrderModel>& todaysBills() const { return dayBills_.bills(); }

  ProviderContainer& ref_;
  KeptBills* kept_ = nullptr;
  std::shared_ptr<PartyHallBookingsNotifier> bookings_;
  bool wide_ = false;
  QWidget* body_ = nullptr;
  QToolButton* fullscreen_ = nullptr;
  QShortcut* leave_ = nullptr;
  QWidget* content_[SectionCount] = {};
  // What is emptied for new content: the content area, or beside the list.
  QWidget* notes_[SectionCount] = {};
  QListView* lists_[SectionCount] = {};
  KitchenTicketsModel* tickets_ = nullptr;
  ParkedBillsModel* parked_ = nullptr;
  HallBookingsModel* hallBookings_ = nullptr;
  QDate billsDay_;
  BillsPassing dayBills_;
  // What the sections of bills last showed: 0 loading, 1 the bills, 2 an error.
  int ordersShown_ = -1;
  KitchenTicketsMemo kitchenMemo_;
  QString shownTickets_;
  int shownParked_ = 0;
  QString logged_;
};

}  // namespace tallimor
