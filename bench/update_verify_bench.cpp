// Checking a downloaded update: SHA-256 of the whole file plus one Ed25519
// verification. The figure to hold it against is `openssl dgst -sha256` on
// the same file (the hash is nearly all the work), and memory must not grow
// with the file.
#include "core/services/update_signature.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/resource.h>

namespace {

// A whole number of 1 MiB blocks, so the writing loop below ends on exactly this size after 200
// writes.
constexpr qint64 kSize = 200LL * 1024 * 1024;

// The peak of the process so far, which never falls again. A difference of two readings therefore
// shows only growth beyond the earlier peak.
long maxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

QString sign(EVP_PKEY* key, const QByteArray& message) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char sig[64];
  size_t length = sizeof sig;
  // Ed25519 does its own hashing, so no digest is named and the message is signed in one call
  // rather than in pieces.
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
  EVP_DigestSign(ctx, sig, &length, reinterpret_cast<const unsigned char*>(message.constData()), message.size());
  EVP_MD_CTX_free(ctx);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(sig), int(length)).toBase64());
}

void BM_VerifyUpdate200MB(benchmark::State& state) {
  using namespace tallimor;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("setup.bin"));
  {
    // The inner scope closes the file, which flushes it, before anything hashes it.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i) block[i] = char((i * 131) ^ (i >> 7));
    for (qint64 written = 0; written < kSize; written += block.size()) {
      // The block's index, 0 to 199, goes into its first byte, so no two blocks of the file are
      // equal.
      block[0] = char(written >> 20);
      f.write(block);
    }
  }
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(kctx);
  EVP_PKEY_keygen(kctx, &key);
  EVP_PKEY_CTX_free(kctx);
  unsigned char raw[32];
  size_t rawLength = sizeof raw;
  EVP_PKEY_get_raw_public_key(key, raw, &rawLength);
  const QString publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), 32).toBase64());
  const QByteArray hash = update_signature::fileSha256Hex(path).value_or(QByteArray());
  // The number, version and hash are bound into the signed text, so the verification below must be
  // given the same 33 and 1.3.0.
  const QString signature = sign(key, update_signature::signedMessage(33, QStringLiteral("1.3.0"), hash));
  EVP_PKEY_free(key);

  // Read after the file and key are made, so their memory is not counted as growth.
  const long before = maxRssKb();
  for (auto _ : state) {
    // A value here means the check failed and carries the reason; an empty result is success.
    const auto failure = update_signature::verifyFile(path, 33, QStringLiteral("1.3.0"), signature, publicKey);
    if (failure) state.SkipWithError(failure->toStdString().c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
  state.counters["rss_growth_MB"] = double(maxRssKb() - before) / 1024.0;
}
BENCHMARK(BM_VerifyUpdate200MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
