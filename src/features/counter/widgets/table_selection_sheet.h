#pragma once

#include "core/widgets/app_bottom_sheet.h"
#include "features/table_management/models/table_model.h"

#include <optional>

namespace tallimor {

class ProviderContainer;

// The table picker. It answers the chosen table's full name (a text), the
// text kAddTable when the cashier wants to set tables up first, or nothing
// when dismissed; the counter decides what the choice does.
class TableSelectionSheet : public AppBottomSheet {
  Q_OBJECT
 public:
  static inline const QString kAddTable = QStringLiteral("\x01add-table");

  TableSelectionSheet(QWidget* parent, ProviderContainer& ref);

 private:
  void rebuild();

  ProviderContainer& ref_;
  std::optional<TableManagementState> shown_;
};

}  // namespace tallimor
