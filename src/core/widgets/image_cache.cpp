/*
 * Answers image requests from a cache keyed by full address and size. image() decodes a data
 * address on the spot; for a network one it starts a download and returns Loading, and the
 * finished reply is stored before `ready` is emitted, so the receiver can call image() again for
 * the result. A key that failed stays failed until clear().
 */
#include "core/widgets/image_cache.h"

#include "core/network/api_constants.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace tallimor {
namespace {

// 48 MB of decoded pixels: a few thousand tiles.
constexpr int kBudgetBytes = 48 * 1024 * 1024;

// The size is part of the key, as in "120x120|" and the address, so one picture at two sizes is
// loaded and kept twice.
QString keyOf(const QString& path, QSize size) {
  return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) + QLatin1Char('|') + path;
}

}  // namespace

QImage decodeToCover(const QByteArray& encoded, QSize size) {
  QBuffer buffer;
  buffer.setData(encoded);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize full = reader.size();
  // Scaling while reading saves decoding all the pixels. A 400 by 200 image asked to cover 100 by
  // 100 is read as 200 by 100, and the overhang is kept. One within the size both ways is not
  // enlarged.
  if (full.isValid() && (full.width() > size.width() || full.height() > size.height()))
    reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
  return reader.read();
}

ImageCache& ImageCache::instance() {
  // The application owns the cache, and the pointer turns null when it is destroyed.
  static QPointer<ImageCache> cache;
  if (!cache) cache = new ImageCache(QCoreApplication::instance());
  return *cache;
}

ImageCache::ImageCache(QObject* parent) : QObject(parent) { images_.setMaxCost(kBudgetBytes); }

void ImageCache::clear() {
  images_.clear();
  failed_.clear();
}

void ImageCache::store(const QString& key, const QImage& image) {
  // The cost is capped at the budget because QCache deletes at once an object that costs more. An
  // oversized image is then kept, pushing out the others.
  if (image.isNull()) failed_.insert(key);
  else images_.insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), kBudgetBytes)));
}

ImageCache::State ImageCache::image(const QString& path, QSize size, QImage* out) {
  // Keyed by the full address: the same relative path names another image
  // once the back end's address changes.
  const bool inline_ = path.startsWith(QLatin1String("data:image"));
  const QString source = inline_ ? path : ApiConstants::buildImageUrl(path);
  const QString key = keyOf(source, size);
  if (const QImage* hit = images_.object(key)) {
    *out = *hit;
    return State::Ready;
  }
  if (path.isEmpty() || failed_.contains(key)) return State::Failed;
  if (loading_.contains(key)) return State::Loading;
  if (inline_) {
    // Base64 has no comma, so the data is all that follows the last one.
    const QByteArray base64 = path.mid(path.lastIndexOf(QLatin1Char(',')) + 1).toLatin1();
    const auto bytes = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    store(key, bytes ? decodeToCover(*bytes, size) : QImage());
    // store() has just filed the key as an image or a failure, so this second call returns without
    // decoding again.
    return image(path, size, out);
  }
  const QUrl url(source);
  if (!url.isValid() || url.host().isEmpty()) {
    failed_.insert(key);
    return State::Failed;
  }
  // Its own network manager: image requests never pass the REST client's
  // interceptors, so none carries the shop's token.
  static QPointer<QNetworkAccessManager> network;
  if (!network) network = new QNetworkAccessManager(QCoreApplication::instance());
  loading_.insert(key);
  QNetworkReply* reply = network->get(QNetworkRequest(url));
  connect(reply, &QNetworkReply::finished, this, [this, reply, key, source, size] {
    reply->deleteLater();
    // Taken out of loading_ and stored before the signal, or a receiver asking again at once would
    // still be told Loading.
    loading_.remove(key);
    store(key, reply->error() == QNetworkReply::NoError ? decodeToCover(reply->readAll(), size) : QImage());
    emit ready(source);
  });
  return State::Loading;
}

}  // namespace tallimor
