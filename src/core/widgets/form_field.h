#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace tallimor {

// A form's message line (a "Required", a note) keeps one line of room while it
// is hidden: the line appearing or clearing moves nothing under it. Call it
// after the line's look is set, as the room is measured in its own font.
void keepLineRoom(QLabel* line);

// A labelled text field with a leading icon, a hint, and an error line under
// it that a form fills after a submit (and clears on the next one).
class FormField : public QWidget {
  Q_OBJECT
 public:
  FormField(const QString& label, const QString& icon, const QString& hint = {}, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return edit_; }
  QString text() const;
  void setText(const QString& text);
  QString label() const;
  void setLabel(const QString& label);
  // An empty text hides the error line.
  void setError(const QString& error);
  QString error() const;
  // The field takes only an amount while typing (see readTypedAmount); a
  // refused key or paste says why under the field, naming `field`, until the
  // next accepted change.
  void takeOnlyAmounts(const QString& field);

 protected:
  // A trailing button inside the field's row (the password's eye).
  QToolButton* addTrailingButton(const QString& glyph, const QString& tip);

 private:
  QLabel* label_;
  QLineEdit* edit_;
  QLabel* error_;
  QWidget* row_;
};

// A FormField whose text is hidden until its eye button shows it.
class PasswordField : public FormField {
  Q_OBJECT
 public:
  explicit PasswordField(const QString& label, const QString& hint = {}, QWidget* parent = nullptr);

  bool textHidden() const;
  void setTextHidden(bool hidden);
  QToolButton* eyeButton() const { return eye_; }

 private:
  QToolButton* eye_;
};

}  // namespace tallimor
