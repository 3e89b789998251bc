#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace tallimor::test {

// A raw-TCP printer on 127.0.0.1 with an ephemeral port. It records what each
// connection delivered and can misbehave the ways real printers do: stop
// reading part-way (paper out) or drop the connection mid-job (power cut).
class FakeNetworkPrinter : public QObject {
  Q_OBJECT
 public:
  FakeNetworkPrinter();

  quint16 port() const { return server_.serverPort(); }

  // Every byte received, over all connections, in arrival order.
  QByteArray received() const { return received_; }
  // One entry per connection that was opened.
  QList<QByteArray> jobs() const { return jobs_; }
  int connectionCount() const { return jobs_.size(); }

  // Each later connection stops reading after `bytes` (the sender's buffers
  // then fill and it stalls); -1 reads everything.
  void stopReadingAfter(qint64 bytes) { stopAfter_ = bytes; }
  // Each later connection is dropped after `bytes` arrived.
  void closeAfter(qint64 bytes) { closeAfter_ = bytes; }
  // Each later connection gets a kernel receive buffer of about `bytes` (and
  // reads at most that much ahead), so bytes it has not read stay unacknowledged
  // at the sender, as with a printer whose own buffer is full.
  void setReceiveBuffer(int bytes);
  // A printer that stopped reading takes everything again, on the open
  // connections too (a slow printer catching up).
  void resumeReading();

  bool waitForBytes(qint64 count, int timeoutMs = 15000);

  // A port on 127.0.0.1 that nothing listens on (a refused connection).
  static quint16 closedPort();

 private:
  void onConnection();
  void onReadable(QTcpSocket* socket, int index);

  QTcpServer server_;
  QByteArray received_;
  QList<QByteArray> jobs_;
  QList<QPair<QPointer<QTcpSocket>, int>> open_;
  qint64 stopAfter_ = -1;
  qint64 closeAfter_ = -1;
  int receiveBuffer_ = -1;
};

}  // namespace tallimor::test
