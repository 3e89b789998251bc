/*
 * Asks the questions that come up around closing a day, each as a coroutine that opens a dialog,
 * suspends until it is answered and returns the answer as a plain value. Nothing is stored here:
 * the caller acts on the amount or the yes or no it gets back.
 */
#include "features/bills/dialogs/day_close_dialogs.h"
#include "features/receipts/widgets/pin_dialogs.h"

#include "core/providers/permissions_provider.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "core/widgets/pin_dialog.h"
#include "features/bills/today/day_cash.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tallimor {

// The result is set only by a Save whose text reads as an amount. An entry without a value keeps
// the dialog open, so the caller gets either a usable number or nothing.
QCoro::Task<std::optional<double>> editDayCash(QWidget* parent, QString label, double current) {
  auto* dialog = new AppDialog(parent, QStringLiteral("Edit ") + label);
  dialog->setObjectName(QStringLiteral("DayCashEditDialog"));
  auto* body = new QWidget(dialog);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 4, 0, 0);
  auto* prefix = new QLabel(activeCurrencySymbol + QLatin1Char(' '), body);
  prefix->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;"));
  auto* field = new QLineEdit(cashEntryStart(current), body);
  field->setObjectName(QStringLiteral("DayCashField"));
  field->setPlaceholderText(QStringLiteral("0"));
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field->setStyleSheet(QStringLiteral("font-size:18px;padding:6px;"));
  row->addWidget(prefix);
  row->addWidget(field, 1);
  auto* bodyColumn = new QWidget(dialog);
  auto* stack = new QVBoxLayout(bodyColumn);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(body);
  // A count that does not read stays in the field with the reason below it.
  auto* problem = new QLabel(bodyColumn);
  problem->setObjectName(QStringLiteral("DayCashError"));
  problem->setStyleSheet(QStringLiteral("color:#c62828;font-size:12px;"));
  keepLineRoom(problem);
  problem->hide();
  stack->addWidget(problem);
  dialog->setBody(bodyColumn);
  dialog->setMinimumWidth(340);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  // Save closes the dialog through the accept() in its handler below, which runs only after the
  // entry has been read.
  AppButton* save = dialog->addCheckedButton(QStringLiteral("Save"), true);
  field->setFocus();
  // This lives in the coroutine's frame, which is kept across the wait, so the handler can fill it
  // by reference.
  std::optional<double> chosen;
  QObject::connect(save, &QPushButton::clicked, dialog, [&chosen, dialog, field, problem, current] {
    const CashEntry entry = readCashEntry(field->text(), current);
    if (!entry.value) {
      problem->setText(entry.error);
      problem->show();
      return;
    }
    chosen = entry.value;
    dialog->accept();
  });
  // The reason goes away at the first change to the text; the new text is judged at the next Save.
  QObject::connect(field, &QLineEdit::textChanged, problem, &QWidget::hide);
  if (co_await openAndWait(dialog) != QDialog::Accepted) co_return std::nullopt;
  co_return chosen;
}

// Any way of closing the dialog other than Proceed counts as a no, so the day is not closed by
// dismissing the warning.
QCoro::Task<bool> confirmCashMismatch(QWidget* parent) {
  auto* dialog = new AppDialog(parent, QStringLiteral("Warning"),
                               QStringLiteral("Amount is missing or extra. Are you sure you want to close the day?"));
  dialog->setObjectName(QStringLiteral("CashMismatchDialog"));
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Proceed"), QDialog::Accepted, true);  // brand red
  co_return co_await openAndWait(dialog) == QDialog::Accepted;
}

// Supplies only the wording and the numeric entry; the comparison with the stored PIN is left to
// askAccountantGuard.
QCoro::Task<bool> askAccountantPinToClose(QWidget* parent, ProviderContainer& ref) {
  PinDialog::Options options;
  options.title = QStringLiteral("Enter Accountant PIN");
  options.hint = QStringLiteral("PIN");
  options.confirmText = QStringLiteral("Unlock");
  options.numeric = true;
  options.eyeButton = false;
  QString wrong = QStringLiteral("Incorrect PIN!");
  co_return co_await askAccountantGuard(parent, ref, std::move(options), std::move(wrong), true);
}

}  // namespace tallimor
