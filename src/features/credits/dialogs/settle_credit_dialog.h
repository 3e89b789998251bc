#pragma once

#include "features/credits/logic/credit_settle.h"

#include "core/widgets/in_window_dialog.h"
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallimor {

class ProviderContainer;

// Takes a payment against one credit-book row: the amount (all of the due,
// half of it, or any amount up to it) and the mode it came in.
class SettleCreditDialog : public InWindowDialog {
  Q_OBJECT
 public:
  static inline const QStringList kModes{QStringLiteral("Cash"), QStringLiteral("UPI"), QStringLiteral("Google Pay"),
                                         QStringLiteral("Card")};

  SettleCreditDialog(ProviderContainer& ref, CreditBookRow row, QWidget* parent = nullptr);

  const SettleFigures& figures() const { return figures_; }
  QString paymentMode() const { return mode_; }
  QLineEdit* amountField() const { return amount_; }
  QPushButton* confirmButton() const { return confirm_; }
  QString statusText() const;
  void choosePaymentMode(const QString& mode);

  // Runs once the payment is recorded, queued or refused, even when the
  // dialog is gone by then; the caller guards what it captures. `message` is
  // what to say when the back end took it.
  void onSettled(std::function<void(const DeliveryAnswer& answer, const QString& message)> f) {
    onSettled_ = std::move(f);
  }

 private:
  void redraw();
  void confirm();

  ProviderContainer& ref_;
  CreditBookRow row_;
  QString currency_;
  SettleFigures figures_;
  QString mode_ = QStringLiteral("Cash");
  QLineEdit* amount_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QList<QPushButton*> modeButtons_;
  std::function<void(const DeliveryAnswer&, const QString&)> onSettled_;
};

}  // namespace tallimor
