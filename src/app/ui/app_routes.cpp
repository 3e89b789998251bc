/*
 * Registers, for each route name, a factory that turns the shop's container and the route's
 * arguments into a ScreenBuilder. Nothing is constructed at registration: the factory runs when a
 * route is asked for, and the builder it returns makes the widget once it is handed a navigator.
 * Values a screen needs from the arguments are therefore copied into the builder, while the
 * container is held by reference and must outlive it.
 */
#include "app/ui/app_routes.h"

#include "core/widgets/placeholder_page.h"
#include "core/widgets/routes.h"
#include "features/auth/screens/auth_selection_screen.h"
#include "features/auth/screens/legal_document_screen.h"
#include "features/auth/screens/login_screen.h"
#include "features/auth/screens/onboarding_screen.h"
#include "features/auth/screens/signup_screen.h"
#include "features/settings/screens/country_selection_screen.h"
#include "features/settings/screens/language_selection_screen.h"

#if __has_include("features/shell/screens/home_screen.h")
#include "features/shell/screens/home_screen.h"
// Set when the home screen's header can be found; without it defineAppRoutes() registers a
// placeholder page under the same route name, so navigation to it still works.
#define TALLIMOR_HAS_HOME_SCREEN 1
#endif

namespace tallimor {

namespace {

// A screen built from the shop's container and the navigator alone.
template <typename Screen>
routes::RouteFactory plain() {
  return [](ProviderContainer& ref, const routes::RouteArgs&) -> ScreenBuilder {
    return [&ref](Navigator& nav) -> QWidget* { return new Screen(ref, nav); };
  };
}

}  // namespace

void defineAppRoutes() {
  using namespace routes;
#ifdef TALLIMOR_HAS_HOME_SCREEN
  define(QLatin1String(kHome), plain<HomeScreen>());
#else
  define(QLatin1String(kHome), [](ProviderContainer&, const RouteArgs&) -> ScreenBuilder {
    return [](Navigator&) -> QWidget* { return new PlaceholderPage(QStringLiteral("Home")); };
  });
#endif
  define(QLatin1String(kOnboarding), plain<OnboardingScreen>());
  define(QLatin1String(kAuthSelection), plain<AuthSelectionScreen>());
  define(QLatin1String(kLogin), plain<LoginScreen>());
  define(QLatin1String(kSignup), plain<SignupScreen>());
  define(QLatin1String(kLegalDocument), [](ProviderContainer&, const RouteArgs& args) -> ScreenBuilder {
    // The title and resource are copied because the arguments are only a reference; the document
    // itself is loaded when the builder runs, not here.
    return [title = args.title, resource = args.resource](Navigator& nav) -> QWidget* {
      return new LegalDocumentScreen(title, LegalDocumentScreen::load(resource), nav);
    };
  });
  define(QLatin1String(kCountrySelection), [](ProviderContainer& ref, const RouteArgs& args) -> ScreenBuilder {
    return [&ref, first = args.isFirstRun](Navigator& nav) -> QWidget* {
      return new CountrySelectionScreen(ref, nav, first);
    };
  });
  define(QLatin1String(kLanguageSelection), [](ProviderContainer& ref, const RouteArgs& args) -> ScreenBuilder {
    return [&ref, first = args.isFirstRun](Navigator& nav) -> QWidget* {
      return new LanguageSelectionScreen(ref, nav, first);
    };
  });
}

}  // namespace tallimor
