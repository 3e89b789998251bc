#pragma once

#include <QDate>
#include <optional>

#include <QCoro/QCoroTask>
#include "core/widgets/in_window_dialog.h"

class QCalendarWidget;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tallimor {

class AppButton;

// The scaffold of every modal dialog: a title, a text, an optional body and a
// row of buttons at the bottom right. A button made by addButton closes the
// dialog with its result code.
class AppDialog : public InWindowDialog {
  Q_OBJECT
 public:
  explicit AppDialog(QWidget* parent, const QString& title, const QString& text = {});

  // Adds a closing button; the primary one is the default (Enter).
  AppButton* addButton(const QString& text, int result, bool primary = false);
  // Adds a button that leaves the dialog open: its handler decides (a check
  // that may refuse). The primary one is the default (Enter).
  AppButton* addCheckedButton(const QString& text, bool primary = false);
  // Puts `w` between the text and the buttons.
  void setBody(QWidget* w);
  QString text() const;

 private:
  QVBoxLayout* column_;
  QLabel* text_;
  QHBoxLayout* buttons_;
};

// Opens `dialog` (window-modal, without blocking) and completes with its
// result code once it closes; Rejected when it was destroyed before. The
// dialog is deleted afterwards.
QCoro::Task<int> openAndWait(QDialog* dialog);

// A calendar to pick a day in, set up as every one of the program's: its
// months and weekdays in the shown language, and its month and year buttons
// as wide as their widest words, so going to another month moves neither
// them nor anything beside them. Call once its date range is set.
void steadyCalendar(QCalendarWidget* calendar);

// A date chosen in a calendar between `first` and `last` ("OK", or a double
// click on a day); none when cancelled.
QCoro::Task<std::optional<QDate>> pickCalendarDate(QWidget* parent, QDate initial, QDate first, QDate last);

}  // namespace tallimor
