#pragma once

#include "features/checkout/models/party_hall_cart_model.h"

namespace tallimor {

class ProviderContainer;

// Bills a hall booking with the current cart: the booking becomes the one
// linked to the bill (its advance is deducted there), the cart's earlier
// "Party Hall" lines give way to the booking's charge lines, and the home
// screen turns to its Today page.
void moveBookingToCounter(ProviderContainer& ref, PartyHallCartModel booking);

}  // namespace tallimor
