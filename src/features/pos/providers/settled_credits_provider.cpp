/*
 * Defines the provider whose factory makes a fresh notifier and loads nothing into it.
 */
#include "features/pos/providers/settled_credits_provider.h"

#include "core/state/provider_container.h"

namespace tallimor {

const Provider<SettledCreditsNotifier> settledCreditsProvider{
    QStringLiteral("settledCreditsProvider"), [](ProviderContainer&) { return std::make_shared<SettledCreditsNotifier>(); }};

}  // namespace tallimor
