#include "core/utils/atomic_file.h"

#include "core/utils/global_args.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallimor {
namespace {

QString errnoText(const char* what) {
  return QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// ".<name>.lock" beside the target: hidden, so listings of a folder of data
// files (the vault) do not show one per file.
QByteArray lockPathOf(const QByteArray& targetNative) {
  const qsizetype slash = targetNative.lastIndexOf('/');
  return targetNative.left(slash + 1) + '.' + targetNative.mid(slash + 1) + ".lock";
}

// Holds an exclusive advisory lock on the target's lock file while alive. The lock
// file stays in place: removing it would let a second writer lock a fresh file
// while a first still holds the old one.
class WriterLock {
 public:
  explicit WriterLock(const QByteArray& targetNative) {
    const QByteArray lockPath = lockPathOf(targetNative);
    fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd_ < 0) {
      error_ = errnoText("open lock file");
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = errnoText("lock");
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~WriterLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

  const QString& error() const { return error_; }

 private:
  int fd_ = -1;
  QString error_;
};

bool writeAllAndSync(int fd, const QByteArray& data, QString* error) {
  const char* p = data.constData();
  qint64 left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errnoText("write");
      return false;
    }
    p += n;
    left -= n;
  }
  if (::fsync(fd) != 0) {
    if (error) *error = errnoText("fsync");
    return false;
  }
  return true;
}

QMutex& beforeWriteLock() {
  static QMutex lock;
  return lock;
}

std::function<void(const QString&)>& beforeWrite() {
  static std::function<void(const QString&)> hook;
  return hook;
}

}  // namespace

void setBeforeWriteHook(std::function<void(const QString& path)> hook) {
  QMutexLocker locked(&beforeWriteLock());
  beforeWrite() = std::move(hook);
}

void syncDirectory(const QString& dirPath) {
  const QByteArray native = QFile::encodeName(dirPath.isEmpty() ? QStringLiteral(".") : dirPath);
  int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool atomicWriteFile(const QString& path, const QByteArray& data, QString* error) {
  std::function<void(const QString&)> hook;
  {
    QMutexLocker locked(&beforeWriteLock());
    hook = beforeWrite();
  }
  if (hook) hook(path);
  if (refuseSharedWrite(path)) {
    if (error) *error = QStringLiteral("the live dashboard writes no files");
    return false;
  }
  const QFileInfo info(path);
  const QString dir = info.absolutePath();
  if (!QDir().mkpath(dir)) {
    if (error) *error = QStringLiteral("cannot create folder %1").arg(dir);
    return false;
  }
  const QByteArray targetNative = QFile::encodeName(info.absoluteFilePath());
  WriterLock lock(targetNative);
  if (!lock.error().isEmpty()) {
    if (error) *error = lock.error();
    return false;
  }

  // mkstemp creates the file 0600 with a name no other writer can be using.
  QByteArray tmpNative = QFile::encodeName(dir + QLatin1Char('/') + QLatin1Char('.') + info.fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(tmpNative.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errnoText("create temporary file");
    return false;
  }
  if (!writeAllAndSync(fd, data, error)) {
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

void removeStaleTemporaryFiles(const QString& dirPath) {
  const QDir dir(dirPath);
  bool removed = false;
  // ".<target>.XXXXXX", matched by hand: a name filter would compile a
  // regular expression, and this runs before the first window.
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
    if (name.size() < 8 || name.front() != u'.' || name[name.size() - 7] != u'.') continue;
    // The target's name sits between the first dot and the last one.
    const QString target = name.mid(1, name.size() - 8);
    const QByteArray lockPath = lockPathOf(QFile::encodeName(dir.filePath(target)));
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;  // no writer ever locked it: not one of ours
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      removed = QFile::remove(dir.filePath(name)) || removed;
    }
    ::close(fd);
  }
  if (removed) syncDirectory(dirPath);
}

bool atomicCopyFile(const QString& from, const QString& to, QString* error) {
  const auto bytes = readWholeFile(from, error);
  return bytes && atomicWriteFile(to, *bytes, error);
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return std::nullopt;
  }
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    if (error) *error = f.errorString();
    return std::nullopt;
  }
  return bytes;
}

}  // namespace tallimor
