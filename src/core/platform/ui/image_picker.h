#pragma once

#include "core/platform/picked_image.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

class QWidget;

namespace tallimor {

// A file larger than the caller allows; it is refused before it is read.
class PictureTooLarge : public std::runtime_error {
 public:
  PictureTooLarge() : std::runtime_error("The picture is too large") {}
};

// Where a picture comes from: the camera or a file the person picks. Tests
// install a double.
class ImagePicker {
 public:
  enum class Source { Camera, Gallery };
  static constexpr qint64 kMaxFileBytes = 40 * 1024 * 1024;
  virtual ~ImagePicker() = default;

  // The picture's bytes as they were taken or stored; nothing when the
  // person cancelled. Throws std::runtime_error when it cannot be had.
  virtual QCoro::Task<std::optional<QByteArray>> pick(Source source, QWidget* parent);
  // The same with the file's name and type. A file over `maxBytes` throws
  // PictureTooLarge. `imageQuality` (1-100) is a wish a picker may follow
  // for camera pictures; files are handed over as they are stored.
  virtual QCoro::Task<std::optional<PickedImage>> pickImage(Source source, QWidget* parent,
                                                            qint64 maxBytes = kMaxFileBytes,
                                                            std::optional<int> imageQuality = std::nullopt);

  static ImagePicker& instance();
  // Replaces the process picker; nullptr restores the system one.
  static void setInstance(std::shared_ptr<ImagePicker> picker);
};

// The picture as a bill keeps it: at most 800 px wide, JPEG at quality 50.
// Throws std::runtime_error for a picture that cannot be read or whose
// decoded size would exhaust memory.
QByteArray shrinkPicture(const QByteArray& bytes);

}  // namespace tallimor
