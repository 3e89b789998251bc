/*
 * A small number field that reports a quantity while it is typed and settles it on Return or when
 * focus leaves. The rules in counter decide what a text means; the field only emits signals. Its
 * own quantity_ changes only through setQuantity, so the owner must hand an accepted value back.
 */
#include "features/pos/widgets/inline_quantity_editor.h"

#include "features/pos/logic/counter_rules.h"

#include <QFocusEvent>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace tallimor {

InlineQuantityEditor::InlineQuantityEditor(qint64 quantity, QWidget* parent)
    : QLineEdit(QString::number(quantity), parent), quantity_(quantity) {
  setProperty("role", QStringLiteral("quantity"));
  setFixedSize(44, 28);
  setAlignment(Qt::AlignCenter);
  setMaxLength(4);
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), this));
  // textEdited fires for typing only, so the setText calls below never come back as a quantity
  // change.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (auto q = counter::liveQuantity(text, quantity_)) emit quantityChanged(*q);
  });
  connect(this, &QLineEdit::returnPressed, this, [this] {
    // clearFocus leads to focusOutEvent and so to a second commit.
    commit();
    clearFocus();
  });
}

void InlineQuantityEditor::setQuantity(qint64 quantity) {
  quantity_ = quantity;
  removing_ = false;
  // Text being typed is left alone; only the quantity it is compared with moves.
  if (!hasFocus()) setText(QString::number(quantity));
}

void InlineQuantityEditor::commit() {
  if (removing_) return;
  qint64 value = 0;
  switch (counter::commitQuantity(text(), quantity_, &value)) {
    case counter::QuantityCommit::Reset: setText(QString::number(quantity_)); break;
    case counter::QuantityCommit::Change: emit quantityChanged(value); break;
    case counter::QuantityCommit::Remove:
      // Set before the signal, because a receiver that takes the focus away brings commit back
      // here. It holds until setQuantity is called, so one removal is requested once.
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
