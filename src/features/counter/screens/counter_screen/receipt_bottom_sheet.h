#pragma once

#include "core/widgets/app_bottom_sheet.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/checkout/logic/checkout_sheet_rules.h"
#include "features/wallet/models/wallet_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace tallimor {

class AppButton;
class ChoiceChip;
class FormField;
class Navigator;
class ProviderContainer;
class SwitchTile;
struct CounterCustomerFields;

// Where the cashier finishes the bill the counter built: the customer, pickup
// or delivery, an advance, the payment mode and its details. The customer's
// name, phone and address are the counter's own and stay with it when the
// sheet is dismissed. Completing saves the bill, then hands it on through
// billCompleted and closes; what a saved bill changes elsewhere is for
// whoever listens.
class ReceiptBottomSheet : public AppBottomSheet {
  Q_OBJECT
 public:
  ReceiptBottomSheet(ProviderContainer& ref, Navigator& nav, CounterCustomerFields& fields, QWidget* parent);
  ~ReceiptBottomSheet() override;

  // Finds the wallet holder `query` names and shows what was found.
  QCoro::Task<void> lookupWallet(QString query);
  // Runs the completion of the bill (Complete Payment, Enter).
  QCoro::Task<void> completeTransaction();

  // For tests and the gallery.
  std::optional<QString> paymentMode() const { return paymentMode_; }
  QStringList offeredModes() const { return modes_; }
  ChoiceChip* modeChip(const QString& mode) const;
  bool isProcessing() const { return processing_; }
  const std::optional<WalletCustomer>& selectedWallet() const { return selectedWallet_; }
  QLineEdit* nameField() const;
  QLineEdit* phoneField() const;
  QLineEdit* cashField() const;
  QLineEdit* walletField() const;
  QLineEdit* advanceField() const;
  QLabel* changeLine() const { return change_; }
  QLabel* statusLine() const { return status_; }
  QLabel* walletMessage() const { return walletMessage_; }
  QLabel* walletCard() const { return walletCard_; }
  AppButton* completeButton() const { return complete_; }

  // The taken-number bar shows once per run of the program.
  static void resetReusedSequenceAlertForTesting();

 signals:
  // The bill is saved; the sheet closes right after.
  void billCompleted(const tallimor::CompletedBill& bill);

 protected:
  void done(int code) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildForm();
  QWidget* buildCustomer(QWidget* parent);
  QWidget* buildPanel(QWidget* parent);
  QWidget* buildWallet(QWidget* parent);
  void applyStart();
  void refresh();
  void refreshModes();
  void refreshCustomer();
  void refreshPanel(double grandTotal);
  void refreshWallet(double grandTotal);
  void fillSuggestions(QWidget* box, const QList<Customer>& list, bool phoneFirst);
  void placeSuggestions(QWidget* box, QWidget* under, bool shown);
  void selectMode(const std::optional<QString>& mode);
  void onNameChanged();
  void onPhoneChanged();
  void selectCustomer(const Customer& c);
  void holdListeners();
  void onWalletTyped(const QString& text);
  void scanQrCode();
  void addNote(int value);
  void refuse(const CheckoutRefusal& refusal);
  void showTakenNumber(const QString& number);
  bool wedgeKey(QKeyEvent* e);
  QList<Customer> customers() const;
  double grandTotal() const;
  // What a split leaves to pay after both parts typed, never below zero.
  double splitRest(double total) const;

  ProviderContainer& ref_;
  Navigator& nav_;
  CounterCustomerFields& fields_;

  std::optional<QString> paymentMode_;
  bool sendSms_ = true;
  bool isPickup_ = true;
  bool requireAdvance_ = false;
  bool processing_ = false;
  std::optional<WalletCustomer> selectedWallet_;
  bool searchingWallet_ = false;
  // Counts look-ups so only the newest one settles the searching line.
  quint64 walletLookups_ = 0;
  std::optional<QString> walletText_;
  bool showNameSuggestions_ = false;
  bool showPhoneSuggestions_ = false;
  bool selectingCustomer_ = false;
  WedgeReader wedge_;
  CheckoutGuard guard_;
  QStringList modes_;
  bool refreshing_ = false;

  QStackedWidget* stack_;
  FormField* name_;
  FormField* phone_;
  FormField* address_;
  QWidget* nameSuggestions_;
  QWidget* phoneSuggestions_;
  QLabel* phoneNote_;
  QLabel* status_;
  ChoiceChip* pickup_;
  ChoiceChip* delivery_;
  SwitchTile* advanceSwitch_;
  FormField* advance_;
  QWidget* modeRow_;
  QList<ChoiceChip*> chips_;
  QLabel* creditNote_;
  QWidget* panel_;
  QLabel* totals_;
  QLabel* advanceDue_;
  QLabel* creditWarning_;
  QWidget* cashBox_;
  FormField* cash_;
  QLabel* change_;
  QWidget* splitBox_;
  FormField* splitCash_;
  FormField* splitUpi_;
  QLabel* splitRest_;
  QWidget* upiBox_;
  FormField* upiId_;
  FormField* upiName_;
  FormField* merchantId_;
  QWidget* walletBox_;
  FormField* wallet_;
  QLabel* walletSearching_;
  QLabel* walletMessage_;
  QLabel* walletCard_;
  QLabel* walletHint_;
  QCheckBox* sms_;
  AppButton* complete_;
  QTimer* walletDebounce_;
};

}  // namespace tallimor
