#include "features/counter/widgets/inline_quantity_editor.h"

#include "core/widgets/finger_target.h"
#include "features/counter/logic/counter_rules.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace tallimor {

InlineQuantityEditor::InlineQuantityEditor(qint64 quantity, QWidget* parent)
    : QLineEdit(QString::number(quantity), parent), quantity_(quantity) {
  setProperty("role", QStringLiteral("quantity"));
  setFixedSize(44, kFingerTarget);
  setAlignment(Qt::AlignCenter);
  setMaxLength(4);
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), this));
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (auto q = counter::liveQuantity(text, quantity_)) emit quantityChanged(*q);
  });
}

void InlineQuantityEditor::keyPressEvent(QKeyEvent* e) {
  if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  // The Enter is the box's: let through, it would reach the counter as a
  // request to pay (or its cake-writing warning) the moment the box let go.
  e->accept();
  if (e->isAutoRepeat()) return;
  commit();
  // The keyboard goes back to what holds the box (the counter), so its next
  // Enter is the counter's.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (w->focusPolicy() & Qt::TabFocus) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  clearFocus();
}

void InlineQuantityEditor::setQuantity(qint64 quantity) {
  quantity_ = quantity;
  removing_ = false;
  if (!hasFocus()) setText(QString::number(quantity));
}

void InlineQuantityEditor::commit() {
  if (removing_) return;
  qint64 value = 0;
  switch (counter::commitQuantity(text(), quantity_, &value)) {
    case counter::QuantityCommit::Reset: setText(QString::number(quantity_)); break;
    case counter::QuantityCommit::Change: emit quantityChanged(value); break;
    case counter::QuantityCommit::Remove:
      removing_ = true;
      emit removeRequested();
      break;
    case counter::QuantityCommit::Keep: break;
  }
}

void InlineQuantityEditor::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // After the press that gave the focus has placed its caret.
  QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

void InlineQuantityEditor::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  commit();
}

void InlineQuantityEditor::mousePressEvent(QMouseEvent* e) {
  QLineEdit::mousePressEvent(e);
  selectAll();
}

}  // namespace tallimor
