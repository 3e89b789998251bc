/*
 * Stacks heading, text, optional body and button row in one column, and lets coroutines wait for
 * the outcome. Buttons from addButton end in done() with their code, which openAndWait returns
 * after the dialog closes. pickCalendarDate puts the two together around a calendar prepared by
 * steadyCalendar, and turns each outcome but Accepted into an empty optional.
 */
#include "core/widgets/app_dialog.h"
#include "core/utils/signal_or_gone.h"

#include "core/widgets/app_button.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"

#include <QCalendarWidget>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

AppDialog::AppDialog(QWidget* parent, const QString& title, const QString& text) : InWindowDialog(parent) {
  setObjectName(QStringLiteral("AppDialog"));
  setWindowTitle(title);
  setModal(true);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(24, 20, 24, 16);
  column_->setSpacing(12);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("AppDialogTitle"));
  // Titles and texts quote names people typed: never markup.
  heading->setTextFormat(Qt::PlainText);
  column_->addWidget(heading);
  text_ = new QLabel(text, this);
  text_->setObjectName(QStringLiteral("AppDialogText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setVisible(!text.isEmpty());
  column_->addWidget(text_);
  buttons_ = new QHBoxLayout;
  // The stretch comes first, so buttons added later gather at the right in the order of the calls.
  buttons_->addStretch();
  column_->addLayout(buttons_);
}

AppButton* AppDialog::addButton(const QString& text, int result, bool primary) {
  AppButton* b = addCheckedButton(text, primary);
  connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
  return b;
}

AppButton* AppDialog::addCheckedButton(const QString& text, bool primary) {
  auto* b = new AppButton(text, primary ? AppButton::Variant::Primary : AppButton::Variant::Text, this);
  b->setDefault(primary);
  // Inside a dialog a push button is auto-default unless told otherwise, and would take Enter when
  // focused; switching it off leaves Enter to the primary one.
  b->setAutoDefault(primary);
  buttons_->addWidget(b);
  return b;
}

// The text keeps its place in the column even while hidden, so the index holds: heading 0, text 1,
// body 2, buttons pushed to 3.
void AppDialog::setBody(QWidget* w) { column_->insertWidget(column_->indexOf(text_) + 1, w); }

QString AppDialog::text() const { return text_->text(); }

QCoro::Task<int> openAndWait(QDialog* dialog) {
  // Becomes null if the dialog is destroyed during the wait, so a dead dialog is not touched after
  // resuming.
  QPointer<QDialog> alive(dialog);
  dialog->open();
  co_await signalOrGone(dialog, &QDialog::finished);
  if (!alive) co_return QDialog::Rejected;
  // Deletion waits for the event loop, so the result can still be read on the next line.
  alive->deleteLater();
  co_return alive->result();
}

void steadyCalendar(QCalendarWidget* calendar) {
  // Set before the names are gathered below, since they are read back through the calendar's
  // locale.
  calendar->setLocale(shown_texts::locale());
  // The month's bar reads dark on light and its arrows and names take a finger.
  calendar->setStyleSheet(calendar->styleSheet() +
                          QStringLiteral("QWidget#qt_calendar_navigationbar { background: #EDE7F6; }"
                                         "QWidget#qt_calendar_navigationbar QToolButton { color: #311B92;"
                                         " background: transparent; font-weight: 700; min-height: 40px; }"
                                         "QToolButton#qt_calendar_prevmonth, QToolButton#qt_calendar_nextmonth {"
                                         " min-width: 40px; }"));
  const QLocale shown = calendar->locale();
  // These are the object names Qt gives its own inner buttons; if one is not found, its width is
  // left alone.
  if (auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"))) {
    QStringList names;
    // Some languages write a month differently on its own than in a date, so both forms are
    // gathered, 24 names in all.
    for (int m = 1; m <= 12; ++m)
      names << shown.monthName(m, QLocale::LongFormat) << shown.standaloneMonthName(m, QLocale::LongFormat);
    keepWidthFor(month, names);
  }
  if (auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"))) {
    QStringList years;
    // A range of 2020 to 2030 gives 11 entries; the cap stops a very wide range from producing
    // thousands.
    for (int y = calendar->minimumDate().year(); y <= calendar->maximumDate().year() && years.size() < 200; ++y)
      years << shown.toString(y);
    keepWidthFor(year, years);
  }
}

QCoro::Task<std::optional<QDate>> pickCalendarDate(QWidget* parent, QDate initial, QDate first, QDate last) {
  auto* dialog = new AppDialog(parent, QStringLiteral("Select date"));
  dialog->setObjectName(QStringLiteral("DatePickerDialog"));
  auto* calendar = new QCalendarWidget(dialog);
  calendar->setObjectName(QStringLiteral("DatePickerCalendar"));
  calendar->setDateRange(first, last);
  calendar->setSelectedDate(initial);
  steadyCalendar(calendar);
  dialog->setBody(calendar);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  auto picked = std::make_shared<QDate>();
  // Copied while the calendar still exists; the coroutine reads the shared date after the dialog
  // may be gone.
  QObject::connect(dialog, &QDialog::accepted, dialog, [picked, calendar] { *picked = calendar->selectedDate(); });
  QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
  if (co_await openAndWait(dialog) != QDialog::Accepted) co_return std::nullopt;
  co_return *picked;
}

}  // namespace tallimor
