/*
 * Builds and drives the checkout form that turns the cart into a bill. Field edits, chip clicks
 * and provider changes lead to refresh(), which redraws the form from the members, the field texts
 * and the provider states. Wallet holders are found by a debounced look-up, by a scan or through a
 * card reader, whose keystrokes an application-wide event filter watches. completeTransaction()
 * gathers the entries, awaits completeBill and then either returns to the form with a refusal or
 * emits billCompleted and closes. The coroutines check that the sheet still exists before touching
 * it again after an await.
 */
#include "features/counter/screens/counter_screen/receipt_bottom_sheet.h"

#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/paise.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "features/checkout/logic/checkout_rules.h"
#include "features/checkout/logic/wallet_match.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/logic/counter_customer_fields.h"
#include "features/counter/logic/counter_rules.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/screens/custom_barcode_scanner_page.h"
#include "features/customers/providers/customer_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/settings/screens/business_settings_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace tallimor {
namespace {

// How long onNameChanged and onPhoneChanged stay quiet after holdListeners().
constexpr int kSelectingGuardMs = 300;
constexpr int kFocusLossDelayMs = 250;
// Each change of the wallet text restarts this wait, so a look-up starts once typing pauses and
// not at every character.
constexpr int kWalletDebounceMs = 350;
constexpr int kTakenBarMs = 10000;
constexpr int kFormHeight = 640;

// Shown once per run of the program, whichever sheet meets the taken number.
bool reusedSequenceAlertShown = false;

const QString kGreen = QStringLiteral("color:#2e7d32;");
const QString kAmber = QStringLiteral("color:#8a5300;");
const QString kBlue = QStringLiteral("color:#1565c0;");
const QString kRed = QStringLiteral("color:#c62828;");

QString money(double v) { return activeCurrencySymbol + moneyText(v); }
// Used for the wallet card, whose amounts carry the rupee sign whatever activeCurrencySymbol
// holds.
QString rupees(double v) { return QStringLiteral("\u20B9") + moneyText(v); }

// Plain text format keeps a customer name or message that contains markup characters from being
// drawn as rich text.
QLabel* line(QWidget* parent, const char* name, const QString& style = {}) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  if (!style.isEmpty()) l->setStyleSheet(style);
  return l;
}

FormField* field(QWidget* parent, const char* name, const QString& label, const QString& icon,
                 const QString& hint = {}) {
  auto* f = new FormField(label, icon, hint, parent);
  f->setObjectName(QString::fromLatin1(name));
  return f;
}

// Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both have to be tested.
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Asks for the form's height on a common screen, but takes what the sheet
// has: on a short window the form scrolls above the button instead of
// pushing the button out of the sheet.
class FormScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), kFormHeight}; }
  // The low minimum lets the layout shrink the form first, before the total and the button under
  // it lose room.
  QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), 120}; }
};

// A line that appears and goes with the state keeps its room while hidden,
// so what lies under it stays where the pointer found it.
void keepRoomWhenHidden(QWidget* w, bool keep = true) {
  // sizePolicy() returns a copy, so the change takes effect only through setSizePolicy below.
  QSizePolicy p = w->sizePolicy();
  p.setRetainSizeWhenHidden(keep);
  w->setSizePolicy(p);
}

}  // namespace

// The order matters. buildForm() has to run before the footer is filled, because buildPanel()
// creates sms_. No connected field may have its text changed until all widgets exist, since the
// listeners call refresh(), which touches nearly all of them; that is why applyStart() comes after
// the building.
ReceiptBottomSheet::ReceiptBottomSheet(ProviderContainer& ref, Navigator& nav, CounterCustomerFields& fields,
                                       QWidget* parent)
    : AppBottomSheet(parent, QStringLiteral("Generate Receipt")), ref_(ref), nav_(nav), fields_(fields) {
  setObjectName(QStringLiteral("CheckoutSheet"));
  walletDebounce_ = new QTimer(this);
  walletDebounce_->setSingleShot(true);
  walletDebounce_->setInterval(kWalletDebounceMs);
  // The returned task is dropped here. A QCoro task starts at once and runs on without an owner,
  // so lookupWallet() itself watches whether the sheet still exists.
  connect(walletDebounce_, &QTimer::timeout, this, [this] { lookupWallet(wallet_->text()); });

  auto* body = new QWidget(this);
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(body);
  auto* scroll = new FormScroll(stack_);
  scroll->setObjectName(QStringLiteral("CheckoutScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(buildForm());
  stack_->addWidget(scroll);
  auto* busy = new QWidget(stack_);
  busy->setObjectName(QStringLiteral("CheckoutProgress"));
  auto* busyColumn = new QVBoxLayout(busy);
  auto* spinner = new QProgressBar(busy);
  // A range from 0 to 0 turns the bar into a busy indicator without a percentage.
  spinner->setRange(0, 0);
  busyColumn->addStretch();
  busyColumn->addWidget(spinner);
  busyColumn->addWidget(new QLabel(QStringLiteral("Generating Receipt..."), busy), 0, Qt::AlignHCenter);
  busyColumn->addStretch();
  // This page has index 1 and the form has index 0. completeTransaction() switches between them by
  // number, so the order of the two addWidget calls must stay.
  stack_->addWidget(busy);
  bodyColumn->addWidget(stack_, 1);
  // What the customer is asked to pay stays in sight over the button: on a
  // short window the form scrolls and would take it out of sight.
  totals_ = line(body, "GrandTotal", QStringLiteral("font-size: 22px; font-weight: 700;"));
  totals_->setWordWrap(false);
  keepRoomWhenHidden(totals_);
  bodyColumn->addWidget(totals_);
  // The button stays under the form whatever the form shows and however
  // short the window: it never scrolls away or moves with a chosen mode.
  auto* footer = new QHBoxLayout;
  footer->addWidget(sms_);
  complete_ = new AppButton(QStringLiteral("Complete Payment"), AppButton::Variant::Primary, body);
  complete_->setObjectName(QStringLiteral("CompletePayment"));
  connect(complete_, &QPushButton::clicked, this, [this] { completeTransaction(); });
  footer->addWidget(complete_, 1);
  bodyColumn->addLayout(footer);
  setBody(body);

  applyStart();
  // The providers that refresh() reads are watched below. If refresh() starts to read another one,
  // it needs a watch here too, or the sheet keeps showing the old state until something else
  // redraws it.
  const auto again = [this] { refresh(); };
  watch(ref_, cartProvider, this, again);
  watch(ref_, businessSettingsProvider, this, again);
  watch(ref_, layoutSettingsProvider, this, again);
  watch(ref_, receiptSettingsProvider, this, again);
  watch(ref_, generalSettingsProvider, this, again);
  watch(ref_, partyHallCartProvider, this, again);
  watch(ref_, holdCustomerPhoneProvider, this, again);
  watch(ref_, holdCustomerNameProvider, this, again);
  watch(ref_, categoriesProvider, this, again);
  watch(ref_, customerProvider, this, again);
  // Keys a focused field takes are still seen first: a card reader types
  // into whatever field has the cursor.
  qApp->installEventFilter(this);
  refresh();
}

// Undoes the application-wide installation, so events sent while the child widgets are being
// destroyed no longer pass through this sheet.
ReceiptBottomSheet::~ReceiptBottomSheet() { qApp->removeEventFilter(this); }

// The flag belongs to the process and outlives each sheet, so a second sheet in the same run shows
// the bar again only after this call.
void ReceiptBottomSheet::resetReusedSequenceAlertForTesting() { reusedSequenceAlertShown = false; }

// --- building ----------------------------------------------------------------

QWidget* ReceiptBottomSheet::buildForm() {
  // Created without a parent; the scroll area takes ownership when the constructor passes the form
  // to setWidget().
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("CheckoutForm"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(buildCustomer(form));

  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(new QLabel(QStringLiteral("Order Type:"), form));
  pickup_ = new ChoiceChip(QStringLiteral("Pickup"), form);
  pickup_->setObjectName(QStringLiteral("PickupChip"));
  delivery_ = new ChoiceChip(QStringLiteral("Delivery"), form);
  delivery_->setObjectName(QStringLiteral("DeliveryChip"));
  typeRow->addWidget(pickup_);
  typeRow->addWidget(delivery_);
  connect(pickup_, &QPushButton::clicked, this, [this] {
    isPickup_ = true;
    // The hidden field would still be read into the checkout entries, so pickup has to empty it.
    // The listener below clears fields_.address along with it.
    address_->setText(QString());
    refresh();
  });
  connect(delivery_, &QPushButton::clicked, this, [this] {
    isPickup_ = false;
    refresh();
  });
  address_ = field(form, "DeliveryAddress", QStringLiteral("Delivery Address"), QStringLiteral("\U0001F4CD"));
  address_->setText(fields_.address);
  connect(address_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { fields_.address = t; });
  // Beside the choice that shows it, so the modes below do not drop.
  keepRoomWhenHidden(address_);
  typeRow->addWidget(address_, 1);
  column->addLayout(typeRow);

  auto* advanceRow = new QHBoxLayout;
  advanceSwitch_ = new SwitchTile(QStringLiteral("Require Advance Payment?"), {}, form);
  advanceSwitch_->setObjectName(QStringLiteral("RequireAdvance"));
  connect(advanceSwitch_, &SwitchTile::toggled, this, [this](bool on) {
    requireAdvance_ = on;
    // A typed advance counts by itself: refreshCustomer() asks for a mobile number as soon as the
    // amount is above 0, even with the switch off. So the text goes when the switch does.
    if (!on) advance_->setText(QString());
    refresh();
  });
  advanceRow->addWidget(advanceSwitch_, 1);
  advance_ = field(form, "AdvancePayment", QString(), QStringLiteral("\U0001F4B5"));
  connect(advance_->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
  advanceRow->addWidget(advance_, 1);
  column->addLayout(advanceRow);

  auto* modesTitle = new QLabel(QStringLiteral("Select Payment Mode"), form);
  modesTitle->setObjectName(QStringLiteral("SectionTitle"));
  column->addWidget(modesTitle);
  modeRow_ = new QWidget(form);
  modeRow_->setObjectName(QStringLiteral("PaymentModes"));
  // The layout installs itself on modeRow_ and starts empty. refreshModes() adds the chips through
  // modeRow_->layout().
  new FlowLayout(modeRow_);
  column->addWidget(modeRow_);
  creditNote_ = line(form, "CreditNote", kAmber);
  creditNote_->setText(QStringLiteral("Mobile Number is required for Credit transactions."));
  column->addWidget(creditNote_);
  column->addWidget(buildPanel(form));
  column->addStretch();
  return form;
}

QWidget* ReceiptBottomSheet::buildCustomer(QWidget* parent) {
  auto* box = new QWidget(parent);
  // Always the height it asks: given less, its fields would take the
  // shortfall in turns as lines below come and go, and move.
  box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  name_ = field(box, "CustomerName", QStringLiteral("Name"), QStringLiteral("\U0001F464"),
                QStringLiteral("Customer name..."));
  // The suggestions lie over the form under their field, out of its layout:
  // a list appearing while typing must not push the payment modes down.
  nameSuggestions_ = new QFrame(parent);
  nameSuggestions_->setObjectName(QStringLiteral("NameSuggestions"));
  // The rule names both suggestion frames, so phoneSuggestions_ can take over the same string
  // below.
  nameSuggestions_->setStyleSheet(QStringLiteral("#NameSuggestions, #PhoneSuggestions { background: white; "
                                                 "border: 1px solid #9e9e9e; border-radius: 6px; }"));
  // fillSuggestions() adds its rows through box->layout(), so both frames need a layout from the
  // start.
  new QVBoxLayout(nameSuggestions_);
  phone_ = field(box, "CustomerPhone", QStringLiteral("Mobile Number"), QStringLiteral("\U0001F4DE"),
                 QStringLiteral("10-digit mobile number..."));
  phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  phoneNote_ = line(box, "PhoneNote", kRed + QStringLiteral("font-weight:bold;"));
  phoneSuggestions_ = new QFrame(parent);
  phoneSuggestions_->setObjectName(QStringLiteral("PhoneSuggestions"));
  phoneSuggestions_->setStyleSheet(nameSuggestions_->styleSheet());
  new QVBoxLayout(phoneSuggestions_);
  // They stay hidden until placeSuggestions() finds that a list is wanted and has at least one
  // row.
  for (QWidget* w : {nameSuggestions_, phoneSuggestions_}) w->hide();
  status_ = line(box, "CustomerStatus");
  // The phone's note and the customer's status come and go as the cashier
  // types or picks Credit: their two lines are kept free for them.
  auto* notes = new QWidget(box);
  notes->setObjectName(QStringLiteral("CustomerNotes"));
  auto* noteColumn = new QVBoxLayout(notes);
  noteColumn->setContentsMargins(0, 0, 0, 0);
  noteColumn->setSpacing(2);
  noteColumn->addWidget(phoneNote_);
  noteColumn->addWidget(status_);
  noteColumn->addStretch();
  // Room for two text lines plus 6 pixels for the spacing between them and some slack. With a line
  // spacing of 16 the box is 38 pixels high, whether none, one or both of its lines are shown.
  notes->setFixedHeight(2 * notes->fontMetrics().lineSpacing() + 6);
  for (QWidget* w : std::initializer_list<QWidget*>{name_, phone_, notes}) column->addWidget(w);

  // Filled before the listeners are connected, so bringing back the kept entries neither opens
  // suggestions nor runs refresh() while later widgets are still missing.
  name_->setText(fields_.name);
  phone_->setText(fields_.phone);
  connect(name_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
    // fields_ is the caller's object, so what is typed here outlasts the sheet. onNameChanged()
    // must run before refresh(), which draws the suggestions by the flag it sets.
    fields_.name = t;
    onNameChanged();
    refresh();
  });
  connect(phone_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
    fields_.phone = t;
    onPhoneChanged();
    refresh();
  });
  name_->lineEdit()->installEventFilter(this);
  phone_->lineEdit()->installEventFilter(this);
  return box;
}

// Creates the boxes of all payment modes at once. refreshPanel() only shows and hides them, so
// text typed under one mode is still there after switching to another and back.
QWidget* ReceiptBottomSheet::buildPanel(QWidget* parent) {
  panel_ = new QWidget(parent);
  panel_->setObjectName(QStringLiteral("PaymentPanel"));
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 0, 0, 0);
  advanceDue_ = line(panel_, "RequiredAdvance", QStringLiteral("font-weight: 700;"));
  creditWarning_ = line(panel_, "CreditWarning", kRed);
  column->addWidget(advanceDue_);
  column->addWidget(creditWarning_);

  cashBox_ = new QWidget(panel_);
  auto* cashColumn = new QVBoxLayout(cashBox_);
  cashColumn->setContentsMargins(0, 0, 0, 0);
  cash_ = field(cashBox_, "CashReceived", QStringLiteral("Cash Received (Optional)"), QStringLiteral("\U0001F4B5"));
  cashColumn->addWidget(cash_);
  auto* notes = new QWidget(cashBox_);
  notes->setObjectName(QStringLiteral("CashNotes"));
  auto* noteFlow = new FlowLayout(notes);
  for (const int v : {2000, 500, 200, 100, 50, 20, 10, 5, 2, 1}) {
    auto* chip = new ChoiceChip(activeCurrencySymbol + QString::number(v), notes);
    // The note chips act as plain buttons: they never stay marked, and tapping one twice adds its
    // value twice.
    chip->setCheckable(false);
    chip->setObjectName(QStringLiteral("Note%1").arg(v));
    connect(chip, &QPushButton::clicked, this, [this, v] { addNote(v); });
    noteFlow->addWidget(chip);
  }
  auto* clear = new ChoiceChip(QStringLiteral("Clear"), notes);
  clear->setCheckable(false);
  clear->setObjectName(QStringLiteral("ClearCash"));
  clear->setProperty("tone", QStringLiteral("red"));
  connect(clear, &QPushButton::clicked, this, [this] { cash_->setText(QString()); });
  noteFlow->addWidget(clear);
  cashColumn->addWidget(notes);
  change_ = line(cashBox_, "ChangeToReturn", kGreen + QStringLiteral("font-weight:bold;"));
  // The blank gives the label the height of one line to reserve before refreshPanel() writes the
  // first amount.
  change_->setText(QStringLiteral(" "));
  keepRoomWhenHidden(change_);
  cashColumn->addWidget(change_);
  column->addWidget(cashBox_);

  splitBox_ = new QWidget(panel_);
  auto* splitColumn = new QVBoxLayout(splitBox_);
  splitColumn->setContentsMargins(0, 0, 0, 0);
  auto* splitRow = new QHBoxLayout;
  splitCash_ = field(splitBox_, "SplitCash", QString(), QStringLiteral("\U0001F4B5"));
  splitUpi_ = field(splitBox_, "SplitUpi", QString(), QStringLiteral("\u25A6"));
  splitRow->addWidget(splitCash_);
  splitRow->addWidget(splitUpi_);
  splitColumn->addLayout(splitRow);
  splitRest_ = line(splitBox_, "SplitRest", kAmber + QStringLiteral("font-weight:bold;"));
  splitRest_->setText(QStringLiteral(" "));
  keepRoomWhenHidden(splitRest_);
  splitColumn->addWidget(splitRest_);
  column->addWidget(splitBox_);
  // Entering the second part of a split offers what the first left to pay.
  splitUpi_->lineEdit()->installEventFilter(this);
  connect(splitUpi_->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
  advance_->takeOnlyAmounts(QStringLiteral("the advance payment"));
  cash_->takeOnlyAmounts(QStringLiteral("the cash received"));
  splitCash_->takeOnlyAmounts(QStringLiteral("the cash amount"));
  splitUpi_->takeOnlyAmounts(QStringLiteral("the UPI amount"));
  // Cash and the cash half of a split are one amount.
  connect(cash_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
    // Comparing first ends the echo: writing the other field fires its listener, which finds equal
    // texts and stops. A change in splitCash_ reaches refresh() through this listener as well,
    // which is why the one below has no call of its own.
    if (splitCash_->text() != t) splitCash_->setText(t);
    refresh();
  });
  connect(splitCash_->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
    if (cash_->text() != t) cash_->setText(t);
  });

  upiBox_ = new QWidget(panel_);
  auto* upiColumn = new QVBoxLayout(upiBox_);
  upiColumn->setContentsMargins(0, 0, 0, 0);
  upiId_ = field(upiBox_, "UpiId", QStringLiteral("UPI ID"), QStringLiteral("\u25A6"));
  upiName_ = field(upiBox_, "UpiName", QStringLiteral("Full Name"), QStringLiteral("\U0001F464"));
  merchantId_ = field(upiBox_, "MerchantId", QStringLiteral("Merchant ID/No"), QStringLiteral("\U0001F3EA"));
  for (FormField* f : {upiId_, upiName_, merchantId_}) upiColumn->addWidget(f);
  column->addWidget(upiBox_);

  column->addWidget(buildWallet(panel_));
  // Beside the button, under the form (see the constructor).
  sms_ = new QCheckBox(QStringLiteral("Send Transaction SMS"), this);
  sms_->setObjectName(QStringLiteral("SendTransactionSms"));
  sms_->setChecked(sendSms_);
  connect(sms_, &QCheckBox::toggled, this, [this](bool on) { sendSms_ = on; });
  return panel_;
}

QWidget* ReceiptBottomSheet::buildWallet(QWidget* parent) {
  // The field, the scan button and the search button all end in lookupWallet(). Typing gets there
  // through the debounce timer, the buttons directly.
  walletBox_ = new QWidget(parent);
  walletBox_->setObjectName(QStringLiteral("WalletSection"));
  auto* column = new QVBoxLayout(walletBox_);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLabel(QStringLiteral("\U0001F45B Wallet Identification   [RFID / Barcode / QR / ID]"),
                               walletBox_));
  auto* row = new QHBoxLayout;
  wallet_ = field(walletBox_, "WalletId", QStringLiteral("ID / Roll No / Phone / RFID Tag"), QStringLiteral("\U0001FAAA"),
                  QStringLiteral("Tap RFID, scan Barcode/QR, or enter ID / Roll No"));
  row->addWidget(wallet_, 1);
  auto* clear = new QPushButton(QStringLiteral("\u2715"), walletBox_);
  clear->setObjectName(QStringLiteral("WalletClear"));
  clear->setToolTip(QStringLiteral("Clear"));
  auto* scan = new QPushButton(QStringLiteral("\u25A6"), walletBox_);
  scan->setObjectName(QStringLiteral("WalletScan"));
  scan->setToolTip(QStringLiteral("Scan Barcode / QR Code"));
  auto* search = new QPushButton(QStringLiteral("\U0001F50D"), walletBox_);
  search->setObjectName(QStringLiteral("WalletSearch"));
  search->setToolTip(QStringLiteral("Search"));
  for (QPushButton* b : {clear, scan, search}) {
    b->setMinimumSize(40, 40);
    row->addWidget(b);
  }
  column->addLayout(row);
  connect(wallet_->lineEdit(), &QLineEdit::textChanged, this, [this, clear](const QString& t) {
    // The button follows the text and not the look-up, so it is there for any entry, whether or
    // not it found a holder.
    clear->setVisible(!t.isEmpty());
    onWalletTyped(t);
  });
  clear->setVisible(false);
  connect(clear, &QPushButton::clicked, this, [this] {
    wallet_->setText(QString());
    walletDebounce_->stop();
    lookupWallet(QString());
  });
  connect(scan, &QPushButton::clicked, this, [this] { scanQrCode(); });
  connect(search, &QPushButton::clicked, this, [this] {
    // The timer may still be running from the last keystroke; left alone, it would look the same
    // text up a second time.
    walletDebounce_->stop();
    lookupWallet(wallet_->text());
  });

  walletSearching_ = line(walletBox_, "WalletSearching");
  walletSearching_->setText(QStringLiteral("Searching customer wallet..."));
  walletMessage_ = line(walletBox_, "WalletMessage", kAmber);
  walletCard_ = line(walletBox_, "WalletCard");
  walletHint_ = line(walletBox_, "WalletHint");
  walletHint_->setText(QStringLiteral(
      "4 ways to identify: (1) Scan Barcode  (2) Scan QR Code  (3) Tap Universal RFID  (4) Type ID / Roll No"));
  for (QLabel* l : {walletSearching_, walletMessage_, walletCard_, walletHint_}) column->addWidget(l);
  return walletBox_;
}

// --- start ---------------------------------------------------------------------

void ReceiptBottomSheet::applyStart() {
  // A booking with an advance goes first, and the draft is then not used at all, its payment mode
  // included. Both sources are read once, when the sheet opens; refresh() later returns to the
  // booking but not to the draft.
  const auto& draft = ref_.read(draftCustomerProvider).state();
  const auto& booking = ref_.read(partyHallCartProvider).state();
  if (booking && booking->advance > 0) {
    requireAdvance_ = true;
    advance_->setText(bookingAdvanceText(booking->advance));
  } else if (!draft) {
    advance_->setText(QString());
  } else {
    // Set before the advance is written, because that text change runs refresh(), where
    // refreshModes() would give a missing mode the default.
    paymentMode_ = draft->paymentMode;
    // A draft without an advance turns the switch off. One that holds an amount, even 0, turns it
    // on.
    if (!draft->advance) {
      requireAdvance_ = false;
      advance_->setText(QString());
    } else {
      requireAdvance_ = true;
      advance_->setText(shortestDecimalText(*draft->advance));
    }
  }
}

// --- drawing -----------------------------------------------------------------

QList<Customer> ReceiptBottomSheet::customers() const {
  // Without a loaded value the list is empty, so the status line and the suggestions are drawn as
  // if no customer were known.
  return ref_.read(customerProvider).state().valueOrNull().value_or(QList<Customer>{});
}

double ReceiptBottomSheet::grandTotal() const { return ref_.read(cartProvider).grandTotal(); }

double ReceiptBottomSheet::splitRest(double total) const {
  // Counted in whole paise, so the parts of a split leave no floating-point remainder: 100.00 less
  // 33.33 cash and 66.67 UPI is 10000 - 3333 - 6667 = 0. An overpaid split also gives 0, not a
  // negative rest.
  const qint64 left = paiseOf(total) - paiseOf(readAmount(splitCash_->text())) - paiseOf(readAmount(splitUpi_->text()));
  return left > 0 ? double(left) / 100.0 : 0.0;
}

QLineEdit* ReceiptBottomSheet::nameField() const { return name_->lineEdit(); }
QLineEdit* ReceiptBottomSheet::phoneField() const { return phone_->lineEdit(); }
QLineEdit* ReceiptBottomSheet::cashField() const { return cash_->lineEdit(); }
QLineEdit* ReceiptBottomSheet::walletField() const { return wallet_->lineEdit(); }
QLineEdit* ReceiptBottomSheet::advanceField() const { return advance_->lineEdit(); }

// Gives nullptr for a mode that is not on offer. The pointer is good only until refreshModes()
// next rebuilds the chips.
ChoiceChip* ReceiptBottomSheet::modeChip(const QString& mode) const {
  for (ChoiceChip* c : chips_)
    if (c->property("paymentMode").toString() == mode) return c;
  return nullptr;
}

// Redraws the whole form and may be called from any listener. The prefills come first, so that the
// notes, the suggestions and the panel drawn later in the same pass already read the filled
// fields.
void ReceiptBottomSheet::refresh() {
  // Writing a prefill below changes fields whose listeners land here again.
  if (refreshing_) return;
  refreshing_ = true;
  const auto& booking = ref_.read(partyHallCartProvider).state();
  // Only empty fields are filled, so an entry the cashier typed is kept. The booking is asked
  // before the held order and therefore wins when both name a customer.
  if (booking) {
    if (name_->text().isEmpty() && !booking->customerName.isEmpty()) name_->setText(booking->customerName);
    if (phone_->text().isEmpty() && !booking->customerPhone.isEmpty()) phone_->setText(booking->customerPhone);
    if (booking->advance > 0 && advance_->text().isEmpty()) {
      requireAdvance_ = true;
      advance_->setText(bookingAdvanceText(booking->advance));
    }
  }
  const auto& heldPhone = ref_.read(holdCustomerPhoneProvider).state();
  if (phone_->text().isEmpty() && heldPhone && !heldPhone->isEmpty()) phone_->setText(*heldPhone);
  const auto& heldName = ref_.read(holdCustomerNameProvider).state();
  if (name_->text().isEmpty() && heldName && !heldName->isEmpty()) name_->setText(*heldName);

  // Has to come before the customer notes, the credit note and the panel: it may set paymentMode_
  // to the default, and they all read it.
  refreshModes();
  refreshCustomer();

  pickup_->setChecked(isPickup_);
  delivery_->setChecked(!isPickup_);
  address_->setVisible(!isPickup_);

  const QList<CartItem>& lines = ref_.read(cartProvider).state();
  const QList<Category> categories =
      ref_.read(categoriesProvider).state().valueOrNull().value_or(QList<Category>{});
  const auto& business = ref_.read(businessSettingsProvider).state();
  const bool b2b = ref_.read(layoutSettingsProvider).state().presetMode == QLatin1String("B2B");
  // An advance is offered for B2B and for businesses with GST enabled. Otherwise a single cart
  // line is enough to bring the switch up: a strict cake, or a line with a pickup date, a custom
  // text or a reference.
  bool advanceShown = b2b || business.enableGst;
  for (const CartItem& l : lines) {
    if (counter::isStrictCake(l, categories) || l.pickupDate || (l.customText && !l.customText->isEmpty()) ||
        (l.reference && !l.reference->isEmpty()))
      advanceShown = true;
  }
  advanceSwitch_->setVisible(advanceShown);
  advanceSwitch_->setChecked(requireAdvance_);
  advanceSwitch_->setSubtitle(
      b2b ? QStringLiteral("Enable advance payment for this wholesale order (Mobile number mandatory)") : QString());
  advance_->setLabel(shownText(QStringLiteral("Advance Payment (%1)"), {activeCurrencySymbol}));
  // While advances are offered the field keeps its room, so flipping the switch moves nothing
  // below it. When they are not, the room is given up and leaves no gap.
  keepRoomWhenHidden(advance_, advanceShown);
  advance_->setVisible(advanceShown && requireAdvance_);

  const bool noPhone = phone_->text().trimmed().isEmpty();
  creditNote_->setVisible(paymentMode_ == QStringLiteral("Credit") && noPhone);
  refreshPanel(grandTotal());
  complete_->setEnabled(paymentMode_.has_value());
  // In a dialog, Enter can press an auto-default button. Turning that off leaves Enter to
  // keyPressEvent(), and it is repeated on each redraw because chips are created again during the
  // sheet's life.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  refreshing_ = false;
}

void ReceiptBottomSheet::refreshModes() {
  const QStringList modes = offeredPaymentModes(ref_.read(businessSettingsProvider).state().paymentModeSettings,
                                                ref_.read(layoutSettingsProvider).state().enableCustomerWallet);
  // This runs on each redraw, so a chip that is tapped off leads back to the default mode where
  // there is one, not to a form without a mode.
  if (!paymentMode_) paymentMode_ = defaultPaymentMode(modes);
  // The chips are rebuilt only when the list on offer has changed. A click on a chip also ends up
  // here through selectMode(), and with an unchanged list it does not delete the chip whose click
  // is still being handled.
  if (modes != modes_) {
    modes_ = modes;
    qDeleteAll(chips_);
    chips_.clear();
    for (const QString& mode : modes_) {
      auto* chip = new ChoiceChip(mode, modeRow_);
      chip->setObjectName(QStringLiteral("ModeChip"));
      // The chip's text is shown in the interface language; the mode it stands for is this.
      chip->setProperty("paymentMode", mode);
      // clicked reports the state after the tap, so tapping the chosen chip again passes nullopt.
      connect(chip, &QPushButton::clicked, this, [this, mode](bool checked) {
        selectMode(checked ? std::optional<QString>(mode) : std::nullopt);
      });
      modeRow_->layout()->addWidget(chip);
      chips_ << chip;
    }
  }
  // This also corrects the toggle Qt made by itself, for example when tapping off the default chip
  // led straight back to it. An empty paymentMode_ equals no string and leaves all chips
  // unchecked.
  for (ChoiceChip* c : chips_) c->setChecked(paymentMode_ == c->property("paymentMode").toString());
}

void ReceiptBottomSheet::refreshCustomer() {
  const QString p = phone_->text().trimmed();
  const QString n = name_->text().trimmed();
  const double typedAdvance = readAmount(advance_->text());
  QString note;
  // Only one note is shown at a time, and the one for Credit wins when an advance is wanted too.
  // The advance note appears for a typed amount above 0 even if the switch is off.
  if (paymentMode_ == QStringLiteral("Credit") && p.isEmpty())
    note = QStringLiteral("Mobile number is required for Credit");
  else if (p.isEmpty() && (requireAdvance_ || typedAdvance > 0))
    note = QStringLiteral("Mobile number is mandatory for Advance Payment");
  phoneNote_->setText(note);
  phoneNote_->setVisible(!note.isEmpty());

  const QList<Customer> list = customers();
  const auto status = customerStatusLine(list, p, n);
  status_->setVisible(status.has_value());
  if (status) {
    status_->setText(status->text);
    status_->setStyleSheet(status->tone == CustomerStatusLine::Tone::Existing ? kGreen
                           : status->tone == CustomerStatusLine::Tone::Clash  ? kAmber
                                                                             : kBlue);
  }
  // Rows are built only for a list that is wanted. Rows left over in a closed box do no harm,
  // because placeSuggestions() hides the box by the flag whatever it contains.
  if (showNameSuggestions_) fillSuggestions(nameSuggestions_, nameSuggestions(list, name_->text()), false);
  if (showPhoneSuggestions_) fillSuggestions(phoneSuggestions_, phoneSuggestions(list, phone_->text()), true);
  placeSuggestions(nameSuggestions_, name_, showNameSuggestions_);
  placeSuggestions(phoneSuggestions_, phone_, showPhoneSuggestions_);
}

void ReceiptBottomSheet::placeSuggestions(QWidget* box, QWidget* under, bool shown) {
  // fillSuggestions() takes old rows out of the box at once, so this counts the current ones. A
  // wanted list without a match hides the frame instead of showing it empty.
  const bool any = shown && !box->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).isEmpty();
  if (!any) {
    box->hide();
    return;
  }
  QWidget* form = box->parentWidget();
  // The box is a child of the form while the field sits deeper, so the field's lower left corner
  // is converted to form coordinates. A field 40 high at y 60 in a container at y 10 puts the list
  // at y 110. mapTo() needs the form to be an ancestor of the field.
  const QPoint at = under->mapTo(form, QPoint(0, under->height()));
  box->setFixedWidth(under->width());
  box->adjustSize();
  box->move(at);
  box->show();
  // Widgets created after the box, such as the payment modes, would otherwise be painted over it.
  box->raise();
}

void ReceiptBottomSheet::fillSuggestions(QWidget* box, const QList<Customer>& list, bool phoneFirst) {
  // A row may be the one pressed right now: it goes once its press is over.
  for (QPushButton* old : box->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    old->hide();
    // Detached right away, since the deletion waits for the event loop: until then the old row
    // would still count as a child in placeSuggestions().
    old->setParent(nullptr);
    old->deleteLater();
  }
  // The callers pass a temporary list, so each row's handler below keeps its own copy of its
  // customer.
  for (const Customer& c : list) {
    const QString text = phoneFirst ? c.mobileNumber + QStringLiteral("   ") + c.fullName
                                    : c.fullName + QStringLiteral("   ") + c.mobileNumber;
    auto* row = new QPushButton(text, box);
    row->setObjectName(QStringLiteral("Suggestion"));
    row->setFlat(true);
    row->setAutoDefault(false);
    row->setMinimumHeight(40);
    // On press, so the field losing its focus to this row does not hide it first.
    connect(row, &QPushButton::pressed, this, [this, c] { selectCustomer(c); });
    box->layout()->addWidget(row);
  }
}

void ReceiptBottomSheet::refreshPanel(double total) {
  const auto& receipt = ref_.read(receiptSettingsProvider).state();
  const bool walletModule = ref_.read(layoutSettingsProvider).state().enableCustomerWallet;
  const bool smsOn = ref_.read(generalSettingsProvider).state().enableTransactionSms;
  const QString mode = paymentMode_.value_or(QString());
  const double typedAdvance = readAmount(advance_->text());
  // Cash mode shows its entry box only when the receipt settings ask for the change amount;
  // without it there is nothing to type for a cash sale.
  const bool cashShown = mode == QLatin1String("Cash") && receipt.showChangeAmount;
  const bool split = mode == QLatin1String("Split Pay");
  const bool credit = typedAdvance > 0 && mode == QLatin1String("Credit");
  const bool upi = mode == QLatin1String("UPI");
  const bool wallet = mode == QLatin1String("Wallet") && walletModule;
  panel_->setVisible(paymentMode_.has_value());
  totals_->setVisible(paymentMode_.has_value());

  setShownText(totals_, QStringLiteral("Grand Total: %1"), {money(total)});
  // Worked out only while the cash box or the split is on view. In the other modes it is 0, and
  // the line stays hidden.
  const double required =
      cashShown || split ? requiredAdvance(ref_.read(cartProvider).state(),
                                           ref_.read(categoriesProvider).state().valueOrNull().value_or(QList<Category>{}))
                         : 0;
  setShownText(advanceDue_, QStringLiteral("Required Advance: %1"), {money(required)});
  advanceDue_->setVisible(required > 0);
  creditWarning_->setText(QStringLiteral("Warning: Credit is not allowed for orders requiring an advance payment of ") +
                          money(typedAdvance) + QStringLiteral("!"));
  creditWarning_->setVisible(credit);

  cashBox_->setVisible(cashShown);
  // Counted against the grand total, also when an advance is typed.
  const double change = readAmount(cash_->text()) - total;
  setShownText(change_, QStringLiteral("Change to Return: %1"), {money(change)});
  // With a total of 470, 500 received gives 30 and shows the line, while 400 gives -70 and hides
  // it.
  change_->setVisible(change > 0);
  splitBox_->setVisible(split);
  const double rest = splitRest(total);
  setShownText(splitRest_, QStringLiteral("Left to pay: %1"), {money(rest)});
  splitRest_->setVisible(split && rest > 0);
  splitCash_->setLabel(shownText(QStringLiteral("Cash Amount (%1)"), {activeCurrencySymbol}));
  splitUpi_->setLabel(shownText(QStringLiteral("UPI Amount (%1)"), {activeCurrencySymbol}));
  upiBox_->setVisible(upi);
  walletBox_->setVisible(wallet);
  // The wallet labels are left as they are in other modes, since their box is hidden. Choosing
  // Wallet runs refresh() and brings them up to date.
  if (wallet) refreshWallet(total);
  sms_->setVisible(smsOn);
}

void ReceiptBottomSheet::refreshWallet(double total) {
  walletSearching_->setVisible(searchingWallet_);
  walletMessage_->setVisible(walletText_.has_value());
  walletMessage_->setText(QStringLiteral("\u26A0 ") + walletText_.value_or(QString()));
  walletCard_->setVisible(selectedWallet_.has_value());
  // The hint stands in only when there is no holder, message or running search to show.
  walletHint_->setVisible(!selectedWallet_ && !walletText_ && !searchingWallet_);
  if (!selectedWallet_) return;
  const WalletCustomer& w = *selectedWallet_;
  // A balance equal to the bill is enough: 500 against 500 leaves 0, while 450 is a shortage of
  // 50. The result changes only the card's words and colour; the Complete Payment button stays
  // enabled.
  const bool enough = w.availableBalance >= total;
  QString card = w.customerName + QStringLiteral("\nID / Roll No: ") + (w.idNo.isEmpty() ? QStringLiteral("N/A") : w.idNo);
  if (!w.customerPhone.isEmpty()) card += QStringLiteral("  \u2022  Phone: ") + w.customerPhone;
  card += QStringLiteral("\nAvailable Bal ") + rupees(w.availableBalance);
  card += QStringLiteral("\nBill Amount: ") + rupees(total) + QStringLiteral("   ");
  card += enough ? QStringLiteral("Balance after bill: ") + rupees(w.availableBalance - total)
                 : QStringLiteral("Shortage: ") + rupees(total - w.availableBalance);
  if (!enough) card += QStringLiteral("\nInsufficient balance! Refill required before completing payment.");
  walletCard_->setText(card);
  walletCard_->setStyleSheet(enough ? kGreen : kRed);
}

// --- customer fields ---------------------------------------------------------

void ReceiptBottomSheet::onNameChanged() {
  if (selectingCustomer_) return;
  // The focus test keeps the list closed for text the program writes, such as a prefill from a
  // booking or a wallet holder's name, while the cursor is elsewhere.
  showNameSuggestions_ = name_->lineEdit()->hasFocus() && !name_->text().trimmed().isEmpty();
}

void ReceiptBottomSheet::onPhoneChanged() {
  if (selectingCustomer_) return;
  const QString p = phone_->text().trimmed();
  if (const auto known = customerForPhone(customers(), p, name_->text())) {
    // Must come before the setText below, which calls onNameChanged() at once; the name written
    // here must not open the name suggestions.
    holdListeners();
    name_->setText(known->fullName);
  }
  showPhoneSuggestions_ = phone_->lineEdit()->hasFocus() && !p.isEmpty();
}

// Opens a window in which name and phone changes neither open nor close a list and do not replace
// the name, and in which FocusIn opens none. It ends by time and not with the calling method, so
// it also covers focus events that arrive a little later.
void ReceiptBottomSheet::holdListeners() {
  selectingCustomer_ = true;
  QTimer::singleShot(kSelectingGuardMs, this, [this] { selectingCustomer_ = false; });
}

// c lives in the handler of the pressed row. The text changes below run refresh(), which may
// replace that row while its list is still wanted; its deletion is deferred, and that keeps c
// valid until this method returns.
void ReceiptBottomSheet::selectCustomer(const Customer& c) {
  holdListeners();
  name_->setText(c.fullName);
  phone_->setText(c.mobileNumber);
  name_->lineEdit()->clearFocus();
  phone_->lineEdit()->clearFocus();
  showNameSuggestions_ = false;
  showPhoneSuggestions_ = false;
  refresh();
}

// --- payment modes -------------------------------------------------------------

void ReceiptBottomSheet::selectMode(const std::optional<QString>& mode) {
  paymentMode_ = mode;
  // Has to come before the focus is set: a field in a hidden box cannot take the focus, and the
  // wallet box becomes visible only here. The zero timers then set it from the event loop, after
  // the click or key being handled.
  refresh();
  if (mode == QStringLiteral("Credit") && phone_->text().trimmed().isEmpty()) {
    QTimer::singleShot(0, phone_->lineEdit(), [this] { phone_->lineEdit()->setFocus(); });
  } else if (mode == QStringLiteral("Wallet")) {
    const QString p = phone_->text().trimmed();
    // The customer's phone serves as the first search text, but only in an empty field, so a code
    // already typed or scanned stays. The text change has started the debounce timer, which is
    // stopped because the look-up runs right away.
    if (!p.isEmpty() && wallet_->text().isEmpty()) {
      wallet_->setText(p);
      walletDebounce_->stop();
      lookupWallet(p);
    }
    QTimer::singleShot(0, wallet_->lineEdit(), [this] { wallet_->lineEdit()->setFocus(); });
  }
}

void ReceiptBottomSheet::addNote(int value) {
  // The field is rewritten as a whole number: 200 and a note of 50 give 250, and a fraction that
  // was in the field is cut off.
  const double sum = readAmount(cash_->text()) + value;
  cash_->setText(QString::number(qint64(sum)));
}

// --- wallet --------------------------------------------------------------------

void ReceiptBottomSheet::onWalletTyped(const QString& text) {
  walletDebounce_->stop();
  // The holder chosen belongs to the text that found them: once the field
  // says something else, an Enter must look the new text up, not charge them.
  // A look-up still running asked about older text; its answer is dropped.
  const bool shown = selectedWallet_.has_value() || walletText_.has_value() || searchingWallet_;
  // Makes the ticket of a running look-up out of date, so that it leaves searchingWallet_ alone
  // when it returns.
  ++walletLookups_;
  searchingWallet_ = false;
  selectedWallet_.reset();
  walletText_.reset();
  if (!text.trimmed().isEmpty()) walletDebounce_->start();
  // Plain typing with nothing on show skips the redraw of the whole form. It is needed when a
  // holder, a message or the searching line has to go, or when the field has become empty.
  if (shown || text.trimmed().isEmpty()) refresh();
}

// query is passed by value because the coroutine runs on after its caller has returned, and a
// reference could then dangle. The timer and the buttons start it and go on; completeTransaction()
// awaits it.
QCoro::Task<void> ReceiptBottomSheet::lookupWallet(QString query) {
  QPointer<ReceiptBottomSheet> self(this);
  // A blank query asks nobody. It only clears the holder, the message and the searching line.
  if (query.trimmed().isEmpty()) {
    selectedWallet_.reset();
    walletText_.reset();
    searchingWallet_ = false;
    refresh();
    co_return;
  }
  // Only the latest look-up may take the searching line down. If number 3 returns while number 4
  // is running, 3 no longer equals the counter and the line stays.
  const quint64 ticket = ++walletLookups_;
  searchingWallet_ = true;
  walletText_.reset();
  refresh();
  const WalletLookup found = co_await tallimor::lookupWallet(ref_, query);
  // A sheet closed while the look-up ran drops its answer.
  if (!self) co_return;
  if (ticket == walletLookups_) searchingWallet_ = false;
  // An answer for text the field no longer holds names someone the cashier
  // has typed past.
  if (wallet_->text().trimmed() != query.trimmed()) {
    refresh();
    co_return;
  }
  walletText_ = found.message;
  // A failed search found nobody: whoever was chosen before stays unchosen.
  selectedWallet_ = found.failed ? std::nullopt : found.holder;
  if (found.holder) {
    // Only blank fields are filled from the holder. The phone goes first: its listener may already
    // set the name of a known customer, and the test below then keeps that name.
    if (phone_->text().trimmed().isEmpty() && !found.holder->customerPhone.isEmpty())
      phone_->setText(found.holder->customerPhone);
    if (name_->text().trimmed().isEmpty() && !found.holder->customerName.isEmpty())
      name_->setText(found.holder->customerName);
  }
  refresh();
}

// The lambda captures nothing and gets what it needs as parameters. Captures would vanish with the
// lambda when this method returns, while a coroutine keeps its parameters in its own frame until
// it ends.
void ReceiptBottomSheet::scanQrCode() {
  // The page is built outside the coroutine body (GCC 12 and temporaries).
  auto run = [](QPointer<ReceiptBottomSheet> self, Navigator* nav, ScreenBuilder page) -> QCoro::Task<void> {
    QString code;
    QString error;
    try {
      const QVariant result = co_await nav->pushForResult(std::move(page));
      code = result.toString();
    } catch (const std::exception& e) {
      // Only stored here, because the sheet may be gone by now. The bar is shown after the check
      // below.
      error = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (!error.isEmpty()) {
      SnackBar::show(self, QStringLiteral("Scanner error: ") + error, SnackBar::Kind::Error, 3000);
      co_return;
    }
    // A cancelled scan and a blank code both leave the wallet field and the chosen holder as they
    // were.
    if (code == CustomBarcodeScannerPage::kCancelled || code.trimmed().isEmpty()) co_return;
    self->wallet_->setText(code.trimmed());
    // The text change above may have started the timer through onWalletTyped(). It is stopped so
    // that the look-up below is the only one.
    self->walletDebounce_->stop();
    co_await self->lookupWallet(code.trimmed());
  };
  run(QPointer<ReceiptBottomSheet>(this), &nav_, [](Navigator& n) -> QWidget* { return new CustomBarcodeScannerPage(n); });
}

// --- completion ----------------------------------------------------------------

QCoro::Task<void> ReceiptBottomSheet::completeTransaction() {
  // The button and the Enter key both lead here, so the guard decides whether this call may start.
  // A call it turns down changes nothing.
  if (!guard_.tryStart(Clock::instance().monotonicMs())) co_return;
  QPointer<ReceiptBottomSheet> self(this);
  // Set before the first await. While it is true, keyPressEvent() drops keys, eventFilter()
  // ignores key presses and done() does not close an unanswered sheet.
  processing_ = true;
  // The field the cashier was in is hidden under the progress; a refusal
  // brings them back to it.
  QPointer<QWidget> typingIn = QApplication::focusWidget();
  // A widget outside the sheet is forgotten, so that a refusal gives the focus back only to
  // something in the sheet itself.
  if (typingIn && !isAncestorOf(typingIn)) typingIn = nullptr;
  // With the focus on the sheet, keys pressed during saving go to its keyPressEvent(), which drops
  // them.
  setFocus(Qt::OtherFocusReason);
  stack_->setCurrentIndex(1);
  // Covers an ID whose debounce has not run out yet. If nobody is found, completion still goes on
  // with input.wallet unset, and completeBill gives the verdict.
  if (paymentMode_ == QStringLiteral("Wallet") && !selectedWallet_ && !wallet_->text().trimmed().isEmpty()) {
    co_await lookupWallet(wallet_->text().trimmed());
    if (!self) co_return;
  }
  // The entries are read only now because the look-up above may have filled an empty name or
  // phone.
  CheckoutInput input;
  input.entries.name = name_->text();
  input.entries.phone = phone_->text();
  input.entries.address = address_->text();
  input.entries.paymentMode = paymentMode_;
  input.entries.isPickup = isPickup_;
  // This is the cash part of a split as well, since cash_ and splitCash_ hold the same text.
  input.entries.cashText = cash_->text();
  input.entries.splitUpiText = splitUpi_->text();
  input.entries.upiId = upiId_->text();
  input.entries.upiName = upiName_->text();
  input.entries.merchantId = merchantId_->text();
  input.entries.requireAdvance = requireAdvance_;
  input.entries.advanceText = advance_->text();
  if (selectedWallet_) input.wallet = walletHolderOf(*selectedWallet_);
  ProviderContainer& ref = ref_;
  const CompletionResult result = co_await completeBill(ref, std::move(input));
  if (!self) co_return;
  // Released before the result is examined: after a refusal the cashier must be able to try again,
  // and after success the sheet must be able to close.
  guard_.finish();
  processing_ = false;
  if (const auto* refusal = std::get_if<CheckoutRefusal>(&result)) {
    stack_->setCurrentIndex(0);
    refresh();
    // A field can take the focus only once its page is visible again, hence after the switch to
    // index 0. One that refresh() has hidden in the meantime is left alone.
    if (typingIn && typingIn->isVisible()) typingIn->setFocus(Qt::OtherFocusReason);
    refuse(*refusal);
    co_return;
  }
  const CompletedBill& bill = std::get<CompletedBill>(result);
  if (bill.takenNumber && !reusedSequenceAlertShown) {
    reusedSequenceAlertShown = true;
    showTakenNumber(*bill.takenNumber);
  }
  // A receiver may destroy the sheet while it handles the signal, so self is tested once more
  // before finish().
  emit billCompleted(bill);
  if (self) finish(QVariant(true));
}

void ReceiptBottomSheet::refuse(const CheckoutRefusal& refusal) {
  // Words the table knows are shown in the cashier's language; amounts and names stay.
  const QString text = refusal.pattern.isEmpty() ? refusal.text : shownText(refusal.pattern, refusal.args);
  auto* d = new AppDialog(this, refusal.title, text);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setObjectName(QStringLiteral("CheckoutRefusal"));
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  // Tied to finished, so the phone field gets the focus however the dialog is closed.
  if (refusal.focusPhone) connect(d, &QDialog::finished, this, [this] { phone_->lineEdit()->setFocus(); });
  // open() returns at once and does not wait for the answer, which is why the dialog deletes
  // itself on closing.
  d->open();
}

void ReceiptBottomSheet::showTakenNumber(const QString& number) {
  // The sheet is about to close: the bar belongs to the counter's window.
  QWidget* anchor = parentWidget() ? parentWidget() : this;
  SnackBar* bar = SnackBar::show(
      anchor,
      QStringLiteral("Already taken sequence \"%1\" previously. If you wish to change this sequence, go to Business "
                     "Settings. Note: Repeating sequences may cause confusion in Tax Summary.")
          .arg(number),
      SnackBar::Kind::Warning, kTakenBarMs);
  bar->setObjectName(QStringLiteral("TakenNumberBar"));
  auto* row = qobject_cast<QHBoxLayout*>(bar->layout());
  // The two buttons are an extra: if the bar has no horizontal row to put them in, it shows its
  // text alone.
  if (!row) return;
  auto* settings = new QPushButton(QStringLiteral("SETTINGS"), bar);
  auto* cancel = new QPushButton(QStringLiteral("CANCEL"), bar);
  row->addWidget(settings);
  row->addWidget(cancel);
  // The bar stays up after the sheet has closed, so its handlers must not use this. They get plain
  // pointers to the navigator and the container instead, and the bar is their context object.
  Navigator* nav = &nav_;
  ProviderContainer* ref = &ref_;
  connect(settings, &QPushButton::clicked, bar, [anchor, nav, ref] {
    SnackBar::hideCurrent(anchor);
    nav->push([ref](Navigator& n) -> QWidget* { return new BusinessSettingsScreen(*ref, n); });
  });
  connect(cancel, &QPushButton::clicked, bar, [anchor] { SnackBar::hideCurrent(anchor); });
}

// --- keys and dismissal --------------------------------------------------------

void ReceiptBottomSheet::done(int code) {
  // A bill being saved cannot be walked away from.
  if (processing_ && !hasAnswered()) return;
  // completeTransaction() clears processing_ before it calls finish(), so the test above does not
  // hold back its own closing.
  AppBottomSheet::done(code);
}

// Passes a key press to the card reader detection in wedge_. Returns true when the key is used up,
// in which case eventFilter() keeps it from the focused widget. Called only in Wallet mode and not
// for repeats of a held key.
bool ReceiptBottomSheet::wedgeKey(QKeyEvent* e) {
  const qint64 now = Clock::instance().monotonicMs();
  if (isEnter(e->key())) {
    // A code from the reader goes first, whatever field has the focus. Without one, Enter in the
    // wallet field looks up the typed text. Once a holder is chosen Enter is passed on, so that
    // keyPressEvent() can complete the bill.
    if (const auto code = wedge_.enter(now)) {
      wallet_->setText(*code);
      walletDebounce_->stop();
      lookupWallet(*code);
      return true;
    }
    const QString typed = wallet_->text().trimmed();
    if (wallet_->lineEdit()->hasFocus() && !selectedWallet_ && !typed.isEmpty()) {
      walletDebounce_->stop();
      lookupWallet(typed);
      return true;
    }
    return false;
  }
  const QString text = e->text();
  // Keys without a printable character and shortcuts are no part of a code. Shift is not among the
  // modifiers turned away, since capital letters need it.
  if (text.isEmpty() || !text.at(0).isPrint() ||
      (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return false;
  const bool customerField = name_->lineEdit()->hasFocus() || phone_->lineEdit()->hasFocus();
  if (const auto code = wedge_.key(text, now, customerField)) {
    // The key still reaches the focused field: when that is the wallet field
    // it completes the code itself.
    if (!wallet_->lineEdit()->hasFocus()) {
      // The text change drops any earlier holder and starts the debounce timer, so the code is
      // looked up even if no Enter follows.
      wallet_->lineEdit()->setText(*code);
      wallet_->lineEdit()->setCursorPosition(int(code->size()));
    }
  }
  return false;
}

bool ReceiptBottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && !processing_) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Only the first delivery, to the focused widget of this sheet.
    if (w && (w == this || isAncestorOf(w)) && w == (QApplication::focusWidget() ? QApplication::focusWidget() : this)) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Repeats of a held key are kept out of wedge_, so one press counts as one character.
      if (!key->isAutoRepeat() && paymentMode_ == QStringLiteral("Wallet") && wedgeKey(key)) return true;
    }
  } else if (event->type() == QEvent::FocusIn && watched == splitUpi_->lineEdit()) {
    const double rest = splitRest(grandTotal());
    // With 300 in cash on a bill of 500, entering the UPI field writes 200. A UPI amount already
    // typed, an empty cash field or a bill already covered leaves the field as it is.
    if (splitUpi_->text().trimmed().isEmpty() && !splitCash_->text().trimmed().isEmpty() && rest > 0)
      splitUpi_->setText(shortestDecimalText(rest));
  } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    const bool isName = watched == name_->lineEdit();
    if (isName || watched == phone_->lineEdit()) {
      FormField* f = isName ? name_ : phone_;
      // Refers to a member, so the timer below can capture it by reference. The timer has the
      // sheet as its context object and does not fire once the sheet is gone.
      bool& shown = isName ? showNameSuggestions_ : showPhoneSuggestions_;
      if (event->type() == QEvent::FocusIn) {
        if (!selectingCustomer_ && !f->text().trimmed().isEmpty()) {
          shown = true;
          refresh();
        }
      } else {
        // Late enough for a click on a suggestion to land first.
        QTimer::singleShot(kFocusLossDelayMs, this, [this, f, &shown] {
          // A focus that came back within the delay keeps the list open.
          if (f->lineEdit()->hasFocus()) return;
          shown = false;
          refresh();
        });
      }
    }
  }
  return AppBottomSheet::eventFilter(watched, event);
}

void ReceiptBottomSheet::keyPressEvent(QKeyEvent* e) {
  // While a bill is being saved all keys are dropped, Escape included. Otherwise repeats go to the
  // base class, so a held Enter cannot start a payment and a held arrow does not run through the
  // modes.
  if (e->isAutoRepeat() || processing_) {
    if (!processing_) AppBottomSheet::keyPressEvent(e);
    return;
  }
  if (isEnter(e->key())) {
    e->accept();
    if (!paymentMode_) return;
    const QString typed = wallet_->text().trimmed();
    // Catches Enter when the wallet field does not have the focus. The first Enter only looks the
    // holder up; once one is chosen, the next completes the bill.
    if (paymentMode_ == QStringLiteral("Wallet") && !selectedWallet_ && !typed.isEmpty()) {
      walletDebounce_->stop();
      lookupWallet(typed);
      return;
    }
    completeTransaction();
    return;
  }
  if (e->key() == Qt::Key_Right || e->key() == Qt::Key_Left) {
    e->accept();
    // Gives -1 without a mode, or when the chosen one is not on offer; the arrows then do nothing.
    const qsizetype at = paymentMode_ ? modes_.indexOf(*paymentMode_) : -1;
    if (at < 0) return;
    // The choice stops at both ends and does not wrap: with three modes, Right on index 2 gives 3,
    // which is ignored.
    const qsizetype next = at + (e->key() == Qt::Key_Right ? 1 : -1);
    if (next >= 0 && next < modes_.size()) selectMode(modes_.at(next));
    return;
  }
  AppBottomSheet::keyPressEvent(e);
}

}  // namespace tallimor
