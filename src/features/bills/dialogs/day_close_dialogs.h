#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace tallimor {

class ProviderContainer;

// "Edit <label>": one money field starting at `current` (empty for 0). The
// typed number on "Save" (the current value when it is none); nothing on
// "Cancel".
QCoro::Task<std::optional<double>> editDayCash(QWidget* parent, QString label, double current);

// The warning before a day whose counted cash differs from the expected
// cash is closed; true on "Proceed".
QCoro::Task<bool> confirmCashMismatch(QWidget* parent);

// "Enter Accountant PIN": true once the entry matches the accountant PIN
// (any entry when none is set); a wrong entry keeps the dialog open.
QCoro::Task<bool> askAccountantPinToClose(QWidget* parent, ProviderContainer& ref);

}  // namespace tallimor
