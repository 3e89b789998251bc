#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class QWidget;

namespace tallimor {

// Where a reference picture comes from: the camera or a file the person
// picks. Tests install a double.
class ImagePicker {
 public:
  enum class Source { Camera, Gallery };
  virtual ~ImagePicker() = default;

  // The picture's bytes as they were taken or stored; nothing when the
  // person cancelled. Throws std::runtime_error when it cannot be had.
  virtual QCoro::Task<std::optional<QByteArray>> pick(Source source, QWidget* parent);

  static ImagePicker& instance();
  // Replaces the process picker; nullptr restores the system one.
  static void setInstance(std::shared_ptr<ImagePicker> picker);
};

// The picture as a bill keeps it: at most 800 px wide, JPEG at quality 50.
// Throws std::runtime_error for a picture that cannot be read or whose
// decoded size would exhaust memory.
QByteArray shrinkPicture(const QByteArray& bytes);

}  // namespace tallimor
