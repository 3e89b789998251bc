#pragma once

#include <QImage>
#include <QString>

namespace tallimor {

// A QR code of `text` drawn black on white, `size` pixels square (a quiet
// zone included). A null image when the text cannot be encoded.
QImage qrCodeImage(const QString& text, int size);

}  // namespace tallimor
