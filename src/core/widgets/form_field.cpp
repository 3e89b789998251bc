/*
 * Builds a column of a label, a boxed row holding icon and line edit, and a message line under it.
 * Text lives in the line edit and the reason in the message line, with no copies kept beside them;
 * setError() is the one place that changes the message and the box's "invalid" property together.
 * PasswordField adds an eye button to the row and switches the line edit's echo mode.
 */
#include "core/widgets/form_field.h"

#include "core/utils/typed_amount.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

FormField::FormField(const QString& label, const QString& icon, const QString& hint, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("FormField"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  label_ = new QLabel(label, this);
  label_->setObjectName(QStringLiteral("FormFieldLabel"));
  column->addWidget(label_);

  row_ = new QWidget(this);
  row_->setObjectName(QStringLiteral("FormFieldBox"));
  row_->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(row_);
  // The field fills the box's height: a press anywhere in the box types.
  row->setContentsMargins(10, 0, 6, 0);
  row->setSpacing(8);
  auto* glyph = new QLabel(icon, row_);
  glyph->setObjectName(QStringLiteral("FormFieldIcon"));
  row->addWidget(glyph);
  edit_ = new QLineEdit(row_);
  edit_->setObjectName(QStringLiteral("FormFieldEdit"));
  edit_->setPlaceholderText(hint);
  edit_->setAccessibleName(label);
  row->addWidget(edit_, 1);
  column->addWidget(row_);

  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("FormFieldError"));
  // Called once the object name is set, since a style rule for that name can change the font the
  // room is measured in.
  keepLineRoom(error_);
  error_->hide();
  column->addWidget(error_);
}

// Works by swapping in a single space, taking the size hint as the least height, and putting the
// text back, so the room is one line even when the text is empty or long. The size policy then
// makes a layout keep that room while the label is hidden.
void keepLineRoom(QLabel* line) {
  // Its room is what a line of text takes in it, measured as it is styled.
  const QString shown = line->text();
  line->ensurePolished();
  line->setText(QStringLiteral(" "));
  line->setMinimumHeight(line->sizeHint().height());
  line->setText(shown);
  QSizePolicy room = line->sizePolicy();
  room.setRetainSizeWhenHidden(true);
  line->setSizePolicy(room);
}

QString FormField::text() const { return edit_->text(); }
void FormField::setText(const QString& text) { edit_->setText(text); }
QString FormField::label() const { return label_->text(); }
void FormField::setLabel(const QString& label) {
  label_->setText(label);
  // The label is a separate widget, so the name screen readers get has to be changed along with
  // it.
  edit_->setAccessibleName(label);
}

void FormField::setError(const QString& error) {
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
  row_->setProperty("invalid", !error.isEmpty());
  row_->style()->unpolish(row_);  // the border follows the property
  row_->style()->polish(row_);
}
QString FormField::error() const { return error_->text(); }

void FormField::takeOnlyAmounts(const QString& field) {
  auto* validator = new TypedAmountValidator(field, {}, this);
  edit_->setValidator(validator);
  connect(edit_, &QLineEdit::inputRejected, this, [this, validator] { setError(validator->refusalOf()); });
  // textEdited fires for the user's changes only, so a setText() from code leaves the message
  // standing. A refused key changes no text and so does not clear the reason it has just set.
  connect(edit_, &QLineEdit::textEdited, this, [this] { setError(QString()); });
}

QToolButton* FormField::addTrailingButton(const QString& glyph, const QString& tip) {
  auto* b = new QToolButton(row_);
  b->setObjectName(QStringLiteral("FormFieldButton"));
  b->setText(glyph);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  // Without focus of its own, the button leaves the cursor in the line edit when it is pressed.
  b->setFocusPolicy(Qt::NoFocus);
  // The cast holds because the constructor gives row_ a QHBoxLayout. The line edit takes the
  // stretch, so buttons line up at the right end in the order they are added.
  static_cast<QHBoxLayout*>(row_->layout())->addWidget(b);
  return b;
}

PasswordField::PasswordField(const QString& label, const QString& hint, QWidget* parent)
    : FormField(label, QStringLiteral("\U0001F512"), hint, parent) {
  eye_ = addTrailingButton(QString(), QStringLiteral("Show or hide the password"));
  eye_->setObjectName(QStringLiteral("PasswordEye"));
  connect(eye_, &QToolButton::clicked, this, [this] { setTextHidden(!textHidden()); });
  // Comes after eye_ is set, as setTextHidden() also writes the button's glyph.
  setTextHidden(true);
}

// The echo mode is the only record of the state, so it also follows a change made directly on the
// line edit.
bool PasswordField::textHidden() const { return lineEdit()->echoMode() == QLineEdit::Password; }

void PasswordField::setTextHidden(bool hidden) {
  lineEdit()->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
  eye_->setText(hidden ? QStringLiteral("\U0001F441") : QStringLiteral("\U0001F648"));
}

}  // namespace tallimor
