#pragma once

#include "features/settings/widgets/admin_gate.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallimor {

class AppBar;
class Navigator;
class ProviderContainer;
class RefusalLine;
class SwitchTile;

// Which features each role may open, and which role this computer works
// under. Shown only after the shop admin password (or once one is set).
class PermissionsScreen : public AdminGuardedScreen {
  Q_OBJECT
 public:
  PermissionsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  QComboBox* roleBox() const { return roleBox_; }
  QString editedRole() const { return editedRole_; }
  QList<SwitchTile*> featureSwitches() const { return switches_; }
  QLabel* ownerNote() const { return ownerNote_; }
  QPushButton* setDeviceButton() const { return setDevice_; }
  // Where a refusal of the back end stays said until the next edit.
  RefusalLine* refusalLine() const { return refusalLine_; }

  QCoro::Task<void> confirmDeviceRole();

 private:
  void refresh();
  QCoro::Task<void> saveFeature(QString role, QString featureKey, bool enabled);

  RefusalLine* refusalLine_;
  // Switches pressed whose change is on its way or was refused ("role/key"):
  // they show the person's choice, not the stored rule, until taken.
  QHash<QString, bool> chosen_;
  QString editedRole_ = QStringLiteral("Chef");
  AppBar* bar_;
  QComboBox* roleBox_;
  QLabel* ownerNote_;
  QWidget* switchList_;
  QList<SwitchTile*> switches_;
  QPushButton* setDevice_;
};

}  // namespace tallimor
