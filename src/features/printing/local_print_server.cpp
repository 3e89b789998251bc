#include "features/printing/local_print_server.h"

#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/printing/print_job_queue.h"
#include "features/printing/print_relay_listener.h"
#include "features/settings/providers/printer_provider.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace tallimor {

namespace {

bool started = false;
int requests = 0;
QPointer<PrintServer> runningServer;

bool inIpv4Range(quint32 a, quint32 network, int bits) {
  const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
  return (a & mask) == (network & mask);
}

QByteArray reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  return "Unknown";
}

// Every answer carries the four CORS headers, in this order, so that the
// shop's web pages can print from a browser.
QByteArray reply(int status, const QByteArray& contentType = {}, const QByteArray& body = {}) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
  out += "Access-Control-Allow-Origin: *\r\n";
  out += "Access-Control-Allow-Methods: POST, OPTIONS\r\n";
  out += "Access-Control-Allow-Headers: Origin, Content-Type, Accept\r\n";
  out += "Access-Control-Allow-Private-Network: true\r\n";
  if (!contentType.isEmpty()) out += "Content-Type: " + contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

// Written by hand: the keys go out in this order ("status", then "message"),
// which a QJsonObject (sorted keys) would not keep.
QByteArray jsonReply(int status, const QString& message = {}) {
  if (status == 200) return reply(status, "application/json", R"({"status":"success"})");
  const QByteArray quoted = QJsonDocument(QJsonArray{message}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
  return reply(status, "application/json", R"({"status":"error","message":)" + quoted + "}");
}

QByteArray plainReply(int status, const QByteArray& text) { return reply(status, "text/plain", text); }

void answerAndClose(QTcpSocket* socket, const QByteArray& bytes) {
  if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
  socket->write(bytes);
  socket->disconnectFromHost();
}

bool isToken(const QByteArray& t) {
  if (t.isEmpty()) return false;
  for (char c : t)
    if (c <= 32 || c >= 127 || c == ':' || c == '(' || c == ')' || c == ',' || c == ';' || c == '"' || c == '/')
      return false;
  return true;
}

// Reading state of one connection.
struct Incoming {
  QByteArray buffer;
  bool headersDone = false;
  bool handed = false;
  qint64 contentLength = 0;
  QByteArray method;
  QByteArray path;
};

enum class HeadVerdict { ok, bad, tooLarge, lengthRequired };

HeadVerdict readHead(const QByteArray& head, qint64 maxBody, Incoming& in) {
  const QList<QByteArray> lines = head.split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[2].startsWith("HTTP/1.")) return HeadVerdict::bad;
  const QByteArray target = requestLine[1];
  if (target.isEmpty()) return HeadVerdict::bad;
  in.method = requestLine[0];
  qsizetype cut = target.indexOf('?');
  if (cut < 0) cut = target.indexOf('#');
  in.path = cut < 0 ? target : target.left(cut);
  std::optional<qint64> length;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
    if (line.isEmpty()) continue;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.left(colon))) return HeadVerdict::bad;
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "transfer-encoding") return HeadVerdict::lengthRequired;
    if (name == "content-length") {
      if (value.isEmpty() || value.size() > 18) return value.size() > 18 ? HeadVerdict::tooLarge : HeadVerdict::bad;
      for (char c : value)
        if (c < '0' || c > '9') return HeadVerdict::bad;
      const qint64 n = value.toLongLong();
      if (length && *length != n) return HeadVerdict::bad;
      length = n;
    }
  }
  in.contentLength = length.value_or(0);
  if (in.contentLength > maxBody) return HeadVerdict::tooLarge;
  return HeadVerdict::ok;
}

}  // namespace

bool isShopNetworkPeer(const QHostAddress& peer) {
  bool v4 = false;
  const quint32 a = peer.toIPv4Address(&v4);
  if (v4) {
    return inIpv4Range(a, 0x7F000000, 8) || inIpv4Range(a, 0x0A000000, 8) || inIpv4Range(a, 0xAC100000, 12) ||
           inIpv4Range(a, 0xC0A80000, 16) || inIpv4Range(a, 0xA9FE0000, 16);
  }
  if (peer.protocol() != QAbstractSocket::IPv6Protocol) return false;
  if (peer.isLoopback()) return true;
  const Q_IPV6ADDR b = peer.toIPv6Address();
  return (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
}

PrintServer::PrintServer(ProviderContainer& ref, PrintServerSettings settings, QObject* parent)
    : QTcpServer(parent), ref_(&ref), settings_(std::move(settings)) {}

bool PrintServer::start() { return listen(settings_.address, settings_.port); }

void PrintServer::incomingConnection(qintptr descriptor) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  if (!isShopNetworkPeer(socket->peerAddress())) {
    TLOG(lcPrint) << "Local Print Server: refused a connection from " << socket->peerAddress().toString();
    socket->abort();
    socket->deleteLater();
    return;
  }
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  auto in = std::make_shared<Incoming>();
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  idle->setInterval(settings_.idleTimeoutMs);
  connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); socket->deleteLater(); });
  idle->start();

  const auto refuse = [socket, in](const QByteArray& bytes) {
    in->handed = true;
    answerAndClose(socket, bytes);
  };
  connect(socket, &QTcpSocket::readyRead, socket, [this, socket, in, idle, refuse] {
    if (in->handed) {
      socket->readAll();  // anything after the request is ignored
      return;
    }
    idle->start();
    if (!in->headersDone) {
      in->buffer += socket->read(settings_.maxHeaderBytes + 4 - in->buffer.size());
      const qsizetype end = in->buffer.indexOf("\r\n\r\n");
      if (end < 0) {
        if (in->buffer.size() > settings_.maxHeaderBytes) refuse(plainReply(431, "Request headers too large"));
        return;
      }
      switch (readHead(in->buffer.left(end), settings_.maxBodyBytes, *in)) {
        case HeadVerdict::bad: return refuse(plainReply(400, "Bad request"));
        case HeadVerdict::tooLarge:
          return refuse(jsonReply(413, QStringLiteral("Print data too large")));
        case HeadVerdict::lengthRequired: return refuse(plainReply(411, "Content-Length required"));
        case HeadVerdict::ok: break;
      }
      in->headersDone = true;
      in->buffer = in->buffer.mid(end + 4);
    }
    in->buffer += socket->read(in->contentLength - in->buffer.size() + 1);
    if (in->buffer.size() < in->contentLength) return;
    in->buffer.truncate(in->contentLength);
    in->handed = true;
    idle->stop();
    serve(QPointer<QTcpSocket>(socket), Request{in->method, in->path, std::move(in->buffer)});
  });
}

QCoro::Task<void> PrintServer::serve(QPointer<QTcpSocket> socket, Request request) {
  QByteArray answer;
  if (request.method == "OPTIONS") {
    answer = reply(200);
  } else if (request.path == "/print" && request.method == "POST") {
    try {
      answer = co_await answerPrint(std::move(request.body));
    } catch (...) {
      answer = jsonReply(500, describeException(std::current_exception()));
    }
  } else {
    answer = plainReply(404, "Not found");
  }
  answerAndClose(socket, answer);
}

QCoro::Task<QByteArray> PrintServer::answerPrint(QByteArray body) {
  if (body.isEmpty()) co_return jsonReply(400, QStringLiteral("Empty print data"));
  TLOG(lcPrint) << "Local Print Server: Received print job (" << body.size() << " bytes)";
  if (!ref_) co_return jsonReply(400, QStringLiteral("No printer connected to Desktop app"));
  const PrinterState& printer = ref_->read(printerProvider).state();
  // A remote printer is another installation: forwarding to it could bounce
  // jobs between two machines forever.
  if (!printer.isConnected || printer.connectionType == AppPrinterType::remote)
    co_return jsonReply(400, QStringLiteral("No printer connected to Desktop app"));
  const PrintJobResult result =
      co_await ref_->read(printJobQueueProvider).print(body, QStringLiteral("Print server job"), PrintJobOrigin::printServer);
  switch (result) {
    case PrintJobResult::printed:
      // This platform has no notification service the program can use.
      TLOG(lcPrint) << "Notification error on Local Print Server: notifications are not available on this platform";
      co_return jsonReply(200);
    case PrintJobResult::failed: co_return jsonReply(500, QStringLiteral("Printer did not accept the job"));
    case PrintJobResult::timedOut: co_return jsonReply(503, QStringLiteral("Printer busy"));
  }
  co_return jsonReply(500, QStringLiteral("Printer did not accept the job"));
}

void LocalPrintServer::start(ProviderContainer& container) {
  ++requests;
  if (started) return;
  started = true;
  auto* listener = new PrintRelayListener(container, {}, QCoreApplication::instance());
  listener->start();
  auto* server = new PrintServer(container, {}, QCoreApplication::instance());
  if (!server->start()) {
    TLOG(lcPrint) << "Failed to start Local Print Server: " << server->errorString();
    delete server;
    return;
  }
  runningServer = server;
  TLOG(lcPrint) << "Local Print Server listening on localhost:8090";
}

bool LocalPrintServer::isRunning() { return runningServer && runningServer->isListening(); }
int LocalPrintServer::startRequests() { return requests; }

}  // namespace tallimor
