/*
 * Shows one held bill and keeps its texts, item rows and clock in step with the bill, the served
 * table and the time. hold_ is the source of the texts, and setHold replaces it and redraws only
 * what changed. showAll_ decides how many rows refreshLines builds, and is flipped by a short
 * click or set by the served table. ticking_ pairs each acquire of the shared second ticker with
 * one release. Deleting and resuming go through holdOrderProvider, after a dialog where one is
 * needed, and may end the card's life.
 */
#include "features/counter/widgets/hold_order_card.h"
#include "core/widgets/shown_texts.h"

#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/number_text.h"
#include "core/utils/paise.h"
#include "core/utils/second_ticker.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/logic/held_bills_rules.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// A left press held this long asks to delete the bill; let go sooner, it is a click that folds or
// unfolds the rows.
constexpr int kLongPressMs = 600;

QLabel* plain(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);  // labels carry what online customers typed
  return l;
}

QString money(double v) { return activeCurrencySymbol + moneyText(v); }

}  // namespace

// The bill is moved into hold_, so createdMs_ must be read from hold_ and not from the emptied
// parameter. This relies on hold_ being declared before createdMs_ in the class.
HoldOrderCard::HoldOrderCard(ProviderContainer& ref, HoldOrder hold, int index, QWidget* parent)
    : QFrame(parent), ref_(ref), hold_(std::move(hold)), index_(index), createdMs_(hold_.createdAt.toMSecsSinceEpoch()) {
  setObjectName(QStringLiteral("holdOrderCard"));
  setFixedWidth(260);
  // The strip styles every card from one sheet by this property: a sheet per
  // card costs a style recomputation per card on every rebuild.
  setProperty("tint", int(held::cardTint(index_)));
  auto* column = new QVBoxLayout(this);

  auto* header = new QHBoxLayout;
  badge_ = plain({}, this);
  badge_->setObjectName(QStringLiteral("holdOrderBadge"));
  clock_ = plain({}, this);
  clock_->setObjectName(QStringLiteral("holdOrderClock"));
  // A fixed size keeps each second's new text from asking the card, and the
  // strip around it, to lay itself out again.
  const QFontMetrics metrics(clock_->font());
  clock_->setFixedSize(metrics.horizontalAdvance(QStringLiteral("0000:00:00")) + 8, metrics.height() + 4);
  clock_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  header->addWidget(badge_);
  header->addStretch();
  header->addWidget(clock_);
  column->addLayout(header);

  auto* person = new QHBoxLayout;
  person_ = plain({}, this);
  count_ = plain({}, this);
  person->addWidget(person_, 1);
  person->addWidget(count_);
  column->addLayout(person);

  auto* phoneRow = new QHBoxLayout;
  phone_ = plain({}, this);
  total_ = plain({}, this);
  phoneRow->addWidget(phone_, 1);
  phoneRow->addWidget(total_);
  column->addLayout(phoneRow);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  // The item rows have a layout of their own, so refreshLines can empty and refill it without
  // disturbing the rest of the card.
  lines_ = new QVBoxLayout;
  column->addLayout(lines_);
  more_ = plain({}, this);
  column->addWidget(more_);

  resume_ = new AppButton(QStringLiteral("▶ Resume"), AppButton::Variant::Primary, this);
  connect(resume_, &QPushButton::clicked, this, &HoldOrderCard::resume);
  column->addWidget(resume_);

  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  longPress_->setInterval(kLongPressMs);
  connect(longPress_, &QTimer::timeout, this, [this] {
    // Marked before the dialog opens, so the release that ends this press is not taken for a
    // click.
    longPressed_ = true;
    confirmDelete();
  });

  const auto& table = ref_.read(activeTableProvider).state();
  // Settled before refreshTexts below, so the first rows built are already the right number. Later
  // changes of table come through followTable.
  if (table && !table->isEmpty()) showAll_ = held::cardMatches(hold_, *table);
  using Table = std::optional<QString>;
  listen(ref_, activeTableProvider, this, [this](const Table&, const Table& next) { followTable(next); });

  refreshTexts();
  refreshClock(Clock::instance().now().toMSecsSinceEpoch());
}

void HoldOrderCard::refreshTexts() {
  badge_->setText(hold_.id);
  person_->setText(held::personText(hold_));
  count_->setText(tallimor::countText(held::itemCount(hold_), QStringLiteral("Item"), QStringLiteral("Items")));
  phone_->setText(held::phoneText(hold_));
  total_->setText(money(hold_.totalAmount));
  refreshLines();
}

// The place and the bill are compared separately: a card that only moved gets at most a new tint
// and keeps its rows. showAll_ is left alone, so rows opened by a click stay open when the bill
// changes.
void HoldOrderCard::setHold(const HoldOrder& hold, int index) {
  if (index != index_) {
    index_ = index;
    const int tint = int(held::cardTint(index_));
    if (property("tint").toInt() != tint) {
      setProperty("tint", tint);
      // Qt does not look at property selectors again when a property changes, so the card is
      // polished anew to pick up its tint. Two places can share a tint, and then this work is
      // skipped.
      style()->unpolish(this);
      style()->polish(this);
    }
  }
  if (hold == hold_) return;
  hold_ = hold;
  createdMs_ = hold_.createdAt.toMSecsSinceEpoch();
  refreshTexts();
  refreshClock(Clock::instance().now().toMSecsSinceEpoch());
}

HoldOrderCard::~HoldOrderCard() {
  // A card destroyed while still shown does not get to its own hideEvent, so the ticker is given
  // back here. If it was hidden first, ticking_ is already false and nothing is released twice.
  if (ticking_) SecondTicker::instance().release();
}

QString HoldOrderCard::elapsedText() const { return clock_->text(); }
QString HoldOrderCard::phoneText() const { return phone_->text(); }
QString HoldOrderCard::countText() const { return count_->text(); }

// isHidden tells whether the note itself was hidden, so this also works for a card that is not on
// screen.
QString HoldOrderCard::moreText() const { return more_->isHidden() ? QString() : more_->text(); }

QStringList HoldOrderCard::lineTexts() const {
  QStringList out;
  for (int i = 0; i < lines_->count(); ++i) {
    if (auto* l = qobject_cast<QLabel*>(lines_->itemAt(i)->widget())) out << l->text();
  }
  return out;
}

void HoldOrderCard::refreshClock(qint64 nowMsSinceEpoch) {
  // Whole seconds, with the rest dropped: created at 10000 and now 75900 gives 65900 / 1000 = 65.
  const QString text = held::elapsedText((nowMsSinceEpoch - createdMs_) / 1000);
  if (text != clock_->text()) clock_->setText(text);
}

void HoldOrderCard::refreshLines() {
  while (auto* item = lines_->takeAt(0)) {
    // A layout item does not own its widget, so the label and the item are each deleted.
    delete item->widget();
    delete item;
  }
  // Folded, a bill of 5 lines shows 3 and a bill of 2 shows 2; the smaller number keeps the loop
  // inside the list.
  const int shown = showAll_ ? int(hold_.items.size()) : std::min<int>(3, int(hold_.items.size()));
  for (int i = 0; i < shown; ++i) {
    const CartItem& line = hold_.items[i];
    lines_->addWidget(plain(QString::number(line.quantity) + QStringLiteral("x ") + held::lineName(line.name) +
                                QStringLiteral("  ") + money(held::lineAmount(line)),
                            this));
  }
  // The rule gets the full number of lines, not the number left out; an empty answer hides the
  // note.
  const QString more = showAll_ ? QString() : held::moreItemsText(int(hold_.items.size()));
  more_->setText(more);
  more_->setVisible(!more.isEmpty());
}

void HoldOrderCard::followTable(const std::optional<QString>& table) {
  const bool match = table && !table->isEmpty() && held::cardMatches(hold_, *table);
  // The rows are rebuilt only when the answer differs. A card opened by a click is folded too once
  // the table changes to one that is not its own.
  if (match == showAll_) return;
  showAll_ = match;
  refreshLines();
}

void HoldOrderCard::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    longPressed_ = false;
    longPress_->start();
  }
  QFrame::mousePressEvent(event);
}

void HoldOrderCard::mouseReleaseEvent(QMouseEvent* event) {
  // Read before stop(), which would make it false. Released after 200 ms the timer is still
  // running and the rows flip; after 700 ms it has fired and they stay.
  const bool wasPending = longPress_->isActive();
  longPress_->stop();
  if (event->button() == Qt::LeftButton && wasPending && !longPressed_) {
    showAll_ = !showAll_;
    refreshLines();
  }
  QFrame::mouseReleaseEvent(event);
}

void HoldOrderCard::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // Show events can repeat, for instance when a minimised window comes back, and the ticker must
  // be acquired once per showing.
  if (ticking_) return;
  ticking_ = true;
  // Time passed while the card was hidden appears at once instead of at the next tick.
  refreshClock(Clock::instance().now().toMSecsSinceEpoch());
  SecondTicker::instance().acquire();
  connect(&SecondTicker::instance(), &SecondTicker::tick, this, &HoldOrderCard::refreshClock, Qt::UniqueConnection);
}

void HoldOrderCard::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  if (!ticking_) return;
  ticking_ = false;
  disconnect(&SecondTicker::instance(), &SecondTicker::tick, this, &HoldOrderCard::refreshClock);
  SecondTicker::instance().release();
}

void HoldOrderCard::confirmDelete() {
  auto* dialog = new AppDialog(window(), QStringLiteral("Delete Hold Item?"),
                               shownText(QStringLiteral("Are you sure you want to delete hold item \"%1\"?"), {hold_.id}));
  dialog->setObjectName(QStringLiteral("deleteHoldDialog"));
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Yes, Delete"), QDialog::Accepted, true);
  QPointer<HoldOrderCard> self(this);
  QWidget* anchor = window();
  // Copied now, because the card and its hold_ may be gone by the time the snack bar names the
  // bill.
  const QString id = hold_.id;
  ProviderContainer* ref = &ref_;
  [](QDialog* d, QPointer<HoldOrderCard> self, QWidget* anchor, QString id, ProviderContainer* ref) -> QCoro::Task<void> {
    const int result = co_await openAndWait(d);
    // If the card went away during the wait, a yes deletes nothing.
    if (result != QDialog::Accepted || !self) co_return;
    // The card goes with its bill: nothing of `this` is touched after this.
    ref->read(holdOrderProvider).removeHold(id);
    SnackBar::show(anchor, QStringLiteral("Hold item %1 deleted.").arg(id), SnackBar::Kind::Error, 4000);
  }(dialog, self, anchor, id, ref);
}

void HoldOrderCard::resume() {
  auto& cart = ref_.read(cartProvider);
  // With an empty cart nothing can be lost, so the bill comes back without a question.
  if (cart.state().isEmpty()) {
    ref_.read(holdOrderProvider).resumeOrder(hold_.id, cart, ref_);
    return;
  }
  auto* dialog = new AppDialog(window(), QStringLiteral("Cart not empty"),
                               QStringLiteral("Resuming this hold will clear your current cart. Are you sure?"));
  dialog->setObjectName(QStringLiteral("resumeHoldDialog"));
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Resume"), QDialog::Accepted, true);
  [](QDialog* d, QPointer<HoldOrderCard> self, QString id, ProviderContainer* ref) -> QCoro::Task<void> {
    const int result = co_await openAndWait(d);
    if (result != QDialog::Accepted || !self) co_return;
    // The cart is looked up again after the wait, not carried across it as a reference.
    ref->read(holdOrderProvider).resumeOrder(id, ref->read(cartProvider), *ref);
  }(dialog, QPointer<HoldOrderCard>(this), hold_.id, &ref_);
}

}  // namespace tallimor
