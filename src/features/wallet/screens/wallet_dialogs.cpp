/*
 * Builds the wallet windows of the till: a two-step refill, a recharge link with its QR code, a
 * freeze question and a passbook sheet. A refill passes the password gate first, then either takes
 * an amount and sends it through the wallet provider, or sends a refill already listed once more
 * under its key. While a send is awaited, busy_ keeps the refill dialog open and blocks a second
 * send. The passbook shows the balance it was opened with until its moves arrive. Code that goes
 * on after an await checks through a QPointer that its widget still exists.
 */
#include "features/wallet/screens/wallet_dialogs.h"

#include "core/platform/media/qr_code.h"
#include "core/platform/url_launcher.h"
#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/qr_code_view.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/receipts/widgets/pin_dialogs.h"
#include "features/wallet/models/wallet_texts.h"
#include "features/wallet/providers/wallet_provider.h"
#include "core/widgets/plain_label.h"
#include "core/utils/filled_text.h"
#include "core/utils/number_text.h"
#include "core/utils/shown_dates.h"
#include "core/utils/typed_amount.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleValidator>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace tallimor {
namespace {

const QString kRupee = QString::fromUtf8("\u20B9");

// A wrapped label showing `pattern` filled with `args`, its words in the shown language.
QLabel* shownLabel(const QString& pattern, const QStringList& args, const QString& style) {
  QLabel* label = wrappedLabel({}, style);
  setShownText(label, pattern, args);
  return label;
}

// The caller makes the title label and keeps its pointer, so it can change the heading after the
// row is built. An empty subtitle adds no second line.
QWidget* titleRow(const QString& icon, QLabel* title, const QString& subtitle) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* glyph = wrappedLabel(icon, QStringLiteral("font-size:24px; color:#6a1b9a;"));
  glyph->setFixedWidth(32);
  row->addWidget(glyph, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  // A title can hold a customer's name; as plain text, a character such as "<" in it is not read
  // as markup.
  title->setTextFormat(Qt::PlainText);
  title->setStyleSheet(QStringLiteral("font-size:18px; font-weight:700;"));
  texts->addWidget(title);
  if (!subtitle.isEmpty()) texts->addWidget(wrappedLabel(subtitle, QStringLiteral("color:#546e7a; font-size:13px;")));
  row->addLayout(texts, 1);
  return w;
}

}  // namespace

// ---------------------------------------------------------------- refill

RefillDialog::RefillDialog(ProviderContainer& ref, WalletCustomer holder, QWidget* parent)
    : InWindowDialog(parent), ref_(ref), holder_(std::move(holder)) {
  // Both steps are built once and stay in the stack; showStep only switches between them. What was
  // typed on one page is therefore still there after going to the other and back.
  setObjectName(QStringLiteral("RefillDialog"));
  setWindowTitle(QStringLiteral("Refill Wallet"));
  setModal(true);
  setMinimumWidth(440);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  // Left without text here: showStep sets the heading for the step shown, the first time at the
  // end of this constructor.
  title_ = new QLabel;
  column->addWidget(titleRow(QString::fromUtf8("\U0001F45B"), title_,
                             holder_.idNo.isEmpty()
                                 ? shownText(QStringLiteral("Customer: %1"), {holder_.customerName})
                                 : shownText(QStringLiteral("Customer: %1 (%2)"), {holder_.customerName, holder_.idNo})));
  error_ = wrappedLabel({}, QStringLiteral("background:#ffebee; color:#c62828; border:1px solid #ef9a9a; border-radius:6px;"
                                    "padding:8px;"));
  error_->setObjectName(QStringLiteral("refillError"));
  error_->hide();

  steps_ = new QStackedWidget;
  // Password step.
  auto* pw = new QWidget;
  auto* pwCol = new QVBoxLayout(pw);
  pwCol->setContentsMargins(0, 0, 0, 0);
  passwordText_ = wrappedLabel({});
  pwCol->addWidget(passwordText_);
  passwordLabel_ = wrappedLabel({}, QStringLiteral("font-weight:600;"));
  pwCol->addWidget(passwordLabel_);
  auto* pwRow = new QHBoxLayout;
  auto* lock = wrappedLabel(QString::fromUtf8("\U0001F512"));
  pwRow->addWidget(lock);
  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("accountantPassword"));
  password_->setEchoMode(QLineEdit::Password);
  const AccountantGuard guard = ref_.read(permissionsProvider).accountantGuard();
  const bool admin = guard == AccountantGuard::AdminPassword;
  const PinDialog::Options standIn = adminPasswordStandIn();
  passwordText_->setText(admin ? standIn.text
                               : QStringLiteral("Refilling a customer wallet requires accountant / manager "
                                                "authorization. Please enter your password to proceed:"));
  passwordLabel_->setText(admin ? standIn.label : QStringLiteral("Accountant Password"));
  // The placeholder repeats whichever label was chosen just above, so it has to be set after it.
  password_->setPlaceholderText(passwordLabel_->text());
  pwRow->addWidget(password_, 1);
  eye_ = new QToolButton;
  eye_->setObjectName(QStringLiteral("passwordEye"));
  eye_->setCheckable(true);
  eye_->setText(QStringLiteral("\u25C9\u0338"));  // crossed out while hidden
  eye_->setToolTip(QStringLiteral("Show password"));
  connect(eye_, &QToolButton::toggled, this, [this](bool shown) {
    password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    eye_->setText(shown ? QStringLiteral("\u25C9") : QStringLiteral("\u25C9\u0338"));
    eye_->setToolTip(shown ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
  });
  // Both glyphs in one width: showing the password moves nothing beside it.
  eye_->setFixedSize(40, 40);
  pwRow->addWidget(eye_);
  pwCol->addLayout(pwRow);
  // Idle until toNextStep meets a lockout and starts it with the seconds left to wait.
  lockout_ = new PinLockoutLine;
  pwCol->addWidget(lockout_);
  pwCol->addStretch();
  connect(password_, &QLineEdit::returnPressed, this, [this] {
    // Enter on a blank field does nothing, whereas pressing Next on one brings up the message from
    // toNextStep.
    if (!password_->text().trimmed().isEmpty()) toNextStep();
  });
  // The password page must be added first: onPasswordStep and showStep count on index 0 for it and
  // index 1 for the amount page.
  steps_->addWidget(pw);

  // Amount step.
  auto* am = new QWidget;
  auto* amCol = new QVBoxLayout(am);
  amCol->setContentsMargins(0, 0, 0, 0);
  auto* balanceBox = new QFrame;
  balanceBox->setObjectName(QStringLiteral("balanceBox"));
  balanceBox->setStyleSheet(QStringLiteral("#balanceBox{background:#f3e5f5; border-radius:8px;}"));
  auto* balanceRow = new QHBoxLayout(balanceBox);
  balanceRow->addWidget(wrappedLabel(QStringLiteral("Current Balance:"), QStringLiteral("font-weight:600;")));
  balanceRow->addStretch();
  // The balance as it was when the dialog was opened; nothing updates it while the dialog is up.
  auto* balance = wrappedLabel(walletMoney(holder_.availableBalance), QStringLiteral("font-weight:700; color:#2e7d32;"));
  balance->setObjectName(QStringLiteral("currentBalance"));
  balanceRow->addWidget(balance);
  amCol->addWidget(balanceBox);
  amCol->addWidget(wrappedLabel(QStringLiteral("Enter Amount to Refill (") + kRupee + QLatin1Char(')'),
                         QStringLiteral("font-weight:600;")));
  auto* amountRow = new QHBoxLayout;
  amountRow->addWidget(wrappedLabel(kRupee + QLatin1Char(' ')));
  amount_ = new QLineEdit;
  amount_->setObjectName(QStringLiteral("refillAmount"));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amountRow->addWidget(amount_, 1);
  amCol->addLayout(amountRow);
  // "1,000" or "5OO" never gets into the field; the error line says why.
  auto* typing = new TypedAmountValidator(QStringLiteral("the refill amount"), {}, amount_);
  amount_->setValidator(typing);
  // The validator is asked for its reason right after it turned the input down, so the message
  // fits what was just typed or pasted.
  connect(amount_, &QLineEdit::inputRejected, this, [this, typing] { setError(typing->refusalOf()); });
  // An edit that gets through clears the last message. textEdited reports the user's edits, not
  // text set by code, so a chip press does not come through here.
  connect(amount_, &QLineEdit::textEdited, this, [this] { setError({}); });
  auto* chipRow = new QHBoxLayout;
  for (int value : {100, 200, 500, 1000, 2000}) {
    auto* chip = new QPushButton(QStringLiteral("+") + kRupee + QString::number(value));
    chip->setObjectName(QStringLiteral("chip%1").arg(value));
    // Without focus of its own, a clicked chip leaves the cursor in the amount field.
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setStyleSheet(QStringLiteral("QPushButton{background:#ede7f6; color:#4527a0; border-radius:12px; padding:4px 10px;}"));
    connect(chip, &QPushButton::clicked, this, [this, value] {
      // A chip adds to the amount instead of replacing it, and the sum is made in whole cents.
      // With 250.50 typed, the +500 chip gives 25050 + 50000 = 75050 cents, written back as 750.5.
      // A field that yields no cents counts as 0, so the same chip then gives 500.
      const TypedAmount typed = readTypedAmount(amount_->text(), QStringLiteral("the refill amount"));
      amount_->setText(exactNumberText(double(typed.cents.value_or(0) + qint64(value) * 100) / 100.0));
    });
    chips_ << chip;
    chipRow->addWidget(chip);
  }
  chipRow->addStretch();
  amCol->addLayout(chipRow);
  amCol->addWidget(wrappedLabel(QStringLiteral("Payment Mode"), QStringLiteral("font-weight:600;")));
  mode_ = new QComboBox;
  mode_->setObjectName(QStringLiteral("paymentMode"));
  mode_->addItems({QStringLiteral("Cash"), QStringLiteral("UPI"), QStringLiteral("Card"), QStringLiteral("Bank Transfer")});
  amCol->addWidget(mode_);
  amCol->addWidget(wrappedLabel(QStringLiteral("Notes / Remarks (Optional)"), QStringLiteral("font-weight:600;")));
  notes_ = new QLineEdit(QStringLiteral("Wallet Refill"));
  notes_->setObjectName(QStringLiteral("refillNotes"));
  amCol->addWidget(notes_);
  steps_->addWidget(am);
  column->addWidget(steps_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new AppButton(QStringLiteral("Cancel"), AppButton::Variant::Text);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  buttons->addWidget(cancel_);
  next_ = new AppButton(QStringLiteral("Next"));
  next_->setObjectName(QStringLiteral("refillNext"));
  connect(next_, &QPushButton::clicked, this, [this] { toNextStep(); });
  buttons->addWidget(next_);
  confirm_ = new AppButton(QStringLiteral("Confirm Refill"));
  confirm_->setObjectName(QStringLiteral("confirmRefill"));
  connect(confirm_, &QPushButton::clicked, this, [this] {
    // confirm() sets busy_ before it waits for the answer, so a second click meanwhile sends no
    // second refill.
    if (!busy_) confirm();
  });
  buttons->addWidget(confirm_);
  column->addLayout(buttons);
  // Under the buttons: a refusal appearing must not push Next away from the pointer.
  column->addWidget(error_);
  // Keeps Enter in a field from pressing one of these as the dialog's automatic default button.
  // The password field handles Enter itself through returnPressed.
  for (auto* b : {cancel_, next_, confirm_}) b->setAutoDefault(false);
  // Has to come last, since it touches the stack, the title, both step buttons and the password
  // field.
  showStep(true);
}

bool RefillDialog::onPasswordStep() const { return steps_->currentIndex() == 0; }

// Finds a quick amount button by the object name given when it was built. Only 100, 200, 500, 1000
// and 2000 have one; another value gives nullptr.
QWidget* RefillDialog::chip(int value) const {
  for (QWidget* c : chips_)
    if (c->objectName() == QStringLiteral("chip%1").arg(value)) return c;
  return nullptr;
}

QString RefillDialog::titleText() const { return title_->text(); }

// A hidden line counts as no error, so the answer matches what the user sees.
QString RefillDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// An empty text hides the line, which is how callers clear an earlier message.
void RefillDialog::setError(const QString& text) {
  error_->setText(text);
  error_->setVisible(!text.isEmpty());
}

// Page, heading, visible button and focus change together here, so they cannot disagree about the
// step. The error line is left alone, which lets confirm() return to the password page with its
// message still showing.
void RefillDialog::showStep(bool password) {
  steps_->setCurrentIndex(password ? 0 : 1);
  title_->setText(password ? QStringLiteral("Accountant Permission") : QStringLiteral("Refill Wallet"));
  next_->setVisible(password);
  confirm_->setVisible(!password);
  (password ? static_cast<QWidget*>(password_) : amount_)->setFocus();
}

// Leaves in one of three ways: it stays on the page with a message or a lockout countdown, goes on
// to the amount, or, once sendListedAgain was called, sends the listed refill straight away.
void RefillDialog::toNextStep() {
  if (password_->text().trimmed().isEmpty()) {
    setError(QStringLiteral("Please enter accountant password"));
    return;
  }
  // The same gate as deleting a bill or closing a day short: once a secret
  // is set, only that secret goes on. Its wrong entries count towards the
  // same lock.
  PermissionsNotifier& permissions = ref_.read(permissionsProvider);
  // Read afresh instead of kept from the constructor, so a guard changed while the dialog was open
  // is the one applied. With no guard set, nothing is checked here and the typed text still goes
  // along with the refill.
  const AccountantGuard guard = permissions.accountantGuard();
  if (guard != AccountantGuard::None) {
    const PinCheck check = permissions.verifyAccountantPin(password_->text());
    switch (check.outcome) {
      case PinOutcome::Accepted: break;
      case PinOutcome::Rejected:
        setError(wrongGuardText(guard == AccountantGuard::AdminPassword));
        // Selecting the wrong entry lets the next keystroke replace it.
        password_->selectAll();
        return;
      case PinOutcome::LockedOut:
        // The countdown line tells the user what is going on during a lockout, so an older message
        // is cleared to leave just one on show.
        setError({});
        lockout_->start(check.retryAfterSeconds);
        return;
      case PinOutcome::Unavailable: setError(check.message); return;
    }
  }
  setError({});
  if (!againKey_.isEmpty()) {
    // A listed refill is sent by its key, so the amount page is skipped. Enter in the password
    // field gets here even while Next shows busy, hence the check.
    if (!busy_) sendAgain();
    return;
  }
  showStep(false);
}

// Turns the dialog into one that repeats a listed refill. Call it before the user passes the
// password step, as toNextStep looks at the key only at that moment.
void RefillDialog::sendListedAgain(const QString& key) {
  againKey_ = key;
  next_->setText(QStringLiteral("Send again"));
}

// Works from the password page: a success closes the dialog, while a failure stays there with its
// message and the password selected for another try.
QCoro::Task<void> RefillDialog::sendAgain() {
  // The dialog can be destroyed while the answer is awaited, for example together with its parent.
  // The pointer then turns null and no member may be touched.
  QPointer<RefillDialog> self(this);
  busy_ = true;
  next_->setBusy(true);
  cancel_->setEnabled(false);
  const QVariantMap result =
      co_await ref_.read(walletProvider).sendRefillAgain(againKey_, password_->text().trimmed());
  if (!self) co_return;
  // Must be cleared before the outcome is handled, or a failed send would leave a dialog that can
  // neither be cancelled nor tried again.
  busy_ = false;
  next_->setBusy(false);
  cancel_->setEnabled(true);
  // Kept for a failure too, unlike in confirm(), which stores the result only when the refill went
  // through.
  result_ = result;
  if (result.value(QStringLiteral("success")).toBool()) {
    accept();
    co_return;
  }
  // Refused again, it is listed again under another key: a second try sends that one.
  const QString listedAs = result.value(QStringLiteral("listed_as")).toString();
  if (!listedAs.isEmpty()) againKey_ = listedAs;
  const QString error = result.value(QStringLiteral("error")).toString();
  setError(error.isEmpty() ? QStringLiteral("Refill failed") : error);
  password_->selectAll();
}

void RefillDialog::reject() {
  // A refill in flight is finished before the dialog can go.
  if (busy_) return;
  InWindowDialog::reject();
}

// Sends the typed amount with the password from the first page. Success records the amount and
// closes the dialog; a failure keeps everything typed so it can be sent again.
QCoro::Task<void> RefillDialog::confirm() {
  QPointer<RefillDialog> self(this);
  // "1e3", "1,000" or "5OO" read loosely would refill a sum nobody typed.
  const TypedAmount typed = readTypedAmount(amount_->text(), QStringLiteral("the refill amount"));
  // A refusal with its own reason shows that reason. An input that reads well but is no positive
  // sum, such as 0, has none and gets the general message.
  if (!typed.ok() || !typed.cents || *typed.cents <= 0) {
    setError(typed.error.isEmpty() ? QStringLiteral("Please enter a valid amount greater than 0") : typed.error);
    co_return;
  }
  // The provider takes the amount in rupees, so 75050 cents go out as 750.5.
  const double amount = double(*typed.cents) / 100.0;
  // From here until the answer, reject() refuses to close and the button starts no second refill.
  busy_ = true;
  confirm_->setBusy(true);
  cancel_->setEnabled(false);
  setError({});
  const QVariantMap result = co_await ref_.read(walletProvider)
                                 .refillWallet(holder_.id, holder_.customerId, amount, password_->text().trimmed(),
                                               mode_->currentText(), notes_->text().trimmed());
  if (!self) co_return;
  busy_ = false;
  confirm_->setBusy(false);
  cancel_->setEnabled(true);
  if (result.value(QStringLiteral("success")).toBool()) {
    refilled_ = amount;
    result_ = result;
    accept();
    co_return;
  }
  const QVariant error = result.value(QStringLiteral("error"));
  // A missing or null error would give an empty text, and setError would then hide the line, so a
  // general message takes its place.
  const QString text = error.isValid() && !error.isNull() ? error.toString() : QStringLiteral("Refill failed");
  setError(text);
  // A failure that mentions the password, in upper or lower case, can only be mended on the first
  // page, so the user is taken back there. The amount, mode and notes stay filled in for the next
  // try.
  if (text.toLower().contains(QStringLiteral("password"))) showStep(true);
}

// ---------------------------------------------------------------- recharge portal

RechargePortalDialog::RechargePortalDialog(std::optional<WalletCustomer> holder, QWidget* parent)
    : InWindowDialog(parent), holder_(std::move(holder)) {
  setObjectName(QStringLiteral("RechargePortalDialog"));
  setWindowTitle(QStringLiteral("Recharge QR"));
  setModal(true);
  setMinimumWidth(420);
  // Made once, before the widgets: the QR code, the visible link, the clipboard text and the
  // shared message all use this string, so they lead to the same place. Without a holder the link
  // is made from an empty ID.
  link_ = rechargeLink(holder_ ? holder_->idNo : QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  title_ = new QLabel(QStringLiteral("Parent Recharge Portal"));
  // With a holder, the general heading set above gives way to one with the customer's name; the
  // intro text below does the same.
  if (holder_) setShownText(title_, QStringLiteral("%1's Recharge QR"), {holder_->customerName});
  column->addWidget(titleRow(QStringLiteral("\u25A3"), title_, {}));
  intro_ = wrappedLabel(QStringLiteral("Share this link with parents or print this QR code banner at the school "
                                       "reception/canteen for easy online recharges."));
  if (holder_)
    setShownText(intro_,
                 QStringLiteral("Parents can scan this QR code or use the link below to top up %1's canteen wallet "
                                "via Razorpay / UPI from home."),
                 {holder_->customerName});
  column->addWidget(intro_);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("qrCard"));
  card->setStyleSheet(QStringLiteral("#qrCard{background:white; border:1px solid #e0e0e0; border-radius:10px;}"));
  auto* cardRow = new QHBoxLayout(card);
  // An empty text means codes can be drawn. Otherwise the reason is shown in a note made with the
  // same size of 180, and the link below can still be copied or shared.
  const QString qrMissing = qrCodesUnavailableText();
  if (qrMissing.isEmpty()) {
    qr_ = new QLabel;
    qr_->setObjectName(QStringLiteral("rechargeQr"));
    qr_->setFixedSize(180, 180);
    qr_->setPixmap(QPixmap::fromImage(qrCodeImage(link_, 180)));
  } else {
    qr_ = qrUnavailableNote(qrMissing, 180, card);
  }
  cardRow->addStretch();
  cardRow->addWidget(qr_);
  cardRow->addStretch();
  column->addWidget(card);
  auto* link = wrappedLabel(link_, QStringLiteral("color:#1565c0;"));
  link->setObjectName(QStringLiteral("rechargeLink"));
  link->setAlignment(Qt::AlignCenter);
  // Lets the user select the link by mouse, besides the copy button.
  link->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(link);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  copy_ = new AppButton(QString::fromUtf8("\u2398 ") + QStringLiteral("Copy Link"), AppButton::Variant::Secondary);
  copy_->setObjectName(QStringLiteral("copyLink"));
  connect(copy_, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(link_);
    // Shown on the parent because accept() closes this dialog right after, and a message placed on
    // it would go with it. The dialog itself serves only when it has no parent.
    SnackBar::show(parentWidget() ? parentWidget() : this, QStringLiteral("Recharge link copied to clipboard!"),
                   SnackBar::Kind::Success, 2000);
    accept();
  });
  buttons->addWidget(copy_);
  share_ = new AppButton(QString::fromUtf8("\u21AA ") + QStringLiteral("Share WhatsApp"));
  share_->setObjectName(QStringLiteral("shareWhatsApp"));
  connect(share_, &QPushButton::clicked, this, [this] {
    // A link the system cannot open is no reason to keep the dialog open.
    UrlLauncher::instance().open(rechargeShareUrl(shareMessage()));
    accept();
  });
  buttons->addWidget(share_);
  column->addLayout(buttons);
}

QString RechargePortalDialog::titleText() const { return title_->text(); }
QString RechargePortalDialog::introText() const { return intro_->text(); }
QString RechargePortalDialog::shareMessage() const {
  // Passes a pointer into the dialog's own holder, or null for the general portal, so the message
  // can name the customer when there is one.
  return rechargeShareMessage(link_, holder_ ? &*holder_ : nullptr);
}

// ---------------------------------------------------------------- freeze

QDialog* makeFreezeDialog(const WalletCustomer& holder, QWidget* parent) {
  // Only asks the question: nothing is frozen or unfrozen here, and the caller acts when the
  // dialog ends with Accepted. Wording, button and colour follow the state the holder has now, so
  // a frozen card is offered a green Unfreeze Card and any other a red Freeze Card.
  const bool frozen = holder.isFrozen;
  auto* d = new AppDialog(parent, frozen ? QStringLiteral("Unfreeze Student Card?") : QStringLiteral("Freeze / Lock Student Card?"),
                          frozen ? shownText(QStringLiteral("Are you sure you want to reactivate %1's card? The student "
                                                            "will be able to make canteen purchases again."),
                                             {holder.customerName})
                                 : shownText(QStringLiteral("Freezing will immediately block %1's card from making purchases "
                                                            "at the canteen (e.g. if the physical ID card is lost)."),
                                             {holder.customerName}));
  d->setObjectName(QStringLiteral("FreezeDialog"));
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* yes = d->addButton(frozen ? QStringLiteral("Unfreeze Card") : QStringLiteral("Freeze Card"), QDialog::Accepted, true);
  yes->setObjectName(QStringLiteral("confirmFreeze"));
  yes->setStyleSheet(frozen ? QStringLiteral("background:#2e7d32; color:white;") : QStringLiteral("background:#c62828; color:white;"));
  return d;
}

// ---------------------------------------------------------------- passbook

PassbookView::PassbookView(ProviderContainer& ref, WalletCustomer holder, QWidget* parent)
    : QWidget(parent), ref_(ref), holder_(std::move(holder)) {
  // Lays out the heading and an empty list first, then starts the fetch. The view can thus be
  // shown at once, with "Loading..." in place of the rows.
  setObjectName(QStringLiteral("PassbookView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  auto* head = new QHBoxLayout;
  auto* names = new QVBoxLayout;
  names->addWidget(shownLabel(QStringLiteral("%1 (Passbook)"), {holder_.customerName}, QStringLiteral("font-size:18px; font-weight:700;")));
  names->addWidget(shownLabel(QStringLiteral("ID / Roll No: %1  |  Phone: %2"), {holder_.idNo, holder_.customerPhone},
                              QStringLiteral("color:#546e7a;")));
  head->addLayout(names, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(wrappedLabel(QStringLiteral("Available Balance"), QStringLiteral("color:#546e7a;")), 0, Qt::AlignRight);
  // Stands in until the moves arrive; showMoves then replaces it with the balance found in the
  // passbook.
  balance_ = wrappedLabel(walletMoney(holder_.availableBalance), QStringLiteral("font-size:20px; font-weight:700; color:#2e7d32;"));
  balance_->setObjectName(QStringLiteral("passbookBalance"));
  right->addWidget(balance_, 0, Qt::AlignRight);
  head->addLayout(right);
  column->addLayout(head);
  auto* inner = new QWidget;
  list_ = new QVBoxLayout(inner);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  auto* busy = wrappedLabel(QStringLiteral("Loading..."), QStringLiteral("color:#616161;"));
  busy->setAlignment(Qt::AlignCenter);
  list_->addWidget(busy);
  list_->addStretch();
  auto* area = new QScrollArea;
  area->setWidget(inner);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  column->addWidget(area, 1);
  // Must stay last: a QCoro task starts running at once and may reach showMoves, which needs list_
  // and balance_. The returned task is dropped on purpose, as it runs on without it.
  load();
}

QString PassbookView::balanceText() const { return balance_->text(); }
QStringList PassbookView::rowTexts() const { return rows_; }
QString PassbookView::emptyText() const { return empty_; }

QCoro::Task<void> PassbookView::load() {
  QPointer<PassbookView> self(this);
  const QList<WalletTransaction> moves =
      co_await ref_.read(walletProvider).fetchTransactions(holder_.customerId, holder_.id);
  // The sheet may be closed before the answer comes. The moves are then dropped, as there is no
  // view left to fill.
  if (self) self->showMoves(moves);
}

// Swaps the loading text for one row per move, in the order given. An empty list gets an icon and
// a short note instead.
void PassbookView::showMoves(const QList<WalletTransaction>& moves) {
  loading_ = false;
  // takeAt hands over the layout item but does not delete its widget, so both are deleted here.
  // The stretch at the end has no widget, and deleting a null pointer does nothing.
  while (QLayoutItem* item = list_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The first move is taken as the latest, so its balance is the current one. Without moves, the
  // balance the view was opened with stays.
  if (!moves.isEmpty()) balance_->setText(walletMoney(moves.first().balanceAfter));
  if (moves.isEmpty()) {
    empty_ = QStringLiteral("No transactions yet");
    auto* icon = wrappedLabel(QString::fromUtf8("\U0001F9FE"), QStringLiteral("font-size:40px; color:#bdbdbd;"));
    icon->setAlignment(Qt::AlignCenter);
    list_->addWidget(icon);
    auto* none = wrappedLabel(empty_, QStringLiteral("color:#616161;"));
    none->setAlignment(Qt::AlignCenter);
    list_->addWidget(none);
  }
  for (const WalletTransaction& m : moves) {
    const bool refill = m.isRefill();
    const QString colour = refill ? QStringLiteral("#2e7d32") : QStringLiteral("#c62828");
    // A payment mode is one of the till's own names ("Cash", "UPI"), read in the shown language.
    const FilledText label = refill ? FilledText{QStringLiteral("Refill (%1)"), {shownText(m.paymentMode.value_or(QStringLiteral("Cash")))}}
                                    : FilledText{QStringLiteral("Purchase / Bill"), {}};
    // The sign comes from the kind of move, not from the stored number: a purchase held as 50 or
    // as -50 shows one minus either way.
    const QString amount = (refill ? QStringLiteral("+") + walletMoney(m.amount) : QStringLiteral("-") + walletMoney(std::abs(m.amount)));
    // A move without a bill number gets an empty pattern, which further down means that no bill
    // line is added to the row.
    const FilledText bill{m.billNumber.value_or(QString()).isEmpty() ? QString() : QStringLiteral("Bill #: %1"),
                          {m.billNumber.value_or(QString())}};
    // A move without a creation time leaves this text empty instead of showing a made-up date.
    const QString when =
        m.createdAt ? shown_dates::longMoment(walletTime(*m.createdAt), shown_dates::timesIn24Hours(false)) : QString();
    const FilledText bal{QStringLiteral("Bal: %1"), {walletMoney(m.balanceAfter)}};
    // A text copy of the row for rowTexts(), with five parts joined by " | ". It is built apart
    // from the labels below, so a change to one has to be made to the other.
    rows_ << QStringList{shownText(label.pattern, label.args), amount, shownText(bill.pattern, bill.args), when,
                         shownText(bal.pattern, bal.args)}
                 .join(QStringLiteral(" | "));

    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("passbookRow"));
    row->setStyleSheet(QStringLiteral("#passbookRow{border-bottom:1px solid #eeeeee;}"));
    auto* h = new QHBoxLayout(row);
    auto* icon = wrappedLabel(refill ? QStringLiteral("\u2295") : QString::fromUtf8("\U0001F6CD"),
                       QStringLiteral("font-size:22px; color:%1;").arg(colour));
    icon->setFixedWidth(32);
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(shownLabel(label.pattern, label.args, QStringLiteral("font-weight:600;")));
    if (!bill.pattern.isEmpty()) texts->addWidget(shownLabel(bill.pattern, bill.args, QStringLiteral("color:#546e7a; font-size:12px;")));
    auto* line = new QHBoxLayout;
    line->addWidget(wrappedLabel(when, QStringLiteral("color:#616161; font-size:12px;")), 1);
    line->addWidget(shownLabel(bal.pattern, bal.args, QStringLiteral("color:#546e7a; font-size:12px;")));
    texts->addLayout(line);
    h->addLayout(texts, 1);
    h->addWidget(wrappedLabel(amount, QStringLiteral("font-weight:700; color:%1;").arg(colour)), 0, Qt::AlignTop);
    list_->addWidget(row);
  }
  // Takes up the spare height below, so that a few rows stay at the top instead of spreading over
  // the sheet.
  list_->addStretch();
}

AppBottomSheet* openPassbook(ProviderContainer& ref, const WalletCustomer& holder, QWidget* anchor) {
  // Placed over the anchor's whole window, not just the anchor, so it can be opened from a small
  // widget such as a button in a list.
  auto* sheet = new AppBottomSheet(anchor->window());
  sheet->setObjectName(QStringLiteral("PassbookSheet"));
  // The 40 taken off below leave some room for the sheet around the view. A window 900 high gives
  // 630 - 40 = 590; one 300 high would give 170, so the floor of 200 applies.
  auto* view = new PassbookView(ref, holder);
  // Opens at about 70 % of the window's height.
  view->setMinimumHeight(std::max(200, int(anchor->window()->height() * 0.7) - 40));
  sheet->setBody(view);
  sheet->present();
  return sheet;
}

}  // namespace tallimor
