/*
 * Accepts connections on loopback and gives each one its own entry in jobs_, while received_
 * gathers the bytes of them all. Reading goes through onReadable, which applies the stop and close
 * limits; bytes it leaves unread stay in the socket and slow the sender down.
 */
#include "support/fake_network_printer.h"

#include "support/task_runner.h"

#include <sys/socket.h>

namespace tallimor::test {

FakeNetworkPrinter::FakeNetworkPrinter() {
  QObject::connect(&server_, &QTcpServer::newConnection, this, &FakeNetworkPrinter::onConnection);
  server_.listen(QHostAddress::LocalHost, 0);
}

void FakeNetworkPrinter::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    const int index = jobs_.size();
    jobs_.append(QByteArray());
    socket->setParent(this);
    // A small read buffer, so that a printer that stops reading pushes back
    // into the kernel's buffers and on to the sender.
    if (stopAfter_ >= 0) socket->setReadBufferSize(4096);
    if (receiveBuffer_ > 0) socket->setReadBufferSize(receiveBuffer_);
    open_.append({QPointer<QTcpSocket>(socket), index});
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] { onReadable(socket, index); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes may have arrived before readyRead was connected, so what is already there is read now.
    onReadable(socket, index);
  }
}

void FakeNetworkPrinter::onReadable(QTcpSocket* socket, int index) {
  QByteArray& job = jobs_[index];
  qint64 room = socket->bytesAvailable();
  // With a limit of 10 and 4 bytes taken, 20 waiting bytes give room for 6; after that room is 0
  // and nothing more is read.
  if (stopAfter_ >= 0) room = qMin(room, stopAfter_ - job.size());
  if (room > 0) {
    const QByteArray chunk = socket->read(room);
    job += chunk;
    received_ += chunk;
  }
  if (closeAfter_ >= 0 && job.size() >= closeAfter_) socket->abort();
}

void FakeNetworkPrinter::setReceiveBuffer(int bytes) {
  receiveBuffer_ = bytes;
  // Connections accepted from now on take the listener's buffer size.
  ::setsockopt(int(server_.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void FakeNetworkPrinter::resumeReading() {
  stopAfter_ = -1;
  // Bytes already buffered raise no new readyRead, so each open socket is read by hand; entries of
  // deleted sockets are null.
  for (const auto& [socket, index] : open_)
    if (socket) onReadable(socket, index);
}

bool FakeNetworkPrinter::waitForBytes(qint64 count, int timeoutMs) {
  return waitUntil([this, count] { return received_.size() >= count; }, timeoutMs);
}

quint16 FakeNetworkPrinter::closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

}  // namespace tallimor::test
