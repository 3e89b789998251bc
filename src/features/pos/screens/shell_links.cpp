/*
 * Turns screen classes into builders that the shell's links call with a Navigator when a screen is
 * wanted. Both functions start from placeholder links and replace only the targets that have a
 * real screen here.
 */
#include "features/pos/screens/shell_links.h"

#include "core/widgets/navigator.h"
#include "features/bills/screens/daily_orders_screen.h"
#include "features/customers/screens/customers_screen.h"
#include "features/settings/screens/online_menu_settings_screen.h"

namespace tallimor {

namespace {

// Each call of the builder makes a new screen. The extra arguments are copied into it, but the
// container is held by reference and must outlive every builder.
template <typename Screen, typename... Args>
ScreenBuilder screen(ProviderContainer& ref, Args... args) {
  return [&ref, args...](Navigator& nav) -> QWidget* { return new Screen(ref, nav, args...); };
}

}  // namespace

MoreLinks shellMoreLinks(ProviderContainer& ref) {
  MoreLinks links = MoreLinks::placeholders();
  links.dailyOrders = screen<DailyOrdersScreen>(ref);
  links.onlineMenu = screen<OnlineMenuSettingsScreen>(ref);
  links.customers = screen<CustomersScreen>(ref, 0);
  return links;
}

TaskTargets shellTaskTargets(ProviderContainer& ref) {
  // Made once and copied into the returned function, which hands it any action not matched below,
  // together with the day.
  const TaskTargets fallback = placeholderTaskTargets();
  return [&ref, fallback](const QString& action, const QDate& day) -> ScreenBuilder {
    if (action == QLatin1String("orders")) return screen<DailyOrdersScreen>(ref);
    if (action == QLatin1String("birthdays")) return screen<CustomersScreen>(ref, 0);
    return fallback(action, day);
  };
}

}  // namespace tallimor
