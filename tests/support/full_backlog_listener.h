#pragma once

#include <QList>
#include <QtGlobal>

namespace tallimor::test {

// A loopback listener that never accepts, with its accept queue already full:
// the kernel drops further handshakes without an answer, so a new connection
// neither succeeds nor is refused, it just waits (a server or printer whose
// network stack has hung). One class for every test that needs a hanging
// connect, so the binaries hold one definition of it.
class FullBacklogListener {
 public:
  FullBacklogListener();
  ~FullBacklogListener();
  FullBacklogListener(const FullBacklogListener&) = delete;
  FullBacklogListener& operator=(const FullBacklogListener&) = delete;

  // True once a filler's handshake went unanswered, i.e. the queue is seen full.
  bool full() const { return full_; }
  quint16 port() const { return port_; }

 private:
  int listenFd_ = -1;
  QList<int> fillers_;
  quint16 port_ = 0;
  bool full_ = false;
};

}  // namespace tallimor::test
