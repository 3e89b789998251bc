/*
 * Passes the request for a still picture to the media module, throwing std::runtime_error when
 * that module is not loaded.
 */
#include "core/platform/media/still_camera.h"

#include "core/platform/media_module.h"

#include <stdexcept>

namespace tallimor {

QCoro::Task<QByteArray> takeStillPicture() {
  MediaModule* media = mediaModule();
  if (!media) throw std::runtime_error("The camera is not available on this installation");
  co_return co_await media->takeStillPicture();
}

}  // namespace tallimor
