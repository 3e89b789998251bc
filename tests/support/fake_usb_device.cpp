/*
 * Builds a device folder and a sysfs tree under a temporary root, and plays the printer behind the
 * node. A plain file simply keeps what is written, while a FIFO needs startReader(), whose
 * notifier calls pump() on the event loop to move bytes into read_. The descriptor and its
 * notifier are made and torn down together, in startReader() and stopReader().
 */
#include "support/fake_usb_device.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallimor::test {

FakeUsbDevice::FakeUsbDevice(Kind kind, QString node) : kind_(kind), node_(std::move(node)) {
  QDir().mkpath(deviceDir());
  QDir().mkpath(sysfsDir());
  makeNode(nodePath());
}

FakeUsbDevice::~FakeUsbDevice() { stopReader(); }

void FakeUsbDevice::makeNode(const QString& path) {
  if (kind_ == Kind::Fifo) {
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
  } else {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  }
}

void FakeUsbDevice::describe(const QString& maker, const QString& product, const QString& vendorId,
                             const QString& productId) {
  // sysfs: usbmisc/lpN/device is a link to the USB interface, whose parent
  // folder is the device with the maker's texts and ids.
  const QString device = root_.filePath(QStringLiteral("sys/devices/1-1"));
  const QString iface = device + QStringLiteral("/1-1:1.0");
  QDir().mkpath(iface);
  const QList<QPair<QString, QString>> files{{QStringLiteral("manufacturer"), maker},
                                             {QStringLiteral("product"), product},
                                             {QStringLiteral("idVendor"), vendorId},
                                             {QStringLiteral("idProduct"), productId}};
  for (const auto& [name, text] : files) {
    QFile f(device + QLatin1Char('/') + name);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The newline is there because sysfs ends its text attributes with one.
    f.write(text.toUtf8() + '\n');
  }
  const QString classDir = sysfsDir() + QLatin1Char('/') + node_;
  QDir().mkpath(classDir);
  QFile::link(iface, classDir + QStringLiteral("/device"));
}

void FakeUsbDevice::addNode(const QString& node) { makeNode(deviceDir() + QLatin1Char('/') + node); }

QByteArray FakeUsbDevice::contents() const {
  if (kind_ == Kind::Fifo) return read_;
  QFile f(nodePath());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FakeUsbDevice::startReader(qint64 limit) {
  stopReader();
  limit_ = limit;
  // Without O_NONBLOCK, opening a FIFO would block until a writer came, and pump() would hang once
  // the pipe was empty.
  readFd_ = ::open(QFile::encodeName(nodePath()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  reader_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
  QObject::connect(reader_, &QSocketNotifier::activated, this, [this] { pump(); });
}

void FakeUsbDevice::pump() {
  char buf[4096];
  // The limit counts all of read_, including bytes an earlier reader took. With a limit of 5000
  // and an empty read_, a full pipe is read as 4096 bytes, then 904, and the loop ends.
  while (limit_ < 0 || read_.size() < limit_) {
    const qint64 room = limit_ < 0 ? qint64(sizeof buf) : qMin<qint64>(sizeof buf, limit_ - read_.size());
    const ssize_t n = ::read(readFd_, buf, size_t(room));
    if (n > 0) {
      read_.append(buf, n);
      continue;
    }
    if (n == 0) {
      // The writer closed. Open afresh so the notifier waits for the next
      // writer instead of reporting the hang-up over and over.
      const qint64 limit = limit_;
      const QByteArray kept = read_;
      startReader(limit);
      read_ = kept;
    }
    // This also covers a read that failed because the pipe is empty for now; the notifier calls
    // again when more arrives.
    return;
  }
  // The descriptor stays open, so the writer meets a full pipe rather than a broken one.
  reader_->setEnabled(false);  // a printer that stopped taking paper
}

void FakeUsbDevice::stopReader() {
  if (reader_) {
    // It may be the notifier whose signal is running right now.
    reader_->setEnabled(false);
    reader_->deleteLater();
  }
  reader_ = nullptr;
  // With its only reader closed, a writer that still has the FIFO open gets a broken pipe error.
  if (readFd_ >= 0) ::close(readFd_);
  readFd_ = -1;
}

void FakeUsbDevice::unplug() {
  stopReader();
  QFile::remove(nodePath());
}

// A FIFO comes back without a reader, so startReader() has to be called again before anything is
// taken from it.
void FakeUsbDevice::plugIn() { makeNode(nodePath()); }

}  // namespace tallimor::test
