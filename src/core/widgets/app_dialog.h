#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tallimor {

class AppButton;

// The scaffold of every modal dialog: a title, a text, an optional body and a
// row of buttons at the bottom right. A button made by addButton closes the
// dialog with its result code.
class AppDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AppDialog(QWidget* parent, const QString& title, const QString& text = {});

  // Adds a closing button; the primary one is the default (Enter).
  AppButton* addButton(const QString& text, int result, bool primary = false);
  // Puts `w` between the text and the buttons.
  void setBody(QWidget* w);
  QString text() const;

 private:
  QVBoxLayout* column_;
  QLabel* text_;
  QHBoxLayout* buttons_;
};

}  // namespace tallimor
