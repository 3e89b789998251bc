/*
 * Builds the admin page where the device's role, the admin password and the accountant PIN are
 * set, and sends each change through the permissions notifier. The constructor lays out the page,
 * watches the permissions state and hands the finished page to the guard with the gate's texts.
 * State flows one way into the widgets: refresh() copies the role and the two "is it set" answers
 * from the provider. Changes flow back through coroutines, a role pick directly and the two
 * secrets through dialogs. Role refusals appear in the page's own line, while each dialog carries
 * its own.
 */
#include "features/settings/screens/shop_admin_screen.h"

#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/card.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/pin_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/widgets/admin_gate.h"
#include "features/settings/widgets/settings_refusal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

// The third text is the one for a shop without an admin password, where the gate asks for a new
// one instead of the existing one.
AdminGateTexts gateTexts() {
  return shopAdminGateTexts(QStringLiteral("\U0001F512 Shop Admin Authentication"),
                            QStringLiteral("Enter your Shop Admin Password or PIN to access configuration."),
                            QStringLiteral("This shop does not have an Admin Password set yet.\n\nPlease create one now "
                                           "to secure your shop database and prevent unauthorized access."));
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px; color: #212121;"));
  return l;
}

// What a secret protects, said where it is set.
QLabel* guardNote(const QString& text, const char* name, QWidget* parent) {
  auto* note = new QLabel(text, parent);
  note->setObjectName(QString::fromLatin1(name));
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color: #616161;"));
  return note;
}

// The button comes without text because refresh() writes it, choosing "Set" or "Change" from the
// state.
QPushButton* outlinedButton(QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #37474F; border-radius: 8px; background: white; "
                                  "color: #37474F; font-weight: 600; }"));
  return b;
}

// The change dialog: the current password (when one is set) and the new one
// twice, all shown or hidden together by the new field's eye.
class ChangePinDialog : public AppDialog {
 public:
  // hasPin fixes the title and the set of fields for the dialog's whole life. The dialog checks
  // nothing itself; changeAdminPin() connects the save button and reads the fields.
  ChangePinDialog(QWidget* parent, bool hasPin)
      : AppDialog(parent, hasPin ? QStringLiteral("Change Admin Password / PIN")
                                 : QStringLiteral("Set Admin Password / PIN")) {
    setObjectName(QStringLiteral("ChangePinDialog"));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    if (hasPin) {
      current = new PasswordField(QStringLiteral("Current Password / PIN"), {}, body);
      current->eyeButton()->hide();
      column->addWidget(current);
    }
    fresh = new PasswordField(QStringLiteral("New Password / PIN"), {}, body);
    confirm = new PasswordField(QStringLiteral("Confirm New Password / PIN"), {}, body);
    confirm->eyeButton()->hide();
    // The other fields copy the new field's state instead of flipping their own, so they cannot
    // drift apart. Their own eyes are hidden for the same reason.
    QObject::connect(fresh->eyeButton(), &QToolButton::clicked, this, [this] {
      confirm->setTextHidden(fresh->textHidden());
      if (current) current->setTextHidden(fresh->textHidden());
    });
    column->addWidget(fresh);
    column->addWidget(confirm);
    lockout = new PinLockoutLine(body);
    column->addWidget(lockout);
    refusal = new RefusalLine(body);
    column->addWidget(refusal);
    refusal->takeBackOnEditsIn(body);
    setBody(body);
    setMinimumWidth(420);
    addButton(QStringLiteral("Cancel"), QDialog::Rejected);
    save = addCheckedButton(QStringLiteral("Save Password"), true);
  }
  // Stays null when no password is set, so test it before use.
  PasswordField* current = nullptr;
  PasswordField* fresh;
  PasswordField* confirm;
  PinLockoutLine* lockout;
  RefusalLine* refusal;
  AppButton* save;
};

}  // namespace

ShopAdminScreen::ShopAdminScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : AdminGuardedScreen(ref, nav, parent) {
  setObjectName(QStringLiteral("ShopAdminScreen"));
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("ShopAdminPage"));
  // The id selector keeps the grey background on the page itself; a bare rule would also reach the
  // child widgets.
  page->setStyleSheet(QStringLiteral("QWidget#ShopAdminPage { background: #F5F5F5; }"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  auto* bar = new AppBar(page);
  bar->setDark(true);
  bar->setTitle(QStringLiteral("Shop Admin"));
  connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  column->addWidget(bar);
  // Takes the refusals of saveRole().
  refusalLine_ = new RefusalLine(page);
  column->addWidget(refusalLine_);
  auto* content = new QVBoxLayout;
  content->setContentsMargins(16, 16, 16, 16);
  content->setSpacing(12);
  content->addWidget(heading(QStringLiteral("Device Configuration"), page));
  auto* device = new Card(page);
  auto* d = new QVBoxLayout(device);
  d->setContentsMargins(16, 14, 16, 14);
  d->addWidget(new QLabel(QStringLiteral("Active Device Role:"), device));
  roleBox_ = new QComboBox(device);
  roleBox_->addItems(allRoles());
  d->addWidget(roleBox_);
  adminButton_ = outlinedButton(device);
  d->addWidget(adminButton_);
  d->addWidget(guardNote(QStringLiteral("Guards this screen, Roles & Permissions and the data reset. Until an "
                                        "Accountant PIN is set, it also guards what that PIN would."),
                         "AdminGuardNote", device));
  content->addWidget(device);
  content->addWidget(heading(QStringLiteral("Accountant Configuration"), page));
  auto* accountant = new Card(page);
  auto* a = new QVBoxLayout(accountant);
  a->setContentsMargins(16, 14, 16, 14);
  a->addWidget(guardNote(QStringLiteral("Guards editing, deleting and returning bills, restoring deleted bills and "
                                        "closing a day whose cash is off. Until it is set, the Admin Password does."),
                         "AccountantGuardNote", accountant));
  accountantButton_ = outlinedButton(accountant);
  a->addWidget(accountantButton_);
  content->addWidget(accountant);
  // Takes up the spare height, so the cards stay at the top of a tall window.
  content->addStretch();
  column->addLayout(content, 1);

  // activated fires on a user's pick and not on setCurrentText(), so refresh() can move the box
  // without starting a save. It also fires when the current role is picked again.
  connect(roleBox_, &QComboBox::activated, this, [this](int index) { saveRole(roleBox_->itemText(index)); });
  refusalLine_->takeBackOnEditsIn(page);
  connect(adminButton_, &QPushButton::clicked, this, [this] { changeAdminPin(); });
  connect(accountantButton_, &QPushButton::clicked, this, [this] { setAccountantPin(); });
  watch(ref, permissionsProvider, this, [this] { refresh(); });
  // Fills the box and the button texts from the present state, since the buttons were made without
  // text.
  refresh();
  guard(page, gateTexts());
}

// Runs at construction, on permission changes and after some role saves. The box is not editable,
// so a role missing from allRoles() leaves its selection as it was.
void ShopAdminScreen::refresh() {
  const PermissionsState& s = ref_.read(permissionsProvider).state();
  roleBox_->setCurrentText(s.activeRole);
  // An unreadable secret counts as set: with adminPin empty and adminPinUnreadable true, the
  // button still says "Change Admin Password".
  const bool admin = !s.adminPin.isEmpty() || s.adminPinUnreadable;
  const bool accountant = !s.accountantPin.isEmpty() || s.accountantPinUnreadable;
  adminButton_->setText(QStringLiteral("\U0001F512  ") +
                        (admin ? QStringLiteral("Change Admin Password") : QStringLiteral("Set Admin Password")));
  accountantButton_->setText(QStringLiteral("\U0001F513  ") + (accountant ? QStringLiteral("Change Accountant PIN")
                                                                          : QStringLiteral("Set Accountant PIN")));
}

// The role is taken by value because the coroutine uses it again after the wait, when a reference
// to the caller's temporary would dangle.
QCoro::Task<void> ShopAdminScreen::saveRole(QString role) {
  QPointer<ShopAdminScreen> self(this);
  Navigator* nav = &nav_;
  const PermissionsSave result = co_await ref_.read(permissionsProvider).saveWhileWaited({.activeRole = role});
  // The screen may be destroyed during the save, so this check must come before refusalLine_ or
  // refresh() is touched.
  if (!self) co_return;
  // Refused, the box keeps the role chosen beside the back end's words.
  if (!reportPermissionsSave(result, QStringLiteral("Device role"),
                             QStringLiteral("Device locked to ") + role + QStringLiteral(" role!"), nav, refusalLine_))
    co_return;
  // A result can pass the report above and still carry an error; the box then goes back to the
  // role held in the state.
  if (result.error) refresh();
}

QCoro::Task<void> ShopAdminScreen::changeAdminPin() {
  Navigator* nav = &nav_;
  // The dialog can outlast the notifier; a click then finds this pointer null and does nothing.
  QPointer<PermissionsNotifier> permissions(&ref_.read(permissionsProvider));
  const PermissionsState& s = permissions->state();
  // Same rule as in refresh(), so an unreadable password also brings up the current password
  // field.
  const bool hasPin = !s.adminPin.isEmpty() || s.adminPinUnreadable;
  auto* dialog = new ChangePinDialog(this, hasPin);
  ProviderContainer* ref = &ref_;
  // The dialog is the connection's context, so the handler ends with it. It captures pointers
  // instead of the screen, and the container and navigator must outlive the dialog.
  connect(dialog->save, &QPushButton::clicked, dialog, [dialog, permissions, nav, ref] {
    if (!permissions) return;
    // Comes before the checks on the new password, so a wrong current one is reported first. With
    // no password set there is no field, and the step is skipped.
    if (dialog->current &&
        !showPinOutcome(permissions->verifyAdminPin(dialog->current->text().trimmed()),
                        QStringLiteral("Current password is incorrect!"), nav, dialog->lockout))
      return;
    // Both entries are trimmed before comparing: " 1234 " matches "1234", and one made only of
    // spaces counts as empty.
    const QString fresh = dialog->fresh->text().trimmed();
    if (fresh.isEmpty()) {
      SnackBar::show(nav, QStringLiteral("New password cannot be empty!"), SnackBar::Kind::Error, 4000);
      return;
    }
    if (fresh != dialog->confirm->text().trimmed()) {
      SnackBar::show(nav, QStringLiteral("Passwords do not match!"), SnackBar::Kind::Error, 4000);
      return;
    }
    savePermissionsFromDialog(dialog, dialog->save, dialog->refusal, *ref, {.adminPin = fresh},
                              QStringLiteral("Admin Password"),
                              QStringLiteral("Admin Password updated in database successfully!"), nav);
  });
  // The work is done in the click handler and nothing follows the wait. Code added here that uses
  // the screen needs a check like the one in saveRole().
  co_await openAndWait(dialog);
}

QCoro::Task<void> ShopAdminScreen::setAccountantPin() {
  Navigator* nav = &nav_;
  PinDialog::Options o;
  o.title = QStringLiteral("Set Accountant PIN");
  o.hint = QStringLiteral("Enter Accountant PIN");
  o.confirmText = QStringLiteral("Save PIN");
  o.numeric = true;
  auto* dialog = new PinDialog(this, o);
  dialog->setObjectName(QStringLiteral("AccountantPinDialog"));
  // Below the lock-out line, so nothing in the dialog moves when it speaks.
  auto* refusal = new RefusalLine(dialog->lockoutLine()->parentWidget());
  // addWidget() appends, which puts the line after what is already laid out there. It relies on
  // that parent widget having a layout, as layout() returns null otherwise.
  dialog->lockoutLine()->parentWidget()->layout()->addWidget(refusal);
  refusal->takeBackOnEditsIn(dialog->lockoutLine()->parentWidget());
  ProviderContainer* ref = &ref_;
  // Names only the accountant PIN in the change, trimmed, so "2468 " is sent as "2468"; the admin
  // password and the role are left at their defaults.
  connect(dialog, &PinDialog::submitted, dialog, [dialog, refusal, nav, ref](const QString& entry) {
    savePermissionsFromDialog(dialog, dialog->confirmButton(), refusal, *ref, {.accountantPin = entry.trimmed()},
                              QStringLiteral("Accountant PIN"),
                              QStringLiteral("Accountant PIN updated in database successfully!"), nav);
  });
  co_await openAndWait(dialog);
}

}  // namespace tallimor
