#include "features/staff/widgets/staff_ui.h"

#include "core/widgets/app_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QToolButton>
#include <QMouseEvent>
#include <QPushButton>

namespace tallimor {

TappableCard::TappableCard(QWidget* parent) : Card(parent) { setCursor(Qt::PointingHandCursor); }

void TappableCard::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  Card::mouseReleaseEvent(e);
}

TappableLabel::TappableLabel(QWidget* parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

void TappableLabel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  QLabel::mouseReleaseEvent(e);
}

namespace staff_ui {

QHBoxLayout* dayStepper(QWidget* parent, TappableLabel* day, std::function<void(int)> step) {
  auto* row = new QHBoxLayout;
  auto* back = new QToolButton(parent);
  back->setObjectName(QStringLiteral("previousDay"));
  back->setText(QStringLiteral("\u25C0"));
  auto* forward = new QToolButton(parent);
  forward->setObjectName(QStringLiteral("nextDay"));
  forward->setText(QStringLiteral("\u25B6"));
  QObject::connect(back, &QToolButton::clicked, parent, [step] { step(-1); });
  QObject::connect(forward, &QToolButton::clicked, parent, [step] { step(1); });
  day->setAlignment(Qt::AlignCenter);
  day->setMinimumHeight(36);
  row->addWidget(back);
  row->addWidget(day, 1);
  row->addWidget(forward);
  return row;
}

QLabel* label(const QString& text, const QString& style, QWidget* parent, const QString& name) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(style);
  if (!name.isEmpty()) l->setObjectName(name);
  return l;
}

QPushButton* smallButton(const QString& text, const QString& colour, bool filled, QWidget* parent,
                         const QString& name) {
  auto* b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(filled ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;"
                                           "padding:6px 12px;font-weight:600;}")
                                .arg(colour)
                          : QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %1;"
                                           "border-radius:6px;padding:4px 10px;}")
                                .arg(colour));
  if (!name.isEmpty()) b->setObjectName(name);
  return b;
}

QCoro::Task<std::optional<QDate>> pickDay(QWidget* parent, QDate initial, QDate first, QDate last) {
  auto* dialog = new AppDialog(parent, QStringLiteral("Select date"));
  dialog->setObjectName(QStringLiteral("StaffDatePicker"));
  auto* calendar = new QCalendarWidget(dialog);
  calendar->setObjectName(QStringLiteral("StaffDatePickerCalendar"));
  calendar->setDateRange(first, last);
  calendar->setSelectedDate(initial);
  dialog->setBody(calendar);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  QDate picked;
  QObject::connect(dialog, &QDialog::accepted, dialog, [&picked, calendar] { picked = calendar->selectedDate(); });
  QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
  if (co_await openAndWait(dialog) != QDialog::Accepted) co_return std::nullopt;
  co_return picked;
}

QString plainNumber(double v) { return QString::number(v, 'g', 15); }

}  // namespace staff_ui
}  // namespace tallimor
