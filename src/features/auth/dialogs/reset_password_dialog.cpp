/*
 * Runs the forgotten-password exchange in one dialog whose main button serves both steps. submit()
 * reads step_ to decide whether to ask for a code or to send the code with the new password, and
 * showStep() makes the title, text, visible fields and button label agree with step_. The step
 * moves from 1 to 2 once a code was sent, and never back. Both requests are awaited, so the dialog
 * may be gone when an answer arrives.
 */
#include "features/auth/dialogs/reset_password_dialog.h"

#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tallimor {

ResetPasswordDialog::ResetPasswordDialog(QWidget* parent) : InWindowDialog(parent) {
  setObjectName(QStringLiteral("AppDialog"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  setMinimumWidth(420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("AppDialogTitle"));
  column->addWidget(title_);
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  column->addWidget(text_);
  email_ = new FormField(QStringLiteral("Email Address"), QStringLiteral("\u2709"), {}, this);
  code_ = new FormField(QStringLiteral("6-digit Code"), QStringLiteral("#"), {}, this);
  password_ = new PasswordField(QStringLiteral("New Password"), {}, this);
  column->addWidget(email_);
  column->addWidget(code_);
  column->addWidget(password_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new AppButton(QStringLiteral("Cancel"), AppButton::Variant::Text, this);
  main_ = new AppButton(QString(), AppButton::Variant::Primary, this);
  buttons->addWidget(cancel_);
  buttons->addWidget(main_);
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // The task is dropped here: a QCoro coroutine starts at once and runs on without its caller
  // keeping it.
  connect(main_, &QPushButton::clicked, this, [this] { submit(); });
  showStep();
}

QString ResetPasswordDialog::title() const { return title_->text(); }

void ResetPasswordDialog::showStep() {
  const bool first = step_ == 1;
  title_->setText(first ? QStringLiteral("Reset Password") : QStringLiteral("Verify & Reset"));
  text_->setText(first ? QStringLiteral("Enter your email to receive a verification code.")
                       : QStringLiteral("Enter the code sent to your email and your new password."));
  email_->setVisible(first);
  code_->setVisible(!first);
  password_->setVisible(!first);
  // A button reads a single & as the mark of a shortcut letter, so it is doubled; the title's
  // label has no buddy and shows its & as written.
  main_->setText(first ? QStringLiteral("Send Code") : QStringLiteral("Verify && Reset"));
  adjustSize();
}

// busy_ turns away a second submit(), also one called directly rather than through the button.
void ResetPasswordDialog::setBusy(bool busy) {
  busy_ = busy;
  main_->setBusy(busy);
  cancel_->setEnabled(!busy);
}

QCoro::Task<void> ResetPasswordDialog::submit() {
  if (busy_) co_return;
  // The wait can outlast the dialog, so members are touched after it only when self is still set.
  QPointer<ResetPasswordDialog> self(this);
  QWidget* anchor = parentWidget();
  if (step_ == 1) {
    if (email_->text().trimmed().isEmpty()) co_return;
    setBusy(true);
    const AuthService::Reset r = co_await AuthService().sendResetCode(email_->text());
    if (!self) co_return;
    // Not busy before relabelling: the button puts back the label it had when it went busy.
    setBusy(false);
    if (r.done) {
      step_ = 2;
      showStep();
      SnackBar::show(anchor, QStringLiteral("Verification code sent!"), SnackBar::Kind::Success, 3000);
    } else if (r.error) {
      SnackBar::show(anchor, *r.error, SnackBar::Kind::Error, 4000);
    }
    co_return;
  }
  if (code_->text().isEmpty() || password_->text().isEmpty()) co_return;
  setBusy(true);
  // The e-mail field is hidden in this step but still holds the address typed in the first.
  const AuthService::Reset r =
      co_await AuthService().verifyAndReset(email_->text(), code_->text(), password_->text());
  if (!self) co_return;
  setBusy(false);
  if (r.done) {
    accept();
    // The message is anchored to the parent because accept() closes this dialog, and
    // WA_DeleteOnClose then deletes it.
    SnackBar::show(anchor, QStringLiteral("Password reset successfully! You can now login."), SnackBar::Kind::Success,
                   3000);
  } else if (r.error) {
    SnackBar::show(anchor, *r.error, SnackBar::Kind::Error, 4000);
  }
}

}  // namespace tallimor
