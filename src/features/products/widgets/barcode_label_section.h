#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include "core/widgets/in_window_dialog.h"
#include <QHash>
#include <QImage>
#include <QWidget>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tallimor {

class ProviderContainer;

// The label set-up: paper, sizes and copies, with a live preview.
class PrintSetupDialog : public InWindowDialog {
  Q_OBJECT
 public:
  PrintSetupDialog(QString itemName, QString price, QString code, QWidget* parent);

  bool isRoll() const { return roll_; }
  int printerWidth() const { return width_; }
  int columns() const { return columns_; }
  int rollCopies() const { return rollCopies_; }
  double labelWidth() const { return labelW_; }
  double labelHeight() const { return labelH_; }
  int dieCutCopies() const { return dieCopies_; }
  // The label as it will be output.
  QImage preview() const;

  QPushButton* rollChoice() const { return rollButton_; }
  QPushButton* dieCutChoice() const { return dieButton_; }
  QComboBox* widthBox() const { return widthBox_; }
  QLineEdit* columnsEdit() const { return columnsEdit_; }
  QLineEdit* rollCopiesEdit() const { return rollCopiesEdit_; }
  QLineEdit* labelWidthEdit() const { return labelWEdit_; }
  QLineEdit* labelHeightEdit() const { return labelHEdit_; }
  QLineEdit* dieCutCopiesEdit() const { return dieCopiesEdit_; }
  QLabel* previewLabel() const { return preview_; }
  QPushButton* printButton() const { return print_; }
  // Pressed: the labels are on their way; no edit of a field turns Print on again.
  void markPrinting();
  // What is refused among the fields of the chosen paper, in red; empty when none.
  QLabel* refusalLabel() const { return refusal_; }

  // The most a label run takes: beyond it a typo would tie the printer up
  // for hours or build a file too large to open.
  static constexpr int kMaxCopies = 500;
  static constexpr int kMaxColumns = 6;
  static constexpr double kMaxWidthMm = 120;
  static constexpr double kMaxHeightMm = 300;

 private:
  bool printing_ = false;
  void redraw();
  // Notes whether `edit`'s text was taken; `refusal` names the field and its range.
  void noteRefusal(QLineEdit* edit, bool taken, const QString& refusal);

  QString name_, price_, code_;
  bool roll_ = true;
  int width_ = 58;
  int columns_ = 2;
  int rollCopies_ = 2;
  double labelW_ = 76;
  double labelH_ = 50.8;
  int dieCopies_ = 1;
  QHash<QLineEdit*, QString> refused_;

  QPushButton* rollButton_;
  QPushButton* dieButton_;
  QFormLayout* sizes_ = nullptr;
  QComboBox* widthBox_;
  QLabel* refusal_ = nullptr;
  QLineEdit* columnsEdit_;
  QLineEdit* rollCopiesEdit_;
  QLineEdit* labelWEdit_;
  QLineEdit* labelHEdit_;
  QLineEdit* dieCopiesEdit_;
  QLabel* preview_;
  QPushButton* print_ = nullptr;
};

// Shown under an editor's barcode field: the code, a PNG download, and
// labels printed on the thermal printer or exported as a PDF.
class BarcodeLabelSection : public QWidget {
  Q_OBJECT
 public:
  BarcodeLabelSection(ProviderContainer& ref, QLineEdit* barcodeField, QString itemName, QString price,
                      QWidget* parent = nullptr);

  // The host's name and price as they change.
  void setItemName(const QString& name);
  void setPrice(const QString& price);
  QString itemName() const { return itemName_; }
  QString price() const { return price_; }

  QLabel* codeLabel() const { return code_; }
  QToolButton* downloadButton() const { return download_; }
  QToolButton* printButton() const { return print_; }
  // The quick label: one roll label on 80 mm paper.
  QImage quickLabel() const;

  QCoro::Task<void> showPrintModal();
  QCoro::Task<void> onLongPressPrint();
  QCoro::Task<void> downloadLabelPng();
  // Prints the label, or exports it as a PDF for a Bluetooth printer that is not connected.
  QCoro::Task<void> directPrintOrExport(QByteArray png, bool feedAndCut, int copies, double widthMm, double heightMm);

 private:
  QString code() const;
  void redraw();
  QCoro::Task<void> sendToThermalPrinter(QByteArray png, bool feedAndCut, int copies, double widthMm, double heightMm);
  QCoro::Task<void> executePdfExport(QByteArray png, int copies, double widthMm, double heightMm);

  ProviderContainer& ref_;
  QLineEdit* field_;
  QString itemName_;
  QString price_;
  QLabel* code_;
  QToolButton* download_;
  QToolButton* print_;
  bool sending_ = false;
};

}  // namespace tallimor
