#pragma once

#include "features/products/logic/quantity_sheet_state.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tallimor {

class ProviderContainer;

// The body of the quantity sheet: variant chips, the total, and either a
// quantity stepper or a weight field, with "EDIT ITEM" and "SELECT" on top.
class QuantitySelectorSheet : public QWidget {
  Q_OBJECT
 public:
  QuantitySelectorSheet(ProviderContainer& ref, const PickerItem& item, const QString& chosenName,
                        QWidget* parent = nullptr);

  // Opens the sheet over `anchor`'s window; it acts on the cart itself.
  static QuantitySelectorSheet* present(ProviderContainer& ref, QWidget* anchor, const PickerItem& item,
                                        const QString& chosenName);

  const QuantitySheetState& state() const { return state_; }
  // Opens the "Enter Quantity" dialog (a tap on the quantity box).
  void openQuantityDialog();

 signals:
  // SELECT or EDIT ITEM: the sheet is done.
  void closeRequested();

 private:
  void select();
  void refresh();

  ProviderContainer& ref_;
  QuantitySheetState state_;
  QList<QPushButton*> chips_;
  QLabel* total_;
  QLabel* unit_;
  QWidget* weightBox_;
  QLineEdit* weight_;
  QLabel* weightError_;
  QPushButton* select_;
  QWidget* stepper_;
  QToolButton* minus_;
  QPushButton* quantity_;
  QToolButton* plus_;
};

}  // namespace tallimor
