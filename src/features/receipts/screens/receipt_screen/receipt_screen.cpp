/*
 * Shows one bill with its preview, action buttons and print control, and carries out what the user
 * picks. The arguments it was opened with stay as the baseline, while a separate current total and
 * current tags hold unsaved changes; a difference between the two makes SAVE appear, and printing
 * uses the current values. Actions on a stored bill look it up in the loaded orders first and then
 * change it through the orders provider. Database reads, dialogs and printing are coroutines that
 * can outlast the screen, so they check a guarded pointer after waiting before they touch members.
 * The widgets must be built before the refresh functions run, because these reach straight into
 * them.
 */
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include "core/database/database_helper.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/long_press.h"
#include "core/widgets/modal_progress.h"
#include "core/widgets/navigator.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/dialogs/bill_edit_loader.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/widgets/kot_card.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/logic/instant_discount.h"
#include "features/receipts/logic/receipt_actions.h"
#include "features/receipts/logic/receipt_printing.h"
#include "features/receipts/logic/receipt_text.h"
#include "features/receipts/widgets/pin_dialogs.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "features/settings/providers/printer_provider.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/printing/widgets/not_printed_text.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

// What a print came to, in the shown language (`word` names the printer's kind).
QString printOutcomeText(bool printed, const QString& word) {
  return printed ? shownText(QStringLiteral("Printed successfully via %1!"), QStringList{word})
                 : shownText(QStringLiteral("Failed to print. Check %1 printer."), QStringList{word});
}

// One display time shared by all the snack bars of this screen.
constexpr int kBarMs = 3000;

// Shared by the stored-order lookup and by saving, so a bill that cannot be found is reported in
// the same words either way.
const QString kNotFound = QStringLiteral("Order not found");

// Combines the bill as opened with what may have changed on screen since. Only the grand total,
// the current tags and the points come from outside `a`: after a change from 500 to 450 the result
// carries 450 as grand total, while subtotal, discount and tax stay those of the opened bill. The
// cashier is not set here; performPrint adds it from the staff choice.
ReceiptInput printInput(const ReceiptArgs& a, double grandTotal, const std::optional<QString>& currentTags, int points) {
  ReceiptInput in;
  for (const CartItem& item : a.items) in.lines.append(ReceiptLine{item, true});
  in.orderNumber = a.orderNumber;
  in.paymentMode = a.paymentMode;
  in.customerName = a.customerName;
  in.customerPhone = a.customerPhone;
  in.grandTotal = grandTotal;
  in.specialInstructions = a.specialInstructions;
  // Both sets of tags travel along, the opened ones above and the current ones here, so the
  // receiver can tell them apart.
  in.currentSpecialInstructions = currentTags;
  in.loyaltyPoints = points;
  in.cashReceived = a.cashReceived;
  in.isCashEntered = a.isCashEntered;
  in.upiAmount = a.upiAmount;
  in.advancePaid = a.advancePaid;
  in.isBalanceReceipt = a.isBalanceReceipt;
  in.partyHallText = a.partyHallText;
  in.subtotal = a.subtotal;
  in.soldAt = a.soldAt;
  in.discount = a.discount;
  in.discountName = a.offerName;
  in.gst = a.gst;
  return in;
}

// Trims the names, drops blank ones and keeps the first of equal ones in their original order. The
// comparison is case-sensitive and made after trimming: "Till 1", " Till 1 ", "" and "till 1" give
// "Till 1" and "till 1".
QStringList cleanStaff(const QStringList& names) {
  QStringList out;
  for (const QString& n : names) {
    const QString t = n.trimmed();
    if (!t.isEmpty() && !out.contains(t)) out << t;
  }
  return out;
}

}  // namespace

// Builds the screen from top to bottom, then subscribes to changes, fills in the first state and
// starts the two database reads. The current total and tags are initialised from `args_`, not from
// the `args` parameter, which has been moved from by then; this relies on `args_` being declared
// before them in the class.
ReceiptScreen::ReceiptScreen(ProviderContainer& ref, Navigator& nav, ReceiptArgs args, QWidget* parent)
    : QWidget(parent),
      ref_(ref),
      nav_(nav),
      args_(std::move(args)),
      currentGrandTotal_(args_.grandTotal),
      currentSpecialInstructions_(args_.specialInstructions) {
  setObjectName(QStringLiteral("ReceiptScreen"));
  setFocusPolicy(Qt::StrongFocus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new AppBar(this);
  QToolButton* back = bar->addBackButton();
  back->setObjectName(QStringLiteral("BackButton"));
  connect(back, &QToolButton::clicked, this, [this] { nav_.popToRoot(); });
  // The name is used twice, as the button's text and, with "Button" added, as its object name:
  // "SMS" becomes "SMSButton". Renaming a button therefore also changes the name it is found by.
  const auto tool = [this, bar](const QString& name, const QString& tip, auto handler) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name + QStringLiteral("Button"));
    b->setText(name);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setMinimumSize(40, 40);
    connect(b, &QToolButton::clicked, this, handler);
    bar->addAction(b);
  };
  tool(QStringLiteral("Share"), QStringLiteral("Share the bill"), [this] { shareBill(); });
  tool(QStringLiteral("SMS"), QStringLiteral("Send the bill by SMS"), [this] { smsBill(); });
  tool(QStringLiteral("Kitchen"), QStringLiteral("Send the order to the kitchen"), [this] { messageKitchen(); });
  print_ = new QToolButton(bar);
  print_->setObjectName(QStringLiteral("PrintButton"));
  print_->setText(QStringLiteral("Print"));
  print_->setToolTip(QStringLiteral("Tap to print, Hold for printer info"));
  print_->setAccessibleName(QStringLiteral("Print the bill"));
  print_->setMinimumSize(40, 40);
  connect(print_, &QToolButton::clicked, this, [this] { startPrint(); });
  connect(new LongPress(print_, 500), &LongPress::longPressed, this, [this] { showActivePrinterDialog(); });
  bar->addAction(print_);
  column->addWidget(bar);

  auto* strip = new QScrollArea(this);
  strip->setObjectName(QStringLiteral("ReceiptActions"));
  strip->setWidgetResizable(true);
  strip->setFixedHeight(56);
  // The strip has a fixed height and no vertical bar, so buttons that do not fit the width are
  // reached by scrolling sideways.
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  actionBar_ = new QWidget(strip);
  buildActionBar(actionBar_);
  strip->setWidget(actionBar_);
  column->addWidget(strip);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget(scroll);
  auto* bodyColumn = new QVBoxLayout(body);
  buildPreview(bodyColumn);
  bodyColumn->addWidget(kot_ = new KotCard(body));
  bodyColumn->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  newSale_ = new AppButton(QStringLiteral("New Sale"), AppButton::Variant::Primary, this);
  newSale_->setObjectName(QStringLiteral("NewSaleButton"));
  connect(newSale_, &QPushButton::clicked, this, [this] { nav_.popToRoot(); });
  column->addWidget(newSale_);

  // From here on the order matters: the refresh functions use the action bar, the strip and the
  // preview widgets without null checks, so they may run only after all of these exist. The two
  // reads come last and update the preview again when their results arrive.
  watchPreviewInputs();
  watch(ref_, ordersProvider, this, [this] { refreshActions(); });
  refreshPreview();
  refreshActions();
  fetchCustomerPoints();
  loadStaffNames();
}

// Fills the strip with all the buttons this screen can offer, whatever the bill; refreshActions
// then decides which of them show. The label doubles as the object name, and actionButton finds
// the button by it, so a changed label must be changed in refreshActions as well.
void ReceiptScreen::buildActionBar(QWidget* bar) {
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 6, 8, 6);
  const auto add = [this, bar, row](const QString& label, auto handler) {
    auto* b = new AppButton(label, AppButton::Variant::Secondary, bar);
    b->setObjectName(label);
    connect(b, &QPushButton::clicked, this, handler);
    row->addWidget(b);
    return b;
  };
  add(QStringLiteral("INSTANT DISCOUNT"), [this] { showInstantDiscountDialog(); });
  add(QStringLiteral("BACK TO POS"), [this] { backToPos(); });
  add(QStringLiteral("RETURN"), [this] { returnBill(); });
  add(QStringLiteral("EDIT"), [this] { editBill(); });
  add(QStringLiteral("BALANCE DUE"), [this] { collectBalance(); });
  // Last of its group: it appears once the bill is changed, and what was
  // there before must not shift under the pointer.
  add(QStringLiteral("SAVE"), [this] { saveBill(); });
  row->addStretch(1);
  // What cannot be undone stands apart, in red, away from a hurried press
  // meant for its neighbours.
  add(QStringLiteral("DELETE"), [this] { deleteBill(); })->setProperty("variant", QStringLiteral("primary"));
}

// Returns null for a label that buildActionBar did not add. refreshActions uses the result
// unchecked, so the labels in both places must match exactly.
QPushButton* ReceiptScreen::actionButton(const QString& label) const {
  return actionBar_->findChild<QPushButton*>(label);
}

// Derives the visibility of the buttons from the bill's origin, the read-only flag, the loaded
// orders and the unsaved changes. It has to be called again whenever one of these changes; the
// constructor's watch covers only the orders.
void ReceiptScreen::refreshActions() {
  const bool history = args_.isFromHistory;
  // A bill from the history is changed through the store that holds it; one
  // kept only by day (or not loaded yet) offers nothing that would fail on it.
  const bool changeable =
      !args_.readOnly &&
      (!history || storedOrderFor(ref_.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{}), args_));
  actionButton(QStringLiteral("INSTANT DISCOUNT"))->setVisible(history && changeable);
  actionButton(QStringLiteral("BACK TO POS"))->setVisible(!history);
  actionButton(QStringLiteral("RETURN"))->setVisible(history && changeable);
  // The current values start as copies of the opened ones, so the plain comparison of doubles is
  // equal until something assigns a new total. With 500 opened and 450 current, SAVE shows;
  // setting it back to 500 hides it again, unless the tags differ.
  actionButton(QStringLiteral("SAVE"))
      ->setVisible(changeable &&
                   (currentGrandTotal_ != args_.grandTotal || currentSpecialInstructions_ != args_.specialInstructions));
  actionButton(QStringLiteral("DELETE"))->setVisible(changeable);
  actionButton(QStringLiteral("EDIT"))->setVisible(changeable);
  actionButton(QStringLiteral("BALANCE DUE"))->setVisible(changeable && balanceCollectable());
  actionButton(QStringLiteral("BALANCE DUE"))->setEnabled(!collecting_);
  // A receipt that may not be changed has no action left: an empty framed band
  // under the bar looked like something failed to load.
  bool any = false;
  // isHidden() tells whether a button itself was hidden, whereas isVisible() would also be false
  // while the screen has not been shown yet, as during the constructor's call. BACK TO POS shows
  // for each bill that is not from the history, so the strip can disappear only for history bills.
  for (const QPushButton* b : actionBar_->findChildren<QPushButton*>()) any = any || !b->isHidden();
  findChild<QScrollArea*>(QStringLiteral("ReceiptActions"))->setVisible(any);
}

// Index -1, the state loadStaffNames leaves behind, means nobody has been chosen yet and counts
// the same as the blank choice at index 0. Real names start at index 1.
std::optional<QString> ReceiptScreen::cashierName() const {
  // The first choice is "None (Blank)": nobody is named.
  if (staff_->currentIndex() <= 0) return std::nullopt;
  return staff_->currentText();
}

QStringList ReceiptScreen::staffChoices() const {
  QStringList out;
  for (int i = 0; i < staff_->count(); ++i) out << staff_->itemText(i);
  return out;
}

// Looks up the customer's points by phone number and redraws the preview once they are known.
// Without a phone number, without a matching row or after a failed read, the points stay as they
// were and the preview is not redrawn.
QCoro::Task<void> ReceiptScreen::fetchCustomerPoints() {
  const QString phone = args_.customerPhone.value_or(QString());
  if (phone.isEmpty()) co_return;
  QPointer<ReceiptScreen> self(this);
  try {
    const std::optional<QVariantMap> row = co_await DatabaseHelper::instance().getCustomerByPhone(phone);
    // The screen may have been destroyed during the wait, so `self` is tested before any member is
    // touched.
    if (!self || !row) co_return;
    const QVariant v = row->value(QStringLiteral("loyalty_points"));
    bool ok = false;
    const qint64 points = v.toLongLong(&ok);
    // A value that does not read as a whole number, such as an empty text, counts as 0 points.
    loyaltyPoints_ = ok ? int(points) : 0;
    refreshPreview();
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Loyalty points not read: " << e.what();
  }
}

// Refills the staff choice from the database. A failed read is only logged: the names held before
// are kept, and the list is still rebuilt from them, so the blank choice is there in either case.
QCoro::Task<void> ReceiptScreen::loadStaffNames() {
  QPointer<ReceiptScreen> self(this);
  QStringList names;
  bool loaded = false;
  try {
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getStaffList();
    for (const QVariantMap& r : rows) names << r.value(QStringLiteral("name")).toString();
    loaded = true;
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Staff names not read: " << e.what();
  }
  // Placed after the try block so that it covers both the successful and the failed read; up to
  // here only local variables have been written.
  if (!self) co_return;
  loadingStaff_ = false;
  if (loaded) staffNames_ = names;
  staff_->clear();
  staff_->addItem(QStringLiteral("None (Blank)"));
  staff_->addItems(cleanStaff(staffNames_));
  // Adding entries to an emptied combo box selects the first one, so the selection is cleared
  // again. A choice made before the names arrived is lost here too.
  staff_->setCurrentIndex(-1);
  refreshPreview();
}

// A widget can be shown more than once, for instance after being hidden, so the flag limits the
// automatic print to the first time. It is set before the history test, which means a bill from
// the history never prints by itself. Focus is taken on each showing so that Enter and Escape
// reach keyPressEvent.
void ReceiptScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  setFocus();
  if (autoPrintChecked_) return;
  autoPrintChecked_ = true;
  if (args_.isFromHistory) return;
  // After the first frame, with the settings as they are then.
  QTimer::singleShot(0, this, [this] {
    if (ref_.read(devicePrintSettingsProvider).state().autoPrintOnSale) startPrint();
  });
}

void ReceiptScreen::keyPressEvent(QKeyEvent* e) {
  // Escape leaves the bill as its back arrow does.
  if (e->key() == Qt::Key_Escape && !e->isAutoRepeat()) {
    e->accept();
    // Clicking the button instead of popping directly keeps a single way out, so whatever the back
    // arrow does also holds for Escape.
    if (auto* back = findChild<QToolButton*>(QStringLiteral("BackButton"))) back->click();
    return;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    // A held key repeats; the repeats are accepted but ignored, so they neither print again nor
    // travel on to a parent widget.
    if (!e->isAutoRepeat()) startPrint();
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

// Starts the print and lets go of the task. QCoro runs a coroutine right away up to its first
// suspension, and dropping the returned task does not cancel it.
void ReceiptScreen::startPrint() { performPrint(); }

// Prints the bill as it stands at the moment of the press and reports the result once. The input
// is gathered before the first wait, so later changes on screen do not reach a print already under
// way. `printing_` is set before that wait and cleared after it, and an exception becomes an error
// outcome, so a failed print does not leave the button blocked.
QCoro::Task<void> ReceiptScreen::performPrint() {
  // One press, one paper: until this print's outcome shows, another press
  // (Enter, a click, the printer dialog, the web fallback) would queue a
  // second copy behind it.
  if (printing_) co_return;
  printing_ = true;
  print_->setText(QStringLiteral("Printing\u2026"));
  QPointer<ReceiptScreen> self(this);
  // Read once before printing, so the closing message names the kind of printer that was set at
  // the press even if the setting changes meanwhile.
  const QString word = printerWord(int(ref_.read(printerProvider).state().connectionType));
  SnackBar::show(this, QStringLiteral("Generating receipt (") + word + QStringLiteral(")..."), SnackBar::Kind::Info, kBarMs);
  ReceiptPrintOutcome outcome;
  try {
    ReceiptInput input = printInput(args_, currentGrandTotal_, currentSpecialInstructions_, loyaltyPoints_);
    input.cashierName = cashierName();
    outcome = co_await printScreenReceipt(ref_, std::move(input));
  } catch (const std::exception& e) {
    outcome.error = QStringLiteral("Error generating print data: ") + QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  printing_ = false;
  print_->setText(QStringLiteral("Print"));
  // A screen already closed (its deletion may still be pending) says nothing.
  if (nav_.top() != this) {
    emit printFinished(outcome.printed);
    co_return;
  }
  // An error text comes first, then success; otherwise the reason is passed on, with the general
  // failure text handed over beside it.
  if (outcome.error)
    SnackBar::show(this, *outcome.error, SnackBar::Kind::Error, kBarMs);
  else if (outcome.printed)
    SnackBar::show(this, printOutcomeText(true, word), SnackBar::Kind::Success, kBarMs);
  else
    SnackBar::show(this, notPrintedText(outcome.reason.value_or(QString()), printOutcomeText(false, word)),
                   SnackBar::Kind::Error, kBarMs);
  emit printFinished(outcome.printed);
}

QCoro::Task<void> ReceiptScreen::backToPos() {
  QPointer<ReceiptScreen> self(this);
  auto* d = new AppDialog(this, QStringLiteral("Return Receipt"), QStringLiteral("Are you sure you want to return to new sale?"));
  d->addButton(QStringLiteral("NO"), 0);
  d->addButton(QStringLiteral("YES, RETURN"), 1, true);
  const int answer = co_await openAndWait(d);
  if (self && answer == 1) nav_.popToRoot();
}

// Finds the id of this bill in the orders loaded at the time of the call. Orders that are not
// loaded are treated as an empty list, so they lead to the same message as a missing bill. The
// message is shown here, and callers only need to stop on an empty result.
std::optional<qint64> ReceiptScreen::storedOrderId() {
  const QList<OrderModel> orders = ref_.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{});
  if (auto o = storedOrderFor(orders, args_)) return o->id;
  SnackBar::show(this, kNotFound, SnackBar::Kind::Error, kBarMs);
  return std::nullopt;
}

// Asks for confirmation, then for the PIN, then looks up the order, and only after that refunds
// it; a refusal at any step leaves the order untouched. On an error the screen stays open with the
// message, on success it closes.
QCoro::Task<void> ReceiptScreen::returnBill() {
  QPointer<ReceiptScreen> self(this);
  auto* d = new AppDialog(this, QStringLiteral("Refund Receipt"), QStringLiteral("Mark this receipt as Returned/Refunded?"));
  d->addButton(QStringLiteral("NO"), 0);
  d->addButton(QStringLiteral("YES, REFUND"), 1, true);
  const int confirmed = co_await openAndWait(d);
  if (confirmed != 1 || !self) co_return;
  const bool allowed = co_await showAccountantPinDialog(this, ref_);
  if (!allowed || !self) co_return;
  const std::optional<qint64> id = storedOrderId();
  if (!id) co_return;
  const std::optional<QString> error = co_await ref_.read(ordersProvider).refundOrder(*id);
  if (!self) co_return;
  if (error) {
    SnackBar::show(this, QStringLiteral("Error: ") + *error, SnackBar::Kind::Error, kBarMs);
    co_return;
  }
  // The success message belongs to the navigator, because this screen is leaving and a message
  // attached to it would go with it. The local reference also avoids reading a member after the
  // pop.
  Navigator& nav = nav_;
  nav.popToRoot();
  SnackBar::show(&nav, QStringLiteral("Receipt refunded successfully."), SnackBar::Kind::Success, kBarMs);
}

// Asks for the PIN before it offers anything, then makes sure the bill is in the store, and only
// then asks what to do. The answers are 0 for going back, 1 for cancelling the bill and 2 for
// erasing it; cancelling goes ahead at once, while erasing needs a second confirmation.
QCoro::Task<void> ReceiptScreen::deleteBill() {
  QPointer<ReceiptScreen> self(this);
  const bool allowed = co_await showAccountantPinDialog(this, ref_);
  if (!allowed || !self) co_return;
  const std::optional<qint64> id = storedOrderId();
  if (!id) co_return;
  auto* choice = new AppDialog(this, QStringLiteral("Delete / Cancel Bill"),
                               QStringLiteral("Choose how you want to handle this bill:"));
  choice->setObjectName(QStringLiteral("DeleteBillDialog"));
  auto* notes = new QLabel(QStringLiteral(
      "Cancel Bill (Recommended)\n• Marks status as CANCELLED\n• Reverses sales amounts & restores inventory\n"
      "• Preserves invoice sequence for tax audit\n• Can be edited and retrieved later\n\n"
      "Permanently Delete\n• Completely erases from app and database\n• Use ONLY for duplicate bills or glitches\n"
      "• Restores deducted stock\n• Cannot be recovered"));
  choice->setBody(notes);
  choice->addButton(QStringLiteral("GO BACK"), 0);
  choice->addButton(QStringLiteral("Permanently Delete"), 2);
  choice->addButton(QStringLiteral("Cancel Bill (Recommended)"), 1, true);
  const int way = co_await openAndWait(choice);
  if (!self || way == 0) co_return;
  auto& orders = ref_.read(ordersProvider);
  Navigator& nav = nav_;
  if (way == 2) {
    auto* sure = new AppDialog(this, QStringLiteral("Confirm Permanent Delete"),
                               shownText(QStringLiteral("Are you absolutely sure you want to permanently delete Bill #%1?"
                                                        "\n\nThis will permanently erase the bill and order items "
                                                        "from the database. It cannot be recovered."),
                                         {args_.orderNumber}));
    sure->addButton(QStringLiteral("CANCEL"), 0);
    sure->addButton(QStringLiteral("PERMANENTLY DELETE"), 1);
    const int sureAnswer = co_await openAndWait(sure);
    if (sureAnswer != 1 || !self) co_return;
  }
  // Held through a guarded pointer because the progress display may be destroyed while the order
  // is being changed.
  QPointer<ModalProgress> progress = ModalProgress::start(
      this, way == 1 ? QStringLiteral("Cancelling receipt...") : QStringLiteral("Permanently deleting bill..."));
  // One await per statement: GCC 12 mis-compiles an await inside a conditional expression.
  std::optional<QString> error;
  if (way == 1)
    error = co_await orders.cancelOrder(*id);
  else
    error = co_await orders.hardDeleteOrder(*id);
  // Finished before the check on the screen, so the progress display is closed even when the
  // screen has gone in the meantime.
  if (progress) progress->finish();
  if (!self) co_return;
  // On failure the screen stays open and kept print jobs are left alone; they are discarded only
  // after the bill has really been erased.
  if (error) {
    SnackBar::show(this, QStringLiteral("Error: ") + *error, SnackBar::Kind::Error, kBarMs);
    co_return;
  }
  // A receipt kept for RETRY would print a bill that no longer exists.
  if (way == 2) ref_.read(printerProvider).discardFailedJobsLabelled(billPrintLabel(args_.orderNumber));
  nav.popToRoot();
  if (way == 1)
    SnackBar::show(&nav, QStringLiteral("Receipt cancelled successfully."), SnackBar::Kind::Success, kBarMs);
  else
    SnackBar::show(&nav, QStringLiteral("Bill permanently deleted from database."), SnackBar::Kind::Success, kBarMs);
}

// Hands the bill to the edit loader and, once that reports success, leaves the receipt and
// switches the bottom navigation. The lookup is passed as a function, so the loader decides when
// it runs, and a missing bill is reported by storedOrderId itself.
QCoro::Task<void> ReceiptScreen::editBill() {
  QPointer<ReceiptScreen> self(this);
  // Taken as locals so that the lines after popToRoot do not go through the members of a screen
  // that has been closed.
  Navigator& nav = nav_;
  ProviderContainer& ref = ref_;
  // Named, never a temporary inside the awaited call: this compiler may
  // destroy such a temporary twice.
  const std::function<std::optional<qint64>()> storedId = [this] { return storedOrderId(); };
  if (!co_await loadBillForEditing(this, ref_, storedId, args_) || !self) co_return;
  nav.popToRoot();
  ref.read(bottomNavIndexProvider).setState(2);
}

// Writes the unsaved total and tags to the stored order. Orders that are not loaded and a bill
// that yields no save data end alike, with the not-found message and nothing written.
QCoro::Task<void> ReceiptScreen::saveBill() {
  QPointer<ReceiptScreen> self(this);
  auto& store = ref_.read(ordersProvider);
  // The bill is found as every other change finds it (its id first): a number
  // two bills share must not send the discount to the wrong one.
  const auto orders = store.state().valueOrNull();
  const std::optional<InstantDiscountSave> save =
      orders ? instantDiscountSave(*orders, args_, currentGrandTotal_, currentSpecialInstructions_) : std::nullopt;
  if (!save) {
    SnackBar::show(this, kNotFound, SnackBar::Kind::Error, kBarMs);
    co_return;
  }
  // Tags, discount, total and cash received go out in one update, all taken from the same computed
  // result, so that they agree with each other.
  const std::optional<QString> error =
      co_await store.updateOrder(save->orderId, save->tags, save->discount, save->total, save->cashReceived);
  if (!self) co_return;
  if (error) {
    SnackBar::show(this, QStringLiteral("Error: ") + *error, SnackBar::Kind::Error, kBarMs);
    co_return;
  }
  Navigator& nav = nav_;
  // Goes back one step only, to the screen this bill was opened from, unlike refunding, deleting
  // and editing, which return to the root.
  nav.pop();
  SnackBar::show(&nav, QStringLiteral("Order saved successfully!"), SnackBar::Kind::Success, kBarMs);
}

}  // namespace tallimor
