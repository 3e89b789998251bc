/*
 * Lets the user enter a payment against one credit bill, and starts recording it as the dialog
 * closes. The constructor derives payment_ from the bill and builds the widgets. Typing, the quick
 * chips and the mode chips change payment_.amount or mode_ and then call refresh, which redraws
 * the status line and the confirm button from those two. confirm emits settled and closes; the
 * dialog writes to no store itself. showSettleDueBillDialog listens for that signal and starts
 * runSettlement, which awaits settleBill, runs the callback and shows the answer on the anchor.
 */
#include "features/customers/dialogs/settle_due_bill_dialog.h"

#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/number_text.h"
#include "core/utils/typed_amount.h"
#include "core/widgets/app_button.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/delivery_snack.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/typed_over.h"
#include "features/credits/logic/credit_settle.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace tallimor {
namespace {

using due_customers::money;

QLabel* text(const QString& t, const QString& style, QWidget* parent, const char* name = nullptr) {
  auto* l = new QLabel(t, parent);
  // Plain text format shows a customer name holding markup characters as typed, not as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(style);
  if (name) l->setObjectName(QString::fromLatin1(name));
  return l;
}

// The arguments other than ref are taken by value because the coroutine can resume after the
// dialog and its caller are gone. ref stays a reference, so the container must outlive the
// settlement.
QCoro::Task<void> runSettlement(ProviderContainer& ref, QPointer<QWidget> anchor, due_customers::BillRef bill,
                                QString mode, double amount, QString message, std::function<void()> ended) {
  // A named target, not a temporary in the awaited call: this compiler
  // destroys such a temporary twice, releasing the bill number it shares
  // with the rows still on screen.
  const SettleTarget target{bill.billNo, bill.orderId, bill.creditSettlementId, {}};
  const DeliveryAnswer answer = co_await settleBill(ref, target, amount, mode);
  // Runs before the message, so the row is already redrawn when the answer appears. An empty
  // callback is allowed.
  if (ended) ended();
  // The anchor may have been destroyed during the wait; the QPointer is then null instead of
  // dangling.
  showDeliveryAnswer(anchor, answer, message, 3000);
}

}  // namespace

SettleDueBillDialog::SettleDueBillDialog(ProviderContainer& ref, Bill bill, QWidget* parent)
    : InWindowDialog(parent), ref_(ref), bill_(std::move(bill)) {
  setObjectName(QStringLiteral("SettleDueBillDialog"));
  setWindowTitle(QStringLiteral("Settle Credit Bill"));
  setAttribute(Qt::WA_DeleteOnClose);
  setStyleSheet(QStringLiteral("QDialog#SettleDueBillDialog { background: white; }"));
  setMinimumWidth(420);
  // Read once: the amounts keep this currency for as long as the dialog is open.
  currency_ = ref_.read(generalSettingsProvider).state().currency;
  // Must come before the widgets are built, since the summary, the amount field and the quick
  // chips all read payment_.
  payment_ = due_customers::Payment::against(bill_.settledAmount, bill_.totalAmount);

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(22, 18, 22, 18);
  col->setSpacing(10);
  col->addWidget(text(QString::fromUtf8("\u2705 Settle Credit Bill"), QStringLiteral("font-size:18px; font-weight:700;"), this));
  const auto filled = [this](const QString& pattern, const QString& value) {
    QLabel* l = text({}, {}, this);
    setShownText(l, pattern, {value});
    return l;
  };
  // Each of these three rows is left out when its value is empty, so no label stands without a
  // value.
  if (!bill_.customerName.isEmpty()) col->addWidget(filled(QStringLiteral("Customer: %1"), bill_.customerName));
  if (!bill_.customerPhone.isEmpty()) col->addWidget(filled(QStringLiteral("Mobile: %1"), bill_.customerPhone));
  if (!bill_.ref.billNo.isEmpty()) col->addWidget(filled(QStringLiteral("Bill No: %1"), bill_.ref.billNo));

  auto* summary = new QFrame(this);
  summary->setObjectName(QStringLiteral("SettleSummary"));
  // The selector names this frame by id. QLabel is itself a QFrame, so a plain QFrame rule would
  // draw the border round each label inside too.
  summary->setStyleSheet(QStringLiteral("QFrame#SettleSummary { background:#FAFAFA; border:1px solid #EEEEEE; border-radius:10px; }"));
  auto* sum = new QVBoxLayout(summary);
  const auto line = [&](const QString& label, const QString& value, const QString& style, const char* name) {
    auto* row = new QHBoxLayout;
    row->addWidget(text(label, QStringLiteral("border:none;"), summary));
    row->addStretch();
    row->addWidget(text(value, QStringLiteral("border:none;") + style, summary, name));
    sum->addLayout(row);
  };
  // The total and the paid part are shown only when something was really paid before. A settled
  // amount within the tolerance counts as rounding noise, and just the remaining due is listed.
  if (bill_.settledAmount > due_customers::kTolerance) {
    line(QStringLiteral("Original Bill Total:"), money(currency_, bill_.totalAmount), {}, "OriginalTotal");
    line(QStringLiteral("Already Paid:"), money(currency_, bill_.settledAmount), QStringLiteral("color:#2E7D32;"),
         "AlreadyPaid");
    auto* rule = new QFrame(summary);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background:#E0E0E0; border:none;"));
    sum->addWidget(rule);
  }
  line(QStringLiteral("Remaining Due:"), money(currency_, payment_.remaining),
       QStringLiteral("color:#D32F2F; font-size:18px; font-weight:700;"), "RemainingDue");
  col->addWidget(summary);

  QLabel* amountTitle = text({}, QStringLiteral("font-weight:600;"), this);
  setShownText(amountTitle, QStringLiteral("Payment Amount (%1):"), {currency_});
  col->addWidget(amountTitle);
  auto* amountRow = new QHBoxLayout;
  amountRow->addWidget(text(currency_ + QLatin1Char(' '), QStringLiteral("font-weight:700;"), this));
  amount_ = new QLineEdit(this);
  amount_->setObjectName(QStringLiteral("AmountField"));
  amount_->setPlaceholderText(QStringLiteral("Enter paying amount"));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // The field shows two decimals: a remaining due of 100.456 becomes 10045.6, rounds to 10046 and
  // reads 100.46. Only the text is rounded, not payment_.
  amount_->setText(exactNumberText(std::round(payment_.remaining * 100) / 100));
  typedOverWhenEntered(amount_);
  // textEdited fires for typing but not for setText, so filling the field from code does not read
  // the rounded text back into payment_.amount.
  connect(amount_, &QLineEdit::textEdited, this, [this](const QString& t) {
    payment_.amount = readTypedAmount(t, QStringLiteral("the payment amount")).value();
    refresh();
  });
  amountRow->addWidget(amount_, 1);
  col->addLayout(amountRow);

  auto* quick = new QHBoxLayout;
  auto* full = new ChoiceChip(QString(), this);
  setShownText(full, QStringLiteral("Pay Full (%1)"), {money(currency_, payment_.remaining)});
  full->setObjectName(QStringLiteral("PayFull"));
  // The quick chips act as plain buttons: they set an amount once and keep no checked state.
  full->setCheckable(false);
  connect(full, &QPushButton::clicked, this, [this] {
    // Takes the exact remaining due, not the rounded text below. With 100.456 due, reading back
    // 100.46 would ask for slightly more than is owed.
    payment_.amount = payment_.remaining;
    amount_->setText(exactNumberText(std::round(payment_.remaining * 100) / 100));
    refresh();
  });
  quick->addWidget(full);
  // half() may give nothing, and then no half chip is offered. Its value is copied into the click
  // handler, which works because the remaining due is not changed after construction.
  if (const auto half = payment_.half()) {
    auto* halfChip = new ChoiceChip(QString(), this);
    setShownText(halfChip, QStringLiteral("Pay Half (%1)"), {money(currency_, payment_.remaining / 2)});
    halfChip->setObjectName(QStringLiteral("PayHalf"));
    halfChip->setCheckable(false);
    connect(halfChip, &QPushButton::clicked, this, [this, h = *half] {
      payment_.amount = h;
      amount_->setText(exactNumberText(h));
      refresh();
    });
    quick->addWidget(halfChip);
  }
  quick->addStretch();
  col->addLayout(quick);

  status_ = text({}, {}, this, "SettleStatus");
  status_->setWordWrap(true);
  // Room for the longest line, wrapped, inside its padding: the line changes
  // as the amount is typed and moves nothing below it.
  status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * 2 + 20);
  col->addWidget(status_);

  col->addWidget(text(QStringLiteral("Received Payment Mode:"), QStringLiteral("font-weight:600;"), this));
  auto* modes = new QHBoxLayout;
  for (const QString& m : {QStringLiteral("Cash"), QStringLiteral("UPI"), QStringLiteral("Google Pay"), QStringLiteral("Card")}) {
    auto* chip = new ChoiceChip(m, this);
    // refresh finds the chosen chip by this property, so it must hold the same text that
    // chooseMode receives.
    chip->setProperty("paymentMode", m);  // the text is shown translated
    connect(chip, &QPushButton::clicked, this, [this, m] { chooseMode(m); });
    modes_ << chip;
    modes->addWidget(chip);
  }
  modes->addStretch();
  col->addLayout(modes);

  auto* actions = new QHBoxLayout;
  auto* cancel = new AppButton(QStringLiteral("Cancel"), AppButton::Variant::Text, this);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel);
  // Created without words; the refresh at the end of the constructor fills them in.
  confirm_ = new AppButton(QString(), AppButton::Variant::Primary, this);
  confirm_->setObjectName(QStringLiteral("ConfirmButton"));
  connect(confirm_, &QPushButton::clicked, this, &SettleDueBillDialog::confirm);
  // The confirm's words follow the amount: it takes the row's rest, so its
  // width, and Cancel beside it, stay where they are.
  actions->addWidget(confirm_, 1);
  col->addLayout(actions);
  // Must stay last, because refresh uses the chips, status_ and confirm_, which all have to exist
  // by now.
  refresh();
}

// setText alone would leave payment_ unchanged, so textEdited is emitted by hand and the text
// takes the same path as typing, ending in refresh.
void SettleDueBillDialog::setAmountText(const QString& t) {
  amount_->setText(t);
  emit amount_->textEdited(t);
}

// The mode is kept as given, without checking it against the chips; one that matches none leaves
// them all unchecked.
void SettleDueBillDialog::chooseMode(const QString& mode) {
  mode_ = mode;
  refresh();
}

void SettleDueBillDialog::refresh() {
  // The checked state is set from mode_ on every chip, so a click that toggled the chosen chip off
  // is undone and at most one stays checked.
  for (ChoiceChip* chip : modes_) chip->setChecked(chip->property("paymentMode").toString() == mode_);
  const double tolerance = due_customers::kTolerance;
  // The order of the tests matters: too much first, then zero or less, then full, and what is left
  // is partial. With 500 due, an amount is refused only above 500 plus the tolerance, 0 asks for
  // an amount, and 200 counts as partial unless full() accepts it.
  if (payment_.amount > payment_.remaining + tolerance) {
    setShownText(status_, QStringLiteral("Amount cannot exceed remaining due (%1)"), {money(currency_, payment_.remaining)});
    status_->setStyleSheet(QStringLiteral("color:#C62828; background:#FFEBEE; border-radius:8px; padding:8px;"));
  } else if (payment_.amount <= 0) {
    setShownText(status_, QStringLiteral("Please enter an amount greater than 0"), {});
    status_->setStyleSheet(QStringLiteral("color:#C62828; background:#FFEBEE; border-radius:8px; padding:8px;"));
  } else if (payment_.full()) {
    setShownText(status_, QString::fromUtf8("\u2713 Full Settlement \u2014 Bill will be completely closed!"), {});
    status_->setStyleSheet(QStringLiteral("color:#2E7D32; background:#E8F5E9; border-radius:8px; padding:8px;"));
  } else {
    setShownText(status_, QString::fromUtf8("\u26A1 Partial Payment \u2014 Balance %1 will remain due."),
                 {money(currency_, payment_.balance())});
    status_->setStyleSheet(QStringLiteral("color:#8D6E00; background:#FFF8E1; border-radius:8px; padding:8px;"));
  }
  setShownText(confirm_, payment_.full() ? QStringLiteral("Confirm Full Settle (%1)") : QStringLiteral("Confirm Partial (%1)"),
               {money(currency_, payment_.amount)});
  // An amount that fails valid() still appears in the button's words, but the button cannot be
  // pressed.
  confirm_->setEnabled(payment_.valid());
}

void SettleDueBillDialog::confirm() {
  // Tested again here, so that nothing is emitted for an invalid amount however confirm is
  // reached.
  if (!payment_.valid()) return;
  const bool full = payment_.full();
  // The words are fixed now, from the amount and mode at this moment; runSettlement only passes
  // them on once the answer is in.
  const QString message =
      full ? QStringLiteral("Settled ") + money(currency_, payment_.amount) + QStringLiteral(" via ") + mode_ +
                 QStringLiteral(" for ") + bill_.customerName + '!'
           : QStringLiteral("Partially paid ") + money(currency_, payment_.amount) + QStringLiteral(" via ") + mode_ +
                 QStringLiteral(" for ") + bill_.customerName + QStringLiteral("! (Remaining: ") +
                 money(currency_, payment_.balance()) + ')';
  // Emitted before accept, because the listener reads the mode and the amount from this dialog,
  // which is set to delete itself on close.
  emit settled(message, full);
  accept();
}

// The bill is copied into the dialog, and its reference once more into the handler, since both
// outlive this call.
void showSettleDueBillDialog(ProviderContainer& ref, QWidget* anchor, SettleDueBillDialog::Bill bill,
                             std::function<void()> changed) {
  auto* dialog = new SettleDueBillDialog(ref, bill, anchor);
  QPointer<QWidget> target(anchor);
  // With anchor as the context object, the connection ends when the anchor is destroyed.
  QObject::connect(dialog, &SettleDueBillDialog::settled, anchor,
                   [&ref, target, dialog, ref_ = bill.ref, changed](const QString& message, bool) {
                     // Started before changed is called, so the row is redrawn when the settlement
                     // is already under way. changed is also handed over as the ended callback and
                     // so runs a second time when the answer arrives. The task is not awaited,
                     // which lets the dialog close at once.
                     runSettlement(ref, target, ref_, dialog->paymentMode(), dialog->payment().amount, message,
                                   changed);
                     // The row shows "Settling…" while the payment is recorded.
                     if (changed) changed();
                   });
  dialog->open();
}

}  // namespace tallimor
