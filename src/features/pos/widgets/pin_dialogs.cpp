/*
 * Puts the accountant PIN check between a caller and its action: the stored PIN state decides
 * whether to ask at all, and the permissions notifier checks each entry.
 */
#include "features/pos/widgets/pin_dialogs.h"

#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/widgets/pin_dialog.h"

#include <QPointer>

namespace tallimor {

QCoro::Task<bool> showAccountantPinDialog(QWidget* parent, ProviderContainer& ref) {
  PermissionsNotifier& permissions = ref.read(permissionsProvider);
  const PermissionsState& s = permissions.state();
  // An unreadable PIN is not the same as none: the dialog still opens then, even if the PIN text
  // is empty.
  if (s.accountantPin.isEmpty() && !s.accountantPinUnreadable) co_return true;
  PinDialog::Options options;
  options.title = QStringLiteral("Accountant Authorization");
  options.text = QStringLiteral("Please enter the Accountant PIN to authorize this action.");
  options.label = QStringLiteral("PIN");
  options.numeric = true;
  options.eyeButton = false;
  auto* dialog = new PinDialog(parent, options);
  // The dialog can stay open for long, so the notifier is watched and not assumed alive. Once it
  // is gone, an entry is not checked and authorizes nothing.
  QPointer<PermissionsNotifier> checker(&permissions);
  QObject::connect(dialog, &PinDialog::submitted, dialog, [dialog, checker](const QString& entry) {
    if (checker) dialog->apply(checker->verifyAccountantPin(entry), QStringLiteral("Invalid PIN"));
  });
  co_return co_await openAndWait(dialog) == QDialog::Accepted;
}

}  // namespace tallimor
