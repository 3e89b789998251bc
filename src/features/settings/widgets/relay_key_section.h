#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tallimor {

// The cloud printing key: made on one till, typed on the others and in the
// back office. It says plainly what printing through the relay without a key
// means, since the phone that names the topic is on every receipt.
class RelayKeySection : public QWidget {
  Q_OBJECT
 public:
  explicit RelayKeySection(QWidget* parent = nullptr);

  QLineEdit* keyField() const { return field_; }
  QPushButton* makeButton() const { return make_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* removeButton() const { return remove_; }
  QLabel* stateText() const { return state_; }
  QLabel* errorText() const { return error_; }

  // Reads the stored key again (another screen or a logout may have changed it).
  void reload();

 private:
  void save();
  void removeKey();
  void showError(const QString& text);

  QLabel* state_ = nullptr;
  QLineEdit* field_ = nullptr;
  QPushButton* make_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* remove_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace tallimor
