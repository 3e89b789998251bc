#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace tallimor {

class AppButton;
class FormField;
class Navigator;
class ProviderContainer;

// The one-time business set-up: name, kind of business and mobile number,
// prefilled from the back end. Completing or skipping opens the home screen
// with no way back.
class OnboardingScreen : public QWidget {
  Q_OBJECT
 public:
  static const QStringList& businessTypes();

  OnboardingScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  FormField* nameField() const { return name_; }
  FormField* phoneField() const { return phone_; }
  QComboBox* typeBox() const { return type_; }
  QLabel* typeError() const { return typeError_; }
  AppButton* completeButton() const { return complete_; }
  QPushButton* skipButton() const { return skip_; }
  bool isLoading() const { return loading_; }

  QCoro::Task<void> completeSetup();
  QCoro::Task<void> skipSetup();

 private:
  QCoro::Task<void> fetchShopDetails();
  void setLoading(bool loading);
  bool validate();

  ProviderContainer& ref_;
  Navigator& nav_;
  FormField* name_;
  FormField* phone_;
  QComboBox* type_;
  QLabel* typeError_;
  AppButton* complete_;
  QPushButton* skip_;
  bool loading_ = false;
  // Fields the user has typed in; the late prefill leaves them alone.
  bool nameTouched_ = false;
  bool phoneTouched_ = false;
};

}  // namespace tallimor
