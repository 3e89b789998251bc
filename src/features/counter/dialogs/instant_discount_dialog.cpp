/*
 * Works out and applies an amount taken off a bill that already has a total. Every edit of the
 * amount field runs refresh(), which recomputes values_ from the bill's total, its tags and the
 * typed text, then rewrites the two labels. tryApply() decides on that same values_, so the
 * accepted total is the one last previewed. The bill passed in stays unchanged; the new total and
 * tags are set just before accept() and mean something only after an accepted close.
 */
#include "features/counter/dialogs/instant_discount_dialog.h"

#include "core/utils/paise.h"
#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/shown_texts.h"
#include "features/receipts/logic/receipt_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tallimor {

InstantDiscountDialog::InstantDiscountDialog(QWidget* parent, Bill bill)
    : AppDialog(parent, QStringLiteral("Instant Discount")), bill_(std::move(bill)) {
  setObjectName(QStringLiteral("InstantDiscountDialog"));
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  before_ = new QLabel(body);
  before_->setTextFormat(Qt::PlainText);
  column->addWidget(before_);
  amount_ = new FormField(QStringLiteral("Instant Offer Amount"), QStringLiteral("Rs. "), QString(), body);
  amount_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amount_->takeOnlyAmounts(QStringLiteral("the offer amount"));
  column->addWidget(amount_);
  after_ = new QLabel(body);
  after_->setTextFormat(Qt::PlainText);
  after_->setStyleSheet(QStringLiteral("font-weight: 600; color: #2e7d32;"));
  // The new figures' lines are kept free from the start: APPLY must not move
  // away from the pointer as they appear.
  after_->ensurePolished();
  // The placeholder has as many lines as refresh() can write: the discount and the new total, plus
  // the new balance when a balance receipt carries an advance.
  after_->setText(bill_.isBalanceReceipt && bill_.advancePaid ? QStringLiteral("0\n0\n0") : QStringLiteral("0\n0"));
  after_->setMinimumHeight(after_->sizeHint().height());
  after_->clear();
  after_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(after_);
  setBody(body);
  addButton(QStringLiteral("CANCEL"), QDialog::Rejected);
  apply_ = addCheckedButton(QStringLiteral("APPLY"), true);
  connect(apply_, &QPushButton::clicked, this, [this] { tryApply(); });
  connect(amount_->lineEdit(), &QLineEdit::textChanged, this, [this] {
    // Clears the refusal left by tryApply() as soon as the entry changes.
    amount_->setError(QString());
    refresh();
  });
  setMinimumWidth(360);
  // Fills the figures for the untouched field; it uses both labels and the field, so they must
  // exist by now.
  refresh();
}

QString InstantDiscountDialog::money(double v) const { return QStringLiteral("Rs. ") + formatPrice(v, bill_.showDecimal); }

void InstantDiscountDialog::refresh() {
  values_ = instantDiscountValues(bill_.currentGrandTotal, bill_.currentTags, amount_->text());
  const bool balance = bill_.isBalanceReceipt;
  const bool advance = balance && bill_.advancePaid;
  // Each line is its words in the shown language around its figure.
  const auto line = [](const char* words, const QString& figure) {
    return shownText(QString::fromLatin1(words), {figure});
  };
  QStringList before{line(balance ? "Total Invoice: %1" : "Grand Total: %1", money(values_.base))};
  if (advance) {
    before << line("Advance Paid: %1", money(*bill_.advancePaid));
    // With a base of 500 and an advance of 200 this shows 300; a new total of 450 then gives a new
    // balance of 250 below.
    before << line("Balance Paid: %1", money(values_.base - *bill_.advancePaid));
  }
  before_->setText(before.join(QLatin1Char('\n')));
  QStringList after;
  // Without an amount above 0 the lower label stays blank. Whether the amount may be applied is
  // decided in tryApply().
  if (values_.amount > 0) {
    after << line("Discount: %1", formatFixed(values_.percent, 1) + QStringLiteral("%"));
    after << line(balance ? "New Total Invoice: %1" : "New Grand Total: %1", money(values_.newTotal));
    if (advance) after << line("New Balance Paid: %1", money(values_.newTotal - *bill_.advancePaid));
  }
  after_->setText(after.join(QLatin1Char('\n')));
}

QStringList InstantDiscountDialog::shownLines() const {
  QStringList lines = before_->text().split(QLatin1Char('\n'));
  // Splitting an empty text would give one empty entry, so a blank lower label is left out.
  if (!after_->text().isEmpty()) lines += after_->text().split(QLatin1Char('\n'));
  return lines;
}

// The totals are compared through paiseOf() rather than as raw doubles. An offer equal to the
// balance still passes: a new total of 200 against an advance of 200 is accepted, 199 is refused.
void InstantDiscountDialog::tryApply() {
  // On a balance receipt the advance is already in the drawer: an offer above
  // the balance would store a receipt of negative money, not a discount.
  const bool aboveTheBalance = bill_.isBalanceReceipt && bill_.advancePaid &&
                               paiseOf(values_.newTotal) < paiseOf(*bill_.advancePaid);
  if (!values_.valid() || aboveTheBalance) {
    amount_->setError(QStringLiteral("Invalid offer amount"));
    return;
  }
  newTotal_ = values_.newTotal;
  newTags_ = appliedInstantDiscountTags(bill_.currentTags, values_, bill_.showDecimal);
  accept();
}

}  // namespace tallimor
