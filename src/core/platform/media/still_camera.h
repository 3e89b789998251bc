#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace tallimor {

// Takes one picture with the system's first camera and answers its JPEG
// bytes. Throws std::runtime_error when there is no camera or it fails.
QCoro::Task<QByteArray> takeStillPicture();

}  // namespace tallimor
