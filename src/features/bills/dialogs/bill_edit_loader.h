#pragma once

#include "features/receipts/logic/receipt_args.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QWidget;

namespace tallimor {

class ProviderContainer;

// Takes a stored bill back into the counter's cart to be changed, from the
// bills list and from its receipt alike. Asks the accountant PIN; a cart with
// lines is replaced only after a person agrees, and as one undo step. The
// lines go in as billed (two lines of one item stay two), with the bill's
// customer, advance and hall details. `storedId` names the stored bill once
// the PIN is given; nothing stops there. False when nothing was loaded.
QCoro::Task<bool> loadBillForEditing(QWidget* over, ProviderContainer& ref,
                                     std::function<std::optional<qint64>()> storedId, ReceiptArgs bill);

// The question asked before a cart of `lines` lines is replaced, in the
// shown language.
QString replaceCartQuestion(int lines);

}  // namespace tallimor
