#include "core/platform/printer_write_job.h"

#include <QCoroSignal>
#include <QIODevice>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tallimor {

PrinterWriteJob::PrinterWriteJob(QString stalledMessage, int stallTimeoutMs, QObject* parent)
    : QObject(parent), stalledMessage_(std::move(stalledMessage)) {
  stall_.setSingleShot(true);
  stall_.setInterval(stallTimeoutMs);
  QObject::connect(&stall_, &QTimer::timeout, this, [this] { fail(stalledMessage_); });
  stall_.start();
}

void PrinterWriteJob::succeed() {
  if (done_) return;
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
  QObject::connect(this, &PrinterWriteJob::finished, this, [this] { closeFd(); });
  pump();
}

FdWriteJob::~FdWriteJob() { closeFd(); }

void FdWriteJob::closeFd() {
  if (notifier_) notifier_->setEnabled(false);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void FdWriteJob::pump() {
  while (!isDone() && written_ < bytes_.size()) {
    const ssize_t n = ::write(fd_, bytes_.constData() + written_, size_t(bytes_.size() - written_));
    if (n > 0) {
      written_ += n;
      progressed();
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
  QObject::connect(device_, &QIODevice::bytesWritten, this, [this] { onBytesWritten(); });
  if (bytes.isEmpty()) {
    succeed();
    return;
  }
  if (device_->write(bytes) != bytes.size()) fail(device_->errorString());
}

void IoWriteJob::onBytesWritten() {
  progressed();
  if (device_->bytesToWrite() == 0) succeed();
}

QCoro::Task<bool> awaitWriteJob(PrinterWriteJob* job) {
  QPointer<PrinterWriteJob> guard(job);
  if (!job->isDone()) co_await qCoro(job, &PrinterWriteJob::finished);
  co_return guard && guard->ok();
}

}  // namespace tallimor
