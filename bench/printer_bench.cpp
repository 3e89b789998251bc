// A 1 MiB print job through the USB (file node) and network transports,
// against writing the same bytes straight to the file or socket. The
// transports add non-blocking writes, a stall watch and per-job connections;
// these figures show what that costs.
#include "core/platform/printer_transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace tallimor;

namespace {

// Built once and returned by reference, so the four benchmarks send the same 1 MiB and no round
// pays for making it.
const QByteArray& job() {
  static const QByteArray bytes(1 << 20, 'x');
  return bytes;
}

// A printer on loopback that takes everything and counts it.
class Sink : public QObject {
 public:
  Sink() {
    // One signal can stand for several waiting connections, hence the loop. Each socket adds to
    // the same total and deletes itself on disconnect, so a run with a new connection per job does
    // not pile up sockets.
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        s->setParent(this);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { received += s->readAll().size(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    server.listen(QHostAddress::LocalHost, 0);
  }
  // The total is absolute over the sink's life: after one 1 MiB job, a caller sending the next
  // passes 1048576 + 1048576 = 2097152. Between events the loop sleeps instead of spinning.
  void waitFor(qint64 total) {
    while (received < total) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QTcpServer server;
  qint64 received = 0;
};

struct UsbFolder {
  UsbFolder() {
    QDir().mkpath(dir.filePath("dev"));
    node = dir.filePath("dev/lp0");
    QFile f(node);
    f.open(QIODevice::WriteOnly);
  }
  // Cuts the file back to nothing before each job, so it does not grow by 1 MiB a round. Both file
  // benchmarks do this on the clock, so the cost falls on each alike.
  void empty() const { ::truncate(QFile::encodeName(node).constData(), 0); }
  QTemporaryDir dir;
  QString node;
};

}  // namespace

static void BM_DirectFileWrite(benchmark::State& state) {
  UsbFolder usb;
  for (auto _ : state) {
    usb.empty();
    const int fd = ::open(QFile::encodeName(usb.node).constData(), O_WRONLY | O_APPEND);
    benchmark::DoNotOptimize(::write(fd, job().constData(), size_t(job().size())));
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * job().size());
}
BENCHMARK(BM_DirectFileWrite)->Unit(benchmark::kMicrosecond);

static void BM_UsbTransportToFileNode(benchmark::State& state) {
  UsbFolder usb;
  PrinterTransportSettings s;
  s.usbDeviceDir = usb.dir.filePath("dev");
  PrinterTransport t(s);
  PrinterDeviceInfo d;
  d.name = "lp0";
  d.address = usb.node;
  // Connecting happens once, off the clock. When it fails, the skipped state keeps the loop below
  // from being entered, so nothing is sent.
  if (!QCoro::waitFor(t.connect(PrinterTransportKind::Usb, d))) state.SkipWithError("no node");
  for (auto _ : state) {
    usb.empty();
    benchmark::DoNotOptimize(QCoro::waitFor(t.send(PrinterTransportKind::Usb, job())));
  }
  state.SetBytesProcessed(state.iterations() * job().size());
}
BENCHMARK(BM_UsbTransportToFileNode)->Unit(benchmark::kMicrosecond);

static void BM_DirectTcpWrite(benchmark::State& state) {
  Sink sink;
  for (auto _ : state) {
    const qint64 before = sink.received;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sink.server.serverPort());
    // The socket may still be connecting here; it buffers the job and sends it while the sink's
    // wait runs the event loop.
    socket.write(job());
    sink.waitFor(before + job().size());
    socket.disconnectFromHost();
  }
  state.SetBytesProcessed(state.iterations() * job().size());
}
BENCHMARK(BM_DirectTcpWrite)->Unit(benchmark::kMicrosecond);

static void BM_NetworkTransportOnLoopback(benchmark::State& state) {
  Sink sink;
  PrinterTransportSettings s;
  s.networkPort = sink.server.serverPort();
  PrinterTransport t(s);
  PrinterDeviceInfo d;
  d.name = "Network Printer";
  d.address = "127.0.0.1";
  if (!QCoro::waitFor(t.connect(PrinterTransportKind::Network, d))) state.SkipWithError("no printer");
  for (auto _ : state) {
    const qint64 before = sink.received;
    benchmark::DoNotOptimize(QCoro::waitFor(t.send(PrinterTransportKind::Network, job())));
    // Waiting until the last byte is read ends the transfer at the same point as in the direct
    // write, so the two figures compare.
    sink.waitFor(before + job().size());
  }
  state.SetBytesProcessed(state.iterations() * job().size());
}
BENCHMARK(BM_NetworkTransportOnLoopback)->Unit(benchmark::kMicrosecond);
