#pragma once

#include "core/widgets/in_window_dialog.h"
#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tallimor {

class Navigator;
class ProviderContainer;
class SwitchTile;

// The scan of the device dialog: what it found, by name. Only its CANCEL
// button closes it; a tap beside it or Escape leaves it open.
class ScaleDeviceDialog : public InWindowDialog {
  Q_OBJECT
 public:
  ScaleDeviceDialog(ProviderContainer& ref, QWidget* parent);

  QLabel* message() const { return message_; }
  QListWidget* deviceList() const { return devices_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void refresh();
  ProviderContainer& ref_;
  QLabel* title_;
  QProgressBar* progress_;
  QLabel* message_;
  QListWidget* devices_;
  QPushButton* cancel_;
};

// The page that switches the Bluetooth weighing scale on or off, with its
// set-up guide and the device scan. Every text passes the translation table.
class WeighingMachineScreen : public QWidget {
  Q_OBJECT
 public:
  WeighingMachineScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  SwitchTile* statusTile() const { return status_; }
  QPushButton* footButton() const { return foot_; }
  QToolButton* helpButton() const { return help_; }

 private:
  void refresh();
  void showDeviceList();
  void showHelp();

  ProviderContainer& ref_;
  Navigator& nav_;
  QLabel* title_;
  QToolButton* help_;
  QLabel* icon_;
  SwitchTile* status_;
  QLabel* guideHeading_;
  QList<QPair<QLabel*, QLabel*>> steps_;  // title, description
  QPushButton* foot_;
};

}  // namespace tallimor
