/*
 * Keeps a screen hidden until the shop admin password has been given, or a first one set. guard()
 * adds the real page behind a spinner and starts runAdminGate, which waits for the stored
 * permissions, opens one of two dialogs and ends in the unlocked or the refused callback. A first
 * password goes through savePermissionsFromDialog, which sends it while the dialog stays open and
 * lets reportPermissionsSave say how it ended. Screens, dialogs and the permissions notifier may
 * go away during a wait, so the coroutines hold them by QPointer and check after it.
 */
#include "features/settings/widgets/admin_gate.h"

#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/pin_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/widgets/settings_refusal.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

// True only when the dialog was accepted, which the handler below does after a matching entry. On
// any other entry the handler returns without closing the dialog, so a single wait can cover
// several tries.
QCoro::Task<bool> askPin(QWidget* screen, PermissionsNotifier& permissions, Navigator& nav,
                         AdminGateTexts texts) {
  PinDialog::Options o;
  o.title = texts.pinTitle;
  o.text = texts.pinText;
  o.label = texts.pinLabel;
  o.hint = texts.pinHint;
  o.confirmText = QStringLiteral("Unlock");
  auto* dialog = new PinDialog(screen, o);
  dialog->setObjectName(QStringLiteral("AdminPinDialog"));
  QPointer<PermissionsNotifier> checker(&permissions);
  QObject::connect(dialog, &PinDialog::submitted, dialog, [dialog, checker, &nav](const QString& entry) {
    if (!checker) return;
    // setFirstPin trims before saving, so the entry is trimmed here too: " 1234 " is checked as
    // "1234".
    const QString pin = entry.trimmed();
    if (!showPinOutcome(checker->verifyAdminPin(pin), QStringLiteral("Incorrect Password / PIN!"), &nav,
                        dialog->lockoutLine()))
      return;
    // An unlock changes nothing, so it sends nothing: the whole record sent
    // again would lay this till's copy over changes other tills made since.
    // Only a PIN this run could not read is taken from the entry it matched.
    if (checker->state().adminPinUnreadable) checker->setAdminPin(pin);
    dialog->accept();
  });
  co_return co_await openAndWait(dialog) == QDialog::Accepted;
}

// The two entries of a first password, with one eye button for both.
class SetupDialog : public AppDialog {
 public:
  SetupDialog(QWidget* parent, const AdminGateTexts& t) : AppDialog(parent, t.setupTitle, t.setupText) {
    setObjectName(QStringLiteral("AdminSetupDialog"));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    first = new PasswordField(QStringLiteral("Admin Password / PIN"), t.setupHint, body);
    second = new PasswordField(QStringLiteral("Confirm Password / PIN"), t.confirmHint, body);
    second->eyeButton()->hide();
    // The second field copies the first one's state instead of flipping its own, so both show or
    // hide together. Its own eye button is hidden above for the same reason.
    QObject::connect(first->eyeButton(), &QToolButton::clicked, this,
                     [this] { second->setTextHidden(first->textHidden()); });
    column->addWidget(first);
    column->addWidget(second);
    refusal = new RefusalLine(body);
    column->addWidget(refusal);
    setBody(body);
    setMinimumWidth(420);
    addButton(QStringLiteral("Cancel"), QDialog::Rejected);
    // Unlike Cancel, this button is given no dialog result. setFirstPin connects its click, and
    // the dialog is accepted only after the save has come back.
    save = addCheckedButton(t.setupButton, true);
    first->lineEdit()->setFocus();
  }
  PasswordField* first;
  PasswordField* second;
  RefusalLine* refusal;
  AppButton* save;
};

// True once the first password is set (taken by the back end or queued);
// false when the dialog was cancelled.
QCoro::Task<bool> setFirstPin(QWidget* screen, ProviderContainer& ref, Navigator& nav, AdminGateTexts texts) {
  auto* dialog = new SetupDialog(screen, texts);
  QPointer<SetupDialog> alive(dialog);
  // Needs the fields to exist already, since it connects the controls it finds at the moment of
  // the call.
  dialog->refusal->takeBackOnEditsIn(dialog);
  QObject::connect(dialog->save, &QPushButton::clicked, dialog, [dialog, texts, &nav, &ref] {
    // Both entries are trimmed before the checks, so one made of blanks counts as empty, and "12 "
    // matches "12".
    const QString a = dialog->first->text().trimmed();
    const QString b = dialog->second->text().trimmed();
    if (a.isEmpty()) {
      SnackBar::show(&nav, texts.emptyMessage, SnackBar::Kind::Error, 4000);
      return;
    }
    if (a != b) {
      SnackBar::show(&nav, texts.mismatchMessage, SnackBar::Kind::Error, 4000);
      return;
    }
    // Only adminPin is named in the changes; the other members keep their defaults. The call
    // returns at its first wait, and the dialog stays open until the save accepts it.
    savePermissionsFromDialog(dialog, dialog->save, dialog->refusal, ref, {.adminPin = a},
                              QStringLiteral("Admin Password"), texts.savedMessage, &nav);
  });
  const int result = co_await openAndWait(dialog);
  // A dialog already destroyed when the wait ends counts as cancelled.
  co_return alive && result == QDialog::Accepted;
}

}  // namespace

AdminGuardedScreen::AdminGuardedScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);
  auto* locked = new QWidget(pages_);
  auto* column = new QVBoxLayout(locked);
  auto* spinner = new QProgressBar(locked);
  // An equal minimum and maximum of 0 turns the bar into a moving busy sign without a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(120, 6);
  column->addStretch();
  column->addWidget(spinner, 0, Qt::AlignCenter);
  column->addStretch();
  // First page in the stack, so index 0 and the one on show until the gate opens.
  pages_->addWidget(locked);
}

// Meant to be called once per screen: unlocking shows index 1, the first page added here, and each
// call starts a gate of its own. The stack takes ownership of the page.
void AdminGuardedScreen::guard(QWidget* page, AdminGateTexts texts) {
  pages_->addWidget(page);
  // A zero timer fires from the event loop, so a derived constructor that calls guard() has
  // finished before the gate runs. With this as its context, the timer is dropped if the screen is
  // destroyed first.
  QTimer::singleShot(0, this, [this, texts] {
    runAdminGate(this, ref_, nav_, texts, [this] {
      unlocked_ = true;
      pages_->setCurrentIndex(1);
    });
  });
}

// Texts and callbacks are taken by value because they are needed after the caller has returned;
// ref and nav are references and have to outlive the gate. Both callbacks run only after a check
// that the screen still exists, so they may capture it.
QCoro::Task<void> runAdminGate(QWidget* screen, ProviderContainer& ref, Navigator& nav, AdminGateTexts texts,
                               std::function<void()> unlocked, std::function<void()> refused) {
  QPointer<QWidget> self(screen);
  Navigator* navigator = &nav;
  if (!refused)
    refused = [navigator, self] {
      // Pops only while the guarded screen is on top; otherwise another screen would be closed in
      // its place.
      if (self && navigator->top() == self) navigator->pop();
    };
  PermissionsNotifier& permissions = ref.read(permissionsProvider);
  QPointer<PermissionsNotifier> alive(&permissions);
  co_await permissions.loadState();
  if (!self || !alive) co_return;
  // A reference into the notifier, so it is read only before the next wait.
  const PermissionsState& s = permissions.state();
  // Without the shop's record the gate cannot tell "no password yet" from
  // "not read": offering to create one would replace the shop's.
  if (!s.loaded) {
    SnackBar::show(navigator, kPermissionsUnreadMessage, SnackBar::Kind::Error, 4000);
    refused();
    co_return;
  }
  // A PIN that could not be read is still a PIN: the gate asks for it.
  if (!s.adminPin.isEmpty() || s.adminPinUnreadable) {
    const bool ok = co_await askPin(screen, permissions, nav, texts);
    if (!self) co_return;
    if (!ok) {
      refused();
      co_return;
    }
    unlocked();
    co_return;
  }
  const bool set = co_await setFirstPin(screen, ref, nav, texts);
  if (!self || !alive) co_return;
  if (!set) {
    refused();
    co_return;
  }
  unlocked();
}

// False means refused for good and nothing else. A result with an error also returns true, so a
// caller that closes a form has to look at result.error itself. With what = "Admin Password" and a
// refusal "Too short", the line reads "Admin Password not saved: Too short".
bool reportPermissionsSave(const PermissionsSave& result, const QString& what, const QString& done, Navigator* nav,
                           RefusalLine* line) {
  if (result.refused) {
    line->say(what + QStringLiteral(" not saved: ") + *result.refused);
    return false;
  }
  line->takeBack();
  if (result.error)
    SnackBar::show(nav, *result.error, SnackBar::Kind::Error, 4000);
  else if (result.waiting)
    SnackBar::show(nav, what + QStringLiteral(" saved on this device; it will be sent when online."),
                   SnackBar::Kind::Warning, 4000);
  else
    SnackBar::show(nav, done, SnackBar::Kind::Success, 4000);
  return true;
}

QCoro::Task<void> savePermissionsFromDialog(AppDialog* dialog, QAbstractButton* save, RefusalLine* line,
                                            ProviderContainer& ref, PermissionsState::Changes changes, QString what,
                                            QString done, Navigator* nav) {
  // After the wait only the dialog is checked, so the save button and the line must live at least
  // as long as it does.
  QPointer<AppDialog> alive(dialog);
  QPointer<PermissionsNotifier> permissions(&ref.read(permissionsProvider));
  // Disabled before the wait, so a second click cannot send the same change twice.
  save->setEnabled(false);
  line->takeBack();
  const PermissionsSave result = co_await permissions->saveWhileWaited(changes);
  if (!alive) co_return;
  save->setEnabled(true);
  // Not kept here: the dialog stays with what was typed, for another try or Cancel.
  if (!reportPermissionsSave(result, what, done, nav, line) || result.error) co_return;
  // This ends the openAndWait() of whoever opened the dialog with Accepted; in setFirstPin that
  // becomes true and unlocks the screen.
  alive->accept();
}

// pinHint is left empty here; a caller that wants one sets it on the returned texts.
AdminGateTexts shopAdminGateTexts(QString pinTitle, QString pinText, QString setupText) {
  AdminGateTexts t;
  t.pinTitle = std::move(pinTitle);
  t.pinText = std::move(pinText);
  t.pinLabel = QStringLiteral("Admin Password / PIN");
  t.setupTitle = QStringLiteral("\U0001F6E1 Set Shop Admin Password");
  t.setupText = std::move(setupText);
  t.setupHint = QStringLiteral("Enter a secure password or PIN");
  t.confirmHint = QStringLiteral("Re-enter your password");
  // A button takes a single "&" for its shortcut mark and hides it.
  t.setupButton = QStringLiteral("Save && Protect");
  t.emptyMessage = QStringLiteral("Password cannot be empty!");
  t.mismatchMessage = QStringLiteral("Passwords do not match!");
  t.savedMessage = QStringLiteral("Shop Admin Password saved to database successfully!");
  return t;
}

}  // namespace tallimor
