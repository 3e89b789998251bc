#pragma once

#include <QCoro/QCoroTask>
#include "core/widgets/in_window_dialog.h"
#include <QString>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tallimor {

class AppButton;
class ChoiceChip;

// A printable pass for a customer's card code, as a Code 128 barcode or a QR
// code with the name and phone; made into a PNG and handed to the share sheet.
class CustomerCodeDialog : public InWindowDialog {
  Q_OBJECT
 public:
  // Refuses a blank code with a message on `context`; otherwise opens the
  // dialog and completes when it closes.
  static QCoro::Task<void> show(QString code, QWidget* context, QString name, QString kind, QString phone);

  CustomerCodeDialog(const QString& code, const QString& name, const QString& phone, const QString& kind,
                     QWidget* parent = nullptr);

  QString selectedType() const { return selectedType_; }
  void selectType(const QString& kind);
  QWidget* card(bool barcode) const { return barcode ? barcodeCard_ : qrCard_; }
  bool isBusy() const { return busy_; }
  // Draws the card shown now into a PNG and shares it; nothing while busy.
  QCoro::Task<void> downloadCurrentImage();
  // Why the last download failed, as shown under its button; empty when it did not.
  QString problem() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildCard(bool barcode);
  void refresh();

  QString code_;
  QString name_;
  QString phone_;
  QString selectedType_;
  bool busy_ = false;
  bool firstShown_ = false;
  QWidget* barcodeCard_ = nullptr;
  QWidget* qrCard_ = nullptr;
  QStackedWidget* cards_ = nullptr;
  ChoiceChip* barcodeChip_ = nullptr;
  ChoiceChip* qrChip_ = nullptr;
  AppButton* download_ = nullptr;
  QLabel* problem_ = nullptr;  // why the last download failed
};

}  // namespace tallimor
