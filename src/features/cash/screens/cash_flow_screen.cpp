/*
 * Draws the credit book: three totals, a search field and one row per open credit, each with a
 * button that opens the settle dialog. The constructor builds the fixed frame once and subscribes
 * to the stores; from then on a change in a store, in the search text or in a running payment ends
 * in redraw. That method derives the book again from the stores' present states, filters it, and
 * replaces the list's rows with new ones from buildRow. Since rows are thrown away each time, no
 * state may be kept in their widgets.
 */
#include "features/cash/screens/cash_flow_screen.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/shown_texts.h"

#include "core/utils/shown_dates.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/utils/number_text.h"
#include "core/widgets/delivery_snack.h"
#include "core/widgets/page_parts.h"
#include "features/credits/logic/credit_settle.h"

#include "core/platform/clock.h"
#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/credits/dialogs/settle_credit_dialog.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/credits/providers/settled_credits_provider.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

QLabel* text(const QString& t, const QString& style, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setStyleSheet(style);
  return l;
}

// Besides returning the card, sets `value` to the empty label inside it. The constructor passes
// its label members here, so that redraw can later change the figure without rebuilding the card.
QWidget* summaryCard(const QString& title, QLabel*& value, const QString& colour, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"
                                     "QLabel { border: none; }"));
  auto* box = new QVBoxLayout(card);
  box->setContentsMargins(14, 10, 14, 10);
  box->addWidget(text(title, "color: #616161; font-size: 13px;", card));
  value = text({}, QStringLiteral("color: %1; font-size: 20px; font-weight: bold;").arg(colour), card);
  box->addWidget(value);
  return card;
}

}  // namespace

CashFlowScreen::CashFlowScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("CashFlowScreen"));
  // Has to exist before the first redraw at the end of this constructor, which asks it for the
  // bills.
  kept_ = new KeptBills(ref_, this);
  setStyleSheet(QStringLiteral("QWidget#CashFlowScreen { background: #F5F5F5; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new AppBar(this);
  bar->setTitle(QStringLiteral("Credit Settlement"));
  connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  auto* refresh = new QToolButton(bar);
  refresh->setObjectName(QStringLiteral("refreshButton"));
  refresh->setText(QStringLiteral("⟳"));
  nameIconButton(refresh, QStringLiteral("Refresh"));
  refresh->setStyleSheet(QStringLiteral("font-size: 20px; border: none;"));
  connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
  bar->addAction(refresh);
  column->addWidget(bar);

  auto* body = new QWidget(this);
  auto* bodyBox = new QVBoxLayout(body);
  bodyBox->setContentsMargins(14, 12, 14, 0);
  bodyBox->setSpacing(10);
  bodyBox->addWidget(summaryCard(QStringLiteral("Until Previous Day Total Credit"), earlier_, "#212121", body));
  auto* pair = new QHBoxLayout();
  pair->addWidget(summaryCard(QStringLiteral("Today's Credit"), today_, "#D32F2F", body));
  pair->addWidget(summaryCard(QStringLiteral("Settled Amount"), settled_, "#2E7D32", body));
  bodyBox->addLayout(pair);

  search_ = new QLineEdit(body);
  focusWhenShown(this, search_);
  search_->setObjectName(QStringLiteral("creditSearchField"));
  search_->setPlaceholderText(QStringLiteral("Search customer name, phone, or bill no..."));
  search_->setStyleSheet(QStringLiteral("padding: 8px; border: 1px solid #BDBDBD; border-radius: 8px; background: white;"));
  addClearButton(search_);
  // Typing derives the book again as well as filtering it; the totals on the cards do not depend
  // on the search text.
  connect(search_, &QLineEdit::textChanged, this, [this] { redraw(); });
  bodyBox->addWidget(search_);

  auto* header = new QHBoxLayout();
  header->addWidget(text(QStringLiteral("Pending Credit Details"), "font-size: 15px; font-weight: bold;", body));
  header->addStretch();
  count_ = text({}, "color: #616161;", body);
  count_->setObjectName(QStringLiteral("creditCount"));
  header->addWidget(count_);
  bodyBox->addLayout(header);

  auto* scroll = new QScrollArea(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget(scroll);
  list_->setStyleSheet(QStringLiteral("background: white;"));
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  scroll->setWidget(list_);
  bodyBox->addWidget(scroll, 1);
  // Cash counts the back end refused for good, with its words.
  column->addWidget(new NotDeliveredPanel({QStringLiteral("cash_counts")},
                                          NotDeliveredPanel::intoQueue(QStringLiteral("pending_cash_counts")), this));
  column->addWidget(body, 1);

  // The providers differ in type, so one loop over them is not possible. The plus sign turns each
  // lambda without captures into a plain function pointer, which gives the five lambdas one common
  // type for the initialiser list.
  for (auto watchOne : {+[](CashFlowScreen* s) { watch(s->ref_, ordersProvider, s, [s] { s->redraw(); }); },
                        +[](CashFlowScreen* s) { watch(s->ref_, creditSettlementsProvider, s, [s] { s->redraw(); }); },
                        +[](CashFlowScreen* s) { watch(s->ref_, expensesProvider, s, [s] { s->redraw(); }); },
                        +[](CashFlowScreen* s) { watch(s->ref_, settledCreditsProvider, s, [s] { s->redraw(); }); },
                        +[](CashFlowScreen* s) { watch(s->ref_, generalSettingsProvider, s, [s] { s->redraw(); }); }})
    watchOne(this);
  connect(kept_, &KeptBills::changed, this, &CashFlowScreen::redraw);
  kept_->followCredit();
  // Runs once control is back in the event loop, after the constructor has finished. The screen
  // therefore appears first with what the stores already hold, drawn by the redraw below, and is
  // brought up to date afterwards.
  QTimer::singleShot(0, this, [this] { reload(); });
  // A payment started here or on another screen turns its row to "Settling…"
  // and back; queued, so no row is rebuilt under the press that started it.
  connect(&SettleWatch::instance(), &SettleWatch::changed, this, &CashFlowScreen::redraw, Qt::QueuedConnection);
  redraw();
}

// Only starts the two loads. Nothing is drawn here, because the watches set up in the constructor
// call redraw when the stores change.
void CashFlowScreen::reload() {
  ref_.read(creditSettlementsProvider).loadCreditSettlements();
  ref_.read(ordersProvider).fetchOrders();
}

void CashFlowScreen::redraw() {
  // Set before anything else: the card texts below and buildRow both format their amounts with
  // this member.
  currency_ = ref_.read(generalSettingsProvider).state().currency;
  const OrdersState& orders = ref_.read(ordersProvider).state();
  // While the orders are loading or have failed, an empty list goes in, so the book then rests on
  // the bills that kept_ adds. Today's date comes from the clock on each redraw, so a screen left
  // open past midnight divides today's from earlier credit anew at its next redraw.
  book_ = buildCreditBook(kept_->billsWith(orders.hasData() ? orders.value() : QList<OrderModel>()),
                          ref_.read(creditSettlementsProvider).currentList(), ref_.read(expensesProvider).state(),
                          ref_.read(settledCreditsProvider).state(), Clock::instance().now().date());
  const QString search = search_->text().trimmed();
  // The search narrows the rows only. The three totals are taken from the whole book, so they stay
  // put while the user types.
  shown_ = searchCreditBook(book_.rows, search);
  earlier_->setText(creditAmountText(currency_, book_.earlierCredit));
  today_->setText(creditAmountText(currency_, book_.todaysCredit));
  settled_->setText(creditAmountText(currency_, book_.settledAmount));
  const QString all = countText(book_.rows.size(), QStringLiteral("order"), QStringLiteral("orders"));
  // With 12 open orders this reads "12 orders", and "3 of 12 orders" once a search leaves three. A
  // search of spaces alone was trimmed to nothing and counts as no search.
  count_->setText(search.isEmpty() ? all : QString::number(shown_.size()) + QStringLiteral(" of ") + all);

  // Takes out the old rows, the stretch at the end included, which has no widget. A layout item
  // does not own its widget, so both are disposed of separately. The widget goes by deleteLater
  // because redraw can be running inside a click on "Clear Search", a button that is itself in
  // this list; deleting it at once would destroy it in the middle of its own signal.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // An empty book and a search without a match are told apart, since only the second can be undone
  // by the user.
  if (shown_.isEmpty()) {
    auto* empty = new QWidget(list_);
    auto* box = new QVBoxLayout(empty);
    box->setContentsMargins(0, 40, 0, 0);
    if (search.isEmpty()) {
      box->addWidget(text(QStringLiteral("No pending credits! 🎉"), "font-size: 16px; color: #616161;", empty), 0,
                     Qt::AlignHCenter);
    } else {
      box->addWidget(text(QStringLiteral("⌀"), "font-size: 40px; color: #9E9E9E;", empty), 0, Qt::AlignHCenter);
      box->addWidget(text(QStringLiteral("No pending credits found matching \"%1\"").arg(search_->text()),
                          "color: #616161;", empty),
                     0, Qt::AlignHCenter);
      auto* clear = new QPushButton(QStringLiteral("Clear Search"), empty);
      clear->setObjectName(QStringLiteral("clearSearchEmpty"));
      // Clearing the field emits textChanged, which leads back into redraw and restores the full
      // list.
      connect(clear, &QPushButton::clicked, search_, &QLineEdit::clear);
      box->addWidget(clear, 0, Qt::AlignHCenter);
    }
    rows_->addWidget(empty);
  }
  for (const CreditBookRow& row : shown_) rows_->addWidget(buildRow(row));
  // Takes up the spare height, so that a few rows stay at the top instead of spreading over the
  // area. It is removed with the rows at the next redraw.
  rows_->addStretch();
}

// Builds the widget for one credit, with customer and bill on the left, the amount due and the
// button on the right. It relies on redraw having set currency_, and the widget lives only until
// the next redraw.
QWidget* CashFlowScreen::buildRow(const CreditBookRow& row) {
  auto* w = new QFrame(list_);
  w->setObjectName(QStringLiteral("creditRow"));
  w->setStyleSheet(QStringLiteral("QFrame#creditRow { border-bottom: 1px solid #EEEEEE; }"));
  auto* line = new QHBoxLayout(w);
  line->setContentsMargins(12, 10, 12, 10);
  auto* left = new QVBoxLayout();
  left->setSpacing(3);
  auto* nameRow = new QHBoxLayout();
  nameRow->addWidget(text(row.customerName, "font-size: 15px; font-weight: bold;", w));
  if (!row.customerPhone.isEmpty())
    nameRow->addWidget(text(QStringLiteral("☎ ") + row.customerPhone,
                            "background: #E3F2FD; color: #1565C0; border-radius: 6px; padding: 1px 6px; font-size: 11px;", w));
  nameRow->addStretch();
  left->addLayout(nameRow);
  if (!row.billNo.isEmpty()) left->addWidget(text(QStringLiteral("Bill No: ") + row.billNo, "color: #424242;", w));
  left->addWidget(text(shownText(QStringLiteral("Product: %1"), {row.products}), "color: #616161;", w));
  // A settled amount of up to 0.01 is treated as nothing paid, so a rounding remainder does not
  // mark the row. With 30 paid of 100 and 70 due, the row shows 30 / 100 and the due 70, each in
  // the chosen currency.
  const bool partly = row.settledAmount > 0.01;
  if (partly)
    left->addWidget(text(QStringLiteral("Partially Paid: %1 / %2 (Due: %3)")
                             .arg(creditAmountText(currency_, row.settledAmount),
                                  creditAmountText(currency_, row.totalAmount), creditAmountText(currency_, row.amount)),
                         "background: #FFF3E0; color: #E65100; border-radius: 6px; padding: 2px 6px; font-size: 12px;", w),
                    0, Qt::AlignLeft);
  const bool hours24 = shown_texts::timesIn24Hours(ref_.read(generalSettingsProvider).state().is24HourFormat);
  left->addWidget(text(shown_dates::longMoment(row.createdAt.toLocalTime(), hours24),
                       "color: #757575; font-size: 11px;", w));
  line->addLayout(left, 1);

  auto* right = new QVBoxLayout();
  auto* due = text(creditAmountText(currency_, row.amount), "color: #D32F2F; font-size: 16px; font-weight: bold;", w);
  due->setObjectName(QStringLiteral("dueAmount"));
  right->addWidget(due, 0, Qt::AlignRight);
  if (partly) right->addWidget(text(QStringLiteral("Remaining Due"), "color: #757575; font-size: 11px;", w), 0, Qt::AlignRight);
  // One payment per bill at a time: while one is being recorded the row says so.
  const bool busy = isSettling(SettleTarget::of(row));
  auto* settle = new QPushButton(busy ? QStringLiteral("Settling…") : QStringLiteral("Settle"), w);
  settle->setObjectName(QStringLiteral("settleButton"));
  settle->setMinimumSize(40, 40);
  // Disabled for as long as the payment runs. The SettleWatch connection in the constructor
  // redraws the list when that changes, and the new row then has an enabled button again.
  settle->setEnabled(!busy);
  settle->setStyleSheet(QStringLiteral("background: #2E7D32; color: white; border-radius: 6px; padding: 6px 14px;"));
  // The row is captured by value: the reference points into shown_, which the next redraw replaces
  // while this connection may still be in use.
  connect(settle, &QPushButton::clicked, this, [this, row] { showSettleDialog(row); });
  right->addWidget(settle, 0, Qt::AlignRight);
  line->addLayout(right);
  return w;
}

// Opens the dialog and returns at once, without waiting for the payment. The dialog deletes itself
// on closing, so a caller must not hold the returned pointer beyond that.
SettleCreditDialog* CashFlowScreen::showSettleDialog(const CreditBookRow& row) {
  auto* dialog = new SettleCreditDialog(ref_, row, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dialog is closed by then; the message goes on this screen while it is up.
  QPointer<CashFlowScreen> self(this);
  // The answer can arrive after this screen has been closed, in which case the guarded pointer is
  // null and nothing is shown. Otherwise the book is redrawn first, so that the message appears
  // over figures that already take in the stores' present state.
  dialog->onSettled([self](const DeliveryAnswer& answer, const QString& message) {
    if (!self) return;
    self->redraw();
    showDeliveryAnswer(self, answer, message);
  });
  // Modal, so the rows behind cannot be pressed meanwhile, yet show() does not block as exec()
  // would.
  dialog->setModal(true);
  dialog->show();
  return dialog;
}

}  // namespace tallimor
