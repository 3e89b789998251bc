#pragma once

#include "features/products/logic/add_item.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tallimor {

class AppButton;
class FieldChecks;
class FormField;
class Navigator;
class ProviderContainer;

// A card with an icon tile, a title and a check box; while ticked it shows
// its content under it. The content keeps what was typed when it is hidden.
class CheckRow : public QWidget {
  Q_OBJECT
 public:
  CheckRow(const QString& glyph, const QString& colour, const QString& title, QWidget* content, QWidget* parent);
  QCheckBox* box() const { return box_; }
  QString title() const { return title_; }
  bool isTicked() const;

 private:
  QCheckBox* box_;
  QString title_;
  QWidget* content_;
};

// The full page that creates a new item: one product (Simple mode) or one
// product per variant line (Advance mode).
class AddItemScreen : public QWidget {
  Q_OBJECT
 public:
  AddItemScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  // The form as it would be saved now.
  add_item::Form form() const;

  // For tests: the pieces a person touches.
  QPushButton* saveButton() const { return save_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* imageBox() const { return imageBox_; }
  FormField* nameField() const { return name_; }
  FormField* priceField() const { return price_; }
  FieldChecks* checks() const { return checks_; }
  QWidget* categoryCard() const { return categoryCard_; }
  QLabel* categoryValue() const { return categoryValue_; }
  QWidget* sellModeCard() const { return sellCard_; }
  QLabel* sellModeValue() const { return sellValue_; }
  QWidget* weightRow() const { return weightRow_; }
  QLineEdit* weightEdit() const { return weight_; }
  QPushButton* unitButton(const QString& unit) const;
  QPushButton* modeButton(bool advance) const { return advance ? advanceMode_ : simpleMode_; }
  QWidget* simpleBox() const { return simpleBox_; }
  QWidget* advanceBox() const { return advanceBox_; }
  QCheckBox* autoStockBox() const { return autoStock_; }
  CheckRow* row(const QString& title) const;
  QLineEdit* barcodeEdit() const { return barcode_; }
  QPushButton* scanButton() const { return scan_; }
  QPushButton* expiryTile() const { return expiryTile_; }
  QLineEdit* taxEdit() const { return tax_; }
  QCheckBox* includeTaxBox() const { return include_; }
  QCheckBox* excludeTaxBox() const { return exclude_; }
  QPlainTextEdit* notesEdit() const { return notes_; }
  QLineEdit* tagsEdit() const { return tags_; }
  QPushButton* manageModifiersButton() const { return manageModifiers_; }
  QPushButton* addVariantButton() const { return addVariant_; }
  QList<QWidget*> variantCards() const { return cards_; }
  bool isSaving() const { return saving_; }

  // Opens the add-variant sheet for a new line, or for the line at `editIndex`.
  QCoro::Task<void> showAddVariantSheet(std::optional<int> editIndex = std::nullopt);
  QCoro::Task<void> saveItem();

 private:
  void setMode(bool advance);
  void setSellMode(const QString& mode);
  void setUnit(const QString& unit);
  void redraw();
  void rebuildCards();
  void setCategory(const Category& c);
  QCoro::Task<void> pickImage();
  QCoro::Task<void> selectExpiryDate();
  QCoro::Task<void> scanBarcode();
  QCoro::Task<void> showUnitSelection();
  QCoro::Task<void> showCategorySelection();
  void closeScreen();

  ProviderContainer& ref_;
  Navigator& nav_;
  std::optional<Category> category_;
  QString sellMode_ = add_item::kSellByUnit;
  QString unit_ = QStringLiteral("kg");
  bool advance_ = false;
  std::optional<QString> image_;
  QList<add_item::VariantLine> lines_;
  // Lines this form has created already, with the item name and category they
  // were created under: a save pressed again after a partial failure creates
  // only the rest.
  QList<add_item::VariantLine> created_;
  QString createdUnder_;
  std::optional<QString> expiryDate_;
  bool saving_ = false;

  QPushButton* close_;
  QPushButton* save_;
  QPushButton* imageBox_;
  FormField* name_;
  QWidget* categoryCard_;
  QLabel* categoryValue_;
  QWidget* sellCard_;
  QLabel* sellValue_;
  QWidget* weightRow_;
  QLineEdit* weight_;
  QPushButton* kg_;
  QPushButton* g_;
  QPushButton* simpleMode_;
  QPushButton* advanceMode_;
  QWidget* simpleBox_;
  QWidget* advanceBox_;
  FormField* price_;
  FieldChecks* checks_ = nullptr;
  QCheckBox* autoStock_;
  QList<CheckRow*> rows_;
  QLineEdit* barcode_;
  QPushButton* scan_;
  QPushButton* expiryTile_;
  QLineEdit* tax_;
  QCheckBox* include_;
  QCheckBox* exclude_;
  QPlainTextEdit* notes_;
  QLineEdit* tags_;
  QPushButton* manageModifiers_;
  QWidget* previewHolder_;
  QVBoxLayout* cardsColumn_;
  QList<QWidget*> cards_;
  QPushButton* addVariant_;
};

}  // namespace tallimor
