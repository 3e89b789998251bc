#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

namespace tallimor {

// Images of the catalogue, decoded once at the size they are drawn at and
// kept in a bounded cache, so a grid of many tiles neither decodes nor
// downloads an image twice. Data addresses decode at once; network images load
// without any credentials and `ready` tells when one arrived (or failed).
class ImageCache : public QObject {
  Q_OBJECT
 public:
  static ImageCache& instance();

  enum class State { Ready, Loading, Failed };
  // The image of `path` scaled to cover `size`; starts a load when needed.
  State image(const QString& path, QSize size, QImage* out);
  // For tests: empties the cache and forgets failures.
  void clear();

 signals:
  // A network image arrived or failed; `url` is its full address.
  void ready(const QString& url);

 private:
  explicit ImageCache(QObject* parent = nullptr);
  void store(const QString& key, const QImage& image);

  QCache<QString, QImage> images_;
  QSet<QString> failed_;
  QSet<QString> loading_;
};

// Decodes `encoded` no larger than needed to cover `size`; null when it is no image.
QImage decodeToCover(const QByteArray& encoded, QSize size);

}  // namespace tallimor
