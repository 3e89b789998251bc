#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>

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
  const QString& error() const { return error_; }

  void succeed();
  void fail(const QString& error);

 signals:
  void finished();

 protected:
  void progressed() { stall_.start(); }

 private:
  QTimer stall_;
  QString stalledMessage_;
  bool done_ = false;
  bool ok_ = false;
  QString error_;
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
  void onBytesWritten();
  QIODevice* device_;
};

// Waits for the job to end (it may have ended already) and answers ok().
QCoro::Task<bool> awaitWriteJob(PrinterWriteJob* job);

}  // namespace tallimor
