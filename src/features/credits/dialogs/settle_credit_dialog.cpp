/*
 * Takes a full or partial payment against one credit row and sends it off after closing.
 * figures_.paying is the amount that counts: typing and the quick buttons set it, and redraw()
 * derives the status line, the colours and the confirm button from it and from mode_. The text
 * field is never read back on confirming. confirm() fixes the amount, mode and message, closes the
 * dialog, and starts a coroutine that awaits settleBill and hands the answer to the onSettled
 * callback, so that callback must be set before confirming.
 */
#include "features/credits/dialogs/settle_credit_dialog.h"

#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/number_text.h"
#include "core/utils/typed_amount.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/typed_over.h"

#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace tallimor {
namespace {

// `filled`: words and values, shown in the screens' language.
QLabel* label(const QString& text, const QString& style, QWidget* parent, const FilledText& filled = {}) {
  // When a pattern is given, the filled text replaces `text`, which is why callers with a pattern
  // pass an empty one.
  auto* l = new QLabel(text, parent);
  if (!filled.pattern.isEmpty()) setShownText(l, filled.pattern, filled.args);
  l->setStyleSheet(style);
  l->setWordWrap(true);
  return l;
}

// The exact amount in cents: a due of 99.5 offered as "100" would be refused.
QString fieldText(double v) { return exactNumberText(std::round(v * 100) / 100); }

}  // namespace

// Members are initialised in the order they are declared, so figures_ must read row_: the `row`
// parameter has already been moved from. The currency is read once and stays the same while the
// dialog is open.
SettleCreditDialog::SettleCreditDialog(ProviderContainer& ref, CreditBookRow row, QWidget* parent)
    : InWindowDialog(parent),
      ref_(ref),
      row_(std::move(row)),
      currency_(ref.read(generalSettingsProvider).state().currency),
      figures_(row_.totalAmount, row_.settledAmount) {
  setObjectName(QStringLiteral("SettleCreditDialog"));
  setWindowTitle(QStringLiteral("Settle Credit Bill"));
  setStyleSheet(QStringLiteral("QDialog#SettleCreditDialog { background: white; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 20, 22, 18);
  column->setSpacing(10);

  column->addWidget(label(QStringLiteral("✔  Settle Credit Bill"), "font-size: 18px; font-weight: bold; color: #2E7D32;", this));
  if (!row_.customerName.isEmpty())
    column->addWidget(label({}, "font-size: 14px;", this, {QStringLiteral("Customer: %1"), {row_.customerName}}));
  if (!row_.customerPhone.isEmpty())
    column->addWidget(label({}, "font-size: 13px; color: #555;", this, {QStringLiteral("Mobile: %1"), {row_.customerPhone}}));
  if (!row_.billNo.isEmpty())
    column->addWidget(label({}, "font-size: 13px; color: #555;", this, {QStringLiteral("Bill No: %1"), {row_.billNo}}));

  auto* summary = new QFrame(this);
  summary->setStyleSheet(QStringLiteral("QFrame { background: #FAFAFA; border: 1px solid #E0E0E0; border-radius: 8px; }"
                                        "QLabel { border: none; }"));
  auto* grid = new QGridLayout(summary);
  int line = 0;
  // The breakdown appears only when more than 0.01 was paid before. A bill of 500 with 200 settled
  // lists both amounts above the due; an untouched bill shows the due alone.
  if (row_.settledAmount > 0.01) {
    grid->addWidget(label(QStringLiteral("Original Bill Total:"), "", summary), line, 0);
    // `line` moves on only after the value column, so a caption and its amount share a grid row.
    grid->addWidget(label(creditAmountText(currency_, row_.totalAmount), "", summary), line++, 1, Qt::AlignRight);
    grid->addWidget(label(QStringLiteral("Already Paid:"), "", summary), line, 0);
    grid->addWidget(label(creditAmountText(currency_, row_.settledAmount), "color: #2E7D32;", summary), line++, 1,
                    Qt::AlignRight);
    auto* rule = new QFrame(summary);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    grid->addWidget(rule, line++, 0, 1, 2);
  }
  grid->addWidget(label(QStringLiteral("Remaining Due:"), "font-weight: bold;", summary), line, 0);
  grid->addWidget(label(creditAmountText(currency_, figures_.remainingDue), "font-weight: bold; color: #D32F2F;", summary),
                  line, 1, Qt::AlignRight);
  column->addWidget(summary);

  column->addWidget(label({}, "font-weight: bold;", this, {QStringLiteral("Payment Amount (%1):"), {currency_}}));
  amount_ = new QLineEdit(this);
  amount_->setObjectName(QStringLiteral("payingAmountField"));
  amount_->setPlaceholderText(QStringLiteral("Enter paying amount"));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Only the field's text is set here; the starting figures_.paying comes from the SettleFigures
  // constructor.
  amount_->setText(fieldText(figures_.remainingDue));
  typedOverWhenEntered(amount_);
  auto* amountRow = new QHBoxLayout();
  amountRow->addWidget(label(currency_ + QLatin1Char(' '), "font-size: 16px;", this));
  amountRow->addWidget(amount_, 1);
  column->addLayout(amountRow);
  // An expense leaves the book as a whole: only its full amount is offered.
  const bool wholeOnly = row_.expenseId.has_value();
  // Read-only stops typing, and the half button is left out below, so Pay Full is the one quick
  // choice for an expense.
  amount_->setReadOnly(wholeOnly);
  // textEdited fires for the user's typing but not for setText(), so the quick buttons can fill
  // the field without their amount being parsed back from rounded text. For that reason they must
  // set figures_.paying and call redraw() themselves.
  connect(amount_, &QLineEdit::textEdited, this, [this](const QString& text) {
    figures_.paying = readPayingAmount(text);
    redraw();
  });
  // "1,000" or "5OO" never gets into the field; the line under it says why.
  auto* typing = new TypedAmountValidator(QStringLiteral("the paying amount"), {}, amount_);
  amount_->setValidator(typing);
  connect(amount_, &QLineEdit::inputRejected, this, [this, typing] {
    // A rejected key leaves the field and figures_.paying as they were, so only the status line
    // changes, until the next redraw() writes over it. status_ is created further down, which
    // works because this runs only once the user types.
    status_->setText(typing->refusalOf());
    status_->setStyleSheet(QStringLiteral("color: #D32F2F; font-weight: bold;"));
  });

  auto* quick = new QHBoxLayout();
  auto* payFull = new QPushButton(this);
  setShownText(payFull, QStringLiteral("Pay Full (%1)"), {creditAmountText(currency_, figures_.remainingDue)});
  payFull->setObjectName(QStringLiteral("payFullButton"));
  connect(payFull, &QPushButton::clicked, this, [this] {
    // Takes the due itself, not the field's rounding of it: a due of 99.996 is shown as 100 but
    // paid as 99.996.
    figures_.paying = figures_.remainingDue;
    amount_->setText(fieldText(figures_.remainingDue));
    redraw();
  });
  quick->addWidget(payFull);
  // There is no half button for an expense, or when half() offers no amount.
  if (const auto half = wholeOnly ? std::nullopt : figures_.half()) {
    auto* payHalf = new QPushButton(this);
    setShownText(payHalf, QStringLiteral("Pay Half (%1)"), {creditAmountText(currency_, *half)});
    payHalf->setObjectName(QStringLiteral("payHalfButton"));
    // The half is captured by value, since the optional ends with this if block.
    connect(payHalf, &QPushButton::clicked, this, [this, h = *half] {
      figures_.paying = h;
      amount_->setText(fieldText(h));
      redraw();
    });
    quick->addWidget(payHalf);
  }
  column->addLayout(quick);

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("settleStatus"));
  status_->setWordWrap(true);
  // Room for the longest line, wrapped: the line changes as the amount is
  // typed and moves nothing below it.
  status_->setMinimumHeight(status_->fontMetrics().lineSpacing() * 2 + 4);
  column->addWidget(status_);

  column->addWidget(label(QStringLiteral("Received Payment Mode:"), "font-weight: bold;", this));
  auto* modes = new QHBoxLayout();
  for (const QString& m : kModes) {
    auto* b = new QPushButton(m, this);
    b->setCheckable(true);
    b->setObjectName(QStringLiteral("mode_") + m);
    // redraw() finds the chosen mode by this property, so it does not depend on the words on the
    // button.
    b->setProperty("paymentMode", m);  // the text is shown translated
    connect(b, &QPushButton::clicked, this, [this, m] { choosePaymentMode(m); });
    modes->addWidget(b);
    modeButtons_ << b;
  }
  column->addLayout(modes);

  auto* actions = new QHBoxLayout();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  confirm_ = new QPushButton(this);
  confirm_->setObjectName(QStringLiteral("confirmButton"));
  connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
  actions->addWidget(cancel);
  // The confirm's words follow the amount: it takes the row's rest, so its
  // width, and Cancel beside it, stay where they are.
  actions->addWidget(confirm_, 1);
  column->addLayout(actions);
  setMinimumWidth(420);
  // Must come last: redraw() uses status_, modeButtons_ and confirm_, and it gives the status line
  // and the confirm button their first text.
  redraw();
}

QString SettleCreditDialog::statusText() const { return status_->text(); }

void SettleCreditDialog::choosePaymentMode(const QString& mode) {
  // A name outside kModes is ignored, so mode_, which starts as "Cash", always holds one of the
  // listed modes.
  if (mode == mode_ || !kModes.contains(mode)) return;
  mode_ = mode;
  redraw();
}

void SettleCreditDialog::redraw() {
  // A cent of tolerance absorbs fractions in the stored amounts: with a due of 99.50, paying
  // 99.505 is not marked as over, while 99.52 is. This decides the colour only; whether the
  // payment may be confirmed is up to figures_.valid().
  const bool over = figures_.paying > figures_.remainingDue + 0.01;
  // Red for too much or nothing, green when the bill is cleared, orange for a part payment.
  const QString colour = over || figures_.paying <= 0 ? QStringLiteral("#D32F2F")
                         : figures_.full()            ? QStringLiteral("#2E7D32")
                                                      : QStringLiteral("#EF6C00");
  const FilledText status = figures_.statusLine(currency_);
  setShownText(status_, status.pattern, status.args);
  status_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour));
  for (QPushButton* b : modeButtons_) {
    const bool on = b->property("paymentMode").toString() == mode_;
    // Set on every button, so choosing one mode also releases the one before it.
    b->setChecked(on);
    b->setStyleSheet(on ? QStringLiteral("background: #E8F5E9; color: #1B5E20; border: 2px solid #2E7D32; border-radius: 6px; padding: 6px;")
                        : QStringLiteral("background: white; color: #212121; border: 2px solid #BDBDBD; border-radius: 6px; padding: 6px;"));
  }
  const FilledText confirmWords = figures_.confirmText(currency_);
  setShownText(confirm_, confirmWords.pattern, confirmWords.args);
  confirm_->setEnabled(figures_.valid());
  confirm_->setStyleSheet(figures_.valid()
                              ? QStringLiteral("background: #2E7D32; color: white; border-radius: 6px; padding: 8px 14px;")
                              : QStringLiteral("background: #BDBDBD; color: white; border-radius: 6px; padding: 8px 14px;"));
}

void SettleCreditDialog::confirm() {
  // The same check that enables the button, repeated so that no other route to confirm() can send
  // an invalid amount.
  if (!figures_.valid()) return;
  const double paying = figures_.paying;
  const bool full = figures_.full();
  const QString mode = mode_;
  // Worded now, from the figures being confirmed, because the dialog may be gone when the answer
  // arrives.
  const QString message =
      settleResultMessage(currency_, row_.customerName, paying, mode, full, figures_.balance());
  // The dialog closes before the payment is sent, so an accepted dialog does not mean a recorded
  // payment; that is known only from the answer given to the callback.
  accept();
  // The lambda captures nothing on purpose: captures would die with the temporary lambda at the
  // end of this statement, while parameters are kept in the coroutine's own frame. Row, texts and
  // callback are therefore copies, independent of the dialog. The container is passed by reference
  // and must outlive the wait. Nobody awaits the returned task; the coroutine carries on by
  // itself.
  [](ProviderContainer& ref, CreditBookRow row, double paying, QString mode, QString message,
     std::function<void(const DeliveryAnswer&, const QString&)> done) -> QCoro::Task<void> {
    // Named, never a temporary inside the awaited call: this compiler destroys
    // such a temporary twice and so releases text the rows still share.
    const SettleTarget target = SettleTarget::of(row);
    const DeliveryAnswer answer = co_await settleBill(ref, target, paying, mode);
    // The callback is optional. It runs for every kind of answer with the same message, so the
    // caller must look at the answer before showing it.
    if (done) done(answer, message);
  }(ref_, row_, paying, mode, message, onSettled_);
}

}  // namespace tallimor
