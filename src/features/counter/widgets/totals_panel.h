#pragma once

#include "features/counter/providers/cart_provider.h"

#include <QFrame>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;

namespace tallimor {

class AppButton;
struct BusinessSettingsModel;

// A party-hall booking linked to the bill, as the totals show it.
struct LinkedHall {
  QString hallName;
  double advance = 0;
};

// The foot of the counter: items, subtotal, tax rows, discount, fees, the
// party hall and the grand total, then the row of action buttons.
class TotalsPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TotalsPanel(QWidget* parent = nullptr);

  void display(const QList<CartItem>& lines, const CartTotals& totals, const BusinessSettingsModel& settings,
            const std::optional<LinkedHall>& hall);
  // The row of buttons under the totals (Receipt is built in; later buttons
  // go before it).
  QHBoxLayout* buttonRow() const { return buttons_; }
  AppButton* receiptButton() const { return receipt_; }

  // The rows as shown, label and value, for tests and the gallery.
  QList<QPair<QString, QString>> rows() const;

 signals:
  void receiptClicked();

 private:
  void addRow(const QString& label, const QString& value, const char* tone = "");

  QGridLayout* grid_;
  QLabel* grandTotal_;
  QHBoxLayout* buttons_;
  AppButton* receipt_;
  QList<QPair<QString, QString>> rows_;
};

}  // namespace tallimor
