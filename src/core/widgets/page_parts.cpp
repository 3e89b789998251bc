#include "core/widgets/page_parts.h"

#include "core/widgets/app_bar.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/navigator.h"

#include <QAbstractButton>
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
  QObject::connect(bar->addBackButton(), &QToolButton::clicked, screen, std::move(back));
  column->addWidget(bar);
  return {column, bar};
}

ScreenFrame pushedScreenFrame(QWidget* screen, Navigator& nav, const QString& title) {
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

}  // namespace tallimor
