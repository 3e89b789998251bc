#pragma once

#include "features/receipts/logic/receipt_args.h"
#include "features/receipts/logic/receipt_preview_model.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class CustomerDetailsBox;
class KotCard;
class Navigator;
class ReceiptPreviewCard;
class ProviderContainer;
struct ReceiptBuildContext;
struct ReceiptBuildValues;

// One finished or reopened bill and what can be done with it afterwards:
// print, edit, return, cancel or delete, and the way to the next sale.
class ReceiptScreen : public QWidget {
  Q_OBJECT
 public:
  ReceiptScreen(ProviderContainer& ref, Navigator& nav, ReceiptArgs args, QWidget* parent = nullptr);

  const ReceiptArgs& args() const { return args_; }
  double currentGrandTotal() const { return currentGrandTotal_; }
  int loyaltyPoints() const { return loyaltyPoints_; }
  QStringList staffChoices() const;
  // The staff member picked to sign the bill, who the receipt names as cashier.
  std::optional<QString> cashierName() const;
  // The bill as shared and sent by SMS, as the screen shows it now.
  QString billText() const;
  KotCard* kotCard() const { return kot_; }

  // Prints the bill as shown; the outcome appears as a bar while the screen is open.
  QCoro::Task<void> performPrint();
  // The text receipt: shown in a preview, or else handed to the text-device
  // hook and, when that prints nothing, to performPrint.
  QCoro::Task<void> performWebThermalPrint();
  // The printer a print goes to, with the ways on from there; returns at once.
  void showActivePrinterDialog();
  void showThermalReceiptPreviewDialog(const QString& text);

  // For tests and the gallery.
  QPushButton* actionButton(const QString& label) const;
  QToolButton* printButton() const { return print_; }
  QPushButton* newSaleButton() const { return newSale_; }
  ReceiptPreviewCard* previewCard() const { return card_; }
  CustomerDetailsBox* customerDetailsBox() const { return detailsBox_; }
  int previewBuilds() const { return previewMemo_.builds(); }

 signals:
  // A print finished (printed or not); tests wait on it.
  void printFinished(bool printed);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void buildActionBar(QWidget* bar);
  void refreshActions();
  void refreshPreview();
  // The card and the customer box in the body column.
  void buildPreview(QVBoxLayout* bodyColumn);
  void watchPreviewInputs();
  QCoro::Task<void> fetchCustomerPoints();
  QCoro::Task<void> loadStaffNames();
  QCoro::Task<void> backToPos();
  QCoro::Task<void> returnBill();
  QCoro::Task<void> deleteBill();
  QCoro::Task<void> editBill();
  QCoro::Task<void> saveBill();
  QCoro::Task<void> collectBalance();
  void showInstantDiscountDialog();
  // Whether the balance can be collected now: open on the bill as opened and
  // not already collected by a stored balance receipt.
  bool balanceCollectable() const;
  // Sending the bill and the kitchen ticket (receipt_screen_share.cpp).
  QCoro::Task<void> shareBill();
  QCoro::Task<void> smsBill();
  QCoro::Task<void> messageKitchen();
  QString kitchenText() const;
  // Still the page on top: work that ends after the screen closed says nothing.
  bool stillShown() const;
  // The stored order of this bill, or a red "Order not found".
  std::optional<qint64> storedOrderId();
  void startPrint();
  ReceiptBuildContext currentBuildContext() const;
  ReceiptBuildValues currentBuildValues() const;
  void refreshKotCard(const ReceiptBuildValues& values);
  QCoro::Task<void> runActivePrinterDialog();

  ProviderContainer& ref_;
  Navigator& nav_;
  ReceiptArgs args_;
  double currentGrandTotal_;
  std::optional<QString> currentSpecialInstructions_;
  QStringList staffNames_;
  bool loadingStaff_ = true;
  int loyaltyPoints_ = 0;
  bool autoPrintChecked_ = false;
  bool collecting_ = false;
  bool printing_ = false;

  QToolButton* print_ = nullptr;
  QPushButton* newSale_ = nullptr;
  QWidget* actionBar_ = nullptr;
  QComboBox* staff_ = nullptr;
  KotCard* kot_ = nullptr;
  ReceiptPreviewCard* card_ = nullptr;
  CustomerDetailsBox* detailsBox_ = nullptr;
  ReceiptPreviewMemo previewMemo_;
  QString referenceText_;
};

}  // namespace tallimor
