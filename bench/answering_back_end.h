#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <memory>

namespace tallimor::bench {

// A back end on loopback that answers, on a thread of its own so that serving
// a large catalogue costs the measured thread nothing. HTTP/1.1 with kept
// connections: each request is read whole (its Content-Length body too) and
// answered by `answer` (status and JSON body), which runs on the server's thread.
class AnsweringBackEnd {
 public:
  struct Reply {
    int status = 200;
    QByteArray body = "{}";
  };
  using Answer = std::function<Reply(const QByteArray& method, const QByteArray& path, const QByteArray& body)>;

  explicit AnsweringBackEnd(Answer answer) : thread_(std::make_unique<Thread>(std::move(answer))) {
    thread_->start();
    thread_->ready.acquire();
  }
  ~AnsweringBackEnd() {
    thread_->quit();
    thread_->wait();
  }
  QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(thread_->port); }

 private:
  struct Thread : QThread {
    explicit Thread(Answer a) : answer(std::move(a)) {}
    void run() override {
      QTcpServer server;
      server.listen(QHostAddress::LocalHost);
      port = server.serverPort();
      QObject::connect(&server, &QTcpServer::newConnection, [this, &server] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
          auto buffer = std::make_shared<QByteArray>();
          QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
          QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            serve(*s, *buffer);
          });
        }
      });
      ready.release();
      exec();
    }
    // Answers every request `buffer` holds whole, leaving a partial one.
    void serve(QTcpSocket& socket, QByteArray& buffer) {
      for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QByteArray head = buffer.left(headEnd);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < headEnd + 4 + length) return;
        const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
        const QByteArray body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        const Reply r = answer(requestLine.value(0), requestLine.value(1), body);
        socket.write("HTTP/1.1 " + QByteArray::number(r.status) + (r.status < 300 ? " OK" : " Error") +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(r.body.size()) +
                     "\r\n\r\n" + r.body);
      }
    }
    Answer answer;
    QSemaphore ready;
    quint16 port = 0;
  };
  std::unique_ptr<Thread> thread_;
};

}  // namespace tallimor::bench
