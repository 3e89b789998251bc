/*
 * Wraps either a one-line edit or a multi-line one under a label, chosen once in the constructor.
 * Exactly one of the two edit pointers is set there, and the text, label and hint calls pick the
 * live one by testing `line_`. The multi-line edit sizes itself: a change in its document's size
 * runs `fitHeight`, which fixes a new height within the line limit. The optional check box passes
 * its toggles on through the field's own signal.
 */
#include "core/widgets/labelled_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtMath>
#include <QTextDocument>
#include <QVBoxLayout>

namespace tallimor {

namespace {
// The rules match by object name, so the edits must keep the names the constructor gives them. The
// 40 px of a one-line field is 26 of content, 6 + 6 of padding and 1 + 1 of border.
const char* kStyle =
    "QLabel#LabelledTextFieldLabel { color: #616161; font-size: 13px; }"
    "QLineEdit#LabelledTextFieldEdit, QPlainTextEdit#LabelledTextFieldEdit { background: white;"
    " border: 1px solid #BDBDBD; border-radius: 8px; padding: 6px 8px; font-size: 14px; }"
    // A field is a target like a button: a finger's 40 px.
    "QLineEdit#LabelledTextFieldEdit { min-height: 26px; }"
    "QLineEdit#LabelledTextFieldEdit:focus, QPlainTextEdit#LabelledTextFieldEdit:focus { border-color: #1E88E5; }";
}

LabelledTextField::LabelledTextField(const QString& label, const QString& hint, Lines lines, int maxLines,
                                     QWidget* parent)
    : QWidget(parent), maxLines_(maxLines) {
  setObjectName(QStringLiteral("LabelledTextField"));
  setStyleSheet(QString::fromLatin1(kStyle));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  label_ = new QLabel(label, this);
  label_->setObjectName(QStringLiteral("LabelledTextFieldLabel"));
  label_->setTextFormat(Qt::PlainText);
  column->addWidget(label_);
  if (lines == Lines::Single) {
    line_ = new QLineEdit(this);
    line_->setObjectName(QStringLiteral("LabelledTextFieldEdit"));
    line_->setPlaceholderText(hint);
    line_->setAccessibleName(label);
    column->addWidget(line_);
  } else {
    multi_ = new QPlainTextEdit(this);
    multi_->setObjectName(QStringLiteral("LabelledTextFieldEdit"));
    multi_->setPlaceholderText(hint);
    multi_->setAccessibleName(label);
    // Tab moves on to the next widget instead of typing a tab character.
    multi_->setTabChangesFocus(true);
    multi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The plain text layout measures its document in lines, wrapped ones included.
    connect(multi_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &LabelledTextField::fitHeight);
    column->addWidget(multi_);
    fitHeight();
  }
}

QString LabelledTextField::text() const { return line_ ? line_->text() : multi_->toPlainText(); }

void LabelledTextField::setText(const QString& text) {
  if (line_) line_->setText(text);
  else multi_->setPlainText(text);
}

void LabelledTextField::setLabel(const QString& label) {
  label_->setText(label);
  if (line_) line_->setAccessibleName(label);
  else multi_->setAccessibleName(label);
}

QString LabelledTextField::label() const { return label_->text(); }

void LabelledTextField::setHint(const QString& hint) {
  if (line_) line_->setPlaceholderText(hint);
  else multi_->setPlaceholderText(hint);
}

// A one-line field ignores this. The option is a copy, so it has to be set back on the document;
// its other settings stay as they were.
void LabelledTextField::setJustified(bool justified) {
  if (!multi_) return;
  QTextOption option = multi_->document()->defaultTextOption();
  option.setAlignment(justified ? Qt::AlignJustify : Qt::AlignLeft);
  multi_->document()->setDefaultTextOption(option);
}

// A second call returns the first box as it is and ignores the new label.
QCheckBox* LabelledTextField::addCheckBox(const QString& label) {
  if (check_) return check_;
  check_ = new QCheckBox(label, this);
  check_->setCursor(Qt::PointingHandCursor);
  check_->setMinimumHeight(40);
  // As wide as its text: a press beside it is no press on it.
  static_cast<QVBoxLayout*>(layout())->addWidget(check_, 0, Qt::AlignLeft);
  connect(check_, &QCheckBox::toggled, this, &LabelledTextField::checkToggled);
  return check_;
}

// Counts whole rows: a 70 px viewport with 17 px lines gives 4. The inner `qMax` keeps a line
// height of zero out of the division.
int LabelledTextField::visibleLines() const {
  if (!multi_) return 1;
  const int lineHeight = multi_->fontMetrics().lineSpacing();
  return qMax(1, multi_->viewport()->height() / qMax(1, lineHeight));
}

// Empty text still gets one row. With `maxLines_` at 4, text that wraps to 7 rows gets the height
// of 4; with 0 it gets all 7.
void LabelledTextField::fitHeight() {
  int rows = qMax(1, qCeil(multi_->document()->documentLayout()->documentSize().height()));
  if (maxLines_ > 0) rows = qMin(rows, maxLines_);
  const int frame = multi_->contentsMargins().top() + multi_->contentsMargins().bottom() +
                    int(multi_->document()->documentMargin() * 2) + 14;
  multi_->setFixedHeight(rows * multi_->fontMetrics().lineSpacing() + frame);
}

}  // namespace tallimor
