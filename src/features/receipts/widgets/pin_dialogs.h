#pragma once

#include "core/widgets/pin_dialog.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace tallimor {

class ProviderContainer;

// What asks for the shop admin password while no accountant PIN is set, in
// every place that guards an accountant's action alike.
PinDialog::Options adminPasswordStandIn();
// What a wrong entry says: of the admin password standing in, or of the
// accountant PIN.
QString wrongGuardText(bool adminStandIn);

// Asks for the accountant PIN before an action on a finished bill. True when
// the right PIN was confirmed, or when no accountant PIN is set (then no
// dialog opens); false when the dialog was cancelled or dismissed. The entry
// is compared exactly as typed.
QCoro::Task<bool> showAccountantPinDialog(QWidget* parent, ProviderContainer& ref);

// Asks what authorises an accountant's action: the accountant PIN in the
// caller's words (`accountant`, `wrongText`) once one is set, the admin
// password until then. With neither set the dialog opens only when
// `askWhenUnset`, and then any entry passes.
QCoro::Task<bool> askAccountantGuard(QWidget* parent, ProviderContainer& ref, PinDialog::Options accountant,
                                     QString wrongText, bool askWhenUnset);

}  // namespace tallimor
