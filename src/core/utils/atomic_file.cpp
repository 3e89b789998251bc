#include "core/utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tallimor {
namespace {

QMutex& registryMutex() {
  static QMutex m;
  return m;
}

// One lock per target path; entries are never removed, the set of files the
// program writes is small and fixed.
std::shared_ptr<QMutex> lockFor(const QString& path) {
  static QHash<QString, std::shared_ptr<QMutex>> locks;
  QMutexLocker guard(&registryMutex());
  auto& slot = locks[QFileInfo(path).absoluteFilePath()];
  if (!slot) slot = std::make_shared<QMutex>();
  return slot;
}

QString errnoText(const char* what) {
  return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

void syncDirectory(const QString& dirPath) {
  const QByteArray native = QFile::encodeName(dirPath.isEmpty() ? QStringLiteral(".") : dirPath);
  int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool atomicWriteFile(const QString& path, const QByteArray& data, QString* error) {
  auto lock = lockFor(path);
  QMutexLocker guard(lock.get());

  const QFileInfo info(path);
  const QString dir = info.absolutePath();
  if (!QDir().mkpath(dir)) {
    if (error) *error = QStringLiteral("cannot create folder %1").arg(dir);
    return false;
  }
  const QString tmpPath = info.absoluteFilePath() + QStringLiteral(".tmp");
  const QByteArray tmpNative = QFile::encodeName(tmpPath);
  const QByteArray targetNative = QFile::encodeName(info.absoluteFilePath());

  int fd = ::open(tmpNative.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = errnoText("open temporary file");
    return false;
  }
  // Keep the permissions of a file that already exists (a 0600 secrets file stays 0600).
  struct stat st {};
  if (::stat(targetNative.constData(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);

  const char* p = data.constData();
  qint64 left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errnoText("write");
      ::close(fd);
      ::unlink(tmpNative.constData());
      return false;
    }
    p += n;
    left -= n;
  }
  if (::fsync(fd) != 0) {
    if (error) *error = errnoText("fsync");
    ::close(fd);
    ::unlink(tmpNative.constData());
    return false;
  }
  ::close(fd);
  if (::rename(tmpNative.constData(), targetNative.constData()) != 0) {
    if (error) *error = errnoText("rename");
    ::unlink(tmpNative.constData());
    return false;
  }
  syncDirectory(dir);
  return true;
}

bool atomicCopyFile(const QString& from, const QString& to, QString* error) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    if (error) *error = in.errorString();
    return false;
  }
  const QByteArray bytes = in.readAll();
  if (in.error() != QFileDevice::NoError) {
    if (error) *error = in.errorString();
    return false;
  }
  return atomicWriteFile(to, bytes, error);
}

}  // namespace tallimor
