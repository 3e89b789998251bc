/*
 * Defines two pieces of shared state for party-hall bills, the booking and the edited details
 * text. Each factory makes its own default-constructed StateNotifier, so setting one leaves the
 * other alone.
 */
#include "features/checkout/providers/party_hall_cart_provider.h"

#include <memory>

namespace tallimor {

const Provider<StateNotifier<std::optional<PartyHallCartModel>>> partyHallCartProvider{
    QStringLiteral("partyHallCartProvider"),
    [](ProviderContainer&) { return std::make_shared<StateNotifier<std::optional<PartyHallCartModel>>>(); }};

const Provider<StateNotifier<std::optional<QString>>> editedPartyHallDetailsProvider{
    QStringLiteral("editedPartyHallDetailsProvider"),
    [](ProviderContainer&) { return std::make_shared<StateNotifier<std::optional<QString>>>(); }};

}  // namespace tallimor
