/*
 * Sets the counter screen and the item screen in one row as children of this view, both on the
 * same provider container.
 */
#include "features/shell/screens/split_pos_view.h"

#include "features/counter/screens/counter_screen.h"
#include "features/products/screens/items_screen.h"

#include <QFrame>
#include <QHBoxLayout>

namespace tallimor {

SplitPOSView::SplitPOSView(ProviderContainer& ref, Navigator& nav, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SplitPOSView"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* divider = new QFrame(this);
  divider->setObjectName(QStringLiteral("SplitDivider"));
  divider->setFixedWidth(1);
  divider->setStyleSheet(QStringLiteral("background:#e0e0e0;"));
  row->addWidget(new CounterScreen(ref, nav, this), 4);
  // No stretch, so the line keeps its 1 pixel and the rest is shared: 1001 pixels give 400 and
  // 600.
  row->addWidget(divider);
  auto* picker = new ItemsScreen(ref, this);
  picker->setCounterBeside(true);
  row->addWidget(picker, 6);
}

}  // namespace tallimor
