#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace tallimor::bench {

// A back end that takes a screen's fetches and never answers them: the stores
// keep what a benchmark put in them for the whole run.
struct SilentBackEnd {
  QTcpServer server;
  QList<QTcpSocket*> held;
  SilentBackEnd() {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) held << s;
    });
  }
  QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(server.serverPort()); }
};

}  // namespace tallimor::bench
