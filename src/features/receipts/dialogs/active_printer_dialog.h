#pragma once

#include "core/widgets/app_dialog.h"
#include "features/receipts/logic/active_printer_info.h"

class QFrame;
class QLabel;

namespace tallimor {

class AppButton;

// Which printer a print will go to and how it is reached, as the printer
// state stood when the dialog opened. Each action closes the dialog with its
// own result; the screen underneath does the work.
class ActivePrinterDialog : public AppDialog {
  Q_OBJECT
 public:
  enum Action { Settings = 10, TestPrint, WebPrinter, PrintReceipt };

  ActivePrinterDialog(const PrinterState& snapshot, QWidget* parent);

  const ActivePrinterInfo& info() const { return info_; }
  QFrame* statusBox() const { return status_; }
  // The content lines, top to bottom (the address line only when there is one).
  QStringList lines() const;
  AppButton* button(Action action) const;

 private:
  ActivePrinterInfo info_;
  QFrame* status_ = nullptr;
  QList<QLabel*> labels_;
  QList<std::pair<Action, AppButton*>> buttons_;
};

}  // namespace tallimor
