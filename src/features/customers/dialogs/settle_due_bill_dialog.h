#pragma once

#include "features/customers/logic/due_customers.h"

#include "core/widgets/in_window_dialog.h"
#include <functional>

class QLabel;
class QLineEdit;

namespace tallimor {

class AppButton;
class ChoiceChip;
class ProviderContainer;

// Takes a payment against one credit bill, in full or in part, and records it
// in the order store and in the credit bill records.
class SettleDueBillDialog : public InWindowDialog {
  Q_OBJECT
 public:
  struct Bill {
    due_customers::BillRef ref;
    QString customerName;
    QString customerPhone;
    double settledAmount = 0;
    double totalAmount = 0;
  };

  SettleDueBillDialog(ProviderContainer& ref, Bill bill, QWidget* parent);

  const due_customers::Payment& payment() const { return payment_; }
  QString paymentMode() const { return mode_; }
  void setAmountText(const QString& text);
  void chooseMode(const QString& mode);

 signals:
  // After both stores were asked, with the outcome message and whether it was in full.
  void settled(const QString& message, bool full);

 private:
  void refresh();
  void confirm();

  ProviderContainer& ref_;
  Bill bill_;
  QString currency_;
  due_customers::Payment payment_;
  QString mode_ = QStringLiteral("Cash");
  QLineEdit* amount_ = nullptr;
  QLabel* status_ = nullptr;
  AppButton* confirm_ = nullptr;
  QList<ChoiceChip*> modes_;
};

// Opens the dialog over `anchor` and returns at once; the outcome shows as a
// message on `anchor` while it is still shown.
// `changed` runs when the payment starts and when it ends, so the row can say "Settling…".
void showSettleDueBillDialog(ProviderContainer& ref, QWidget* anchor, SettleDueBillDialog::Bill bill,
                             std::function<void()> changed = {});

}  // namespace tallimor
