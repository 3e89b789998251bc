#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tallimor {

// The receipt logo and payment QR code, large base64 texts kept in their own
// cache files and never in the preferences.
QCoro::Task<std::optional<QString>> readReceiptLogo();
QCoro::Task<std::optional<QString>> readReceiptQrCode();
// A non-empty text is written; none or an empty text deletes the file.
QCoro::Task<void> writeReceiptLogo(std::optional<QString> base64);
QCoro::Task<void> writeReceiptQrCode(std::optional<QString> base64);

}  // namespace tallimor
