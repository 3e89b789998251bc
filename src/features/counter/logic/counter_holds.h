#pragma once

#include <QString>

namespace tallimor {

class ProviderContainer;

// The counter's ways of parking the bill being built, apart from the widgets
// that trigger them. Each answers the message the cashier is shown.
namespace counter_holds {

// Hold: parks the cart under the served table (or "Walk-in") and stops
// serving it. An empty cart parks nothing and answers an empty text.
QString performHold(ProviderContainer& ref);

// Delete all: drops every held bill and the cart; the served table stays.
QString deleteAll(ProviderContainer& ref);

struct TableChoice {
  bool parked = false;  // the cart went on hold for the table
  QString message;
};
// A table chosen in the picker: a cart with lines goes on hold for it, an
// empty cart makes it the served table.
TableChoice chooseTable(ProviderContainer& ref, const QString& fullName);

}  // namespace counter_holds
}  // namespace tallimor
