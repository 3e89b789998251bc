#pragma once

#include "core/providers/business_settings_provider.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tallimor {

class AppBar;
class AppDialog;
class FormField;
class Navigator;
class ProviderContainer;
class RefusalLine;
class SettingsRefusalNotice;
class SwitchTile;
class TaxSelectionDialog;

// The owner's form for the bill number prefix, tax, fees, payment modes and
// business switches. Switches and tax choices save at once (with a usable
// prefix); Save waits a while for the upload and then says whether it
// reached the back end. It asks the permission gate itself and closes when
// refused.
class BusinessSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  BusinessSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  // The Save wait: `seconds` shown, one step every `tickMs` (10 and 1000).
  static void setSaveCountdownForTests(int seconds, int tickMs);

  AppBar* appBar() const { return bar_; }
  QLineEdit* prefixField() const;
  QLineEdit* taxField() const;
  QLineEdit* paymentModesField() const;
  QLineEdit* feeField(int i) const;  // delivery, packing, service, others
  QLabel* prefixNote() const { return note_; }
  SwitchTile* switchTile(const QString& title) const;
  QToolButton* saveButton() const { return save_; }
  QToolButton* helpButton() const { return help_; }
  QPushButton* resetButton() const { return reset_; }
  // The tax dialog over this screen (also opened by a press on the tax field).
  TaxSelectionDialog* openTaxDialog();
  AppDialog* saveWaitDialog() const { return wait_; }
  // Where a refusal of the back end stays said until the next edit or Save.
  RefusalLine* refusalLine() const { return refusalLine_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BusinessSettingsModel buildRecord() const;
  void autoSave();
  void follow(const BusinessSettingsModel& m);
  void showLoyalty();
  void openHelp();
  QCoro::Task<void> save();
  QCoro::Task<void> openReset();

  ProviderContainer& ref_;
  Navigator& nav_;
  AppBar* bar_;
  FormField* prefix_;
  FormField* tax_;
  FormField* paymentModes_;
  FormField* fees_[4];
  QString discount_;
  QLabel* note_;
  SwitchTile* roundOff_;
  SwitchTile* enableGst_;
  SwitchTile* tables_;
  SwitchTile* health_;
  SwitchTile* loyalty_;
  QToolButton* save_;
  QToolButton* help_;
  QPushButton* reset_;
  QPointer<AppDialog> wait_;
  bool saving_ = false;
  // The record as the form last sent it: a refusal puts it back in the form.
  std::optional<BusinessSettingsModel> sent_;
  SettingsRefusalNotice* refusals_ = nullptr;
  RefusalLine* refusalLine_ = nullptr;
};

}  // namespace tallimor
