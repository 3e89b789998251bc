#pragma once

#include <QByteArray>
#include <QImage>

namespace tallimor::test {

// `image` encoded in `format` ("PNG", "JPEG", "WEBP", "BMP", ...).
QByteArray encodedImage(const QImage& image, const char* format);

// A well-formed PNG whose header claims `width` × `height` pixels while its
// data holds almost nothing: what a decompression bomb announces.
QByteArray pngClaiming(quint32 width, quint32 height);

}  // namespace tallimor::test
