#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QCoro/QCoroTask>

namespace tallimor {

class ProviderContainer;
class PrintRelayListener;

// Only the shop's own networks may print: loopback, the private IPv4 ranges,
// link-local, and unique-local / link-local IPv6 (IPv4-mapped forms too).
bool isShopNetworkPeer(const QHostAddress& peer);

struct PrintServerSettings {
  QHostAddress address = QHostAddress::AnyIPv4;
  quint16 port = 8090;
  qint64 maxBodyBytes = 1 << 20;
  int maxHeaderBytes = 16 * 1024;
  int idleTimeoutMs = 10000;  // a connection that sends nothing this long is closed
};

// The print server other installations of the shop and its web pages print
// through: one POST "/print" with the raw job bytes per connection. Jobs go
// through the print-job queue's lane of this printer, so jobs arriving
// together print one after the other, each whole.
class PrintServer : public QTcpServer {
  Q_OBJECT
 public:
  PrintServer(ProviderContainer& ref, PrintServerSettings settings = {}, QObject* parent = nullptr);

  // Binds to the configured address and port; false with errorString() set.
  bool start();

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  struct Request {
    QByteArray method;
    QByteArray path;
    QByteArray body;
  };
  QCoro::Task<void> serve(QPointer<QTcpSocket> socket, Request request);
  QCoro::Task<QByteArray> answerPrint(QByteArray body);

  QPointer<ProviderContainer> ref_;
  PrintServerSettings settings_;
};

// The program's one print server and relay listener, started once after the
// first frame by the root window.
class LocalPrintServer {
 public:
  // Does nothing when already started in this process; never throws. A port
  // already in use is logged; the relay listener runs either way.
  static void start(ProviderContainer& container);
  static bool isRunning();
  static int startRequests();
};

}  // namespace tallimor
