#pragma once

#include "core/widgets/app_dialog.h"
#include "features/receipts/logic/instant_discount.h"

#include <QString>
#include <optional>

class QLabel;

namespace tallimor {

class AppButton;
class FormField;

// Takes an amount off a reopened bill. The figures follow every keystroke;
// APPLY refuses an amount that is not above 0 or exceeds the base and keeps
// the entry. Closes Accepted with the new total and tags, else Rejected.
class InstantDiscountDialog : public AppDialog {
  Q_OBJECT
 public:
  struct Bill {
    double currentGrandTotal = 0;
    std::optional<QString> currentTags;
    bool isBalanceReceipt = false;
    std::optional<double> advancePaid;
    bool showDecimal = true;
  };

  InstantDiscountDialog(QWidget* parent, Bill bill);

  FormField* amountField() const { return amount_; }
  AppButton* applyButton() const { return apply_; }
  // Every figure line shown now, top to bottom.
  QStringList shownLines() const;

  // After APPLY.
  double newGrandTotal() const { return newTotal_; }
  QString newTags() const { return newTags_; }

 private:
  void refresh();
  void tryApply();
  QString money(double v) const;

  Bill bill_;
  InstantDiscountValues values_;
  FormField* amount_ = nullptr;
  AppButton* apply_ = nullptr;
  QLabel* before_ = nullptr;
  QLabel* after_ = nullptr;
  double newTotal_ = 0;
  QString newTags_;
};

}  // namespace tallimor
