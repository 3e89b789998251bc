#pragma once

#include "features/settings/widgets/admin_gate.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class QPushButton;

namespace tallimor {

class Navigator;
class ProviderContainer;
class RefusalLine;

// This computer's device role, the shop admin password and the accountant
// PIN. Shown only after the shop admin password (or once one is set).
class ShopAdminScreen : public AdminGuardedScreen {
  Q_OBJECT
 public:
  ShopAdminScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  QComboBox* roleBox() const { return roleBox_; }
  QPushButton* adminPinButton() const { return adminButton_; }
  QPushButton* accountantPinButton() const { return accountantButton_; }
  // Where a refusal of the back end stays said until the next edit.
  RefusalLine* refusalLine() const { return refusalLine_; }

  QCoro::Task<void> changeAdminPin();
  QCoro::Task<void> setAccountantPin();

 private:
  void refresh();
  QCoro::Task<void> saveRole(QString role);

  RefusalLine* refusalLine_;
  QComboBox* roleBox_;
  QPushButton* adminButton_;
  QPushButton* accountantButton_;
};

}  // namespace tallimor
