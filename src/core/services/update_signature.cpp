/*
 * Checks a downloaded file against an Ed25519 signature, using OpenSSL functions reached through a
 * table loaded on first use. `verifyFile` decodes key and signature, hashes the file, rebuilds the
 * signed text from build, version and hash, and verifies that text. Its result is inverted from
 * what one may expect: an empty value means the file passed, and a text is the reason for refusal.
 */
#include "core/services/update_signature.h"

#include "core/platform/late_library.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/x509.h>

#ifndef TALLIMOR_UPDATE_PUBLIC_KEY
#define TALLIMOR_UPDATE_PUBLIC_KEY ""
#endif

namespace tallimor::update_signature {
namespace {

// The C library is loaded when an update is first checked, not with the
// program: linked in, it cost every start its loading and relocation (about
// 1.5 MB) for a check made once a release. A library that cannot be loaded
// checks nothing, so every answer below is then a refusal.
#define CRYPTO_FUNCTIONS(X) \
  X(EVP_PKEY_free) X(EVP_PKEY_new_raw_public_key) X(EVP_PKEY_get_id) X(d2i_PUBKEY) X(EVP_MD_CTX_new) \
  X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate) X(EVP_DigestFinal_ex) X(EVP_sha256) \
  X(EVP_DigestVerifyInit) X(EVP_DigestVerify)
// `Crypto` has one member per function listed above, so a newly used OpenSSL function must be
// added to that list.
TALLIMOR_LATE_FUNCTIONS(Crypto, CRYPTO_FUNCTIONS)

const Crypto& crypto() {
  // Built on the first call and kept for the life of the process. The version comes from the
  // OpenSSL headers compiled against, so library and declarations match.
  static const Crypto c{LateLibrary(QStringLiteral("crypto"), OPENSSL_SHLIB_VERSION)};
  return c;
}

// A `unique_ptr` skips its deleter when null, so this is reached only with a key the loaded
// library made.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { crypto().EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { crypto().EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

constexpr qint64 kBlock = 1 << 20;

// A stray character fails the whole text instead of being skipped. Empty text decodes to an empty
// array, not to a failure, so callers check the size themselves.
std::optional<QByteArray> strictBase64(const QString& text) {
  const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

Pkey ed25519Key(const QByteArray& bytes) {
  const Crypto& c = crypto();
  if (!c.loaded) return nullptr;
  // Exactly 32 bytes is taken as the raw key; any other length is parsed as DER.
  if (bytes.size() == 32) {
    return Pkey(c.EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(bytes.constData()), 32));
  }
  // `d2i_PUBKEY` moves the pointer it is given, so it gets this local one.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  Pkey key(c.d2i_PUBKEY(nullptr, &p, long(bytes.size())));
  // The DER form can hold other key types, such as RSA, which must not pass as an update key.
  if (key && c.EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

}  // namespace

QString builtInPublicKey() { return QString::fromLatin1(TALLIMOR_UPDATE_PUBLIC_KEY).trimmed(); }

std::optional<QByteArray> fileSha256Hex(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read the downloaded file: ") + f.errorString();
    return std::nullopt;
  }
  const Crypto& c = crypto();
  MdCtx ctx(c.loaded ? c.EVP_MD_CTX_new() : nullptr);
  // A null `ctx` stops the test here, so no function is called through the table when the library
  // did not load.
  if (!ctx || c.EVP_DigestInit_ex(ctx.get(), c.EVP_sha256(), nullptr) != 1) {
    if (error) *error = QStringLiteral("SHA-256 is not available");
    return std::nullopt;
  }
  QByteArray block(kBlock, Qt::Uninitialized);
  for (;;) {
    const qint64 n = f.read(block.data(), kBlock);
    if (n < 0) {
      if (error) *error = QStringLiteral("cannot read the downloaded file: ") + f.errorString();
      return std::nullopt;
    }
    // Zero means the end of the file; a failed read is negative and was handled above.
    if (n == 0) break;
    c.EVP_DigestUpdate(ctx.get(), block.constData(), size_t(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  c.EVP_DigestFinal_ex(ctx.get(), digest, &length);
  // The 32 digest bytes become 64 hex characters.
  return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

// Signer and checker must build these bytes identically, with no newline at the end. Build 33 with
// version "1.2.5" gives "33\n1.2.5\n" and 64 hex characters, 73 bytes in all.
QByteArray signedMessage(qint64 build, const QString& version, const QByteArray& sha256Hex) {
  return QByteArray::number(build) + '\n' + version.toUtf8() + '\n' + sha256Hex;
}

std::optional<QString> verifyFile(const QString& path, qint64 build, const QString& version,
                                  const QString& signatureBase64, const QString& publicKeyBase64) {
  // Key and signature are checked before the file, so a large download is not hashed when either
  // is unusable.
  const auto keyBytes = strictBase64(publicKeyBase64);
  Pkey key = keyBytes && !keyBytes->isEmpty() ? ed25519Key(*keyBytes) : nullptr;
  if (!key) return QStringLiteral("no usable update key in this build");
  const auto signature = strictBase64(signatureBase64);
  // An Ed25519 signature is always 64 bytes.
  if (!signature || signature->size() != 64) return QStringLiteral("the update's signature is not readable");
  QString error;
  const auto hash = fileSha256Hex(path, &error);
  if (!hash) return error;
  const QByteArray message = signedMessage(build, version, *hash);
  const Crypto& c = crypto();
  // Needs no look at `loaded`: a non-null key already proves the library is there.
  MdCtx ctx(c.EVP_MD_CTX_new());
  // The digest type stays null because Ed25519 does its own hashing and takes the message in one
  // call. Results are compared with 1 since OpenSSL can report errors as negative values, which
  // would count as true.
  const bool good = ctx && c.EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                    c.EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
                                     size_t(signature->size()),
                                     reinterpret_cast<const unsigned char*>(message.constData()),
                                     size_t(message.size())) == 1;
  if (!good) return QStringLiteral("the signature does not match this release");
  return std::nullopt;
}

}  // namespace tallimor::update_signature
