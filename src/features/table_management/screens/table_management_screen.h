/*
 * Declares the widgets that list the dining area and the forms that add or edit one table or one
 * space. Every screen keeps the ProviderContainer and Navigator as references, so both must
 * outlive it. A form gets its subject as an optional model copied in by value; without one it has
 * nothing to edit and stands for a new entry.
 */
#pragma once

#include "features/table_management/models/table_model.h"

#include <QWidget>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class AppBottomSheet;
class FormField;
class Navigator;
class ProviderContainer;

// The dining area: each space with its tables, and the way to add more.
class TableManagementScreen : public QWidget {
  Q_OBJECT
 public:
  TableManagementScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  // The accessors hand out the screen's own widgets; callers must not delete them or keep them
  // beyond the screen's life.
  QToolButton* addButton() const { return add_; }
  // The listed spaces' titles and, after each, its tables as "  tableNo (shape)".
  QStringList shownLines() const;
  QString emptyText() const;
  void openSpace(int spaceIndex);
  void openTable(const QString& tableId);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  // A reference cannot be reseated, so a screen stays with the container and navigator it was
  // built with.
  ProviderContainer& ref_;
  Navigator& nav_;
  // These pointers have no initializer, so the constructor must set them before anything reads
  // them.
  QStackedWidget* body_;
  QVBoxLayout* list_;
  QToolButton* add_;
  QStringList lines_;
  QList<QWidget*> blocks_;
};

// The choice between a new table and a new space.
AppBottomSheet* showAddTableSpaceBottomSheet(QWidget* anchor, ProviderContainer& ref, Navigator& nav);

// Adds or edits one table; when editing, shows its online-menu QR code.
class ManageTableScreen : public QWidget {
  Q_OBJECT
 public:
  ManageTableScreen(ProviderContainer& ref, Navigator& nav, std::optional<TableModel> table = std::nullopt,
                    QWidget* parent = nullptr);

  FormField* tableNoField() const { return tableNo_; }
  FormField* sizeField() const { return size_; }
  FormField* labelField() const { return label_; }
  QComboBox* shapeBox() const { return shape_; }
  QComboBox* spaceBox() const { return space_; }
  QToolButton* saveButton() const { return save_; }
  QPushButton* downloadButton() const { return download_; }
  QWidget* qrArea() const { return qrArea_; }
  QString qrLink() const;
  bool saving() const { return saving_; }

 private:
  void refreshSpaces();
  void saveTable();

  ProviderContainer& ref_;
  Navigator& nav_;
  // Empty unless the constructor was given a table.
  std::optional<TableModel> table_;
  QString shopId_;
  bool saving_ = false;
  FormField* tableNo_;
  FormField* size_;
  FormField* label_;
  QComboBox* shape_;
  QComboBox* space_;
  QToolButton* save_;
  QWidget* qrSection_;
  // Unlike the other widget pointers, this one and download_ start as null, so qrArea() and
  // downloadButton() return null until they are assigned.
  QWidget* qrArea_ = nullptr;
  QPushButton* download_ = nullptr;
};

// Adds or edits one space.
class ManageSpaceScreen : public QWidget {
  Q_OBJECT
 public:
  ManageSpaceScreen(ProviderContainer& ref, Navigator& nav, std::optional<SpaceModel> space = std::nullopt,
                    QWidget* parent = nullptr);

  FormField* titleField() const { return title_; }
  FormField* uniqueIdField() const { return uniqueId_; }
  QRadioButton* restrictedOnly() const { return restricted_; }
  QPushButton* saveButton() const { return save_; }

 private:
  void saveSpace();

  ProviderContainer& ref_;
  Navigator& nav_;
  // Empty unless the constructor was given a space.
  std::optional<SpaceModel> space_;
  bool saving_ = false;
  FormField* title_;
  FormField* uniqueId_;
  QRadioButton* unrestricted_;
  QRadioButton* restricted_;
  QPushButton* save_;
};

}  // namespace tallimor
