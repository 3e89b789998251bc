/*
 * Free functions that build or adjust the widgets that screens share. They keep no state: what
 * they create becomes a child of the widget passed in, so Qt's parent ownership frees it, and the
 * builders hand back the layout or widget to fill next. `pushedScreenFrame` builds on
 * `screenFrame`, and the `addScrollPage` that takes a style sheet builds on the plain one. Where a
 * function installs a layout on a whole screen or owner, that widget must not have one yet.
 */
#include "core/widgets/page_parts.h"

#include "core/widgets/app_bar.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/navigator.h"

#include <QAbstractButton>
#include <algorithm>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

ScreenFrame screenFrame(QWidget* screen, const QString& title, std::function<void()> back) {
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new AppBar(screen);
  bar->setTitle(title);
  // `screen` is the connection's context, so `back` cannot run once the screen is destroyed.
  QObject::connect(bar->addBackButton(), &QToolButton::clicked, screen, std::move(back));
  column->addWidget(bar);
  return {column, bar};
}

ScreenFrame pushedScreenFrame(QWidget* screen, Navigator& nav, const QString& title) {
  // `nav` is captured by reference and must outlive the screen.
  ScreenFrame frame = screenFrame(screen, title, [&nav] { nav.pop(); });
  frame.bar->setFixedHeight(55);
  return frame;
}

QStackedWidget* loadingStack(QWidget* parent, int ringSize) {
  auto* stack = new QStackedWidget(parent);
  auto* loading = new QWidget(stack);
  (new QVBoxLayout(loading))->addWidget(new BusyRing(ringSize, loading), 0, Qt::AlignCenter);
  stack->addWidget(loading);
  return stack;
}

QWidget* addScrollPage(QBoxLayout* into, QWidget* parent, int stretch) {
  auto* scroll = new QScrollArea(parent);
  // The page follows the viewport's size and scrolls only once its content needs more room than
  // that.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  into->addWidget(scroll, stretch);
  return page;
}

QVBoxLayout* addScrollPage(QWidget* owner, const QString& objectName, const QString& styleSheet) {
  auto* outer = new QVBoxLayout(owner);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* page = addScrollPage(outer, owner);
  page->setObjectName(objectName);
  page->setStyleSheet(styleSheet);
  return new QVBoxLayout(page);
}

void nameIconButton(QAbstractButton* button, const QString& what) {
  button->setToolTip(what);
  button->setAccessibleName(what);
}

void keepWidthFor(QAbstractButton* button, const QStringList& texts) {
  const QString shown = button->text();
  // The style sheet's font and padding must be in force before measuring, or the hints come out
  // for the wrong look.
  button->ensurePolished();
  // Hints of 40 and 64 fix the width at 64. The text now shown counts only if it is in `texts`,
  // which must not be empty.
  int widest = 0;
  for (const QString& t : texts) {
    button->setText(t);
    widest = std::max(widest, button->sizeHint().width());
  }
  button->setText(shown);
  button->setFixedWidth(widest);
}

void addClearButton(QLineEdit* field) {
  field->setClearButtonEnabled(false);
  field->setMinimumHeight(40);
  auto* inside = qobject_cast<QBoxLayout*>(field->layout());
  // With nothing laid out inside yet, a stretch comes first to push the button to the right end.
  if (!inside) {
    inside = new QHBoxLayout(field);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addStretch();
  }
  // The button is as tall as the field: no room above, below or after it.
  inside->setContentsMargins(inside->contentsMargins().left(), 0, 0, 0);
  auto* clear = new QToolButton(field);
  clear->setObjectName(QStringLiteral("SearchClear"));
  clear->setText(QStringLiteral("\u2715"));
  nameIconButton(clear, QStringLiteral("Clear"));
  clear->setAutoRaise(true);
  clear->setCursor(Qt::ArrowCursor);
  // The keyboard clears with Escape or a select-all; the Tab chain stays on the fields.
  clear->setFocusPolicy(Qt::NoFocus);
  clear->setFixedSize(40, 40);
  // `textChanged` reports later changes only, so text already in the field is looked at here.
  clear->setVisible(!field->text().isEmpty());
  inside->addWidget(clear);
  QObject::connect(clear, &QToolButton::clicked, field, [field] {
    // Clearing emits `textChanged`, which hides the button through the connection below.
    field->clear();
    field->setFocus();
  });
  QObject::connect(field, &QLineEdit::textChanged, clear, [clear](const QString& t) { clear->setVisible(!t.isEmpty()); });
  // The right margin equals the button's width, so typed text ends before it.
  const QMargins m = field->textMargins();
  field->setTextMargins(m.left(), m.top(), 40, m.bottom());
}

}  // namespace tallimor
