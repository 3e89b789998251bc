#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace tallimor {

// EAN-13 check digit over the first twelve digits of `digits`.
int ean13CheckDigit(const QString& twelveDigits);
// The code a "Barcode?" option fills in: "890", the last nine digits of the
// time in milliseconds, and the check digit.
QString generateItemBarcode(qint64 epochMs);
// A scanned text as the barcode field takes it: trimmed; none for "-1" or no result.
std::optional<QString> scannedBarcode(const QVariant& result);

}  // namespace tallimor
