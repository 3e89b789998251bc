#pragma once

#include "features/settings/data/shop_profile_editor.h"

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tallimor {

class FormField;
class Navigator;
class ProviderContainer;

// The shop's four contact fields on the back end, and its logo.
class ShopProfileScreen : public QWidget {
  Q_OBJECT
 public:
  ShopProfileScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  FormField* nameField() const { return name_; }
  FormField* phoneField() const { return phone_; }
  FormField* emailField() const { return email_; }
  QPlainTextEdit* addressField() const { return address_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* uploadButton() const { return upload_; }
  QToolButton* logoButton() const { return logo_; }
  bool busy() const;
  // True once the first load has filled the form.
  bool loaded() const { return loaded_; }

 private:
  void setBusy(bool busy);
  void refreshLogo();
  void loadProfile();
  void saveProfile();
  void pickImage();
  ShopContact typed() const;

  ProviderContainer& ref_;
  Navigator& nav_;
  ShopProfileEditor editor_;
  QStackedWidget* stack_;
  QToolButton* logo_;
  QPushButton* upload_;
  FormField* name_;
  FormField* phone_;
  FormField* email_;
  QPlainTextEdit* address_;
  QPushButton* save_;
  bool loaded_ = false;
  // The texts the form was filled with: a Save sends what differs from them.
  ShopContact opened_;
};

}  // namespace tallimor
