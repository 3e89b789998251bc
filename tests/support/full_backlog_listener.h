#pragma once

#include <QHostAddress>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tallimor::test {

// A loopback listener that never accepts, with its accept queue already full:
// the kernel drops further connection attempts, so they hang while connecting.
class FullBacklogListener {
 public:
  FullBacklogListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 0) != 0) return;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 16 && !full_; ++i) {
      auto filler = std::make_unique<QTcpSocket>();
      filler->connectToHost(QHostAddress::LocalHost, port_);
      full_ = !filler->waitForConnected(500);
      fillers_.push_back(std::move(filler));
    }
  }
  ~FullBacklogListener() {
    fillers_.clear();
    if (fd_ >= 0) ::close(fd_);
  }
  bool full() const { return full_; }
  quint16 port() const { return port_; }

 private:
  int fd_ = -1;
  quint16 port_ = 0;
  bool full_ = false;
  std::vector<std::unique_ptr<QTcpSocket>> fillers_;
};

}  // namespace tallimor::test
