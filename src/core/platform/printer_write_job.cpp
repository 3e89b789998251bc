/*
 * Runs one write or wait as an object that ends exactly once, in success or failure, and emits
 * finished(). The base class holds the outcome and a stall timer, which subclasses restart through
 * progressed(). A job can end inside its own constructor, before anyone can listen, so callers
 * wait through awaitWriteJob().
 */
#include "core/platform/printer_write_job.h"

#include <QCoroSignal>
#include <QIODevice>
#include <QPointer>
#include <QAbstractSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tallimor {

PrinterWriteJob::PrinterWriteJob(QString stalledMessage, int stallTimeoutMs, QObject* parent)
    : QObject(parent), stalledMessage_(std::move(stalledMessage)) {
  stall_.setSingleShot(true);
  stall_.setInterval(stallTimeoutMs);
  QObject::connect(&stall_, &QTimer::timeout, this, [this] { fail(stalledMessage_); });
  // The clock runs from construction, so a job that never makes any progress also ends after one
  // stall time-out.
  stall_.start();
}

void PrinterWriteJob::succeed() {
  if (done_) return;
  // Set before the emit, so a slot that calls succeed() or fail() again changes nothing.
  done_ = true;
  ok_ = true;
  stall_.stop();
  emit finished();
}

void PrinterWriteJob::fail(const QString& error) {
  if (done_) return;
  done_ = true;
  error_ = error;
  stall_.stop();
  emit finished();
}

FdWriteJob::FdWriteJob(int fd, QByteArray bytes, QString path, int stallTimeoutMs, QObject* parent)
    : PrinterWriteJob(QStringLiteral("%1 stopped answering: check the printer's paper and power").arg(path),
                      stallTimeoutMs, parent),
      fd_(fd),
      bytes_(std::move(bytes)),
      path_(std::move(path)) {
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { pump(); });
  // Connected before the first pump(), which may finish the job at once; the descriptor would
  // otherwise stay open until destruction.
  QObject::connect(this, &PrinterWriteJob::finished, this, [this] { closeFd(); });
  pump();
}

FdWriteJob::~FdWriteJob() { closeFd(); }

void FdWriteJob::closeFd() {
  // Disabled before the close, since the system may give the same descriptor number to another
  // file, which the notifier would then watch.
  if (notifier_) notifier_->setEnabled(false);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void FdWriteJob::pump() {
  // With 10000 bytes, two writes of 4096 and then EAGAIN leave written_ at 8192; the next
  // activation resumes there with 1808. An empty job skips the loop and succeeds.
  while (!isDone() && written_ < bytes_.size()) {
    const ssize_t n = ::write(fd_, bytes_.constData() + written_, size_t(bytes_.size() - written_));
    if (n > 0) {
      written_ += n;
      progressed(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the notifier calls again
    if (n < 0 && errno == EPIPE) {
      fail(QStringLiteral("%1 closed the connection mid-job: check the printer and print again").arg(path_));
    } else {
      fail(QStringLiteral("Could not write to %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return;
  }
  if (!isDone()) succeed();
}

IoWriteJob::IoWriteJob(QIODevice* device, QByteArray bytes, QString stalledMessage, int stallTimeoutMs, QObject* parent)
    : PrinterWriteJob(std::move(stalledMessage), stallTimeoutMs, parent), device_(device) {
  QObject::connect(device_, &QIODevice::bytesWritten, this, [this](qint64 n) { onBytesWritten(n); });
  // A device reports no bytesWritten for an empty write, so waiting for it would end in a stall.
  if (bytes.isEmpty()) {
    succeed();
    return;
  }
  if (device_->write(bytes) != bytes.size()) fail(device_->errorString());
}

void IoWriteJob::onBytesWritten(qint64 bytes) {
  progressed(bytes);
  // The signal may come in parts: for 9000 bytes, 6000 and then 3000, and only the second finds
  // the buffer empty.
  if (device_->bytesToWrite() == 0) succeed();
}

TcpDeliveryJob::TcpDeliveryJob(QAbstractSocket* socket, QString stalledMessage, int stallTimeoutMs, QObject* parent)
    : PrinterWriteJob(std::move(stalledMessage), stallTimeoutMs, parent), socket_(socket) {
  poll_.setInterval(5);
  QObject::connect(&poll_, &QTimer::timeout, this, [this] { check(); });
  // A reset and an orderly close both arrive as an error; only the send
  // queue tells them apart: empty means the printer took every byte.
  QObject::connect(socket_, &QAbstractSocket::errorOccurred, this, [this] {
    if (unacknowledged() == 0) {
      succeed();
    } else {
      fail(QStringLiteral("The printer dropped the connection before it took the whole job: %1")
               .arg(socket_->errorString()));
    }
  });
  // Must be connected, and the poll started, before check(): that call can finish the job at once,
  // and the poll has to stop with it.
  QObject::connect(this, &PrinterWriteJob::finished, &poll_, &QTimer::stop);
  poll_.start();
  check();
}

qint64 TcpDeliveryJob::unacknowledged() const {
  const qintptr fd = socket_->socketDescriptor();
  int queued = 0;
  if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

void TcpDeliveryJob::check() {
  if (isDone()) return;
  const qint64 queued = unacknowledged();
  if (queued == 0) return succeed();
  if (queued < 0) return;  // the error signal ends it
  // Any change in the queue, say from 4096 to 1448, restarts the stall timer; no bytes are added
  // to handed().
  if (queued != last_) {
    last_ = queued;
    progressed();
  }
}

QCoro::Task<bool> awaitWriteJob(PrinterWriteJob* job) {
  QPointer<PrinterWriteJob> guard(job);
  // A job that has already ended will not emit finished() again, so awaiting it would never
  // return.
  if (!job->isDone()) co_await qCoro(job, &PrinterWriteJob::finished);
  // The guard is null if the job was deleted during the wait, and the answer is then false.
  co_return guard && guard->ok();
}

}  // namespace tallimor
