#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

namespace tallimor {

class AppButton;
class FieldChecks;
class FormField;
class Navigator;
class PasswordField;
class ProviderContainer;

// Signs a shop in by e-mail, shop code or shop name and password; the demo
// identifiers open the demo instead. Success leaves no way back.
class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  LoginScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  FormField* identifierField() const { return identifier_; }
  PasswordField* passwordField() const { return password_; }
  AppButton* signInButton() const { return signIn_; }
  bool isBusy() const { return busy_; }

  // The sign-in of the button and of Enter in the password field. A second
  // one while the first runs is ignored.
  QCoro::Task<void> login();

 private:
  void setBusy(bool busy);
  void openResetDialog();

  ProviderContainer& ref_;
  Navigator& nav_;
  FormField* identifier_;
  PasswordField* password_;
  AppButton* signIn_;
  FieldChecks* checks_;
  bool busy_ = false;
};

}  // namespace tallimor
