/*
 * Each add() files an input with a rule and a way to show a reason, and watch() ties the input's
 * change signal to recheck(). check() runs the rules and stores each outcome as the entry's mark,
 * and recheck() goes only by those marks, so typing shows nothing until a check() has refused a
 * value. Entries stay for the object's life; one whose input was destroyed reads as null and is
 * skipped.
 */
#include "core/widgets/field_checks.h"

#include "core/widgets/form_field.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>

namespace tallimor {

FieldChecks::FieldChecks(QObject* parent) : QObject(parent) {}

void FieldChecks::add(FormField* field, Rule rule) {
  entries_.push_back({field->lineEdit(), [field](const QString& reason) { field->setError(reason); }, std::move(rule), {}});
  watch(field->lineEdit());
}

void FieldChecks::add(QWidget* input, QLabel* line, Rule rule) {
  auto show = [input, line](const QString& reason) {
    line->setText(reason);
    line->setVisible(!reason.isEmpty());
    input->setProperty("invalid", !reason.isEmpty());
    input->style()->unpolish(input);  // the border follows the property
    input->style()->polish(input);
  };
  entries_.push_back({input, std::move(show), std::move(rule), {}});
  watch(input);
}

// An input of another kind, such as a button, is connected to nothing here, so its form has to
// call recheck() itself.
void FieldChecks::watch(QWidget* input) {
  if (auto* line = qobject_cast<QLineEdit*>(input))
    connect(line, &QLineEdit::textChanged, this, &FieldChecks::recheck);
  else if (auto* box = qobject_cast<QComboBox*>(input))
    connect(box, &QComboBox::currentIndexChanged, this, &FieldChecks::recheck);
  else if (auto* text = qobject_cast<QPlainTextEdit*>(input))
    connect(text, &QPlainTextEdit::textChanged, this, &FieldChecks::recheck);
}

void FieldChecks::setMark(Entry& e, const QString& reason) {
  e.mark = reason;
  // The reason is also said to screen readers, which do not see the red line.
  if (e.input) e.input->setAccessibleDescription(reason);
  e.show(reason);
}

bool FieldChecks::check() {
  QWidget* first = nullptr;
  for (Entry& e : entries_) {
    if (!e.input) continue;
    const QString reason = e.rule();
    setMark(e, reason);
    // Asked relative to the window, so a field on a hidden page is passed over for the focus
    // though it is marked all the same.
    if (!reason.isEmpty() && !first && e.input->isVisibleTo(e.input->window())) first = e.input;
  }
  if (first) first->setFocus(Qt::OtherFocusReason);
  // Read from the marks and not from `first`: a refused field that is hidden leaves `first` null
  // and must still stop the save.
  for (const Entry& e : entries_)
    if (e.input && !e.mark.isEmpty()) return false;
  return true;
}

void FieldChecks::recheck() {
  for (Entry& e : entries_) {
    // A change in one field reruns the rules of all marked ones, as a rule may compare two fields.
    if (!e.input || e.mark.isEmpty()) continue;
    const QString reason = e.rule();
    if (reason != e.mark) setMark(e, reason);
  }
}

QString FieldChecks::markOf(const QWidget* input) const {
  for (const Entry& e : entries_)
    if (e.input == input) return e.mark;
  return {};
}

QLabel* FieldChecks::errorLine(QWidget* parent) {
  auto* line = new QLabel(parent);
  line->setObjectName(QStringLiteral("FormFieldError"));
  // Set here too: a form inside a sheet need not carry the theme's sheet.
  line->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 12px;"));
  line->setWordWrap(true);
  keepLineRoom(line);
  line->hide();
  return line;
}

}  // namespace tallimor
