#pragma once

#include "core/state/provider.h"
#include "features/counter/logic/counter_rules.h"
#include "features/counter/providers/cart_provider.h"

#include <QString>

namespace tallimor {

// The customer's name, phone and address that the counter carries into the
// checkout: filled from a bill taken back for editing or a resumed held bill,
// shown and edited by the checkout, cleared when the bill is done.
struct CounterCustomerFields {
  QString name;
  QString phone;
  QString address;

  // A reopened bill's details; an empty value leaves a filled field alone.
  void fillFrom(const DraftCustomerInfo& draft) {
    name = counter::filledField(name, draft.customerName);
    phone = counter::filledField(phone, draft.customerPhone);
    address = counter::filledField(address, draft.address);
  }
  void clear() { *this = {}; }
};

// The one set of fields of the bill being made. Every counter on screen (two
// in combine mode) reads and fills this one, so a resumed customer reaches the
// counter the bill is finished on and leaves none behind for the next bill.
extern const Provider<CounterCustomerFields> counterCustomerFieldsProvider;

}  // namespace tallimor
