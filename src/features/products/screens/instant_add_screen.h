#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tallimor {

class AppButton;
class ChoiceChip;
class FormField;
class Navigator;
class ProviderContainer;

// The full page on which the cashier bills an item that is not in the
// catalogue: once only, or saved as a new product for later bills.
class InstantAddScreen : public QWidget {
  Q_OBJECT
 public:
  InstantAddScreen(ProviderContainer& ref, Navigator& nav, QString pickerCategory, QWidget* parent = nullptr);

  // For tests and the gallery: the pieces a cashier touches.
  QLineEdit* priceEdit() const { return price_; }
  QLabel* priceError() const { return priceError_; }
  FormField* nameField() const { return name_; }
  FormField* variantField() const { return variant_; }
  QToolButton* variantClear() const { return variantClear_; }
  QList<ChoiceChip*> chips() const { return chips_; }
  QComboBox* categoryBox() const { return category_; }
  QLabel* categoryError() const { return categoryError_; }
  QComboBox* taxBox() const { return tax_; }
  QComboBox* taxTypeBox() const { return taxType_; }
  QCheckBox* saveBox() const { return save_; }
  QFrame* savePanel() const { return savePanel_; }
  AppButton* addButton() const { return add_; }
  QToolButton* closeButton() const { return close_; }
  std::optional<qint64> chosenCategory() const { return chosen_; }
  bool isSaving() const { return saving_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void chooseInitialCategory();
  void refreshCategories();
  void refreshVariant();
  void refreshSavePanel();
  void setSaving(bool saving);
  void closeScreen();
  QCoro::Task<void> addToCart();

  ProviderContainer& ref_;
  Navigator& nav_;
  QString pickerCategory_;
  std::optional<qint64> chosen_;
  bool initialChoiceDone_ = false;
  bool saving_ = false;
  bool filling_ = false;  // the category list is being refilled, not picked from

  QToolButton* close_;
  QLineEdit* price_;
  QLabel* priceError_;
  FormField* name_;
  FormField* variant_;
  QToolButton* variantClear_;
  QList<ChoiceChip*> chips_;
  QComboBox* category_;
  QLabel* categoryState_;
  QLabel* categoryError_;
  QComboBox* tax_;
  QComboBox* taxType_;
  QFrame* savePanel_;
  QCheckBox* save_;
  QLabel* saveTitle_;
  QLabel* saveNote_;
  AppButton* add_;
};

}  // namespace tallimor
