#include "core/widgets/page_parts.h"

#include "core/widgets/app_bar.h"
#include "core/widgets/busy_ring.h"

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

}  // namespace tallimor
