#pragma once

#include "features/bills/screens/today_screen.h"
#include "features/settings/screens/more_screen.h"
#include "features/task_manager/dialogs/task_manager_dialog.h"

namespace tallimor {

class ProviderContainer;

// Where the More page's tiles and the daily task list lead. Kept in one place
// so the management screens of every area meet the shell here and nowhere else.
// A restricted screen opens only after its permission key is granted (the
// same keys as the More page's tiles); a refusal shows on `refusalOn`.
MoreLinks shellMoreLinks(ProviderContainer& ref);
TaskTargets shellTaskTargets(ProviderContainer& ref, QWidget* refusalOn = nullptr);
TodayLinks shellTodayLinks(ProviderContainer& ref);

}  // namespace tallimor
