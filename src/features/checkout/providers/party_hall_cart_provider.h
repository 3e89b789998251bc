#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/checkout/models/party_hall_cart_model.h"

#include <QString>
#include <optional>

namespace tallimor {

// The booking riding on the open bill; moving another one replaces it.
extern const Provider<StateNotifier<std::optional<PartyHallCartModel>>> partyHallCartProvider;
// The party-hall text of a billed order taken back for editing.
extern const Provider<StateNotifier<std::optional<QString>>> editedPartyHallDetailsProvider;

}  // namespace tallimor
