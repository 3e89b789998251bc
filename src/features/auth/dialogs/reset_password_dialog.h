#pragma once

#include <QCoro/QCoroTask>
#include "core/widgets/in_window_dialog.h"

class QLabel;

namespace tallimor {

class AppButton;
class FormField;
class PasswordField;

// The two steps of a forgotten password: an e-mailed code, then the code and
// a new password. Fields start empty each time it opens.
class ResetPasswordDialog : public InWindowDialog {
  Q_OBJECT
 public:
  explicit ResetPasswordDialog(QWidget* parent);

  int step() const { return step_; }
  bool isBusy() const { return busy_; }
  FormField* emailField() const { return email_; }
  FormField* codeField() const { return code_; }
  PasswordField* newPasswordField() const { return password_; }
  AppButton* mainButton() const { return main_; }
  AppButton* cancelButton() const { return cancel_; }
  QString title() const;

  QCoro::Task<void> submit();

 private:
  void showStep();
  void setBusy(bool busy);

  int step_ = 1;
  bool busy_ = false;
  QLabel* title_;
  QLabel* text_;
  FormField* email_;
  FormField* code_;
  PasswordField* password_;
  AppButton* main_;
  AppButton* cancel_;
};

}  // namespace tallimor
