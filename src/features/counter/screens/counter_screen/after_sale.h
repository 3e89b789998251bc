#pragma once

#include "features/checkout/logic/bill_effects.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace tallimor {

class Navigator;
class ProviderContainer;

// What the counter does once the checkout stored a bill: the effects with
// their alerts and bars, then the success overlay leading to the receipt.
QCoro::Task<void> finishSale(ProviderContainer& ref, Navigator& nav, BillEffectsInput input);

}  // namespace tallimor
