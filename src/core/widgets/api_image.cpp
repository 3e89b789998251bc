/*
 * Shows one picture in a fixed square box, or an error widget in its place. A two-page stack
 * decides which: the blank page lets the picture drawn by paintEvent() show through, the other
 * holds the error widget. buildImageWidget() picks the source from the path; inline data is
 * decoded at once, while other paths go through the shared ImageCache. Each outcome sets image_
 * and the stack page, asks for a repaint and then emits settled().
 */
#include "core/widgets/api_image.h"

#include "core/network/api_constants.h"
#include "core/widgets/image_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QStackedLayout>
#include <QStyle>

namespace tallimor {
namespace {

QWidget* plainImageIcon() {
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("ImageErrorIcon"));
  icon->setAlignment(Qt::AlignCenter);
  const QIcon themed = QIcon::fromTheme(QStringLiteral("image-x-generic"),
                                        icon->style()->standardIcon(QStyle::SP_FileIcon));
  icon->setPixmap(themed.pixmap(48, 48));
  return icon;
}

}  // namespace

ApiImageView::ApiImageView(QWidget* errorWidget, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ApiImageView"));
  setFixedSize(kSide, kSide);
  errorWidget_ = errorWidget ? errorWidget : plainImageIcon();
  blank_ = new QWidget(this);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(blank_);
  stack_->addWidget(errorWidget_);
  stack_->setCurrentWidget(blank_);
}

bool ApiImageView::isShowingError() const { return stack_->currentWidget() == errorWidget_; }

bool ApiImageView::showBytes(const QByteArray& encoded) {
  const QImage decoded = decodeToCover(encoded, QSize(kSide, kSide));
  if (decoded.isNull()) {
    showError();
    return false;
  }
  image_ = decoded;
  stack_->setCurrentWidget(blank_);
  update();
  emit settled();
  return true;
}

void ApiImageView::showError() {
  // paintEvent() draws whenever image_ is not null, so an earlier picture would still appear
  // behind the error widget.
  image_ = QImage();
  stack_->setCurrentWidget(errorWidget_);
  update();
  emit settled();
}

void ApiImageView::load(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) {
    showError();
    return;
  }
  // Through the shared cache: one download and one decode per image and size,
  // never with the shop's token.
  const QString path = url.toString();
  auto settle = [this, path] {
    QImage image;
    switch (ImageCache::instance().image(path, QSize(kSide, kSide), &image)) {
      case ImageCache::State::Loading: return false;
      case ImageCache::State::Failed: showError(); return true;
      case ImageCache::State::Ready: break;
    }
    image_ = image;
    stack_->setCurrentWidget(blank_);
    update();
    emit settled();
    return true;
  };
  // An image the cache already has, or has failed on, settles before load() returns, so a listener
  // for settled() must be connected beforehand.
  if (settle()) return;
  // The handler has to disconnect itself, but its handle exists only once connect() has returned;
  // the shared pointer lets the lambda read it later.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = connect(&ImageCache::instance(), &ImageCache::ready, this, [path, settle, connection](const QString& p) {
    if (p != path) return;
    QObject::disconnect(*connection);
    settle();
  });
}

void ApiImageView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Scaled to cover and centred: a 300x200 image becomes 225x150 in a 150x150 box and starts at x
  // = -37, so both sides are cut.
  const QSize covered = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
  const QRect target(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
  painter.setClipRect(rect());
  painter.drawImage(target, image_);
}

QWidget* ApiConstants::buildImageWidget(const QString& path, QWidget* errorWidget, QWidget* parent) {
  auto* view = new ApiImageView(errorWidget, parent);
  if (path.isEmpty()) {
    view->showError();
  } else if (path.startsWith(QLatin1String("data:image"))) {
    // Without a comma lastIndexOf() gives -1 and the whole path is taken; its colon is not Base64,
    // so the strict decoding fails and the error widget shows.
    const QByteArray base64 = path.mid(path.lastIndexOf(QLatin1Char(',')) + 1).toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) view->showBytes(*decoded);
    else view->showError();
  } else {
    view->load(QUrl(buildImageUrl(path)));
  }
  return view;
}

}  // namespace tallimor
