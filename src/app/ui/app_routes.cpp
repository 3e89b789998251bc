#include "core/presentation/app_routes.h"

#include "core/widgets/placeholder_page.h"
#include "features/auth/data/launch_routing.h"
#include "features/auth/screens/auth_selection_screen.h"
#include "features/auth/screens/legal_document_screen.h"
#include "features/auth/screens/login_screen.h"
#include "features/auth/screens/onboarding_screen.h"
#include "features/auth/screens/signup_screen.h"
#include "features/settings/screens/country_selection_screen.h"
#include "features/settings/screens/language_selection_screen.h"

#if __has_include("features/pos/screens/home_screen.h")
#include "features/pos/screens/home_screen.h"
#define TALLIMOR_HAS_HOME_SCREEN 1
#endif

namespace tallimor::routes {

ScreenBuilder home(ProviderContainer& ref) {
#ifdef TALLIMOR_HAS_HOME_SCREEN
  return [&ref](Navigator& nav) -> QWidget* { return new HomeScreen(ref, nav); };
#else
  (void)ref;
  return [](Navigator&) -> QWidget* { return new PlaceholderPage(QStringLiteral("Home")); };
#endif
}

ScreenBuilder onboarding(ProviderContainer& ref) {
  return [&ref](Navigator& nav) -> QWidget* { return new OnboardingScreen(ref, nav); };
}

ScreenBuilder authSelection(ProviderContainer& ref) {
  return [&ref](Navigator& nav) -> QWidget* { return new AuthSelectionScreen(ref, nav); };
}

ScreenBuilder login(ProviderContainer& ref) {
  return [&ref](Navigator& nav) -> QWidget* { return new LoginScreen(ref, nav); };
}

ScreenBuilder signup(ProviderContainer& ref) {
  return [&ref](Navigator& nav) -> QWidget* { return new SignupScreen(ref, nav); };
}

ScreenBuilder legalDocument(const QString& title, const QString& resource) {
  return [title, resource](Navigator& nav) -> QWidget* {
    return new LegalDocumentScreen(title, LegalDocumentScreen::load(resource), nav);
  };
}

ScreenBuilder countrySelection(ProviderContainer& ref, bool isFirstRun) {
  return [&ref, isFirstRun](Navigator& nav) -> QWidget* { return new CountrySelectionScreen(ref, nav, isFirstRun); };
}

ScreenBuilder languageSelection(ProviderContainer& ref, bool isFirstRun) {
  return [&ref, isFirstRun](Navigator& nav) -> QWidget* { return new LanguageSelectionScreen(ref, nav, isFirstRun); };
}

ScreenBuilder forLaunch(ProviderContainer& ref, LaunchRoute route) {
  switch (route) {
    case LaunchRoute::Home: return home(ref);
    case LaunchRoute::Onboarding: return onboarding(ref);
    case LaunchRoute::AuthSelection: break;
  }
  return authSelection(ref);
}

}  // namespace tallimor::routes
