#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

class QSocketNotifier;

namespace tallimor::test {

// A USB printer as the kernel shows it, in a temporary folder: a device
// folder with the node "lpN" and a sysfs tree that names it. The node is a
// plain file (it keeps everything written) or a FIFO (a printer that reads
// only while a reader is attached, and is "off" without one).
class FakeUsbDevice : public QObject {
  Q_OBJECT
 public:
  enum class Kind { File, Fifo };

  explicit FakeUsbDevice(Kind kind = Kind::File, QString node = QStringLiteral("lp0"));
  ~FakeUsbDevice() override;

  QString deviceDir() const { return root_.filePath(QStringLiteral("dev")); }
  QString sysfsDir() const { return root_.filePath(QStringLiteral("sys/usbmisc")); }
  QString nodePath() const { return deviceDir() + QLatin1Char('/') + node_; }
  QString root() const { return root_.path(); }

  // Describes the node in sysfs as the kernel would for a real printer.
  void describe(const QString& maker, const QString& product, const QString& vendorId, const QString& productId);
  // Another node in the same folder (a second printer), without sysfs texts.
  void addNode(const QString& node);

  // File: its content. FIFO: what the reader took.
  QByteArray contents() const;

  // FIFO only: attaches a reader on the event loop that takes at most
  // `limit` bytes (-1: all) and then stops reading, leaving the writer stuck.
  void startReader(qint64 limit = -1);
  void stopReader();

  void unplug();  // the node goes away
  void plugIn();  // and comes back empty

 private:
  void makeNode(const QString& path);
  void pump();

  QTemporaryDir root_;
  Kind kind_;
  QString node_;
  int readFd_ = -1;
  QSocketNotifier* reader_ = nullptr;
  qint64 limit_ = -1;
  QByteArray read_;
};

}  // namespace tallimor::test
