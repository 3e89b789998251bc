#pragma once

#include "core/platform/ui/image_picker.h"

#include <QBuffer>
#include <QImage>
#include <memory>

namespace tallimor::test {

// Hands over the picture set in `next` (nothing: the person cancelled) and
// remembers what it was asked for.
class ScriptedImagePicker : public ImagePicker {
 public:
  std::optional<PickedImage> next;
  int calls = 0;
  std::optional<int> quality;

  QCoro::Task<std::optional<PickedImage>> pickImage(Source, QWidget*, qint64, std::optional<int> q) override {
    ++calls;
    quality = q;
    std::optional<PickedImage> r = next;
    co_return r;
  }

  static std::shared_ptr<ScriptedImagePicker> install() {
    auto p = std::make_shared<ScriptedImagePicker>();
    ImagePicker::setInstance(p);
    return p;
  }
};

inline QByteArray pngBytes(int w, int h, Qt::GlobalColor color) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(color);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return out;
}

}  // namespace tallimor::test
