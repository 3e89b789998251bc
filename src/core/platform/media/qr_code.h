#pragma once

#include <QImage>
#include <QString>
#include <QVector>

namespace tallimor {

// The modules of the smallest QR code that holds `text` (UTF-8) at
// error-correction level L, row by row (true = dark), quiet zone excluded.
// Empty when the text cannot be encoded (too long).
QVector<QVector<bool>> qrCodeModules(const QString& text);

// The QR code of qrCodeModules as a black-on-white image `side` pixels square,
// with a quiet zone of white around it. A null image when the text cannot be
// encoded (too long).
QImage qrCodeImage(const QString& text, int side);

// What a QR code's place says when this installation cannot draw QR codes
// (its barcodes module could not be loaded); empty when it can. A blank
// square would pass for a code that does not scan.
QString qrCodesUnavailableText();

}  // namespace tallimor
