/*
 * Shows a bill's totals as a two-column grid over a grand total line and a button row. The
 * constructor builds the fixed parts once and leaves the grid empty; display() then empties and
 * refills the grid through addRow() and sets the grand total on each call. addRow() also records
 * its pair in rows_, and rows() returns that list with the grand total added, so what it reports
 * follows what was last drawn.
 */
#include "features/counter/widgets/totals_panel.h"

#include "core/providers/business_settings_provider.h"
#include "core/utils/paise.h"
#include "core/widgets/app_button.h"
#include "features/counter/logic/counter_rules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdlib>

namespace tallimor {
namespace {

QLabel* cell(const QString& text, const char* tone, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  // Plain text keeps a hall name or label containing "<" or "&" from being read as markup.
  l->setTextFormat(Qt::PlainText);
  l->setProperty("tone", QString::fromLatin1(tone));
  return l;
}

}  // namespace

TotalsPanel::TotalsPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("TotalsPanel"));
  setAttribute(Qt::WA_StyledBackground);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(6);
  auto* rowsBox = new QWidget(this);
  grid_ = new QGridLayout(rowsBox);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setVerticalSpacing(2);
  column->addWidget(rowsBox);
  auto* divider = new QFrame(this);
  divider->setObjectName(QStringLiteral("TotalsDivider"));
  divider->setFixedHeight(1);
  column->addWidget(divider);
  auto* grand = new QHBoxLayout;
  auto* grandLabel = cell(QStringLiteral("Grand Total:"), "grand", this);
  grandLabel->setObjectName(QStringLiteral("GrandTotalLabel"));
  grandTotal_ = cell({}, "grand", this);
  grandTotal_->setObjectName(QStringLiteral("GrandTotal"));
  grand->addWidget(grandLabel);
  grand->addStretch();
  grand->addWidget(grandTotal_);
  column->addLayout(grand);
  buttons_ = new QHBoxLayout;
  receipt_ = new AppButton(QStringLiteral("Receipt"), AppButton::Variant::Primary, this);
  receipt_->setObjectName(QStringLiteral("ReceiptButton"));
  // Clicking the button leaves the keyboard focus where it was.
  receipt_->setFocusPolicy(Qt::NoFocus);
  connect(receipt_, &QPushButton::clicked, this, &TotalsPanel::receiptClicked);
  buttons_->addWidget(receipt_, 1);
  column->addLayout(buttons_);
}

void TotalsPanel::addRow(const QString& label, const QString& value, const char* tone) {
  // The next grid row is the number of rows recorded so far, so the grid and rows_ must be cleared
  // together or new rows land in the wrong place.
  const int r = int(rows_.size());
  grid_->addWidget(cell(label, tone, this), r, 0);
  auto* v = cell(value, tone, this);
  v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid_->addWidget(v, r, 1);
  rows_.append({label, value});
}

void TotalsPanel::display(const QList<CartItem>& lines, const CartTotals& t, const BusinessSettingsModel& settings,
                       const std::optional<LinkedHall>& hall) {
  // A handful of rows: rebuilt whole, cheaper than matching them up.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    // takeAt() gives up only the layout item; the label is still a child of the panel and would
    // stay on screen unless deleted too.
    delete item->widget();
    delete item;
  }
  rows_.clear();
  qint64 items = 0;
  // Counts quantities, not lines: two lines of 2 and 3 show 5.
  for (const CartItem& l : lines) items += l.quantity;
  addRow(QStringLiteral("Total Items:"), QString::number(items));
  addRow(QStringLiteral("Subtotal:"), counter::money(t.subtotal));
  for (const counter::TaxRow& row : counter::taxRows(lines, t.gst, settings))
    addRow(row.label, counter::money(row.amount));
  if (t.discount > 0)
    addRow(counter::discountLabel(t, settings), QStringLiteral("-") + counter::money(t.discount), "green");
  const std::pair<const char*, double> fees[] = {{"Delivery Fee:", t.deliveryFee},
                                                 {"Packing Fee:", t.packingFee},
                                                 {"Service Fee:", t.serviceFee},
                                                 {"Others Fee:", t.othersFee}};
  // Works in whole paise so that the comparison below is exact. With a subtotal of 100.00,
  // exclusive GST of 5.25 and nothing else, this is 10525; a grand total of 105.00 is 10500, so
  // the round-off is -25 and reads as minus 0.25.
  qint64 beforeRounding = paiseOf(t.subtotal) + paiseOf(t.exclusiveGst) - paiseOf(t.discount);
  for (const auto& [label, fee] : fees) {
    if (fee > 0) addRow(QString::fromLatin1(label), counter::money(fee));
    beforeRounding += paiseOf(fee);
  }
  // The rows above add up to the grand total only with what the round-off took or gave.
  if (const qint64 roundOff = paiseOf(t.grandTotal) - beforeRounding; roundOff != 0)
    addRow(QStringLiteral("Round Off:"), (roundOff < 0 ? QStringLiteral("-") : QString()) +
                                             counter::money(rupeesOf(std::abs(roundOff))));
  if (hall) {
    addRow(QStringLiteral("Party Hall : ") + hall->hallName, QString(), "purple");
    if (hall->advance > 0)
      addRow(QStringLiteral("Party Hall Advance Paid:"), QStringLiteral("-") + counter::money(hall->advance), "green");
  }
  // The advance affects only the grand total shown here; the round-off above is worked out from
  // t.grandTotal before it. Without a hall, nullopt is passed rather than an advance of zero.
  const std::optional<double> advance = hall ? std::optional<double>(hall->advance) : std::nullopt;
  grandTotal_->setText(counter::money(counter::netGrandTotal(t.grandTotal, advance)));
  receipt_->setEnabled(!lines.isEmpty());
}

QList<QPair<QString, QString>> TotalsPanel::rows() const {
  // A copy, so adding the grand total does not grow rows_ itself.
  auto all = rows_;
  all.append({QStringLiteral("Grand Total:"), grandTotal_->text()});
  return all;
}

}  // namespace tallimor
