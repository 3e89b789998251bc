#pragma once

#include "features/pos/receipt/receipt_args.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace tallimor {

class KotCard;
class Navigator;
class ProviderContainer;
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
  // The bill as shared and sent by SMS, as the screen shows it now.
  QString billText() const;
  KotCard* kotCard() const { return kot_; }

  // Prints the bill as shown; the outcome appears as a bar while the screen is open.
  QCoro::Task<void> performPrint();

  // For tests and the gallery.
  QPushButton* actionButton(const QString& label) const;
  QToolButton* printButton() const { return print_; }
  QPushButton* newSaleButton() const { return newSale_; }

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
  QCoro::Task<void> fetchCustomerPoints();
  QCoro::Task<void> loadStaffNames();
  QCoro::Task<void> backToPos();
  QCoro::Task<void> returnBill();
  QCoro::Task<void> deleteBill();
  QCoro::Task<void> editBill();
  QCoro::Task<void> saveBill();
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
  ReceiptBuildValues currentBuildValues() const;
  void refreshKotCard();

  ProviderContainer& ref_;
  Navigator& nav_;
  ReceiptArgs args_;
  double currentGrandTotal_;
  std::optional<QString> currentSpecialInstructions_;
  QStringList staffNames_;
  bool loadingStaff_ = true;
  int loyaltyPoints_ = 0;
  bool autoPrintChecked_ = false;

  QToolButton* print_ = nullptr;
  QPushButton* newSale_ = nullptr;
  QWidget* actionBar_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* points_ = nullptr;
  QComboBox* staff_ = nullptr;
  QLabel* staffLoading_ = nullptr;
  KotCard* kot_ = nullptr;
};

}  // namespace tallimor
