/*
 * Supplies the building blocks that catalogue pages share: a clickable card, a picture encoder, a
 * page frame with a top bar and a round picture view. The free functions keep no state between
 * calls, and the card only runs the callback it was built with.
 */
#include "features/products/screens/catalogue_widgets.h"

#include "core/network/api_constants.h"
#include "core/widgets/api_image.h"
#include "core/widgets/app_dialog.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QImage>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QUrl>

namespace tallimor {

void TapCard::mouseReleaseEvent(QMouseEvent* e) {
  // The release point is tested too, so pressing on the card and dragging off it before letting go
  // cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->pos())) onTap_();
}

std::optional<QString> jpegDataUrl(const QByteArray& bytes, int maxSide) {
  QImage img;
  if (!img.loadFromData(bytes)) return std::nullopt;
  // Pictures are only ever shrunk: with a maxSide of 800, 1600x1200 becomes 800x600 while 640x480
  // keeps its size.
  if (img.width() > maxSide || img.height() > maxSide)
    img = img.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  if (!img.convertToFormat(QImage::Format_RGB32).save(&buf, "JPEG", 50)) return std::nullopt;
  return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

QHBoxLayout* pageWithBar(QWidget* page, const QString& barName, const QString& barBorder, QVBoxLayout** column) {
  page->setAttribute(Qt::WA_StyledBackground);
  // The page's object name is read here, so it must be set before the call. Selecting by name
  // keeps the grey off the child widgets.
  page->setStyleSheet(QStringLiteral("#%1{background:#f5f5f5;}").arg(page->objectName()));
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new QWidget(page);
  bar->setObjectName(barName);
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral("#%1{background:white;%2}").arg(barName, barBorder));
  outer->addWidget(bar);
  *column = outer;
  return new QHBoxLayout(bar);
}

QWidget* categoryCircle(const std::optional<QString>& imagePath, int side, QWidget* parent) {
  auto* view = new ApiImageView(new QWidget, parent);
  view->setFixedSize(side, side);
  view->setMask(QRegion(0, 0, side, side, QRegion::Ellipse));
  view->setStyleSheet(QStringLiteral("background:#eeeeee;"));
  if (imagePath && !imagePath->isEmpty())
    view->load(QUrl(ApiConstants::baseUrl() + *imagePath));
  else
    view->showError();
  return view;
}

}  // namespace tallimor
