#pragma once

#include "features/wallet/models/wallet_model.h"

#include "core/widgets/in_window_dialog.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QVariantMap>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class AppBottomSheet;
class AppButton;
class PinLockoutLine;
class ProviderContainer;

// Adds money to one wallet. What guards the shop's other accountant actions
// is asked first and checked here (the accountant PIN, or the admin password
// while no PIN is set); a refusal that mentions the password goes back to
// that step. Closes with Accepted once the refill was taken (`result()` holds
// the store's answer).
class RefillDialog : public InWindowDialog {
  Q_OBJECT
 public:
  RefillDialog(ProviderContainer& ref, WalletCustomer holder, QWidget* parent = nullptr);
  // The same dialog for a refill the back end refused, listed under `key`:
  // its password was dropped with the refusal, so it asks for it again and
  // sends the refill as it was taken; no amount is asked.
  void sendListedAgain(const QString& key);

  bool onPasswordStep() const;
  QLineEdit* passwordField() const { return password_; }
  QToolButton* eyeButton() const { return eye_; }
  QLineEdit* amountField() const { return amount_; }
  QLineEdit* notesField() const { return notes_; }
  QComboBox* modeBox() const { return mode_; }
  // The quick chip that adds `value` (100, 200, 500, 1000, 2000).
  QWidget* chip(int value) const;
  AppButton* nextButton() const { return next_; }
  AppButton* confirmButton() const { return confirm_; }
  AppButton* cancelButton() const { return cancel_; }
  QString titleText() const;
  // The error box's text; empty while it is hidden.
  QString errorText() const;
  double refilledAmount() const { return refilled_; }
  const QVariantMap& result() const { return result_; }

  void reject() override;

 private:
  void toNextStep();
  void setError(const QString& text);
  void showStep(bool password);
  QCoro::Task<void> confirm();
  QCoro::Task<void> sendAgain();

  ProviderContainer& ref_;
  WalletCustomer holder_;
  QLabel* title_;
  QLabel* passwordLabel_;
  QLabel* passwordText_;
  QLabel* error_;
  PinLockoutLine* lockout_;
  QStackedWidget* steps_;
  QLineEdit* password_;
  QToolButton* eye_;
  QLineEdit* amount_;
  QComboBox* mode_;
  QLineEdit* notes_;
  QList<QWidget*> chips_;
  AppButton* cancel_;
  AppButton* next_;
  AppButton* confirm_;
  bool busy_ = false;
  QString againKey_;
  double refilled_ = 0;
  QVariantMap result_;
};

// The recharge page of one holder, or of the shop when `holder` is none: a
// QR code, the link, and buttons that copy or share it.
class RechargePortalDialog : public InWindowDialog {
  Q_OBJECT
 public:
  RechargePortalDialog(std::optional<WalletCustomer> holder, QWidget* parent = nullptr);
  QString link() const { return link_; }
  QString titleText() const;
  QString introText() const;
  QLabel* qrLabel() const { return qr_; }
  AppButton* copyButton() const { return copy_; }
  AppButton* shareButton() const { return share_; }
  // The message the share button sends.
  QString shareMessage() const;

 private:
  std::optional<WalletCustomer> holder_;
  QString link_;
  QLabel* title_;
  QLabel* intro_;
  QLabel* qr_;
  AppButton* copy_;
  AppButton* share_;
};

// Asks whether to freeze (or unfreeze) a holder's card; true on confirmation.
QDialog* makeFreezeDialog(const WalletCustomer& holder, QWidget* parent);

// The passbook: the holder's movements, newest first, under the balance.
class PassbookView : public QWidget {
  Q_OBJECT
 public:
  PassbookView(ProviderContainer& ref, WalletCustomer holder, QWidget* parent = nullptr);
  QString balanceText() const;
  bool isLoading() const { return loading_; }
  // One entry per movement: label | amount | bill line | date line | balance.
  QStringList rowTexts() const;
  QString emptyText() const;

 private:
  QCoro::Task<void> load();
  void showMoves(const QList<WalletTransaction>& moves);

  ProviderContainer& ref_;
  WalletCustomer holder_;
  QLabel* balance_;
  QVBoxLayout* list_;
  bool loading_ = true;
  QStringList rows_;
  QString empty_;
};

// Opens the passbook as a sheet over `anchor`'s window.
AppBottomSheet* openPassbook(ProviderContainer& ref, const WalletCustomer& holder, QWidget* anchor);

}  // namespace tallimor
