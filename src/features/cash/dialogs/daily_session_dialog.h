#pragma once

#include "core/widgets/app_dialog.h"

namespace tallimor {

// Asked when a daily product scanned at the counter is already on the bill
// for the morning only: add to that line, or start the evening's.
class DailySessionDialog : public AppDialog {
  Q_OBJECT
 public:
  enum Answer { Cancel = 0, Morning = 1, Evening = 2 };
  DailySessionDialog(QWidget* parent, const QString& baseName);
};

}  // namespace tallimor
