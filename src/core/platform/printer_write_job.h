#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>

class QAbstractSocket;
class QIODevice;
class QSocketNotifier;

namespace tallimor {

// One job on its way to a printer. It ends once: every byte written, or a
// failure with a text for the person at the counter. No progress for the stall
// time-out is a failure, so a printer that stops reading never holds a job.
class PrinterWriteJob : public QObject {
  Q_OBJECT
 public:
  PrinterWriteJob(QString stalledMessage, int stallTimeoutMs, QObject* parent = nullptr);

  bool isDone() const { return done_; }
  bool ok() const { return ok_; }
  // Bytes handed to the device so far: after a failure, more than none means
  // the printer may have printed part of the job.
  qint64 handed() const { return handed_; }
  const QString& error() const { return error_; }

  void succeed();
  void fail(const QString& error);

 signals:
  void finished();

 protected:
  void progressed(qint64 bytes = 0) {
    handed_ += bytes;
    stall_.start();
  }

 private:
  QTimer stall_;
  QString stalledMessage_;
  bool done_ = false;
  bool ok_ = false;
  QString error_;
  qint64 handed_ = 0;
};

// Writes into a non-blocking file descriptor as the kernel takes the bytes.
// The job owns the descriptor and closes it when it ends.
class FdWriteJob : public PrinterWriteJob {
  Q_OBJECT
 public:
  FdWriteJob(int fd, QByteArray bytes, QString path, int stallTimeoutMs, QObject* parent = nullptr);
  ~FdWriteJob() override;

 private:
  void pump();
  void closeFd();

  int fd_;
  QByteArray bytes_;
  qsizetype written_ = 0;
  QString path_;
  QSocketNotifier* notifier_ = nullptr;
};

// Drains a connected socket-like device: done when nothing is left to write.
// The owner forwards the device's own error signal to fail().
class IoWriteJob : public PrinterWriteJob {
  Q_OBJECT
 public:
  IoWriteJob(QIODevice* device, QByteArray bytes, QString stalledMessage, int stallTimeoutMs, QObject* parent = nullptr);

 private:
  void onBytesWritten(qint64 bytes);
  QIODevice* device_;
};

// After the last byte of a job went into a TCP connection: done once the
// printer acknowledged every byte (nothing left in the kernel's send queue),
// failed when the connection resets first or nothing moves for the stall
// time-out. Bytes in the kernel are not bytes the printer took: one that
// takes a little and resets has not printed the job.
class TcpDeliveryJob : public PrinterWriteJob {
  Q_OBJECT
 public:
  TcpDeliveryJob(QAbstractSocket* socket, QString stalledMessage, int stallTimeoutMs, QObject* parent = nullptr);

 private:
  // Bytes not yet acknowledged, or -1 when that cannot be told.
  qint64 unacknowledged() const;
  void check();
  QAbstractSocket* socket_;
  qint64 last_ = -1;
  QTimer poll_;
};

// Waits for the job to end (it may have ended already) and answers ok().
QCoro::Task<bool> awaitWriteJob(PrinterWriteJob* job);

}  // namespace tallimor
