#pragma once

#include "core/widgets/app_dialog.h"

#include <QCoro/QCoroTask>
#include <QTime>
#include <optional>

class QTimeEdit;

namespace tallimor {

// Picks a time of day. OK closes with the time shown; Cancel, Escape or
// closing the window picks nothing.
class TimePickerDialog : public AppDialog {
  Q_OBJECT
 public:
  TimePickerDialog(QWidget* parent, const QString& title, QTime initial);

  QTimeEdit* timeEdit() const { return edit_; }
  QTime time() const;

  // Opens the dialog over `parent` and completes with the picked time, or
  // none when it was cancelled (or `parent` went away meanwhile).
  static QCoro::Task<std::optional<QTime>> pick(QWidget* parent, QString title, QTime initial);

 private:
  QTimeEdit* edit_;
};

}  // namespace tallimor
