#pragma once

#include "features/bills/screens/today_screen.h"
#include "features/settings/screens/more_screen.h"
#include "features/task_manager/dialogs/task_manager_dialog.h"

namespace tallimor {

class ProviderContainer;

// Where the More page's tiles and the daily task list lead. Kept in one place
// so the management screens of every area meet the shell here and nowhere else.
MoreLinks shellMoreLinks(ProviderContainer& ref);
TaskTargets shellTaskTargets(ProviderContainer& ref);
TodayLinks shellTodayLinks(ProviderContainer& ref);

}  // namespace tallimor
