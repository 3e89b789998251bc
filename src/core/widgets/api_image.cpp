#include "core/widgets/api_image.h"

#include "core/network/api_constants.h"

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

// Images share one network manager. It never gets the REST client's
// interceptors, so no image request carries the shop's token.
QNetworkAccessManager& imageNetwork() {
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
  return *manager;
}

QWidget* plainImageIcon() {
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("ImageErrorIcon"));
  icon->setAlignment(Qt::AlignCenter);
  const QIcon themed = QIcon::fromTheme(QStringLiteral("image-x-generic"),
                                        icon->style()->standardIcon(QStyle::SP_FileIcon));
  icon->setPixmap(themed.pixmap(48, 48));
  return icon;
}

// Decoded no larger than the box needs: scaled so that it still covers 150×150.
QImage decodeForBox(const QByteArray& encoded) {
  QBuffer buffer;
  buffer.setData(encoded);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize full = reader.size();
  if (full.isValid() && (full.width() > ApiImageView::kSide || full.height() > ApiImageView::kSide)) {
    reader.setScaledSize(full.scaled(ApiImageView::kSide, ApiImageView::kSide, Qt::KeepAspectRatioByExpanding));
  }
  return reader.read();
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
  const QImage decoded = decodeForBox(encoded);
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
  QNetworkReply* reply = imageNetwork().get(QNetworkRequest(url));
  QPointer<ApiImageView> self(this);
  connect(reply, &QNetworkReply::finished, reply, [self, reply] {
    reply->deleteLater();
    if (!self) return;
    if (reply->error() != QNetworkReply::NoError) {
      self->showError();
      return;
    }
    self->showBytes(reply->readAll());
  });
  // A view that goes away stops its download.
  connect(this, &QObject::destroyed, reply, &QNetworkReply::abort);
}

void ApiImageView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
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
