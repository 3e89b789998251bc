#pragma once

#include "core/widgets/app_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;

namespace tallimor {

// The "Add Category" dialog: a name and an advance-payment share. Its "Add"
// leaves it open; the caller's handler decides when it closes.
class AddCategoryDialog : public AppDialog {
  Q_OBJECT
 public:
  explicit AddCategoryDialog(QWidget* parent);
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* advanceEdit() const { return advance_; }
  AppButton* addButton() const { return add_; }
  // The trimmed name and the share (0 when it does not read as a number).
  QString name() const;
  double advance() const;

 private:
  QLineEdit* name_;
  QLineEdit* advance_;
  AppButton* add_;
};

// A round picture of a category: the service's address followed directly by
// the image path; empty without a path or when it does not load.
QWidget* categoryCircle(const std::optional<QString>& imagePath, int side, QWidget* parent);

// A date chosen in a calendar between `first` and `last`; none when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first, QDate last);

}  // namespace tallimor
