/*
 * Builds the small widgets that staff screens share: tappable surfaces, styled labels and buttons,
 * a row of attendance figures and a day stepper. The tappable types turn a left-button release
 * into a tapped signal, and the stepper uses it to open a calendar. A tally empties its row and
 * fills it again with figures, each made of two labels. The stepper stores no date: it asks one
 * callback for the day shown and hands the new day to another, so the caller owns that state.
 */
#include "features/staff/widgets/staff_ui.h"

#include "core/platform/clock.h"
#include "core/widgets/app_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QToolButton>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace tallimor {

TappableCard::TappableCard(QWidget* parent) : Card(parent) { setCursor(Qt::PointingHandCursor); }

void TappableCard::mouseReleaseEvent(QMouseEvent* e) {
  // Qt sends the release to the widget that took the press, even after the pointer has left it.
  // The bounds check therefore lets a user cancel by dragging off before letting go.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  // The base handler still runs on this object after the signal, so a slot that removes the card
  // must use deleteLater.
  Card::mouseReleaseEvent(e);
}

TappableLabel::TappableLabel(QWidget* parent) : QLabel(parent) { setCursor(Qt::PointingHandCursor); }

void TappableLabel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit tapped();
  QLabel::mouseReleaseEvent(e);
}

namespace staff_ui {

void clearLayout(QLayout* layout, bool later) {
  // takeAt gives up ownership of the item and returns null once the layout is empty, which ends
  // the loop.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      if (later) {
        // Deferred deletion leaves the widget alive for a while, so it is hidden now or it would
        // stay visible beside its replacements.
        w->hide();
        w->deleteLater();
      } else {
        delete w;
      }
    }
    // Deleting a layout item does not delete the widget it holds, so both are deleted.
    delete item;
  }
}

QWidget* figure(const QString& caption, const QString& value, QWidget* parent, const QString& name) {
  auto* w = new QWidget(parent);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(4, 4, 4, 4);
  col->addWidget(label(caption, QStringLiteral("color:#616161;font-size:12px;"), w), 0, Qt::AlignCenter);
  col->addWidget(label(value, QStringLiteral("font-weight:700;font-size:16px;"), w, name), 0, Qt::AlignCenter);
  return w;
}

void showTally(QWidget* summary, int fullDays, int absentDays, double undertime, double overtime) {
  QLayout* row = summary->layout();
  // The summary must already have a layout. The old figures go at once, so a lookup by object name
  // finds the new one.
  clearLayout(row);
  row->addWidget(figure(QStringLiteral("Full Day"), QString::number(fullDays), summary, QStringLiteral("fullDayCount")));
  row->addWidget(figure(QStringLiteral("Absent"), QString::number(absentDays), summary, QStringLiteral("absentCount")));
  row->addWidget(figure(QStringLiteral("Undertime"), QString::number(undertime, 'f', 1), summary,
                        QStringLiteral("undertimeTotal")));
  row->addWidget(figure(QStringLiteral("Overtime"), QString::number(overtime, 'f', 1), summary,
                        QStringLiteral("overtimeTotal")));
}

QHBoxLayout* dayStepper(QWidget* parent, TappableLabel* day, std::function<QDate()> shown,
                        std::function<void(QDate)> choose) {
  auto* row = new QHBoxLayout;
  auto* back = new QToolButton(parent);
  back->setObjectName(QStringLiteral("previousDay"));
  back->setText(QStringLiteral("\u25C0"));
  auto* forward = new QToolButton(parent);
  forward->setObjectName(QStringLiteral("nextDay"));
  forward->setText(QStringLiteral("\u25B6"));
  for (QToolButton* step : {back, forward}) {
    step->setMinimumSize(40, 40);
    // Drawn as the day box beside them: a styled button without a ground of
    // its own gets the platform's dark bevel.
    step->setStyleSheet(QStringLiteral("QToolButton{color:#424242;background:white;border:1px solid #BDBDBD;"
                                       "border-radius:8px;font-size:16px;}"));
  }
  // The day is asked for at each press, so repeated presses step on from the latest choice: from 1
  // March 2024, back gives 29 February.
  QObject::connect(back, &QToolButton::clicked, parent, [shown, choose] { choose(shown().addDays(-1)); });
  QObject::connect(forward, &QToolButton::clicked, parent, [shown, choose] { choose(shown().addDays(1)); });
  QObject::connect(day, &TappableLabel::tapped, parent, detached([parent, shown, choose]() -> QCoro::Task<void> {
    // The parent may be destroyed while the calendar is open; the pointer is then null and the
    // pick is dropped.
    QPointer<QWidget> alive(parent);
    const QDate today = Clock::instance().now().date();
    const auto picked = co_await pickCalendarDate(parent, shown(), QDate(2020, 1, 1), today.addDays(365));
    if (alive && picked) choose(*picked);
  }));
  day->setAlignment(Qt::AlignCenter);
  day->setMinimumHeight(40);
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
  // One arg call replaces every %1, so the outlined style takes the colour for both text and
  // border.
  b->setStyleSheet(filled ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;"
                                           "padding:6px 12px;font-weight:600;}")
                                .arg(colour)
                          : QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %1;"
                                           "border-radius:6px;padding:4px 10px;}")
                                .arg(colour));
  b->setMinimumSize(40, 40);
  if (!name.isEmpty()) b->setObjectName(name);
  return b;
}

// Fifteen significant digits hide binary rounding, so 0.1 + 0.2 gives "0.3", and the 'g' format
// drops trailing zeros.
QString plainNumber(double v) { return QString::number(v, 'g', 15); }

}  // namespace staff_ui
}  // namespace tallimor
