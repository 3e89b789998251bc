#pragma once

#include <QObject>

class QHBoxLayout;

namespace tallimor {

class AppButton;
class Navigator;
class ProviderContainer;

// The counter's Hold and Table buttons, placed before Receipt in its button
// row. Hold parks the cart (a long press offers to drop every held bill);
// Table names the served table and opens the table picker.
class CounterHoldButtons : public QObject {
  Q_OBJECT
 public:
  CounterHoldButtons(ProviderContainer& ref, Navigator& nav, QHBoxLayout* row, QWidget* anchor);

  AppButton* holdButton() const { return hold_; }
  AppButton* tableButton() const { return table_; }

  void performHold();
  void confirmDeleteHoldItems();
  void showTableSelectionSheet();

 private:
  void refreshTable();

  ProviderContainer& ref_;
  Navigator& nav_;
  QWidget* anchor_;
  AppButton* hold_;
  AppButton* table_;
};

}  // namespace tallimor
