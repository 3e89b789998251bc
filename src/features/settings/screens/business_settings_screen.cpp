/*
 * Shows the business settings as a form and keeps it in step with businessSettingsProvider in both
 * directions. State changes enter through follow, and edits leave through buildRecord, either at
 * once by autoSave (switches and tax choice) or by save, which also waits for the answer and then
 * closes the screen. The loyalty switch belongs to the general settings, so it has its own path
 * through showLoyalty. sent_ remembers the last record handed over, for the case of a refusal.
 * openReset wipes the business data after a confirmation and the admin gate. The coroutines check
 * that the screen still exists after they resume.
 */
#include "features/settings/screens/business_settings_screen.h"
#include "core/widgets/shown_texts.h"
#include "features/settings/widgets/admin_gate.h"

#include "core/providers/general_settings_provider.h"
#include "core/providers/language_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/settings_fields.h"
#include "core/providers/settings_sync.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "features/settings/dialogs/tax_selection_dialog.h"
#include "features/settings/widgets/settings_refusal.h"
#include "features/settings/widgets/settings_section.h"

#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

// The second text asks for an existing password or PIN; the third is worded for a shop that has
// none yet and has to create one.
AdminGateTexts resetGateTexts() {
  return shopAdminGateTexts(QStringLiteral("\U0001F512 Confirm Reset"),
                            QStringLiteral("Enter your Shop Admin Password or PIN to delete the business data."),
                            QStringLiteral("This shop does not have an Admin Password set yet.\n\nPlease create one now: "
                                           "the reset deletes all products, orders, customers and staff."));
}

// The number Save's countdown starts from and the length of one step in milliseconds. Both are
// shared by all instances of the screen, so a changed value holds until it is set again.
int gCountdownSeconds = 10;
int gTickMs = 1000;

const QString kFeature = QStringLiteral("business_settings");

// The bill numbers continue from the digits at the end of the prefix, so a
// prefix without them cannot number a bill.
bool endsInDigit(const QString& prefix) { return !prefix.isEmpty() && prefix.back().isDigit(); }

// The wait of Save: neither Escape nor a click elsewhere ends it.
class SyncWaitDialog : public AppDialog {
 public:
  using AppDialog::AppDialog;
  // QDialog sends Escape and the window's close button through reject, so the empty body keeps the
  // dialog open. Only the accept call at the end of save closes it.
  void reject() override {}
};

// save fills in %1 again on each tick; the letter after it is the unit, as in "10s".
const QString kCountdownText = QStringLiteral("Please wait for the web app to sync... \nChanges will appear in: %1s");

QToolButton* barButton(const QString& glyph, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(glyph);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  b->setAutoRaise(true);
  b->setStyleSheet(QStringLiteral("QToolButton { font-size: 18px; padding: 4px 8px; }"));
  return b;
}

}  // namespace

// With 0 seconds save still waits one tick, because its loop sleeps before it looks at the count.
void BusinessSettingsScreen::setSaveCountdownForTests(int seconds, int tickMs) {
  gCountdownSeconds = seconds;
  gTickMs = tickMs;
}

// Builds the widgets, fills them from the current state and only then connects the signals, so
// that the filling does not set off autoSave. The permission check comes last and may close the
// screen again.
BusinessSettingsScreen::BusinessSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("BusinessSettingsScreen"));
  auto tr = [&ref](const QString& s) { return ref.read(languageProvider).tr(s); };
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new AppBar(this);
  bar_->setTitle(tr(QStringLiteral("Business Settings")));
  bar_->titleLabel()->setAlignment(Qt::AlignCenter);
  connect(bar_->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  help_ = barButton(QStringLiteral("?"), tr(QStringLiteral("Help")), bar_);
  save_ = barButton(QStringLiteral("\u2714"), tr(QStringLiteral("Save")), bar_);
  save_->setObjectName(QStringLiteral("BusinessSaveButton"));
  bar_->addAction(help_);
  bar_->addAction(save_);
  outer->addWidget(bar_);
  refusalLine_ = new RefusalLine(this);
  outer->addWidget(refusalLine_);

  // scrollingColumn sets this pointer to the layout inside the scroll area; the sections below are
  // added to it in the order they appear.
  QVBoxLayout* content = nullptr;
  outer->addWidget(scrollingColumn(this, content), 1);

  // Billing prefix and the note on the next number.
  auto* billing = new SettingsSection(tr(QStringLiteral("Billing Prefix & Numbers")), this);
  prefix_ = new FormField(tr(QStringLiteral("Receipt ID Prefix")) + QStringLiteral("*"), QString(),
                          QStringLiteral("e.g. ZT-0001 or MF-0001"), billing);
  billing->addRow(prefix_);
  auto* noteBox = new QFrame(billing);
  noteBox->setObjectName(QStringLiteral("PrefixNote"));
  noteBox->setStyleSheet(QStringLiteral("QFrame#PrefixNote { background: #E3F2FD; border-radius: 8px; }"));
  auto* noteRow = new QHBoxLayout(noteBox);
  noteRow->addWidget(new QLabel(QStringLiteral("\u2139\uFE0F"), noteBox), 0, Qt::AlignTop);
  note_ = new QLabel(noteBox);
  note_->setWordWrap(true);
  noteRow->addWidget(note_, 1);
  billing->addRow(noteBox);
  content->addWidget(billing);

  // Tax and the business switches.
  auto* config = new SettingsSection(tr(QStringLiteral("Billing Configurations")), this);
  tax_ = new FormField(tr(QStringLiteral("Tax Settings")), QString(), tr(QStringLiteral("e.g. GST (18%) or -")), config);
  // The text is read-only because it changes through the tax dialog or follow, not by typing.
  // QLineEdit has no clicked signal, so eventFilter watches for the click.
  tax_->lineEdit()->setReadOnly(true);
  tax_->lineEdit()->setCursor(Qt::PointingHandCursor);
  tax_->lineEdit()->installEventFilter(this);
  config->addRow(tax_);
  // Puts a divider above each tile, which also parts the first one from the tax row.
  auto addSwitch = [&](const char* title, const char* subtitle) {
    auto* t = new SwitchTile(tr(QString::fromUtf8(title)), tr(QString::fromUtf8(subtitle)), config);
    config->addDivider();
    config->addRow(t);
    return t;
  };
  roundOff_ = addSwitch("Round Off", "Automatically Round of Decimal Point");
  enableGst_ = addSwitch("Add Tax to items", "Automatically add Tax to cart items");
  tables_ = addSwitch("Table Management", "Replace Park with Table");
  health_ = addSwitch("Inventory Health Score", "Keep it ON, to track all your inventory in one place.");
  loyalty_ = addSwitch("Loyalty Program", "Enable Loyalty Card and Points System");
  content->addWidget(config);

  auto* payments = new SettingsSection(tr(QStringLiteral("Payment Methods")), this);
  paymentModes_ = new FormField(tr(QStringLiteral("Payment Mode Settings")), QString(),
                                QStringLiteral("e.g. Cash, Debit Card, UPI"), payments);
  payments->addRow(paymentModes_);
  auto* modesNote = new QLabel(tr(QStringLiteral("Enter comma-separated values of accepted payment options.")), payments);
  modesNote->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
  modesNote->setWordWrap(true);
  payments->addRow(modesNote);
  content->addWidget(payments);

  auto* feesSection = new SettingsSection(tr(QStringLiteral("Fees & Charges")), this);
  // Read once, so the hints keep the currency the screen was opened with. With "$" the first hint
  // reads "e.g. $50 or -".
  const QString symbol = activeCurrencySymbol;
  const QString labels[4] = {tr(QStringLiteral("Delivery Fee Settings")), tr(QStringLiteral("Packing Fee Settings")),
                             tr(QStringLiteral("Service Fee Settings")), tr(QStringLiteral("Others Fee Settings"))};
  const QString hint = QStringLiteral("e.g. %1 or -");
  const QString hints[4] = {shownText(hint, {symbol + QStringLiteral("50")}), shownText(hint, {symbol + QStringLiteral("20")}),
                            shownText(hint, {symbol + QStringLiteral("10")}), QStringLiteral("e.g. -")};
  // The index fixes the meaning: 0 delivery, 1 packing, 2 service, 3 others. The constructor's
  // filling, buildRecord and follow rely on this order, so a change here must be made there too.
  for (int i = 0; i < 4; ++i) {
    fees_[i] = new FormField(labels[i], QString(), hints[i], feesSection);
    feesSection->addRow(fees_[i]);
  }
  content->addWidget(feesSection);

  auto* resetSection = new SettingsSection(tr(QStringLiteral("Reset Options")), this);
  reset_ = new QPushButton(QStringLiteral("\U0001F5D1  ") + tr(QStringLiteral("Delete Business or Reset")), resetSection);
  reset_->setObjectName(QStringLiteral("BusinessResetButton"));
  reset_->setStyleSheet(QStringLiteral("QPushButton { color: #D32F2F; border: 1px solid #D32F2F; border-radius: 8px; "
                                       "padding: 10px; background: white; font-weight: 600; }"));
  resetSection->addRow(reset_);
  content->addWidget(resetSection);
  content->addStretch();

  // The twelve copies start from the record as it stands.
  const BusinessSettingsModel m = ref.read(businessSettingsProvider).state();
  prefix_->setText(m.receiptIdPrefix);
  tax_->setText(m.taxSettings);
  // The discount has no field on this screen; it is carried along so that a save writes it back
  // instead of blanking it.
  discount_ = m.discountSettings;
  paymentModes_->setText(m.paymentModeSettings);
  fees_[0]->setText(m.deliveryFeeSettings);
  fees_[1]->setText(m.packingFeeSettings);
  fees_[2]->setText(m.serviceFeeSettings);
  fees_[3]->setText(m.othersFeeSettings);
  // The texts already match at this point, so this call is here for the switches.
  follow(m);
  showLoyalty();

  // For "ZT-0001" the first line reads "Next bill starts from: ZT-0001". tr is captured by value
  // because the local lambda is gone when the constructor returns, while this one lives on in the
  // connection.
  auto updateNote = [this, tr] {
    const QString p = prefix_->text().trimmed();
    note_->setText((p.isEmpty() ? tr(QStringLiteral("Enter your invoice prefix & start number"))
                                : tr(QStringLiteral("Next bill starts from: %1")).arg(p)) +
                   QLatin1Char('\n') + tr(QStringLiteral("Previous bills (e.g. ZT-0001 to ZT-00035) remain safely unchanged.")));
  };
  // The prefix was filled in before the connection below exists, so the first note has to be
  // written by hand. Later textChanged also reports a setText made by follow.
  updateNote();
  connect(prefix_->lineEdit(), &QLineEdit::textChanged, this, updateNote);

  auto onSwitch = [this](SwitchTile* t) {
    connect(t, &SwitchTile::toggled, this, [this] { autoSave(); });
  };
  // loyalty_ is left out because its value is not part of the business record.
  for (SwitchTile* t : {roundOff_, enableGst_, tables_, health_}) onSwitch(t);
  connect(loyalty_, &SwitchTile::toggled, this, [this](bool on) {
    auto& general = ref_.read(generalSettingsProvider);
    // A toggle that only repeats the stored value, as when showLoyalty sets the tile, ends here
    // and saves nothing.
    if (general.state().enableLoyalty == on) return;
    if (const auto refused = refusalWhileUnread(ref_, SettingsKind::General)) {
      SnackBar::show(&nav_, *refused, SnackBar::Kind::Error, 4000);
      // The tile has already flipped, so it is put back to the stored value.
      showLoyalty();
      return;
    }
    // Only enableLoyalty is named, so the other general settings keep their values. The autoSave
    // after it sends business edits that are still waiting in the form, if there are some.
    general.saveSettings(general.state().copyWith({.enableLoyalty = on}));
    autoSave();
  });

  listen(ref, businessSettingsProvider, this,
         [this](const BusinessSettingsModel&, const BusinessSettingsModel& next) { follow(next); });
  watch(ref, generalSettingsProvider, this, [this] { showLoyalty(); });
  refusals_ = new SettingsRefusalNotice(refusalLine_, ref.read(businessSettingsProvider).record(),
                                        QStringLiteral("Business Settings"), [this] {
                                          // Puts the values that were sent back into the form,
                                          // since the state's listener may have filled in others
                                          // meanwhile. Before the first save sent_ is empty and
                                          // the form stays as it is.
                                          if (sent_) follow(*sent_);
                                        });
  new SettingsRefusalNotice(refusalLine_, ref.read(generalSettingsProvider).record(), QStringLiteral("General Settings"));
  refusalLine_->takeBackOnEditsIn(this);
  refusalLine_->takeBackOn(save_);

  connect(help_, &QToolButton::clicked, this, &BusinessSettingsScreen::openHelp);
  connect(save_, &QToolButton::clicked, this, [this] { save(); });
  connect(reset_, &QPushButton::clicked, this, [this] { openReset(); });

  // The screen holds the reset of the shop's data and is reachable without
  // the drawer's check (the checkout's warning opens it too).
  if (!checkPermission(ref, kFeature, refusalSnack(&nav))) {
    // Disabling blocks input at once, but the pop waits for the event loop because the constructor
    // is still running. By then another screen may be on top, and that one must not be closed.
    setEnabled(false);
    QTimer::singleShot(0, this, [this] {
      if (nav_.top() == this) nav_.pop();
    });
  }
}

QLineEdit* BusinessSettingsScreen::prefixField() const { return prefix_->lineEdit(); }
QLineEdit* BusinessSettingsScreen::taxField() const { return tax_->lineEdit(); }
QLineEdit* BusinessSettingsScreen::paymentModesField() const { return paymentModes_->lineEdit(); }
// The index runs from 0 to 3: delivery, packing, service, others.
QLineEdit* BusinessSettingsScreen::feeField(int i) const { return fees_[i]->lineEdit(); }

// Compares with the title the tile shows, which is the translated one. Gives nullptr when no tile
// matches.
SwitchTile* BusinessSettingsScreen::switchTile(const QString& title) const {
  for (SwitchTile* t : {roundOff_, enableGst_, tables_, health_, loyalty_})
    if (t->title() == title) return t;
  return nullptr;
}

bool BusinessSettingsScreen::eventFilter(QObject* watched, QEvent* event) {
  // The filter looks at isEnabled itself so that a screen refused by the permission check does not
  // open the dialog. Returning true keeps the release from the line edit.
  if (watched == tax_->lineEdit() && event->type() == QEvent::MouseButtonRelease && isEnabled()) {
    openTaxDialog();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The dialog deletes itself on closing, so the returned pointer is good only while it is open.
TaxSelectionDialog* BusinessSettingsScreen::openTaxDialog() {
  auto* dialog = new TaxSelectionDialog(this, tax_->text());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &TaxSelectionDialog::chosen, this, [this](const QString& text) {
    // The field must be set first, because autoSave reads the tax text from it.
    tax_->setText(text);
    autoSave();
  });
  dialog->open();
  return dialog;
}

// Reads the form into a fresh record. Texts are trimmed, so spaces around a value do not count as
// a change when autoSave compares the record with the state.
BusinessSettingsModel BusinessSettingsScreen::buildRecord() const {
  BusinessSettingsModel m;
  m.receiptIdPrefix = prefix_->text().trimmed();
  m.taxSettings = tax_->text().trimmed();
  m.discountSettings = discount_.trimmed();
  m.paymentModeSettings = paymentModes_->text().trimmed();
  m.deliveryFeeSettings = fees_[0]->text().trimmed();
  m.packingFeeSettings = fees_[1]->text().trimmed();
  m.serviceFeeSettings = fees_[2]->text().trimmed();
  m.othersFeeSettings = fees_[3]->text().trimmed();
  m.roundOff = roundOff_->isChecked();
  m.enableGst = enableGst_->isChecked();
  m.tableManagement = tables_->isChecked();
  m.inventoryHealthScore = health_->isChecked();
  // This setting has no switch here; without the copy, each save would put the model's default in
  // its place.
  m.showPriceDecimal = ref_.read(businessSettingsProvider).state().showPriceDecimal;
  return m;
}

// Sends the whole form, not just the control that changed: a fee typed but not yet saved goes
// along with the next flipped switch. Typing alone does not call it.
void BusinessSettingsScreen::autoSave() {
  // With a half-typed prefix such as "ZT-" nothing is stored; "ZT-0001" passes.
  if (!endsInDigit(prefix_->text().trimmed())) return;
  BusinessSettingsNotifier& notifier = ref_.read(businessSettingsProvider);
  const BusinessSettingsModel m = buildRecord();
  if (m == notifier.state()) return;
  if (const auto refused = refusalWhileUnread(ref_, SettingsKind::Business)) {
    SnackBar::show(&nav_, *refused, SnackBar::Kind::Error, 4000);
    // The control has already changed on screen, so the form goes back to what the state holds.
    follow(notifier.state());
    return;
  }
  // Set before the call so that the refusal callback finds the record this save is about.
  sent_ = m;
  notifier.saveSettings(m);
}

void BusinessSettingsScreen::follow(const BusinessSettingsModel& m) {
  auto sync = [](FormField* f, const QString& v) {
    // Equal texts are left alone, because setting a line edit's text moves its cursor to the end.
    if (f->text() != v) f->setText(v);
  };
  sync(prefix_, m.receiptIdPrefix);
  sync(tax_, m.taxSettings);
  discount_ = m.discountSettings;
  sync(paymentModes_, m.paymentModeSettings);
  sync(fees_[0], m.deliveryFeeSettings);
  sync(fees_[1], m.packingFeeSettings);
  sync(fees_[2], m.serviceFeeSettings);
  sync(fees_[3], m.othersFeeSettings);
  roundOff_->setChecked(m.roundOff);
  enableGst_->setChecked(m.enableGst);
  tables_->setChecked(m.tableManagement);
  health_->setChecked(m.inventoryHealthScore);
}

void BusinessSettingsScreen::showLoyalty() {
  loyalty_->setChecked(ref_.read(generalSettingsProvider).state().enableLoyalty);
}

void BusinessSettingsScreen::openHelp() {
  auto tr = [this](const QString& s) { return ref_.read(languageProvider).tr(s); };
  auto* d = new AppDialog(this, tr(QStringLiteral("Business Settings Help")),
                          tr(QStringLiteral("Configure prefixes, tax structures, discount presets, decimal rounding "
                                            "rules, table management toggles, payment methods, and delivery/service "
                                            "fees.")));
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->addButton(tr(QStringLiteral("OK")), QDialog::Accepted, true);
  d->open();
}

// Checks the prefix, starts the save, shows a countdown over it and then waits for the real
// result. A bad prefix or a record that may not be saved yet ends it before anything is stored or
// shown as syncing.
QCoro::Task<void> BusinessSettingsScreen::save() {
  // Keeps a second save from starting during the wait. Nothing is awaited between this check and
  // the line that sets the flag, so two clicks cannot both pass.
  if (saving_) co_return;
  auto tr = [this](const QString& s) { return ref_.read(languageProvider).tr(s); };
  const QString prefix = prefix_->text().trimmed();
  if (prefix.isEmpty()) {
    SnackBar::show(&nav_, tr(QStringLiteral("Receipt ID Prefix is required")), SnackBar::Kind::Error, 4000);
    co_return;
  }
  if (!endsInDigit(prefix)) {
    SnackBar::show(&nav_, QStringLiteral("Receipt ID Prefix must end in a number"), SnackBar::Kind::Error, 4000);
    co_return;
  }
  if (const auto refused = refusalWhileUnread(ref_, SettingsKind::Business)) {
    SnackBar::show(&nav_, *refused, SnackBar::Kind::Error, 4000);
    co_return;
  }
  // The screen can be destroyed while the coroutine is suspended, so self is tested after waiting
  // and before members are touched.
  QPointer<BusinessSettingsScreen> self(this);
  Navigator* nav = &nav_;
  BusinessSettingsNotifier& notifier = ref_.read(businessSettingsProvider);
  QPointer<SettingsRecord> record(&notifier.record());
  // A refusal counts only for an edit this save made (an untouched one makes none).
  const quint64 before = record->revision();
  sent_ = buildRecord();
  // Its refusal is said once the wait below is over, not under it.
  refusals_->hold();
  // The save starts before the dialog opens, so it runs alongside the countdown and its result is
  // collected afterwards.
  QCoro::Task<std::optional<QString>> saving = notifier.saveSettings(*sent_);
  saving_ = true;

  auto* dialog = new SyncWaitDialog(this, QStringLiteral("Syncing to Cloud..."));
  wait_ = dialog;
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  auto* spinner = new QProgressBar(body);
  // A range of 0 to 0 makes QProgressBar show a busy animation, as the progress itself is not
  // known.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedHeight(6);
  column->addWidget(spinner);
  int countdown = gCountdownSeconds;
  auto* text = new QLabel(body);
  setShownText(text, kCountdownText, {QString::number(countdown)});
  text->setObjectName(QStringLiteral("SyncCountdown"));
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  dialog->setBody(body);
  dialog->open();

  // The count is tested after the sleep, so 0 stays visible for one tick: from 10 the loop sleeps
  // 11 times, about 11 seconds with ticks of 1000 ms.
  for (;;) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(gTickMs));
    // The dialog and its label are children of the screen and go with it, so text must not be used
    // past this point without the check.
    if (!self) co_return;
    if (countdown <= 0) break;
    --countdown;
    setShownText(text, kCountdownText, {QString::number(countdown)});
  }
  // The answer decides the message, so a send still travelling is waited for.
  const std::optional<QString> localError = co_await std::move(saving);
  // Waits for the record only if the local save worked; after a local error there is no result to
  // wait for.
  if (record && !localError) co_await record->idle();
  if (!self) co_return;
  // It has to be accept, since this dialog ignores reject.
  dialog->accept();
  dialog->deleteLater();
  saving_ = false;
  // Comes after the dialog is closed, so that a refusal held back since the start of the save is
  // not shown beneath it.
  refusals_->release();
  const bool delivered = record && record->isDelivered();
  // Refused for good: the form stays as typed, and said so when the answer came.
  if (!localError && record && record->revision() != before && record->refusal()) co_return;
  // Reached after a local error too: the screen closes, and the message is shown through the
  // navigator. An error comes first, then delivery, and what remains is a record stored here but
  // not yet delivered.
  nav->pop();
  if (localError) {
    SnackBar::show(nav, *localError, SnackBar::Kind::Error, 4000);
  } else if (delivered) {
    SnackBar::show(nav, tr(QStringLiteral("Business Settings synced successfully!")), SnackBar::Kind::Success, 4000);
  } else {
    SnackBar::show(nav, QStringLiteral("Saved on this device; will sync when online."), SnackBar::Kind::Warning, 4000);
  }
}

// Two steps guard the wipe: the confirmation and the admin gate. Leaving either one ends the
// coroutine with the data untouched.
QCoro::Task<void> BusinessSettingsScreen::openReset() {
  auto tr = [this](const QString& s) { return ref_.read(languageProvider).tr(s); };
  QPointer<BusinessSettingsScreen> self(this);
  Navigator* nav = &nav_;
  BusinessSettingsNotifier& notifier = ref_.read(businessSettingsProvider);
  // Translated up front, so the success message needs no lookup after the waits below.
  const QString done = tr(QStringLiteral("Business data has been reset successfully!"));
  auto* d = new AppDialog(this, tr(QStringLiteral("Delete Business or Reset")),
                          tr(QStringLiteral("Are you sure you want to delete business data or reset? This action "
                                            "cannot be undone and will delete all products, orders, customers, and "
                                            "staff.")));
  d->setObjectName(QStringLiteral("BusinessResetDialog"));
  d->addButton(tr(QStringLiteral("CANCEL")), QDialog::Rejected);
  AppButton* confirm = d->addButton(tr(QStringLiteral("RESET")), QDialog::Accepted, true);
  confirm->setStyleSheet(QStringLiteral("QPushButton { background: #D32F2F; color: white; }"));
  if (co_await openAndWait(d) != QDialog::Accepted) co_return;
  if (!self) co_return;
  // Any till's default role may open this screen: the wipe itself asks for
  // the shop admin password, and a refusal leaves the screen as it is.
  bool unlocked = false;
  // The lambda writes to a local of this coroutine, which stays alive in the suspended frame while
  // the gate is awaited.
  std::function<void()> onUnlocked = [&unlocked] { unlocked = true; };
  std::function<void()> onRefused = [] {};
  const AdminGateTexts texts = resetGateTexts();
  co_await runAdminGate(this, ref_, *nav, texts, onUnlocked, onRefused);
  // unlocked turns true only through onUnlocked, so a gate that ends in any other way stops here.
  if (!self || !unlocked) co_return;
  // Carries the error out of the catch block, so that the check for the screen comes before the
  // message is shown.
  std::optional<QString> failure;
  try {
    co_await notifier.resetBusinessData();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // If the screen went away during the wipe, its outcome is not announced; the wipe itself has
  // already run its course.
  if (!self) co_return;
  if (failure) {
    TWARN(lcSettings) << "Business data reset failed: " << *failure;
    SnackBar::show(nav, QStringLiteral("Reset failed: ") + *failure, SnackBar::Kind::Error, 4000);
    co_return;
  }
  SnackBar::show(nav, done, SnackBar::Kind::Warning, 4000);
}

}  // namespace tallimor
