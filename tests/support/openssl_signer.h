#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tallimor::test {

// An Ed25519 key pair made by the `openssl` command, signing the way a
// publisher would, so the program's checks are held against a tool we did
// not write.
class OpensslSigner {
 public:
  OpensslSigner() {
    run({"genpkey", "-algorithm", "ed25519", "-out", path("key.pem")});
    run({"pkey", "-in", path("key.pem"), "-pubout", "-outform", "DER", "-out", path("pub.der")});
  }

  // Base64 of the DER public key, as the build setting holds it.
  QString publicKeyBase64() const { return QString::fromLatin1(read(path("pub.der")).toBase64()); }

  // Lower-case SHA-256 hex of a file, as `openssl dgst` prints it.
  QByteArray sha256Hex(const QString& file) const {
    return run({"dgst", "-sha256", "-r", file}).split(' ').value(0).trimmed();
  }

  // Base64 signature over "<build>\n<version>\n<hash>".
  QString sign(qint64 build, const QString& version, const QByteArray& sha256Hex) const {
    QFile msg(path("msg.txt"));
    msg.open(QIODevice::WriteOnly | QIODevice::Truncate);
    msg.write(QByteArray::number(build) + '\n' + version.toUtf8() + '\n' + sha256Hex);
    msg.close();
    run({"pkeyutl", "-sign", "-inkey", path("key.pem"), "-rawin", "-in", path("msg.txt"), "-out", path("sig.bin")});
    return QString::fromLatin1(read(path("sig.bin")).toBase64());
  }

  QString signBytes(qint64 build, const QString& version, const QByteArray& bytes) const {
    QFile f(path("payload.bin"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    f.close();
    return sign(build, version, sha256Hex(path("payload.bin")));
  }

  bool ok() const { return ok_; }

 private:
  QString path(const char* name) const { return QDir(dir_.path()).filePath(QString::fromLatin1(name)); }
  static QByteArray read(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QByteArray run(const QStringList& args) const {
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!done) ok_ = false;
    return p.readAllStandardOutput();
  }

  QTemporaryDir dir_;
  mutable bool ok_ = true;
};

}  // namespace tallimor::test
