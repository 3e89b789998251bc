/*
 * Wraps a single 24-hour time field in a dialog and offers it as a coroutine, which completes with
 * the chosen time once the dialog is accepted and with nothing otherwise.
 */
#include "core/widgets/time_picker_dialog.h"

#include <QPointer>
#include <QTimeEdit>

namespace tallimor {

TimePickerDialog::TimePickerDialog(QWidget* parent, const QString& title, QTime initial)
    : AppDialog(parent, title) {
  setObjectName(QStringLiteral("TimePickerDialog"));
  edit_ = new QTimeEdit(initial, this);
  edit_->setObjectName(QStringLiteral("TimePickerEdit"));
  edit_->setDisplayFormat(QStringLiteral("HH:mm"));
  edit_->setMinimumHeight(44);
  setBody(edit_);
  addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  edit_->setFocus();
}

QTime TimePickerDialog::time() const { return edit_->time(); }

QCoro::Task<std::optional<QTime>> TimePickerDialog::pick(QWidget* parent, QString title, QTime initial) {
  auto* dialog = new TimePickerDialog(parent, title, initial);
  // The parent can delete the dialog while the coroutine is suspended. This guard then reads null,
  // where the raw pointer would dangle.
  QPointer<TimePickerDialog> alive(dialog);
  const int result = co_await openAndWait(dialog);
  // The dialog is deleted later, not yet: its time can still be read.
  if (!alive || result != QDialog::Accepted) co_return std::nullopt;
  co_return alive->time();
}

}  // namespace tallimor
