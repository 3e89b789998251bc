#pragma once

#include "features/settings/widgets/admin_gate.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class QPushButton;

namespace tallimor {

class Navigator;
class ProviderContainer;

// This computer's device role, the shop admin password and the accountant
// PIN. Shown only after the shop admin password (or once one is set).
class ShopAdminScreen : public AdminGuardedScreen {
  Q_OBJECT
 public:
  ShopAdminScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  QComboBox* roleBox() const { return roleBox_; }
  QPushButton* adminPinButton() const { return adminButton_; }
  QPushButton* accountantPinButton() const { return accountantButton_; }

  QCoro::Task<void> changeAdminPin();
  QCoro::Task<void> setAccountantPin();

 private:
  void refresh();

  QComboBox* roleBox_;
  QPushButton* adminButton_;
  QPushButton* accountantButton_;
};

}  // namespace tallimor
