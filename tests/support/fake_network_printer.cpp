#include "support/fake_network_printer.h"

#include "support/task_runner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] { onReadable(socket, index); });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    onReadable(socket, index);
  }
}

void FakeNetworkPrinter::onReadable(QTcpSocket* socket, int index) {
  QByteArray& job = jobs_[index];
  qint64 room = socket->bytesAvailable();
  if (stopAfter_ >= 0) room = qMin(room, stopAfter_ - job.size());
  if (room > 0) {
    const QByteArray chunk = socket->read(room);
    job += chunk;
    received_ += chunk;
  }
  if (closeAfter_ >= 0 && job.size() >= closeAfter_) socket->abort();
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

FullBacklogListener::FullBacklogListener() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listenFd_, 0);
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The kernel queues backlog + 1 connections; a few more make sure the queue
  // is full, after which it drops new handshakes without an answer.
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers_.append(fd);
  }
  // The first filler's handshake completing means the queue holds it.
  pollfd first{fillers_.first(), POLLOUT, 0};
  ::poll(&first, 1, 1000);
}

FullBacklogListener::~FullBacklogListener() {
  for (int fd : fillers_) ::close(fd);
  if (listenFd_ >= 0) ::close(listenFd_);
}

}  // namespace tallimor::test
