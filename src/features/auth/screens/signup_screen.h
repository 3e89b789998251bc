/*
 * Declares the sign-up page, whose accessors hand out the fields and buttons the constructor
 * creates; the widgets belong to the page through Qt's parent chain.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QCheckBox;

namespace tallimor {

class AppButton;
class FormField;
class Navigator;
class PasswordField;
class ProviderContainer;

// Creates a shop account, signs it in and hands over to the set-up form.
class SignupScreen : public QWidget {
  Q_OBJECT
 public:
  SignupScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  FormField* shopNameField() const { return shopName_; }
  FormField* ownerNameField() const { return ownerName_; }
  FormField* emailField() const { return email_; }
  PasswordField* passwordField() const { return password_; }
  QCheckBox* termsBox() const { return terms_; }
  AppButton* createButton() const { return create_; }
  bool isBusy() const { return busy_; }

  // Returns without effect while an earlier run is still waiting for the service.
  QCoro::Task<void> signup();

 private:
  void setBusy(bool busy);
  void showAccountExists();

  ProviderContainer& ref_;
  Navigator& nav_;
  FormField* shopName_;
  FormField* ownerName_;
  FormField* email_;
  PasswordField* password_;
  QCheckBox* terms_;
  AppButton* create_;
  // Set by setBusy() together with the button's look, and read by signup() to turn away a second
  // start.
  bool busy_ = false;
};

}  // namespace tallimor
