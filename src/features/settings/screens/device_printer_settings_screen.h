#pragma once

#include "features/settings/providers/device_print_settings_provider.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

namespace tallimor {

class AppBar;
class Navigator;
class ProviderContainer;
class SegmentedChoice;
class SwitchTile;

// The ESC/POS choices of this machine for one printer. Every change is stored
// at once; the screen shows whatever the device print settings hold.
class DevicePrinterSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  DevicePrinterSettingsScreen(ProviderContainer& ref, Navigator& nav, const QString& printerName,
                              QWidget* parent = nullptr);

  AppBar* appBar() const { return bar_; }
  QToolButton* removeAction() const { return removeAction_; }
  SegmentedChoice* paperWidthChoice() const { return paper_; }
  SegmentedChoice* contentChoice() const { return content_; }
  SegmentedChoice* modeChoice() const { return mode_; }
  SwitchTile* autoPrintSwitch() const { return autoPrint_; }
  SwitchTile* latinLettersSwitch() const { return latin_; }
  SwitchTile* onlineOrdersSwitch() const { return online_; }
  QComboBox* lineSpacingList() const { return spacing_; }
  QPushButton* testPrintButton() const { return test_; }
  QPushButton* doneButton() const { return done_; }
  QPushButton* removeButton() const { return remove_; }

 private:
  void follow();
  // Stores one change; one the disk refused is said, and the controls go
  // back to what is stored.
  QCoro::Task<> change(DevicePrintSettingsModel::Changes changes);
  void removePrinter();

  ProviderContainer& ref_;
  Navigator& nav_;
  AppBar* bar_ = nullptr;
  QToolButton* removeAction_ = nullptr;
  SegmentedChoice* paper_ = nullptr;
  SegmentedChoice* content_ = nullptr;
  SegmentedChoice* mode_ = nullptr;
  SwitchTile* autoPrint_ = nullptr;
  SwitchTile* latin_ = nullptr;
  SwitchTile* online_ = nullptr;
  QComboBox* spacing_ = nullptr;
  QPushButton* test_ = nullptr;
  QPushButton* done_ = nullptr;
  QPushButton* remove_ = nullptr;
};

}  // namespace tallimor
