/*
 * Shows the shared cart as a bill and takes it to the checkout. Provider changes redraw the page;
 * clicks and scans change the cart, whose own change then redraws the lines, so handlers need not
 * draw them. Enter, the receipt button and triggerReceiptProvider each pass a gate of their own
 * before showReceiptDialog(), and for Enter and the trigger the time of the last scan counts as
 * well. When the sheet reports a finished bill, the customer fields are gathered, cleared and
 * handed to finishSale().
 */
#include "features/counter/screens/counter_screen.h"
#include "features/party_hall/screens/party_hall_list_screen.h"


#include "core/platform/clock.h"
#include "core/platform/media/click_sound.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/language_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/cash/dialogs/daily_session_dialog.h"
#include "features/checkout/logic/wallet_match.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/dialogs/item_note_popup.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/providers/scan_providers.h"
#include "features/counter/screens/counter_screen/after_sale.h"
#include "features/counter/screens/counter_screen/receipt_bottom_sheet.h"
#include "features/counter/utils/daily_product_helper.h"
#include "features/counter/widgets/cart_line_card.h"
#include "features/counter/widgets/counter_hold_buttons.h"
#include "features/counter/widgets/hold_items_widget.h"
#include "features/counter/widgets/inline_scanner_panel.h"
#include "features/counter/widgets/online_order_desk.h"
#include "features/counter/widgets/party_hall_banner.h"
#include "features/counter/widgets/table_selection_bar.h"
#include "features/counter/widgets/totals_panel.h"
#include "features/counter/widgets/voice_order_sheet.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/shell/providers/navigation_providers.h"

#include <QApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Gives an empty list while the categories hold no data, so callers can run their cake and daily
// rules without a separate case for loading or failure.
QList<Category> categoriesOf(ProviderContainer& ref) {
  const auto& s = ref.read(categoriesProvider).state();
  return s.hasData() ? s.value() : QList<Category>();
}

// Needs a non-null widget, because inherits() is called on it directly. It tests by class name and
// accepts subclasses, so a QSpinBox counts as a QAbstractSpinBox.
bool isTextInput(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         w->inherits("QAbstractSpinBox") || w->inherits("QComboBox");
}

// A sound that fails does not stop the sale; the error is at most logged.
void playClick(bool logFailure) {
  const std::optional<QString> error = ClickSound::instance().play();
  if (error && logFailure) TWARN(lcUi) << "Error playing beep: " << *error;
}

}  // namespace

// The order of construction matters. The action bar, cards area, empty notice and totals must
// exist before refresh() writes to them, and the hold buttons are placed in a row that the totals
// panel owns. The closing refresh() draws the first state.
CounterScreen::CounterScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent),
      ref_(ref),
      nav_(nav),
      customer_(ref.readShared(counterCustomerFieldsProvider)),
      debounce_(Clock::instance().monotonicMs()) {
  setObjectName(QStringLiteral("CounterScreen"));
  // The counter takes the keyboard focus itself, because Enter must reach its keyPressEvent() even
  // when no field is in use.
  setFocusPolicy(Qt::StrongFocus);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  buildActionBar(column_);
  buildServiceArea(column_);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("CartList"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  // Without this a click between the cards would give the focus to the scroll area instead of
  // leaving it where it was.
  scroll_->setFocusPolicy(Qt::NoFocus);
  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("CartLines"));
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(12, 8, 12, 8);
  listLayout_->setSpacing(8);
  // The stretch stays last: cards are inserted by index in front of it, which keeps a short bill
  // packed at the top.
  listLayout_->addStretch();
  scroll_->setWidget(list_);
  empty_ = new EmptyState(QString(), this);
  // The notice and the list have the same stretch, and refreshCards() shows exactly one of them,
  // so whichever is visible fills the space between the service area and the totals.
  column_->addWidget(empty_, 1);
  column_->addWidget(scroll_, 1);

  totals_ = new TotalsPanel(this);
  connect(totals_, &TotalsPanel::receiptClicked, this, &CounterScreen::onReceiptClicked);
  column_->addWidget(totals_);
  holdButtons_ = new CounterHoldButtons(ref_, nav_, totals_->buttonRow(), this);
  onlineDesk_ = new OnlineOrderDesk(ref_, this);

  const auto all = [this] { refresh(); };
  watch(ref_, cartProvider, this, all);
  watch(ref_, categoriesProvider, this, all);
  watch(ref_, modifiersProvider, this, all);
  watch(ref_, businessSettingsProvider, this, all);
  // The currency symbol has no signal of its own: it follows these two.
  watch(ref_, generalSettingsProvider, this, all);
  watch(ref_, shopProfileProvider, this, all);
  watch(ref_, languageProvider, this, all);
  listen(ref_, triggerReceiptProvider, this, [this](bool, bool next) { onTrigger(next); });
  listen(ref_, draftCustomerProvider, this,
         [this](const std::optional<DraftCustomerInfo>&, const std::optional<DraftCustomerInfo>& next) {
           if (next) customer_->fillFrom(*next);
         });
  // A resumed held bill hands on its customer once: the text is taken back.
  using Held = std::optional<QString>;
  // Resetting the provider changes it again; that second change carries no value and ends at the
  // first check, so the handler does not loop. The phone below works the same way.
  listen(ref_, holdCustomerNameProvider, this, [this](const Held&, const Held& next) {
    if (!next || next->isEmpty()) return;
    customer_->name = *next;
    ref_.read(holdCustomerNameProvider).setState(std::nullopt);
  });
  listen(ref_, holdCustomerPhoneProvider, this, [this](const Held&, const Held& next) {
    if (!next || next->isEmpty()) return;
    customer_->phone = *next;
    ref_.read(holdCustomerPhoneProvider).setState(std::nullopt);
  });
  // A linked hall booking affects only the totals, so the cards are not redone for it.
  watch(ref_, partyHallCartProvider, this, [this] { refreshTotals(); });
  // A field emptied by a press that takes the focus nowhere hands it back to
  // the counter, so Enter keeps reaching the checkout gate.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // The visibility test keeps a counter on a hidden page from claiming the focus.
    if (!now && old && isAncestorOf(old) && isVisible()) setFocus(Qt::OtherFocusReason);
  });
  refresh();
}

// The fields destroyed after this body move the focus; the watch above must
// not reach a screen that is half gone.
CounterScreen::~CounterScreen() { disconnect(qApp, &QApplication::focusChanged, this, nullptr); }

// The buttons made here refuse the focus, so after a click on one of them the next Enter still
// goes to the counter or to the field being edited.
void CounterScreen::buildActionBar(QVBoxLayout* column) {
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("CounterActionBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 8, 12, 4);
  auto* add = new AppButton(QString(), AppButton::Variant::Primary, bar);
  add->setObjectName(QStringLiteral("AddItemButton"));
  add->setFocusPolicy(Qt::NoFocus);
  connect(add, &QPushButton::clicked, this, [this] { ref_.read(bottomNavIndexProvider).setState(kItemsPage); });
  row->addWidget(add, 1);
  auto* voice = new QToolButton(bar);
  voice->setObjectName(QStringLiteral("VoiceOrderButton"));
  voice->setText(QStringLiteral("\U0001F3A4"));
  voice->setToolTip(QStringLiteral("Voice Order"));
  voice->setFocusPolicy(Qt::NoFocus);
  connect(voice, &QToolButton::clicked, this, [this] { showVoiceOrderBottomSheet(this, ref_); });
  // Both the layout settings and the general settings must allow voice orders; either one alone
  // hides the button. Both are watched, and the direct call sets the first visibility.
  const auto showVoice = [this, voice] {
    voice->setVisible(ref_.read(layoutSettingsProvider).state().enableVoiceOrder &&
                      ref_.read(generalSettingsProvider).state().enableVoiceOrder);
  };
  watch(ref_, layoutSettingsProvider, voice, showVoice);
  watch(ref_, generalSettingsProvider, voice, showVoice);
  showVoice();
  row->addWidget(voice);
  scannerButton_ = new QToolButton(bar);
  scannerButton_->setObjectName(QStringLiteral("CounterScannerButton"));
  scannerButton_->setText(QStringLiteral("\u2637"));
  nameIconButton(scannerButton_, QStringLiteral("Scan with the camera"));
  scannerButton_->setFocusPolicy(Qt::NoFocus);
  scannerButton_->setCheckable(true);
  scannerButton_->setAutoRaise(true);  // dark on the page, not the palette's white on white
  scannerButton_->setMinimumSize(40, 40);
  // Decided by whether the panel exists, not by the checked mark, which the click has already
  // flipped. setScannerShown() then sets the mark to match the panel.
  connect(scannerButton_, &QToolButton::clicked, this, [this] { setScannerShown(scanner_ == nullptr); });
  row->addWidget(scannerButton_);
  column->addWidget(bar);
}

// Served tables, held bills and the party-hall banner, between the action bar
// and the cart.
void CounterScreen::buildServiceArea(QVBoxLayout* column) {
  tableBar_ = new TableSelectionBar(ref_, this);
  holdStrip_ = new HoldItemsWidget(ref_, this);
  hallBanner_ = new PartyHallBanner(ref_, nav_, this);
  auto* box = new QVBoxLayout;
  box->setContentsMargins(12, 0, 12, 0);
  box->setSpacing(6);
  box->addWidget(tableBar_);
  box->addWidget(holdStrip_);
  box->addWidget(hallBanner_);
  column->addLayout(box);
}

// --- drawing ----------------------------------------------------------------

void CounterScreen::refresh() {
  const auto& lang = ref_.read(languageProvider);
  // The add button is not kept as a member, so it is found by its object name; renaming it in
  // buildActionBar() would leave it without a label. The texts are set here, not at construction,
  // so a change of language reaches them.
  if (auto* add = findChild<AppButton*>(QStringLiteral("AddItemButton")))
    add->setText(QStringLiteral("\U0001F6D2 ") + lang.tr(QStringLiteral("Add Item")));
  totals_->receiptButton()->setText(lang.tr(QStringLiteral("Receipt")));
  empty_->setText(lang.tr(QStringLiteral("No items in cart")));
  refreshCards();
  refreshTotals();
}

// Creates the card for a line and files it under the line's id, where refreshCards() finds it next
// time. The signals carry ids and not lines, since the cart may have replaced its list by the time
// one fires.
CartLineCard* CounterScreen::makeCard(const CartItem& line) {
  auto* card = new CartLineCard(ref_, line, list_);
  connect(card, &CartLineCard::expandToggled, this, &CounterScreen::toggleExpanded);
  connect(card, &CartLineCard::collapseRequested, this, [this](const QString& id) {
    expanded_.remove(id);
    refreshCards();
  });
  // Moving a daily item to another session gives the line a new id. Example: if "a" was expanded
  // and becomes "b", expanded_ loses "a" and gains "b", so the line stays open; a collapsed line
  // adds nothing.
  connect(card, &CartLineCard::sessionMoved, this, [this](const QString& oldId, const QString& newId) {
    if (expanded_.remove(oldId)) expanded_.insert(newId);
    refreshCards();
  });
  connect(card, &CartLineCard::hallRequested, this, &CounterScreen::openPartyHalls);
  connect(card, &CartLineCard::noteRequested, this, &CounterScreen::openNote);
  connect(card, &CartLineCard::message, this,
          [this](const QString& text) { SnackBar::show(this, text, SnackBar::Kind::Error, 3000); });
  cards_.insert(line.id, card);
  return card;
}

// Works in two stages: first each line's card is created or updated, then, only if the sequence of
// ids changed, the layout is rebuilt and old cards are dropped. A mere change of quantity
// therefore never touches the layout, and typing in a card goes on undisturbed.
void CounterScreen::refreshCards() {
  const QList<CartItem>& lines = ref_.read(cartProvider).state();
  CartLineContext base;
  base.categories = categoriesOf(ref_);
  const auto& mods = ref_.read(modifiersProvider).state();
  if (mods.hasData()) base.modifiers = mods.value();
  base.is24Hour = ref_.read(generalSettingsProvider).state().is24HourFormat;
  base.currency = activeCurrencySymbol;
  // Found once over the whole cart, because one card alone cannot tell whether an earlier line is
  // a cake.
  const QString firstCake = counter::firstCakeLineId(lines, base.categories);

  QStringList order;
  order.reserve(lines.size());
  for (const CartItem& line : lines) {
    if (order.contains(line.id)) continue;  // one card per id, as the cart's operations find one line per id
    order.append(line.id);
    CartLineCard* card = cards_.value(line.id);
    if (!card) card = makeCard(line);
    CartLineContext ctx = base;
    ctx.expanded = expanded_.contains(line.id);
    ctx.firstCake = line.id == firstCake;
    card->update(line, ctx);
  }
  if (order != shownOrder_) {
    // Cards of lines that left stay with the counter (their fields keep what
    // was typed) but leave the list. Cards that stay are moved, never hidden:
    // hiding would take the focus from a field being typed in.
    for (const QString& id : std::as_const(shownOrder_)) {
      // Never null: cards whose ids are in shownOrder_ are spared by the clean-up below. They all
      // leave the layout first, so that the insert positions are right. Example: [a, b, c]
      // becoming [c, a] leaves just the stretch, hides b, then puts c at 0 and a at 1.
      CartLineCard* c = cards_.value(id);
      listLayout_->removeWidget(c);
      if (order.contains(id)) continue;
      // Qt moves the focus on when a focused widget is hidden, possibly into another card's field.
      // Taking it first keeps Enter with the counter.
      if (c->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
      c->hide();
    }
    for (int i = 0; i < order.size(); ++i) {
      CartLineCard* c = cards_.value(order[i]);
      listLayout_->insertWidget(i, c);
      c->show();
    }
    shownOrder_ = order;
    // A card no undo can bring back goes; a day of bills would otherwise keep
    // every card the counter ever showed.
    const QSet<QString> recallable = ref_.read(cartProvider).idsInHistory();
    for (auto it = cards_.begin(); it != cards_.end();) {
      if (order.contains(it.key()) || recallable.contains(it.key())) {
        ++it;
        continue;
      }
      expanded_.remove(it.key());
      // Deleted later, not now, because this refresh may be running inside a signal sent by that
      // very card. erase() returns the next entry, so the loop must not advance again.
      it.value()->deleteLater();
      it = cards_.erase(it);
    }
  }
  empty_->setVisible(lines.isEmpty());
  scroll_->setVisible(!lines.isEmpty());
}

void CounterScreen::refreshTotals() {
  auto& cart = ref_.read(cartProvider);
  // Stays empty without a booking, and the panel is then given no hall name or advance.
  std::optional<LinkedHall> hall;
  if (const auto& booking = ref_.read(partyHallCartProvider).state())
    hall = LinkedHall{booking->hallName, booking->advance};
  totals_->display(cart.state(), cart.totals(), ref_.read(businessSettingsProvider).state(), hall);
}

void CounterScreen::toggleExpanded(const QString& id) {
  // remove() reports whether the id was there, so one call both collapses an open card and tells
  // that a closed one must be opened.
  if (!expanded_.remove(id)) expanded_.insert(id);
  refreshCards();
}

// --- keys and gates -----------------------------------------------------------

void CounterScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Each time the page comes into view it takes the focus, so Enter works without a click first.
  setFocus(Qt::OtherFocusReason);
}

// Sends Enter through the gate and leaves other keys to the base class. Auto-repeat is left out
// because a key held down would give the warning and then count as the confirming second press.
void CounterScreen::keyPressEvent(QKeyEvent* e) {
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // Enter that a field of the counter let through was meant for that field.
  const QWidget* focus = QApplication::focusWidget();
  if (!enter || e->isAutoRepeat() || (focus && focus != this && isTextInput(focus))) {
    QWidget::keyPressEvent(e);
    return;
  }
  const QList<CartItem>& lines = ref_.read(cartProvider).state();
  // The gate weighs the time of the last scan, which handleBarcodeScanned() records, along with
  // the lines and whether the cake text was already pointed out.
  const counter::Gate gate =
      counter::enterGate(lines, categoriesOf(ref_), Clock::instance().monotonicMs(),
                         ref_.read(lastBarcodeScanTimeProvider).state(), cakeTextReviewed_);
  switch (gate) {
    // An ignored event travels on to the parent widget. The other outcomes accept it, so a
    // swallowed or warned Enter goes no further.
    case counter::Gate::PassOn: e->ignore(); return;
    case counter::Gate::Swallow: break;
    case counter::Gate::Warn:
      warnReview(QStringLiteral("Please review cake writing text. Hit Enter again to proceed."));
      break;
    case counter::Gate::Open:
      // Reset before the checkout opens, so the review given for this bill does not count for the
      // next one.
      cakeTextReviewed_ = false;
      showReceiptDialog();
      break;
  }
  e->accept();
}

void CounterScreen::onReceiptClicked() {
  const QList<CartItem>& lines = ref_.read(cartProvider).state();
  // Uses the same flag as Enter: a warning raised by the key also counts for the button, and the
  // other way round. Unlike Enter, a tap is not measured against the last scan.
  if (counter::receiptGate(lines, categoriesOf(ref_), cakeTextReviewed_) == counter::Gate::Warn) {
    warnReview(QStringLiteral("Please review cake writing text. Tap Receipt again to proceed."));
    return;
  }
  cakeTextReviewed_ = false;
  showReceiptDialog();
}

void CounterScreen::warnReview(const QString& text) {
  // Remembers that the cashier has been warned; the next press reaches the gate with this set,
  // which is what lets the second attempt through.
  cakeTextReviewed_ = true;
  SnackBar::show(this, text, SnackBar::Kind::Warning, 2000);
}

void CounterScreen::onTrigger(bool requested) {
  if (!requested) return;
  // Combine mode builds a counter on two pages and each hears the request;
  // it must open one checkout, not one per counter. The counter in sight
  // takes it first; a hidden one a turn later, only if none took it.
  const auto take = [this] {
    auto& trigger = ref_.read(triggerReceiptProvider);
    // The first counter to run this resets the request, so the other finds false and returns. The
    // reset comes before the rule is asked, so a refused request does not stay pending, and the
    // false it sends back to onTrigger() is dropped there.
    if (!trigger.state()) return;
    trigger.setState(false);
    if (counter::triggerOpens(ref_.read(cartProvider).state(), Clock::instance().monotonicMs(),
                              ref_.read(lastBarcodeScanTimeProvider).state()))
      showReceiptDialog();
  };
  if (isVisible()) {
    QTimer::singleShot(0, this, take);
  } else {
    QTimer::singleShot(0, this, [this, take] { QTimer::singleShot(0, this, take); });
  }
}

// Fills in what a held bill still has to hand over, notes the order being edited and opens the
// sheet. The rest happens in the billCompleted handler, after this method has returned, which is
// why it captures copies and not references to locals.
void CounterScreen::showReceiptDialog() {
  const auto& heldPhone = ref_.read(holdCustomerPhoneProvider).state();
  if (heldPhone && !heldPhone->isEmpty()) customer_->phone = *heldPhone;
  const auto& heldName = ref_.read(holdCustomerNameProvider).state();
  if (heldName && !heldName->isEmpty()) customer_->name = *heldName;
  // The bill being edited as it stands now: once saved, only its old lines
  // tell how far the stock moves.
  std::optional<OrderModel> before;
  if (const auto id = ref_.read(editingOrderIdProvider).state()) {
    // If the orders have no data or the id is not among them, before stays empty and the sale is
    // finished without a previous order.
    for (const OrderModel& o : ref_.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{}))
      if (o.id == *id) before = o;
  }
  auto* sheet = new ReceiptBottomSheet(ref_, nav_, *customer_, this);
  connect(sheet, &ReceiptBottomSheet::billCompleted, this, [this, sheet, before](const CompletedBill& bill) {
    BillEffectsInput in;
    in.bill = bill;
    // Attached only when the finished bill is the one that was being edited; for another bill the
    // old lines would give a wrong stock difference.
    if (before && bill.editedId == before->id) in.previousOrder = before;
    in.nameField = customer_->name;
    in.phoneField = customer_->phone;
    in.addressField = customer_->address;
    in.walletIdField = sheet->walletField()->text();
    in.isCashEntered = !sheet->cashField()->text().trimmed().isEmpty();
    if (sheet->selectedWallet()) in.wallet = walletHolderOf(*sheet->selectedWallet());
    // The fields must be read into the input above before this clears them. They are cleared ahead
    // of finishSale() and so are already empty for the next customer while it runs.
    customer_->clear();
    finishSale(ref_, nav_, std::move(in));
  });
  sheet->present();
  emit checkoutOpened();
}

// --- scans ------------------------------------------------------------------

void CounterScreen::setScannerShown(bool shown) {
  // setChecked() does not emit clicked, so keeping the mark in step with the panel does not call
  // this method again.
  scannerButton_->setChecked(shown);
  if (!shown) {
    // Deletes the panel at once, and Qt takes it out of the layout. The caller must therefore not
    // be inside one of the panel's own signals.
    delete scanner_;
    scanner_ = nullptr;
    return;
  }
  if (scanner_) return;
  scanner_ = new InlineScannerPanel(this);
  connect(scanner_, &InlineScannerPanel::scanned, this, &CounterScreen::onCameraCode);
  connect(scanner_, &InlineScannerPanel::closeRequested, this, [this] {
    // Not from inside the panel's own handler.
    QTimer::singleShot(0, this, [this] { setScannerShown(false); });
  });
  // Position 0 is the action bar, so the panel opens directly below it and pushes the service area
  // down.
  column_->insertWidget(1, scanner_);
}

void CounterScreen::onCameraCode(const QString& code) {
  // The camera can read one code in many frames; the debounce decides which reading counts as a
  // scan.
  if (debounce_.accept(code, Clock::instance().monotonicMs())) handleBarcodeScanned(code);
}

// Turns a code into a plan and carries it out. An empty code and "-1" count as no reading and
// leave the scan time alone.
void CounterScreen::handleBarcodeScanned(const QString& code) {
  if (code.isEmpty() || code == QLatin1String("-1")) return;
  // Recorded before the product is looked up, so an unknown barcode also counts as a recent scan
  // for the Enter and trigger gates.
  ref_.read(lastBarcodeScanTimeProvider).setState(Clock::instance().monotonicMs());
  auto& cart = ref_.read(cartProvider);
  // The plan gets the present cart, the catalogue and the suggested daily session, and only
  // decides; the changes and messages follow in the switch. Only Add goes on to the lines below
  // it.
  const counter::ScanPlan plan =
      counter::planScan(code, ref_.read(productsProvider).currentProducts(), categoriesOf(ref_),
                        cart.state(), daily::getAutoSuggestedDailySession());
  switch (plan.kind) {
    case counter::ScanPlan::Kind::Ignore: return;
    case counter::ScanPlan::Kind::NotFound:
      SnackBar::show(this, shownText(QStringLiteral("Barcode not found: %1"), {code}), SnackBar::Kind::Error, 2000);
      return;
    case counter::ScanPlan::Kind::AskSession: askSession(plan); return;
    case counter::ScanPlan::Kind::Add: break;
  }
  cart.addItem(plan.line);
  playClick(!plan.daily);
  SnackBar::show(this, shownText(QStringLiteral("%1 added to cart!"), {plan.line.name}), SnackBar::Kind::Success, 1000);
}

void CounterScreen::askSession(const counter::ScanPlan& plan) {
  auto* d = new DailySessionDialog(this, plan.baseName);
  d->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once and the plan belongs to the caller, so the answer handler needs its own
  // copy of the product.
  const Product product = plan.product;
  connect(d, &QDialog::finished, this, [this, product](int answer) {
    // finished is also sent when the dialog is dismissed; a result other than the two sessions
    // adds nothing to the cart.
    if (answer != DailySessionDialog::Morning && answer != DailySessionDialog::Evening) return;
    const QString session = answer == DailySessionDialog::Evening ? daily::kEvening : daily::kMorning;
    ref_.read(cartProvider).addItem(counter::dailyLine(product, categoriesOf(ref_), session));
    playClick(false);
  });
  d->open();
}

// --- openers ----------------------------------------------------------------

void CounterScreen::openNote(const QString& id) {
  const QList<CartItem>& lines = ref_.read(cartProvider).state();
  const auto it = std::find_if(lines.begin(), lines.end(), [&](const CartItem& l) { return l.id == id; });
  // The line may have left the cart before its card's request arrives; there is then nothing to
  // write a note on.
  if (it == lines.end()) return;
  auto* popup = new ItemNotePopup(this, it->note.value_or(QString()), it->voiceNoteUrl,
                                  [this, id](const QString& note, const std::optional<QString>& url) {
                                    // The cart is read anew when the popup saves, and the line is
                                    // addressed by id, because the line found above may have moved
                                    // or changed while the popup was open.
                                    auto& cart = ref_.read(cartProvider);
                                    cart.updateNote(id, note);
                                    // The popup hands the address back as it got it: writing it
                                    // again would only add an undo step.
                                    const QList<CartItem>& now = cart.state();
                                    for (const CartItem& l : now) {
                                      if (l.id == id && l.voiceNoteUrl != url)
                                        cart.updateVoiceNoteUrl(id, url.value_or(QString()));
                                      if (l.id == id) break;
                                    }
                                  });
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->open();
}

void CounterScreen::openPartyHalls() {
  // The page builder captures the container and not the counter, so building the page does not
  // depend on this screen.
  ProviderContainer& ref = ref_;
  nav_.push([&ref](Navigator& n) { return new PartyHallListScreen(ref, n); });
}

}  // namespace tallimor
