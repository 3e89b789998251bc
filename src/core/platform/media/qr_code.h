#pragma once

#include <QImage>
#include <QString>

namespace tallimor {

// A QR code of `text` (UTF-8) as a black-on-white image `side` pixels square,
// with a quiet zone of white around it. A null image when the text cannot be
// encoded (too long).
QImage qrCodeImage(const QString& text, int side);

}  // namespace tallimor
