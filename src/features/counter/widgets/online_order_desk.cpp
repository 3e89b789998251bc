/*
 * Brings online orders to the cashier by two paths, both set up in the constructor. Pending orders
 * in ordersProvider pass through online::takeNewPending to a dialog, whose answer goes on to
 * online::reject or online::accept. A held order arriving in onlineOrderNotificationProvider is
 * announced with a sound and a snack bar, without a question. The waits are coroutines, and the
 * desk is a child of its anchor, so it may be destroyed during one; code after a co_await
 * therefore checks a QPointer to the desk before touching its members.
 */
#include "features/counter/widgets/online_order_desk.h"

#include "core/platform/media/click_sound.h"
#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"
#include "core/utils/paise.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/delivery_snack.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/logic/held_bills_rules.h"
#include "features/counter/logic/online_orders.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/orders_provider.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Must differ from QDialog::Accepted (1) and QDialog::Rejected (0), so that pressing Reject can be
// told from a dialog that was merely closed.
constexpr int kReject = 2;

// The decision must be made: Escape does not close the dialog.
class NoEscape : public QObject {
 public:
  using QObject::QObject;
  // Returning true swallows the key press before the dialog sees it; other events are passed on
  // untouched.
  bool eventFilter(QObject*, QEvent* e) override {
    return e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
  }
};

// A line of the order: the customer's words as typed, the program's already
// in the shown language.
QLabel* plain(const QString& text, QWidget* parent, bool bold = false) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);  // what the online customer typed
  showAsIs(l);
  l->setWordWrap(true);
  if (bold) l->setStyleSheet(QStringLiteral("font-weight: 700;"));
  return l;
}

}  // namespace

OnlineOrderDesk::OnlineOrderDesk(ProviderContainer& ref, QWidget* anchor) : QObject(anchor), ref_(ref), anchor_(anchor) {
  watch(ref_, ordersProvider, this, [this] { askAboutNew(); });
  // Orders already waiting when the counter appears are asked about too
  // (once per run), a turn later so the counter is in place first.
  QTimer::singleShot(0, this, &OnlineOrderDesk::askAboutNew);
  using Held = std::optional<HoldOrder>;
  // The hold is read again a turn later, not taken from next, because the state may have been
  // emptied meanwhile. It is copied before the state is cleared, since clearing destroys the
  // stored value, and clearing comes before announcing so the same hold is not announced twice.
  // The clearing calls this listener again, which the empty check ends.
  listen(ref_, onlineOrderNotificationProvider, this, [this](const Held&, const Held& next) {
    if (!next) return;
    QTimer::singleShot(0, this, [this] {
      auto& note = ref_.read(onlineOrderNotificationProvider);
      if (!note.state()) return;  // another counter took it
      const HoldOrder hold = *note.state();
      note.setState(std::nullopt);
      announce(hold);
    });
  });
}

// Does nothing until the orders have data. With several new orders a dialog opens for each in one
// pass, as showOnlineOrderPopup returns while its dialog is still waiting.
void OnlineOrderDesk::askAboutNew() {
  const auto& state = ref_.read(ordersProvider).state();
  if (!state.hasData()) return;
  for (const OrderModel& order : online::takeNewPending(state.value())) showOnlineOrderPopup(order);
}

// Builds the dialog and returns without waiting for the answer; the coroutine at the end picks
// that up.
void OnlineOrderDesk::showOnlineOrderPopup(const OrderModel& order) {
  auto* dialog = new AppDialog(anchor_->window(), QStringLiteral("\U0001F514 New Online Order!"));
  dialog->setObjectName(QStringLiteral("onlineOrderDialog"));
  dialog->installEventFilter(new NoEscape(dialog));
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  if (const QString note = order_tags::readable(order.specialInstructions.value_or(QString())); !note.isEmpty()) {
    // The online menu names the table in its own words; a note of any other
    // kind is the customer's.
    static const QString kMenuTable = QStringLiteral("Online Order - Table: ");
    // For "Online Order - Table: 5" the fixed words are looked up as a template with %1 and "5" is
    // put in untranslated. Any other note is shown as it came.
    column->addWidget(plain(note.startsWith(kMenuTable)
                                ? shownText(kMenuTable + QStringLiteral("%1"), {note.mid(kMenuTable.size()).trimmed()})
                                : note,
                            body, true));
  }
  const QString customer = held::onlineCustomerText(order);
  if (!customer.isEmpty()) column->addWidget(plain(shownText(QStringLiteral("Customer: %1"), {customer}), body));
  column->addWidget(plain(shownText(QStringLiteral("Order Total: %1"), {ref_.read(generalSettingsProvider).state().currency +
                                                                       held::amountText(order.total)}),
                          body));
  column->addWidget(plain(shownText(QStringLiteral("Do you want to accept this order?")), body));
  dialog->setBody(body);
  dialog->addButton(QStringLiteral("Reject"), kReject)->setObjectName(QStringLiteral("rejectOnlineOrder"));
  dialog->addButton(QStringLiteral("Accept & Put on Hold"), QDialog::Accepted, true)
      ->setObjectName(QStringLiteral("acceptOnlineOrder"));
  // The lambda captures nothing and takes its values as parameters, because parameters are kept in
  // the coroutine's frame while captures would die with the temporary lambda at the first
  // suspension. The order is copied for the same reason: the caller's reference need not outlast
  // the wait.
  [](QDialog* d, QPointer<OnlineOrderDesk> self, OrderModel order) -> QCoro::Task<void> {
    const int result = co_await openAndWait(d);
    if (!self) co_return;
    if (result == kReject) {
      const DeliveryAnswer answer = co_await online::reject(self->ref_, order.id);
      if (!self) co_return;
      // A rejection the back end took is what the cashier asked for: red is
      // kept for what failed, so a taken rejection never reads as a refusal.
      if (answer.kind == DeliveryAnswer::Kind::Recorded)
        SnackBar::show(self->anchor_, QStringLiteral("Order rejected."), SnackBar::Kind::Success, 4000);
      else
        showDeliveryAnswer(self->anchor_, answer, QString());
    } else if (result == QDialog::Accepted) {
      // A result that is neither kReject nor Accepted falls through, leaving the order neither
      // accepted nor rejected.
      co_await self->acceptOnlineOrder(order);
    }
  }(dialog, QPointer<OnlineOrderDesk>(this), order);
}

// Takes the order by value so it stays valid across the wait.
QCoro::Task<void> OnlineOrderDesk::acceptOnlineOrder(OrderModel order) {
  QPointer<OnlineOrderDesk> self(this);
  const online::AcceptOutcome outcome = co_await online::accept(ref_, order);
  if (!self) co_return;
  showDeliveryAnswer(anchor_, outcome.answer, outcome.message);
}

// Two teas and a total of 40 give three lines: "New Online Order: " with the customer's name, "2x
// Tea", and "Total: " with the currency and amount.
QString OnlineOrderDesk::announcementText(const HoldOrder& hold, const QString& currency) {
  QStringList lines{QStringLiteral("New Online Order: ") + hold.customerName};
  for (const CartItem& line : hold.items) lines << QString::number(line.quantity) + QStringLiteral("x ") + line.name;
  lines << QStringLiteral("Total: ") + currency + moneyText(hold.totalAmount);
  return lines.join(QLatin1Char('\n'));
}

// A sound that cannot be played is logged and the snack bar is shown all the same.
void OnlineOrderDesk::announce(const HoldOrder& hold) {
  if (const std::optional<QString> error = ClickSound::instance().play())
    TWARN(lcUi) << "Error playing beep: " << *error;
  SnackBar::show(anchor_, announcementText(hold, ref_.read(generalSettingsProvider).state().currency),
                 SnackBar::Kind::Success, 3000, 320);
}

}  // namespace tallimor
