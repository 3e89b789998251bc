/*
 * Declares the page that edits one category; it holds its own copy of the category until a save,
 * while the container and the navigator are references that must outlive it.
 */
#pragma once

#include "features/products/models/category.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tallimor {

class Navigator;
class ProviderContainer;

// Edits one category: its name, its advance-payment share and its picture.
class EditCategoryScreen : public QWidget {
  Q_OBJECT
 public:
  EditCategoryScreen(ProviderContainer& ref, Navigator& nav, Category category, QWidget* parent = nullptr);

  // For tests: the pieces a person touches.
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* advanceEdit() const { return advance_; }
  QPushButton* pictureBox() const { return picture_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }
  bool isSaving() const { return saving_; }
  bool hasPickedPicture() const { return picked_.has_value(); }

  QCoro::Task<void> pickImage();
  QCoro::Task<void> save();

 private:
  // A picture chosen but not yet sent; the file name goes along with the bytes to the upload.
  struct Picked {
    QByteArray bytes;
    QString fileName;
  };
  void setSaving(bool on);
  void showPicture();

  ProviderContainer& ref_;
  Navigator& nav_;
  Category category_;
  // Address that is shown and saved when no new picture is picked.
  std::optional<QString> imageUrl_;
  // While set, it takes the place of imageUrl_ in the preview and makes save() upload first.
  std::optional<Picked> picked_;
  bool saving_ = false;

  QPushButton* picture_;
  QLineEdit* name_;
  QLineEdit* advance_;
  QPushButton* cancel_;
  QPushButton* save_;
  // Null while the button shows its prompt text.
  QWidget* pictureView_ = nullptr;
};

}  // namespace tallimor
