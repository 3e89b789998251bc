#pragma once

#include "core/widgets/navigator.h"

namespace tallimor {

class ProviderContainer;
enum class LaunchRoute;

// How the account and first-run screens name the screens they lead to, so
// none of them has to know how the others are built.
namespace routes {
ScreenBuilder home(ProviderContainer& ref);
ScreenBuilder onboarding(ProviderContainer& ref);
ScreenBuilder authSelection(ProviderContainer& ref);
ScreenBuilder login(ProviderContainer& ref);
ScreenBuilder signup(ProviderContainer& ref);
ScreenBuilder legalDocument(const QString& title, const QString& resource);
ScreenBuilder countrySelection(ProviderContainer& ref, bool isFirstRun);
ScreenBuilder languageSelection(ProviderContainer& ref, bool isFirstRun);
ScreenBuilder forLaunch(ProviderContainer& ref, LaunchRoute route);
}  // namespace routes

}  // namespace tallimor
