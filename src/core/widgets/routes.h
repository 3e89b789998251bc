#pragma once

#include "core/widgets/navigator.h"

#include <QString>

namespace tallimor {

class ProviderContainer;

// Screens named by a route. The program's composition root says how each is
// built (`routes::define`), so a feature opens another feature's screen by its
// name without knowing, or including, how it is made.
namespace routes {

// What a route may need besides the shop's container.
struct RouteArgs {
  QString title;
  QString resource;
  bool isFirstRun = false;
};
using RouteFactory = std::function<ScreenBuilder(ProviderContainer& ref, const RouteArgs& args)>;

inline constexpr char kHome[] = "home";
inline constexpr char kOnboarding[] = "onboarding";
inline constexpr char kAuthSelection[] = "authSelection";
inline constexpr char kLogin[] = "login";
inline constexpr char kSignup[] = "signup";
inline constexpr char kLegalDocument[] = "legalDocument";
inline constexpr char kCountrySelection[] = "countrySelection";
inline constexpr char kLanguageSelection[] = "languageSelection";

// Says how the screen of `name` is built (a later definition replaces one before).
void define(const QString& name, RouteFactory factory);
// The screen of `name`. A name nobody defined builds nothing: the navigator
// shows its error card in the screen's place.
ScreenBuilder named(ProviderContainer& ref, const QString& name, const RouteArgs& args = {});

inline ScreenBuilder home(ProviderContainer& ref) { return named(ref, QLatin1String(kHome)); }
inline ScreenBuilder onboarding(ProviderContainer& ref) { return named(ref, QLatin1String(kOnboarding)); }
inline ScreenBuilder authSelection(ProviderContainer& ref) { return named(ref, QLatin1String(kAuthSelection)); }
inline ScreenBuilder login(ProviderContainer& ref) { return named(ref, QLatin1String(kLogin)); }
inline ScreenBuilder signup(ProviderContainer& ref) { return named(ref, QLatin1String(kSignup)); }
inline ScreenBuilder legalDocument(ProviderContainer& ref, const QString& title, const QString& resource) {
  return named(ref, QLatin1String(kLegalDocument), {title, resource});
}
inline ScreenBuilder countrySelection(ProviderContainer& ref, bool isFirstRun) {
  return named(ref, QLatin1String(kCountrySelection), {{}, {}, isFirstRun});
}
inline ScreenBuilder languageSelection(ProviderContainer& ref, bool isFirstRun) {
  return named(ref, QLatin1String(kLanguageSelection), {{}, {}, isFirstRun});
}

}  // namespace routes

}  // namespace tallimor
