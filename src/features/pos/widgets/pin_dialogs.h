#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace tallimor {

class ProviderContainer;

// Asks for the accountant PIN before an action on a finished bill. True when
// the right PIN was confirmed, or when no accountant PIN is set (then no
// dialog opens); false when the dialog was cancelled or dismissed. The entry
// is compared exactly as typed.
QCoro::Task<bool> showAccountantPinDialog(QWidget* parent, ProviderContainer& ref);

}  // namespace tallimor
