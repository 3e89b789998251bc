#include "core/network/http_transport.h"
#include "core/utils/signal_or_gone.h"

#include "core/network/api_constants.h"
#include "core/utils/logging.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <cstring>
#include <optional>

namespace tallimor::http {
namespace {

// The body of a request that must not go out twice. Qt's HTTP layer re-sends
// a request on its own when a kept-alive connection turns out to be closed,
// and rewinds the body to do so; this body cannot be rewound, so Qt reports
// the drop to the caller instead.
class OneShotBody : public QIODevice {
 public:
  OneShotBody(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  qint64 bytesAvailable() const override { return data_.size() - pos_; }
  bool atEnd() const override { return pos_ >= data_.size(); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 n = std::min<qint64>(max, data_.size() - pos_);
    if (n <= 0) return 0;
    std::memcpy(out, data_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 pos_ = 0;
};

const char* kindName(ApiErrorKind kind) {
  switch (kind) {
    case ApiErrorKind::ConnectionError: return "connection error";
    case ApiErrorKind::ConnectTimeout: return "connect time-out";
    case ApiErrorKind::ReceiveTimeout: return "receive time-out";
    case ApiErrorKind::BadResponse: return "bad response";
    case ApiErrorKind::Cancelled: return "cancelled";
    case ApiErrorKind::Other: return "other";
  }
  return "other";
}

ApiErrorKind kindOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ContentReSendError:
      return ApiErrorKind::ConnectionError;
    case QNetworkReply::OperationCanceledError:
      return ApiErrorKind::Cancelled;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolFailure:
      return ApiErrorKind::BadResponse;
    default:
      return ApiErrorKind::Other;
  }
}

// Errors of the connection itself, as opposed to an error status that came
// with a whole answer.
bool isTransportError(QNetworkReply::NetworkError error) {
  return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
         error == QNetworkReply::ContentReSendError;
}

// Errors that leave no doubt: no connection to the server ever stood.
bool neverReachedTheServer(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
      return true;
    default:
      return false;
  }
}

ApiException unsent(ApiException e) {
  e.neverSent = true;
  return e;
}

QString transportMessage(QNetworkReply* reply) {
  switch (reply->error()) {
    case QNetworkReply::ContentReSendError:
      return QStringLiteral("The connection dropped after the request was sent; it was not sent again");
    case QNetworkReply::InsecureRedirectError:
      return QStringLiteral("Redirect to another origin refused");
    default:
      return reply->errorString();
  }
}

// Bytes this process still has waiting in the kernel to go out on its TCP
// connections to `port`, or -1 where that cannot be told. A slow reader on
// the other side drains them long after the last byte was handed over, and
// that is progress too.
qint64 queuedOutgoingBytes(quint16 port) {
  QSet<QByteArray> ours;
  QDir fds(QStringLiteral("/proc/self/fd"));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = fd.symLinkTarget();
    if (target.contains(QLatin1String("socket:["))) ours.insert(target.section(QLatin1Char('['), 1).chopped(1).toLatin1());
  }
  qint64 total = -1;
  for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly)) continue;
    f.readLine();  // the column names
    while (!f.atEnd()) {
      const QList<QByteArray> cols = f.readLine().simplified().split(' ');
      if (cols.size() < 10 || !ours.contains(cols.at(9))) continue;
      bool ok = false;
      if (cols.at(2).split(':').value(1).toUInt(&ok, 16) != port || !ok) continue;
      total = std::max<qint64>(total, 0) + cols.at(4).split(':').value(0).toLongLong(&ok, 16);
    }
  }
  return total;
}

ApiResponse statusOnly(int status) {
  ApiResponse r;
  r.statusCode = status;
  return r;
}

int defaultPort(const QUrl& url) {
  return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// Where the request's own connection goes: the HTTP proxy when one is in the
// way, the server otherwise. The probe must reach that same place directly; a
// probe that let Qt route it through the proxy would open a tunnel to the
// server, which sees a second connection for one request.
struct ConnectTarget {
  QString host;
  quint16 port = 0;
  QNetworkProxy probeProxy{QNetworkProxy::NoProxy};
};

ConnectTarget connectTarget(const QNetworkAccessManager& nam, const QUrl& url) {
  QNetworkProxy proxy = nam.proxy();
  if (proxy.type() == QNetworkProxy::DefaultProxy) {
    const auto found = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    proxy = found.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : found.first();
  }
  switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
      return {proxy.hostName(), proxy.port(), QNetworkProxy(QNetworkProxy::NoProxy)};
    case QNetworkProxy::Socks5Proxy:
      return {url.host(), quint16(url.port(defaultPort(url))), proxy};
    default:
      return {url.host(), quint16(url.port(defaultPort(url))), QNetworkProxy(QNetworkProxy::NoProxy)};
  }
}

}  // namespace

QString redactedAddress(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo |
                                                                  QUrl::RemoveFragment).path();
  return QStringLiteral("%1://%2:%3%4")
      .arg(url.scheme(), url.host(QUrl::FullyEncoded))
      .arg(url.port(defaultPort(url)))
      .arg(url.path(QUrl::FullyEncoded));
}

ApiException failure(ApiErrorKind kind, const QString& message, const QString& method, const QUrl& url,
                     ApiResponse response) {
  const QString address = redactedAddress(url);
  TWARN(lcNetwork) << "API request failed: " << method << ' ' << address << " (" << kindName(kind) << ", status "
                   << response.statusCode << "): " << message;
  ApiRequest kept;
  kept.method = method;
  kept.fullUrl = address;
  kept.path = url.path();
  return ApiException(kind, message, std::move(kept), std::move(response));
}

bool carriesCredentials(const QMap<QByteArray, QByteArray>& headers) {
  static const QByteArray kNames[] = {"authorization", "proxy-authorization", "cookie", "x-api-key"};
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
    for (const QByteArray& name : kNames)
      if (it.key().compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool isNonIdempotent(const QString& method) {
  return method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0 ||
         method.compare(QLatin1String("PATCH"), Qt::CaseInsensitive) == 0;
}

QCoro::Task<Answer> exchange(QNetworkAccessManager& nam, Call call) {
  const QUrl url = call.url;
  if (!url.isValid() || url.host().isEmpty())
    throw unsent(failure(ApiErrorKind::Other, QStringLiteral("Invalid address"), call.method, url));
  // Plain http would carry the token or password in the clear; only this machine is exempt.
  if ((call.mustBeEncrypted || carriesCredentials(call.headers)) && ApiConstants::isCleartextRemote(url)) {
    throw unsent(failure(ApiErrorKind::Other,
                         QStringLiteral("Refused to send over plain http to a host other than this machine"),
                         call.method, url));
  }

  QNetworkRequest netRequest(url);
  netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  for (auto it = call.headers.cbegin(); it != call.headers.cend(); ++it) netRequest.setRawHeader(it.key(), it.value());

  QNetworkReply* reply = nullptr;
  // A request with an idempotency key is a money move: the network layer must
  // never send it a second time on its own, whatever its method.
  if (isNonIdempotent(call.method) || netRequest.hasRawHeader(QByteArrayLiteral("Idempotency-Key"))) {
    netRequest.setHeader(QNetworkRequest::ContentLengthHeader, call.body.size());
    netRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* body = new OneShotBody(call.body, nullptr);
    reply = nam.sendCustomRequest(netRequest, call.method.toLatin1(), body);
    body->setParent(reply);
  } else {
    reply = nam.sendCustomRequest(netRequest, call.method.toLatin1(), call.body);
  }
  QPointer<QNetworkReply> guard(reply);

  // QNetworkReply does not say when its socket connected (a request without a
  // body gives no sign before the answer), so when it opens a new connection
  // a probe connects to the same host and port alongside it. Without a new
  // connection the request went out on one that already stood, so running out
  // of time can only be the receive side.
  std::optional<ApiErrorKind> timedOut;
  bool tooLarge = false;
  bool newConnection = false;
  QByteArray received;
  QTimer connectTimer;
  QTimer receiveTimer;
  QTcpSocket probe;
  connectTimer.setSingleShot(true);
  receiveTimer.setSingleShot(true);
  bool connecting = true;
  const int receiveMs = call.receiveTimeoutMs;
  const auto progressed = [&] {
    connecting = false;
    connectTimer.stop();
    probe.abort();
    if (receiveMs > 0) receiveTimer.start(receiveMs);
  };
  const auto connected = [&] {
    if (connecting) progressed();
  };
  const qint64 cap = call.maxAnswerBytes;
  const auto refuseTooLarge = [&, reply] {
    tooLarge = true;
    reply->abort();
  };
  QObject::connect(&connectTimer, &QTimer::timeout, reply, [&, reply] {
    timedOut = newConnection ? ApiErrorKind::ConnectTimeout : ApiErrorKind::ReceiveTimeout;
    reply->abort();
  });
  qint64 lastQueued = -1;
  const ConnectTarget target = connectTarget(nam, url);
  const quint16 port = target.port;
  probe.setProxy(target.probeProxy);
  QObject::connect(&receiveTimer, &QTimer::timeout, reply, [&, reply] {
    // Part of the body still leaving the machine is not silence.
    const qint64 queued = queuedOutgoingBytes(port);
    if (queued >= 0 && queued != lastQueued && (queued > 0 || lastQueued > 0)) {
      lastQueued = queued;
      receiveTimer.start(receiveMs);
      return;
    }
    timedOut = ApiErrorKind::ReceiveTimeout;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &connectTimer, [&] {
    newConnection = true;
    if (probe.state() == QAbstractSocket::UnconnectedState) probe.connectToHost(target.host, target.port);
  });
  QObject::connect(&probe, &QTcpSocket::connected, &connectTimer, connected);
  QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, connected);
  QObject::connect(reply, &QNetworkReply::encrypted, &connectTimer, connected);
  QObject::connect(reply, &QNetworkReply::uploadProgress, &receiveTimer, [&](qint64 sent, qint64) {
    if (sent > 0) progressed();
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &receiveTimer, [&, reply] {
    progressed();
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && cap > 0 && length > cap) refuseTooLarge();
    // A long answer (a whole catalogue) is kept in one piece as it arrives,
    // not copied again at every doubling.
    else if (known && length > received.capacity()) received.reserve(length);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &receiveTimer, [&, reply] {
    progressed();
    // Straight into the answer: a chunk read into a buffer of its own first
    // would be allocated and copied twice for every piece of a catalogue.
    const qsizetype had = received.size();
    received.resize(had + reply->bytesAvailable());
    received.truncate(had + qMax<qint64>(0, reply->read(received.data() + had, received.size() - had)));
    if (cap > 0 && received.size() > cap) refuseTooLarge();
  });
  if (call.connectTimeoutMs > 0) connectTimer.start(call.connectTimeoutMs);

  if (!reply->isFinished()) co_await signalOrGone(reply, &QNetworkReply::finished);
  connectTimer.stop();
  receiveTimer.stop();
  probe.abort();

  if (!guard) throw failure(ApiErrorKind::Cancelled, QStringLiteral("Request dropped"), call.method, url);
  reply->deleteLater();

  Answer answer;
  answer.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->isOpen()) received += reply->readAll();
  for (const auto& pair : reply->rawHeaderPairs()) answer.headers.insert(pair.first.toLower(), pair.second);

  if (timedOut) {
    const bool connect = *timedOut == ApiErrorKind::ConnectTimeout;
    ApiException e = failure(*timedOut,
                             QStringLiteral("%1 took longer than %2 ms")
                                 .arg(connect ? QStringLiteral("Connecting") : QStringLiteral("Receiving"))
                                 .arg(connect ? call.connectTimeoutMs : call.receiveTimeoutMs),
                             call.method, url);
    e.neverSent = connect;
    throw e;
  }
  if (tooLarge) {
    throw failure(ApiErrorKind::BadResponse, QStringLiteral("Answer larger than %1 bytes").arg(cap), call.method, url,
                  statusOnly(answer.statusCode));
  }
  if (isTransportError(reply->error())) {
    ApiException e = failure(answer.statusCode != 0 && reply->error() == QNetworkReply::RemoteHostClosedError
                      ? ApiErrorKind::BadResponse
                      : kindOf(reply->error()),
                  answer.statusCode != 0 && reply->error() == QNetworkReply::RemoteHostClosedError
                      ? QStringLiteral("The answer was cut short")
                      : transportMessage(reply),
                  call.method, url, statusOnly(answer.statusCode));
    e.neverSent = answer.statusCode == 0 && neverReachedTheServer(reply->error());
    throw e;
  }
  if (answer.statusCode == 0) {
    ApiException e = failure(kindOf(reply->error()), transportMessage(reply), call.method, url);
    e.neverSent = neverReachedTheServer(reply->error());
    throw e;
  }
  // Qt hands over a body cut short by a dropped connection when the answer
  // named its length; an encoded body is measured after decoding, so only a
  // plain one can be checked.
  bool known = false;
  const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
  if (known && !answer.headers.contains("content-encoding") && received.size() < length &&
      call.method.compare(QLatin1String("HEAD"), Qt::CaseInsensitive) != 0) {
    throw failure(ApiErrorKind::BadResponse,
                  QStringLiteral("The answer was cut short: %1 of %2 bytes").arg(received.size()).arg(length),
                  call.method, url, statusOnly(answer.statusCode));
  }
  answer.body = std::move(received);
  co_return answer;
}

}  // namespace tallimor::http
