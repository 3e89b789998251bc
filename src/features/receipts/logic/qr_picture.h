#pragma once

#include <QImage>
#include <QList>
#include <optional>

namespace tallimor {

// The squares of a QR code, row by row (true is dark).
struct QrModules {
  int size = 0;
  QList<bool> dark;
};

// The QR code a picture shows, read square by square from its finder
// patterns; none when the picture holds no QR code whose squares can be told
// apart (fewer than two pixels each), or is something else.
std::optional<QrModules> qrModulesIn(const QImage& picture);

// The code drawn again at whole dots a square with its four-square quiet zone:
// resizing a picture to a width that is no multiple of its squares makes some
// squares a dot narrower than their neighbours, which a scanner misreads once
// a square is only two or three dots wide.
QImage qrAtDots(const QrModules& code, int dotsPerModule);

}  // namespace tallimor
