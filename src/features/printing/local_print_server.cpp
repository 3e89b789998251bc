#include "features/printing/local_print_server.h"

#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/printing/print_job_queue.h"
#include "features/printing/print_relay_listener.h"
#include "features/settings/providers/printer_provider.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <chrono>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>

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
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
  }
  return "Unknown";
}

// An answer to a request that may print carries the four CORS headers, in
// this order, naming the back office's origin (the one web page that may
// print from a browser); a refused one carries none.
QByteArray reply(int status, const QByteArray& contentType = {}, const QByteArray& body = {},
                 const QByteArray& cors = {}) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
  if (!cors.isEmpty()) {
    out += "Access-Control-Allow-Origin: " + cors + "\r\n";
    out += "Access-Control-Allow-Methods: POST, OPTIONS\r\n";
    out += "Access-Control-Allow-Headers: Origin, Content-Type, Accept\r\n";
    out += "Access-Control-Allow-Private-Network: true\r\n";
    out += "Vary: Origin\r\n";
  }
  if (!contentType.isEmpty()) out += "Content-Type: " + contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

// Written by hand: the keys go out in this order ("status", then "message"),
// which a QJsonObject (sorted keys) would not keep.
QByteArray jsonReply(int status, const QString& message = {}, const QByteArray& cors = {}) {
  if (status == 200) return reply(status, "application/json", R"({"status":"success"})", cors);
  const QByteArray quoted = QJsonDocument(QJsonArray{message}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
  return reply(status, "application/json", R"({"status":"error","message":)" + quoted + "}", cors);
}

QByteArray plainReply(int status, const QByteArray& text, const QByteArray& cors = {}) {
  return reply(status, "text/plain", text, cors);
}

// "scheme://host[:port]" as a browser writes an Origin: lower case, no
// default port, nothing after the port.
QString originOf(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
  QString host = url.host(QUrl::FullyEncoded).toLower();
  if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
  const int port = url.port(defaultPort);
  return scheme + QStringLiteral("://") + host + (port == defaultPort ? QString() : QLatin1Char(':') + QString::number(port));
}

bool isJobIdChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
}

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
  std::optional<QByteArray> origin;
  std::optional<QByteArray> fetchSite;
  QByteArray jobId;
  QByteArray cors;
  qint64 reserved = 0;  // body bytes counted against the held-bytes cap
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
  // Read to the end before a size or encoding verdict: its answer names the
  // origin only when the origin may be named.
  std::optional<HeadVerdict> refusal;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
    if (line.isEmpty()) continue;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.left(colon))) return HeadVerdict::bad;
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "transfer-encoding" && !refusal) refusal = HeadVerdict::lengthRequired;
    if (name == "origin") in.origin = value;
    if (name == "sec-fetch-site") in.fetchSite = value.toLower();
    if (name == "x-print-job-id") {
      if (value.isEmpty() || value.size() > 128 || !std::all_of(value.begin(), value.end(), isJobIdChar))
        return HeadVerdict::bad;
      in.jobId = value;
    }
    if (name == "content-length") {
      for (char c : value)
        if (c < '0' || c > '9') return HeadVerdict::bad;
      if (value.isEmpty()) return HeadVerdict::bad;
      if (value.size() > 18) {
        if (!refusal) refusal = HeadVerdict::tooLarge;
        continue;
      }
      const qint64 n = value.toLongLong();
      if (length && *length != n) return HeadVerdict::bad;
      length = n;
    }
  }
  if (refusal) return *refusal;
  in.contentLength = length.value_or(0);
  if (in.contentLength > maxBody) return HeadVerdict::tooLarge;
  return HeadVerdict::ok;
}

}  // namespace

QString printServerAllowedOrigin() {
  const QString address = PreferencesStore::instance()->getString(QStringLiteral("web_back_office_url"),
                                                                   QStringLiteral("https://office.tallimor.com"));
  return originOf(QUrl(address.trimmed()));
}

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
    : QTcpServer(parent), ref_(&ref), settings_(std::move(settings)) {
  clock_.start();
}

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
  const QString peer = socket->peerAddress().toString();
  if (open_ >= settings_.maxConnections || openPerPeer_.value(peer) >= settings_.maxConnectionsPerPeer) {
    TLOG(lcPrint) << "Local Print Server: too many connections; refused one from " << peer;
    socket->write(jsonReply(503, QStringLiteral("Too many connections")));
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); socket->deleteLater(); });
    return;
  }
  auto in = std::make_shared<Incoming>();
  ++open_;
  ++openPerPeer_[peer];
  // Counted until the socket is gone, whatever ends it.
  connect(socket, &QObject::destroyed, this, [this, peer, in] {
    --open_;
    if (--openPerPeer_[peer] <= 0) openPerPeer_.remove(peer);
    heldBodyBytes_ -= in->reserved;
    if (in->reserved > 0 && (heldPerPeer_[peer] -= in->reserved) <= 0) heldPerPeer_.remove(peer);
  });
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  idle->setInterval(settings_.idleTimeoutMs);
  connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); socket->deleteLater(); });
  idle->start();
  // A byte now and then restarts the idle timer, never this one.
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, socket, [socket, in] {
    if (in->handed) return;
    socket->abort();
    socket->deleteLater();
  });
  deadline->start(settings_.requestDeadlineMs);

  const auto refuse = [socket, in](const QByteArray& bytes) {
    in->handed = true;
    answerAndClose(socket, bytes);
  };
  connect(socket, &QTcpSocket::readyRead, socket, [this, socket, in, idle, refuse, peer] {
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
      const HeadVerdict verdict = readHead(in->buffer.left(end), settings_.maxBodyBytes, *in);
      if (verdict == HeadVerdict::bad) return refuse(plainReply(400, "Bad request"));
      // A web page of another site (or a sandboxed one, "null") must not
      // open the drawer or print: only the back office's origin, or a
      // program that is no browser page at all (another till: no Origin,
      // no Sec-Fetch-Site other than "none"), may go on.
      const QByteArray allowed = printServerAllowedOrigin().toUtf8();
      const bool fromBackOffice = in->origin && !allowed.isEmpty() && in->origin->toLower() == allowed;
      const bool fromNoPage = !in->origin && (!in->fetchSite || *in->fetchSite == "none");
      if (!fromBackOffice && !fromNoPage) {
        TLOG(lcPrint) << "Local Print Server: refused a request from origin "
                      << QString::fromUtf8(in->origin.value_or(QByteArray("(none)")));
        return refuse(plainReply(403, "Forbidden"));
      }
      in->cors = allowed;
      if (verdict == HeadVerdict::ok) {
        // One device trickling its bodies may hold only a quarter of the
        // bytes (one job of the largest size always), so it cannot turn every
        // other till away.
        const qint64 peerShare = std::max(settings_.maxHeldBodyBytes / 4, settings_.maxBodyBytes);
        if (heldBodyBytes_ + in->contentLength > settings_.maxHeldBodyBytes ||
            heldPerPeer_.value(peer) + in->contentLength > peerShare)
          return refuse(jsonReply(503, QStringLiteral("Too many print jobs at once; send it again shortly"), in->cors));
        in->reserved = in->contentLength;
        heldBodyBytes_ += in->reserved;
        if (in->reserved > 0) heldPerPeer_[peer] += in->reserved;
      }
      if (verdict == HeadVerdict::tooLarge) return refuse(jsonReply(413, QStringLiteral("Print data too large"), in->cors));
      if (verdict == HeadVerdict::lengthRequired) return refuse(plainReply(411, "Content-Length required", in->cors));
      in->headersDone = true;
      in->buffer = in->buffer.mid(end + 4);
    }
    in->buffer += socket->read(in->contentLength - in->buffer.size() + 1);
    if (in->buffer.size() < in->contentLength) return;
    in->buffer.truncate(in->contentLength);
    in->handed = true;
    idle->stop();
    serve(QPointer<QTcpSocket>(socket), Request{in->method, in->path, std::move(in->buffer), in->jobId, in->cors});
  });
}

QCoro::Task<void> PrintServer::serve(QPointer<QTcpSocket> socket, Request request) {
  QByteArray answer;
  const QByteArray cors = request.cors;
  if (request.method == "OPTIONS") {
    answer = reply(200, {}, {}, cors);
  } else if (request.path == "/print" && request.method == "POST") {
    try {
      answer = co_await answerPrint(socket, std::move(request));
    } catch (...) {
      answer = jsonReply(500, describeException(std::current_exception()), cors);
    }
  } else {
    answer = plainReply(404, "Not found", cors);
  }
  answerAndClose(socket, answer);
}

void PrintServer::forgetOldJobIds() {
  const qint64 now = clock_.elapsed();
  printedJobIds_.removeIf(
      [&](QHash<QByteArray, qint64>::iterator it) { return now - it.value() > settings_.printedIdMemoryMs; });
}

QCoro::Task<QByteArray> PrintServer::answerPrint(QPointer<QTcpSocket> socket, Request request) {
  QPointer<PrintServer> self(this);
  const QByteArray cors = request.cors;
  const QByteArray jobId = request.jobId;
  if (request.body.isEmpty()) co_return jsonReply(400, QStringLiteral("Empty print data"), cors);
  TLOG(lcPrint) << "Local Print Server: Received print job (" << request.body.size() << " bytes)";
  // A sender that lost our answer sends the job again under the same id:
  // printed already means done, still printing means try later.
  if (!jobId.isEmpty()) {
    forgetOldJobIds();
    if (printedJobIds_.contains(jobId)) {
      TLOG(lcPrint) << "Local Print Server: job " << QString::fromLatin1(jobId) << " printed already; not printed again";
      co_return jsonReply(200, {}, cors);
    }
    if (printingJobIds_.contains(jobId)) co_return jsonReply(503, QStringLiteral("This job is printing now"), cors);
  }
  if (!ref_) co_return jsonReply(400, QStringLiteral("No printer connected to Desktop app"), cors);
  std::shared_ptr<PrinterNotifier> printer = ref_->readShared(printerProvider);
  // One wait from the body's arrival covers the printer starting, connecting
  // and the job's turn: the sender gives up at 8 s and keeps a job it hears
  // nothing about as "may have printed", so "busy" must reach it before then.
  const QDeadlineTimer deadline(settings_.laneWaitMs);
  // Just after start the saved printer may still be connecting: wait for
  // that rather than call it absent.
  while (!printer->isStarted() && !deadline.hasExpired()) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!self) co_return jsonReply(503, QStringLiteral("Printer busy"), cors);
  }
  // A remote printer is another installation: forwarding to it could bounce
  // jobs between two machines forever.
  if (printer->state().connectionType == AppPrinterType::remote)
    co_return jsonReply(400, QStringLiteral("No printer connected to Desktop app"), cors);
  // The connect runs on past the deadline if it must (a later job finds the
  // printer connected); only the answer does not wait for it.
  auto connected = std::make_shared<std::optional<bool>>();
  [](std::shared_ptr<PrinterNotifier> p, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
    *out = co_await p->ensureConnected();
  }(printer, connected);
  while (!connected->has_value() && !deadline.hasExpired()) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!self) co_return jsonReply(503, QStringLiteral("Printer busy"), cors);
  }
  if (!connected->has_value()) co_return jsonReply(503, QStringLiteral("Printer busy"), cors);
  if (!**connected) co_return jsonReply(400, QStringLiteral("No printer connected to Desktop app"), cors);
  PrintJobWait wait;
  wait.boundMs = int(std::max<qint64>(1, deadline.remainingTime()));
  // A sender that hung up no longer waits for this job; printing it now
  // would print it a second time when the sender tries again.
  wait.stillWanted = [socket] { return socket && socket->state() == QAbstractSocket::ConnectedState; };
  if (!jobId.isEmpty()) printingJobIds_.insert(jobId);
  const PrintJobResult result = co_await ref_->read(printJobQueueProvider)
                                    .print(std::move(request.body), QStringLiteral("Print server job"),
                                           PrintJobOrigin::printServer, std::move(wait));
  if (self && !jobId.isEmpty()) {
    printingJobIds_.remove(jobId);
    if (result == PrintJobResult::printed) printedJobIds_.insert(jobId, clock_.elapsed());
  }
  switch (result) {
    case PrintJobResult::printed:
      // This platform has no notification service the program can use.
      TLOG(lcPrint) << "Notification error on Local Print Server: notifications are not available on this platform";
      co_return jsonReply(200, {}, cors);
    case PrintJobResult::failed: co_return jsonReply(503, QStringLiteral("Printer did not accept the job"), cors);
    case PrintJobResult::uncertain:
      co_return jsonReply(500, QStringLiteral("The printer failed mid-job; it may have printed part of it"), cors);
    case PrintJobResult::timedOut: co_return jsonReply(503, QStringLiteral("Printer busy"), cors);
    case PrintJobResult::withdrawn: co_return jsonReply(503, QStringLiteral("Sender left"), cors);
  }
  co_return jsonReply(500, QStringLiteral("Printer did not accept the job"), cors);
}

void LocalPrintServer::start(ProviderContainer& container) {
  ++requests;
  if (started) return;
  started = true;
  // The printer connects at start-up, not when the first job arrives.
  container.read(printerProvider);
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
