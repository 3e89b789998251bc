#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tallimor {

// Downloaded updates are trusted only when signed by the publisher's Ed25519
// key over "<build>\n<version>\n<SHA-256 hex of the file>": the build and
// version are part of what is signed, so an older signed installer cannot be
// passed off as a newer release.
namespace update_signature {

// The key compiled in (base64 of the raw 32-byte key or of its DER
// SubjectPublicKeyInfo); empty in a build made without one.
QString builtInPublicKey();

// Lower-case hex SHA-256 of the file, read in large blocks so memory stays
// flat whatever its size; nothing (and `error` set) when it cannot be read.
std::optional<QByteArray> fileSha256Hex(const QString& path, QString* error = nullptr);

QByteArray signedMessage(qint64 build, const QString& version, const QByteArray& sha256Hex);

// Nothing when the file carries a valid signature by `publicKeyBase64` for
// this build and version; otherwise why not.
std::optional<QString> verifyFile(const QString& path, qint64 build, const QString& version,
                                  const QString& signatureBase64, const QString& publicKeyBase64);

}  // namespace update_signature
}  // namespace tallimor
