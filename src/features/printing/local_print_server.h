#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QSet>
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
  // Senders that trickle a byte now and then must not pile up: a whole
  // request gets this long, connections are capped in all and per sender,
  // and so are the body bytes held at once (beyond it: 503, try later).
  int requestDeadlineMs = 30000;
  int maxConnections = 64;
  int maxConnectionsPerPeer = 16;
  qint64 maxHeldBodyBytes = 8 << 20;
  // How long a job may wait for the printer, from its body's arrival, its
  // start and connect included: shorter than a sending installation waits for
  // its answer (8 s), so that it hears "busy" and keeps the job as unsent
  // rather than giving up on one that prints later. One sender holds at most
  // a quarter of maxHeldBodyBytes, or one body of maxBodyBytes where that is more.
  int laneWaitMs = 6000;
  qint64 printedIdMemoryMs = 60 * 60 * 1000;  // a job id seen printed is not printed again this long
};

// The one web origin allowed to print (the back office's, from its address
// setting), as "scheme://host[:port]".
QString printServerAllowedOrigin();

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

  int openConnections() const { return open_; }
  qint64 heldBodyBytes() const { return heldBodyBytes_; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  struct Request {
    QByteArray method;
    QByteArray path;
    QByteArray body;
    QByteArray jobId;
    QByteArray cors;  // the origin the answer's CORS headers name
  };
  QCoro::Task<void> serve(QPointer<QTcpSocket> socket, Request request);
  QCoro::Task<QByteArray> answerPrint(QPointer<QTcpSocket> socket, Request request);
  void forgetOldJobIds();

  QPointer<ProviderContainer> ref_;
  PrintServerSettings settings_;
  QElapsedTimer clock_;
  QHash<QByteArray, qint64> printedJobIds_;  // id -> clock_ time it printed
  QSet<QByteArray> printingJobIds_;
  int open_ = 0;
  QHash<QString, int> openPerPeer_;
  qint64 heldBodyBytes_ = 0;
  QHash<QString, qint64> heldPerPeer_;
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
