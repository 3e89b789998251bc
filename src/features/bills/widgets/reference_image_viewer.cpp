/*
 * Shows a picture in a black, draggable graphics view inside a dialog, with one close and two zoom
 * buttons floating over it. Zooming changes the view's transform alone, so the scene's pixmap
 * stays as it was made from the image.
 */
#include "features/bills/widgets/reference_image_viewer.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>

namespace tallimor {
namespace {

QToolButton* roundButton(const QString& glyph, const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(glyph);
  // The radius of 20px in the style is half this size, which makes the button a circle; change
  // both together.
  b->setFixedSize(40, 40);
  b->setStyleSheet(QStringLiteral("background: rgba(0,0,0,150); color: white; border: none; border-radius: 20px;"
                                  " font-size: 18px; font-weight: 700;"));
  return b;
}

}  // namespace

ReferenceImageViewer::ReferenceImageViewer(const QImage& image, QWidget* parent) : InWindowDialog(parent) {
  setObjectName(QStringLiteral("ReferenceImageViewer"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 560);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  // A graphics view does not own its scene, so the dialog is made the parent that frees it.
  auto* scene = new QGraphicsScene(this);
  scene->addPixmap(QPixmap::fromImage(image));
  view_ = new QGraphicsView(scene, this);
  view_->setDragMode(QGraphicsView::ScrollHandDrag);
  view_->setTransformationAnchor(QGraphicsView::AnchorViewCenter);
  view_->setStyleSheet(QStringLiteral("background: black; border: none;"));
  // The view covers the whole grid and the buttons go into cells it already fills. They are
  // created after it, so as later siblings they stack on top and receive the clicks.
  grid->addWidget(view_, 0, 0, 3, 3);
  auto* close = roundButton(QStringLiteral("\u2715"), QStringLiteral("closeImage"), this);
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  grid->addWidget(close, 0, 2, Qt::AlignTop | Qt::AlignRight);
  auto* zoomBox = new QHBoxLayout;
  auto* out = roundButton(QStringLiteral("\u2212"), QStringLiteral("zoomOut"), this);
  auto* in = roundButton(QStringLiteral("+"), QStringLiteral("zoomIn"), this);
  connect(out, &QToolButton::clicked, this, [this] { zoom(0.8); });
  connect(in, &QToolButton::clicked, this, [this] { zoom(1.2); });
  zoomBox->addWidget(out);
  zoomBox->addWidget(in);
  grid->addLayout(zoomBox, 2, 2, Qt::AlignBottom | Qt::AlignRight);
}

// Factors multiply onto the current scale: two presses of "+" give 1.2 × 1.2 = 1.44 times the
// starting size.
void ReferenceImageViewer::zoom(double factor) { view_->scale(factor, factor); }

void showReferenceImage(QWidget* parent, const QImage& image) {
  // Must live on the heap, as show() returns at once; closing the viewer deletes it.
  auto* viewer = new ReferenceImageViewer(image, parent);
  viewer->setModal(true);
  viewer->show();
}

}  // namespace tallimor
