/*
 * A framed row whose check box alone holds the on/off state. A flip by the user, on the box or on
 * the row around it, goes through the check box, whose signal is forwarded as the row's own
 * toggled. setChecked cuts that path for its own change.
 */
#include "core/widgets/switch_tile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tallimor {

SwitchTile::SwitchTile(const QString& title, const QString& subtitle, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("SwitchTile"));
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("SwitchTileTitle"));
  subtitle_ = new QLabel(subtitle, this);
  subtitle_->setObjectName(QStringLiteral("SwitchTileSubtitle"));
  subtitle_->setWordWrap(true);
  // A hidden label takes no room in the layout, so a title without a subtitle leaves no gap.
  subtitle_->setVisible(!subtitle.isEmpty());
  texts->addWidget(title_);
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  switch_ = new QCheckBox(this);
  switch_->setObjectName(QStringLiteral("Switch"));
  switch_->setCursor(Qt::PointingHandCursor);
  switch_->setMinimumHeight(40);  // the whole height beside the knob takes the click
  row->addWidget(switch_);
  connect(switch_, &QCheckBox::toggled, this, &SwitchTile::toggled);
}

bool SwitchTile::isChecked() const { return switch_->isChecked(); }

void SwitchTile::setChecked(bool on) {
  // Blocks the check box's signals until the method returns, so the forwarding connection stays
  // quiet.
  QSignalBlocker block(switch_);
  switch_->setChecked(on);
}

void SwitchTile::setTitle(const QString& title) { title_->setText(title); }
QString SwitchTile::title() const { return title_->text(); }

void SwitchTile::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void SwitchTile::mouseReleaseEvent(QMouseEvent* e) {
  // A release goes to the widget that took the press, so dragging off the row before letting go
  // cancels the flip. A click the check box accepts does not reach this handler, so it flips once.
  if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint())) switch_->toggle();
  QFrame::mouseReleaseEvent(e);
}

}  // namespace tallimor
