#pragma once

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QStackedLayout;

namespace tallimor {

// A 150×150 image box: the image fills it (scaled to cover, cut at the edges);
// while a network image loads the box stays empty; when there is nothing to
// show it holds the error view (the caller's, or a plain image icon).
class ApiImageView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSide = 150;

  // Takes ownership of `errorWidget`; nullptr means the plain image icon.
  explicit ApiImageView(QWidget* errorWidget = nullptr, QWidget* parent = nullptr);

  // Decodes `encoded` image bytes; false (and the error view) when they are not an image.
  bool showBytes(const QByteArray& encoded);
  void showError();
  // Loads the image at `url` without any credentials.
  void load(const QUrl& url);

  bool isShowingError() const;
  bool hasImage() const { return !image_.isNull(); }
  QImage image() const { return image_; }
  QWidget* errorWidget() const { return errorWidget_; }

  QSize sizeHint() const override { return {kSide, kSide}; }

 signals:
  // Emitted once the image or the error view is in place.
  void settled();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QWidget* errorWidget_ = nullptr;
  QWidget* blank_ = nullptr;
  QStackedLayout* stack_ = nullptr;
};

}  // namespace tallimor
