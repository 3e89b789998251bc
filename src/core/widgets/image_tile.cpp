/*
 * A fixed square that centres one content widget in its layout and floats a badge above it,
 * outside the layout. Content and badge both let the mouse through, so presses reach the tile
 * itself, which turns a left release inside its bounds into tapped().
 */
#include "core/widgets/image_tile.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tallimor {

ImageTile::ImageTile(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("ImageTile"));
  setAttribute(Qt::WA_StyledBackground);
  setFixedSize(kSide, kSide);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("QFrame#ImageTile { background: #FAFAFA; border: 1px solid #BDBDBD; border-radius: 12px; }"
                               "QLabel#ImageTileBadge { background: #E53935; color: white; border-radius: 11px;"
                               " font-size: 12px; font-weight: 700; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  badge_ = new QLabel(QStringLiteral("\u2715"), this);
  badge_->setObjectName(QStringLiteral("ImageTileBadge"));
  badge_->setAlignment(Qt::AlignCenter);
  // Twice the 11px radius in the style sheet, which makes the badge a circle.
  badge_->setFixedSize(22, 22);
  badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
  badge_->hide();
}

void ImageTile::setContent(QWidget* content) {
  if (content_) {
    // Hidden at once, since deleteLater() waits for the event loop and the old content would show
    // beside the new until then.
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  if (!content) return;
  content->setParent(this);
  content->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout()->addWidget(content);
  layout()->setAlignment(content, Qt::AlignCenter);
  content->show();
  // A child added later lies on top, so the badge is lifted back over it.
  badge_->raise();
}

void ImageTile::setBadgeVisible(bool visible) {
  badge_->setVisible(visible);
  badge_->raise();
}

// Reads the badge's own flag, so the answer is right even before the tile is on screen.
bool ImageTile::isBadgeVisible() const { return !badge_->isHidden(); }

void ImageTile::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // Dragging off the tile before letting go cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

void ImageTile::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // At a width of 120 the badge sits at x = 120 - 22 - 4 = 94, four pixels from the top and right
  // edges.
  badge_->move(width() - badge_->width() - 4, 4);
}

}  // namespace tallimor
