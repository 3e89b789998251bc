/*
 * Guards an accountant's action behind a dialog and hands the caller a single bool through a
 * coroutine. The kind of guard in force picks the wording and whether a dialog opens at all, while
 * the notifier judges each entry. The PIN variant only fills in the options and leaves the rest to
 * the general one.
 */
#include "features/receipts/widgets/pin_dialogs.h"

#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"

#include <QPointer>

namespace tallimor {

PinDialog::Options adminPasswordStandIn() {
  PinDialog::Options o;
  o.title = QStringLiteral("Admin Authorization");
  o.text = QStringLiteral("No Accountant PIN is set yet. Enter the Shop Admin Password to authorize this action.");
  o.label = QStringLiteral("Admin Password / PIN");
  return o;
}

QString wrongGuardText(bool adminStandIn) {
  return adminStandIn ? QStringLiteral("Incorrect Password / PIN!") : QStringLiteral("Invalid PIN");
}

QCoro::Task<bool> askAccountantGuard(QWidget* parent, ProviderContainer& ref, PinDialog::Options accountant,
                                     QString wrongText, bool askWhenUnset) {
  PermissionsNotifier& permissions = ref.read(permissionsProvider);
  const AccountantGuard guard = permissions.accountantGuard();
  if (guard == AccountantGuard::None && !askWhenUnset) co_return true;
  // Under the admin password both the caller's options and its wrongText are dropped, so the
  // prompt and the refusal speak of the same secret.
  const bool admin = guard == AccountantGuard::AdminPassword;
  auto* dialog = new PinDialog(parent, admin ? adminPasswordStandIn() : accountant);
  const QString wrong = admin ? wrongGuardText(true) : wrongText;
  // The dialog may stay open for long; if the notifier is destroyed meanwhile, the pointer turns
  // null and a submit does nothing.
  QPointer<PermissionsNotifier> checker(&permissions);
  QObject::connect(dialog, &PinDialog::submitted, dialog, [dialog, checker, wrong](const QString& entry) {
    // The stored PIN is read at the moment of the check; the shared check
    // also counts wrong entries, so it cannot be guessed here freely.
    if (checker) dialog->apply(checker->verifyAccountantPin(entry), wrong);
  });
  co_return co_await openAndWait(dialog) == QDialog::Accepted;
}

QCoro::Task<bool> showAccountantPinDialog(QWidget* parent, ProviderContainer& ref) {
  PinDialog::Options options;
  options.title = QStringLiteral("Accountant Authorization");
  options.text = QStringLiteral("Please enter the Accountant PIN to authorize this action.");
  options.label = QStringLiteral("PIN");
  options.numeric = true;
  options.eyeButton = false;
  co_return co_await askAccountantGuard(parent, ref, std::move(options), wrongGuardText(false), false);
}

}  // namespace tallimor
