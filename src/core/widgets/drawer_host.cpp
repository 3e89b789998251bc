/*
 * Stacks three children over the same area: content at the bottom, then the scrim, then the
 * drawer. Opening and closing only show or hide the upper two, and layoutChildren sets their
 * geometry on each resize. One event filter watches the scrim and the drawer for the input that
 * closes them.
 */
#include "core/widgets/drawer_host.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tallimor {

DrawerHost::DrawerHost(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DrawerHost"));
  scrim_ = new QWidget(this);
  scrim_->setObjectName(QStringLiteral("DrawerScrim"));
  scrim_->setAttribute(Qt::WA_StyledBackground);
  scrim_->hide();
  scrim_->installEventFilter(this);
}

void DrawerHost::setContent(QWidget* content) {
  if (content_) content_->deleteLater();
  content_ = content;
  content_->setParent(this);
  content_->show();
  // New children start on top of their siblings, so content replaced later would otherwise cover
  // the scrim and drawer.
  content_->lower();
  layoutChildren();
}

void DrawerHost::setDrawer(QWidget* drawer, int width) {
  if (drawer_) drawer_->deleteLater();
  drawer_ = drawer;
  drawerWidth_ = width;
  drawer_->setParent(this);
  drawer_->setObjectName(drawer_->objectName().isEmpty() ? QStringLiteral("DrawerPanel") : drawer_->objectName());
  drawer_->setAttribute(Qt::WA_StyledBackground);
  drawer_->hide();
  drawer_->installEventFilter(this);
  layoutChildren();
}

bool DrawerHost::isDrawerOpen() const { return drawer_ && drawer_->isVisible(); }

void DrawerHost::openDrawer() {
  if (!drawer_ || isDrawerOpen()) return;
  layoutChildren();
  scrim_->show();
  scrim_->raise();
  drawer_->show();
  drawer_->raise();
  // Escape is caught on the drawer, so it needs the keyboard focus to receive the key.
  drawer_->setFocus();
  emit drawerOpenChanged(true);
}

void DrawerHost::closeDrawer() {
  // Keeps a repeated close from emitting the signal again.
  if (!isDrawerOpen()) return;
  drawer_->hide();
  scrim_->hide();
  emit drawerOpenChanged(false);
}

void DrawerHost::layoutChildren() {
  if (content_) content_->setGeometry(rect());
  scrim_->setGeometry(rect());
  // A 304 wide drawer in a 280 wide host shrinks to 280.
  if (drawer_) drawer_->setGeometry(0, 0, qMin(drawerWidth_, width()), height());
}

void DrawerHost::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutChildren();
}

bool DrawerHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrim_ && event->type() == QEvent::MouseButtonRelease) {
    closeDrawer();
    return true;
  }
  if (watched == drawer_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    closeDrawer();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tallimor
