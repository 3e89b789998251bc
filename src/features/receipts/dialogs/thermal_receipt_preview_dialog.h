#pragma once

#include "core/widgets/in_window_dialog.h"

class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tallimor {

// The text receipt as a text-mode thermal printer would put it on paper:
// one fixed-width face, columns kept, nothing wrapped. It holds the text it
// was opened with and follows no later change of the bill.
class ThermalReceiptPreviewDialog : public InWindowDialog {
  Q_OBJECT
 public:
  ThermalReceiptPreviewDialog(const QString& receipt, QWidget* parent);

  QPlainTextEdit* textView() const { return text_; }
  QPushButton* printButton() const { return print_; }
  QPushButton* closeButton() const { return close_; }
  QToolButton* closeIcon() const { return closeIcon_; }

 signals:
  // The printing hook answered (the dialog stays open either way).
  void printAttempted(bool printed);

 private:
  void print();

  QPlainTextEdit* text_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* close_ = nullptr;
  QToolButton* closeIcon_ = nullptr;
  bool printing_ = false;
};

}  // namespace tallimor
