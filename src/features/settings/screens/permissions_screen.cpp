/*
 * Lets an admin choose a role, switch its features on or off, and set the role this device works
 * under. The page is built in full and then handed to the admin gate with its own texts. Each
 * switch saves its change through the permissions provider, whose changes come back through
 * refresh. Choices that are still being saved or were refused are held in chosen_ and take
 * precedence over the stored rules when the switches are drawn. Setting the device role asks for
 * the PIN once more before it saves.
 */
#include "features/settings/screens/permissions_screen.h"

#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/navigator.h"
#include "core/widgets/pin_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "features/settings/widgets/admin_gate.h"
#include "features/settings/widgets/settings_refusal.h"
#include "features/settings/widgets/settings_section.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

// Only the wording of the gate is set here. The empty and the mismatch case share one message that
// covers both.
AdminGateTexts gateTexts() {
  AdminGateTexts t;
  t.pinTitle = QStringLiteral("Enter Admin Password / PIN");
  t.pinHint = QStringLiteral("Enter Password / PIN");
  t.setupTitle = QStringLiteral("Set Shop Admin Password");
  t.setupText = QStringLiteral("Please set an Admin Password / PIN for this shop to protect permissions.");
  // A button takes a single "&" for its shortcut mark and hides it.
  t.setupButton = QStringLiteral("Save && Unlock");
  t.emptyMessage = QStringLiteral("Passwords must match and cannot be empty!");
  t.mismatchMessage = t.emptyMessage;
  t.savedMessage = QStringLiteral("Admin Password saved to database!");
  return t;
}

}  // namespace

PermissionsScreen::PermissionsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : AdminGuardedScreen(ref, nav, parent) {
  setObjectName(QStringLiteral("PermissionsScreen"));
  auto* page = new QWidget(this);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(page);
  bar_->setDark(true);
  bar_->setTitle(QStringLiteral("Roles & Permissions"));
  connect(bar_->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  column->addWidget(bar_);
  refusalLine_ = new RefusalLine(page);
  column->addWidget(refusalLine_);

  auto* band = new QFrame(page);
  band->setObjectName(QStringLiteral("RoleBand"));
  band->setStyleSheet(QStringLiteral("QFrame#RoleBand { background: #EEEEEE; }"));
  auto* bandRow = new QHBoxLayout(band);
  bandRow->setContentsMargins(16, 10, 16, 10);
  auto* editLabel = new QLabel(QStringLiteral("Edit Role: "), band);
  editLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
  bandRow->addWidget(editLabel);
  roleBox_ = new QComboBox(band);
  // The list is filled and the first role selected before currentTextChanged is connected further
  // down. Otherwise refresh would run while the note, the switches and the device button do not
  // exist yet.
  roleBox_->addItems(allRoles());
  roleBox_->setCurrentText(editedRole_);
  bandRow->addWidget(roleBox_);
  bandRow->addStretch();
  column->addWidget(band);

  ownerNote_ = new QLabel(QStringLiteral("Owner role has full access and cannot be restricted."), page);
  ownerNote_->setAlignment(Qt::AlignCenter);
  ownerNote_->setStyleSheet(QStringLiteral("color: #757575; font-size: 15px;"));
  column->addWidget(ownerNote_, 1);
  QVBoxLayout* list = nullptr;
  switchList_ = scrollingColumn(page, list);
  for (const QString& key : allFeatureKeys()) {
    const QString name = getFeatureDisplayName(key);
    auto* t = new SwitchTile(name, QStringLiteral("Access to ") + name + QStringLiteral(" feature"), switchList_);
    // The key is kept on the tile because refresh goes through the tiles and needs it to look up
    // each rule.
    t->setProperty("featureKey", key);
    list->addWidget(t);
    switches_ << t;
    connect(t, &SwitchTile::toggled, this, [this, key](bool on) {
      // The choice is recorded before the save starts, so a refresh caused by some other change in
      // the meantime does not turn the switch back to the stored rule.
      chosen_.insert(editedRole_ + QLatin1Char('/') + key, on);
      saveFeature(editedRole_, key, on);
    });
  }
  list->addStretch();
  column->addWidget(switchList_, 1);

  auto* foot = new QFrame(page);
  foot->setObjectName(QStringLiteral("RoleFoot"));
  foot->setStyleSheet(QStringLiteral("QFrame#RoleFoot { background: white; border-top: 1px solid #E0E0E0; }"));
  auto* footRow = new QHBoxLayout(foot);
  footRow->setContentsMargins(16, 10, 16, 12);
  setDevice_ = new AppButton(QString(), AppButton::Variant::Primary, foot);
  setDevice_->setMinimumHeight(46);
  footRow->addWidget(setDevice_);
  column->addWidget(foot);

  connect(roleBox_, &QComboBox::currentTextChanged, this, [this](const QString& role) {
    editedRole_ = role;
    refresh();
  });
  connect(setDevice_, &QPushButton::clicked, this, [this] { confirmDeviceRole(); });
  // The widgets that refresh writes to must all exist by now, since both the watch and the direct
  // call below lead to it.
  watch(ref, permissionsProvider, this, [this] { refresh(); });
  refresh();
  refusalLine_->takeBackOnEditsIn(page);
  // Comes last because the gate is given the finished page.
  guard(page, gateTexts());
}

// Draws the page for the role being edited. For the owner role the switches give way to the note,
// as that role cannot be restricted.
void PermissionsScreen::refresh() {
  const PermissionsState& s = ref_.read(permissionsProvider).state();
  const bool owner = editedRole_ == kOwnerRole;
  ownerNote_->setVisible(owner);
  switchList_->setVisible(!owner);
  // A role with no stored rules yields an empty list, so its switches are off unless a pending
  // choice says otherwise.
  const QStringList allowed = s.rolePermissions.value(editedRole_);
  for (SwitchTile* t : switches_) {
    const QString key = t->property("featureKey").toString();
    // A choice in chosen_ wins and the stored rule is only the fallback. With "Chef/" plus the key
    // recorded as true, the switch stays on even though the rule does not list that key yet.
    t->setChecked(chosen_.value(editedRole_ + QLatin1Char('/') + key, allowed.contains(key)));
  }
  setDevice_->setText(QStringLiteral("Set Device to ") + editedRole_);
}

// The texts are taken by value because the coroutine goes on after the signal handler that started
// it has returned; references could point to strings that are gone.
QCoro::Task<void> PermissionsScreen::saveFeature(QString role, QString featureKey, bool enabled) {
  QPointer<PermissionsScreen> self(this);
  Navigator* nav = &nav_;
  // Made on the rules as they stand when its turn comes: a switch pressed
  // while another change travels keeps that one.
  const PermissionsSave result =
      co_await ref_.read(permissionsProvider).saveWhileWaited([role, featureKey, enabled](const PermissionsState& s) {
        QMap<QString, QStringList> rules = s.rolePermissions;
        // Indexing creates an empty list for a role without rules, so its first feature can simply
        // be appended. The check below prevents a key from being listed twice, and removeAll does
        // nothing if the key is absent.
        QStringList& list = rules[role];
        if (enabled && !list.contains(featureKey)) list.append(featureKey);
        if (!enabled) list.removeAll(featureKey);
        return PermissionsState::Changes{.rolePermissions = rules};
      });
  if (!self) co_return;
  // Taken, it says nothing: the switch shows it. Refused, the switch stays as
  // set beside the back end's words, until it is pressed again.
  if (result.refused || result.error || result.waiting)
    reportPermissionsSave(result, QStringLiteral("Roles & Permissions"), QString(), nav, refusalLine_);
  const QString choice = role + QLatin1Char('/') + featureKey;
  // The value is compared because the switch may have been pressed again during the wait. Pressed
  // on and then off, the answer to "on" finds "off" recorded and leaves it; the answer to "off"
  // then removes it. A refused choice stays recorded.
  if (!result.refused && chosen_.value(choice) == enabled) chosen_.remove(choice);
  refresh();
}

// Asks for the admin PIN and, once it is accepted, saves the chosen role as the device's active
// one.
QCoro::Task<void> PermissionsScreen::confirmDeviceRole() {
  // Copied before the dialog opens, so the role that gets saved is the one the button named, even
  // if editedRole_ changes during the wait.
  const QString role = editedRole_;
  PinDialog::Options o;
  o.title = QStringLiteral("Admin Password Required");
  o.hint = QStringLiteral("Enter Admin PIN");
  o.eyeButton = false;
  o.numeric = true;
  auto* dialog = new PinDialog(this, o);
  dialog->setObjectName(QStringLiteral("DeviceRoleDialog"));
  QPointer<PermissionsNotifier> permissions(&ref_.read(permissionsProvider));
  Navigator* nav = &nav_;
  // Compared exactly as typed, unlike the unlock dialogs.
  connect(dialog, &PinDialog::submitted, dialog, [dialog, permissions, nav](const QString& entry) {
    // The dialog is accepted only when the outcome is reported as good. Otherwise it stays open
    // for another try, with the lockout line at hand for the message.
    if (permissions && showPinOutcome(permissions->verifyAdminPin(entry), QStringLiteral("Incorrect PIN!"), nav,
                                      dialog->lockoutLine()))
      dialog->accept();
  });
  QPointer<PermissionsScreen> self(this);
  // After the wait the screen or the notifier may be gone, so both guarded pointers are tested
  // before anything else is touched.
  if (co_await openAndWait(dialog) != QDialog::Accepted || !self || !permissions) co_return;
  const PermissionsSave result = co_await permissions->saveWhileWaited({.activeRole = role});
  if (!self) co_return;
  reportPermissionsSave(result, QStringLiteral("Device role"),
                        QStringLiteral("Device locked to ") + role + QStringLiteral(" mode!"), nav, refusalLine_);
}

}  // namespace tallimor
