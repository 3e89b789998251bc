/*
 * Takes each HTTP request that reaches the loopback server, records it, picks its scripted answer
 * and writes that to the socket as raw HTTP/1.1 text, so replies can also be cut short or left
 * without a length. The sending is wrapped in a closure, which runs at once, after a delay, or
 * waits in held_ until release(). Answers are chosen when the request arrives, so scripting done
 * later does not change one that is already held.
 */
#include "support/fake_backend.h"

#include "support/task_runner.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <utility>

namespace tallimor::test {
namespace {

QString methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    default: return QStringLiteral("OTHER");
  }
}

}  // namespace

QJsonValue RecordedRequest::json() const {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (doc.isObject()) return doc.object();
  if (doc.isArray()) return doc.array();
  return {};
}

ScriptedResponse ScriptedResponse::json(int status, const QJsonValue& body) {
  ScriptedResponse r;
  r.status = status;
  // A JSON document holds an object or an array, so any other value is wrapped in an array and the
  // brackets are cut off: 5 becomes [5], then 5.
  if (body.isObject()) r.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
  else if (body.isArray()) r.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
  else r.body = QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
  return r;
}

FakeBackend::FakeBackend() { port_ = listen(QHostAddress::LocalHost, 0); }

QString FakeBackend::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

void FakeBackend::on(const QString& method, const QString& path, ScriptedResponse r) {
  standing_.insert(routeKey(method, path), std::move(r));
}

void FakeBackend::once(const QString& method, const QString& path, ScriptedResponse r) {
  queued_[routeKey(method, path)].append(std::move(r));
}

QList<RecordedRequest> FakeBackend::requestsTo(const QString& method, const QString& path) const {
  QList<RecordedRequest> out;
  for (const auto& r : requests_) {
    if (r.method == method && r.path == path) out << r;
  }
  return out;
}

bool FakeBackend::waitForRequests(int n, int timeoutMs) {
  return waitUntil([&] { return requests_.size() >= n; }, timeoutMs);
}

ScriptedResponse FakeBackend::answerFor(const RecordedRequest& r) {
  const QString key = routeKey(r.method, r.path);
  auto q = queued_.find(key);
  // A queue stays in the hash after its last answer is taken, so an empty one has to fall through
  // to the standing answer.
  if (q != queued_.end() && !q->isEmpty()) return q->takeFirst();
  auto s = standing_.find(key);
  if (s != standing_.end()) return *s;
  if (fallback_) return fallback_(r);
  return ScriptedResponse::json(404, QJsonObject{{QStringLiteral("error"), QStringLiteral("Not found")}});
}

bool FakeBackend::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  RecordedRequest rec;
  rec.method = methodName(request.method());
  rec.path = request.url().path();
  rec.query = QUrlQuery(request.url());
  // Lower-case names let header() find them in any spelling; a repeated header keeps its last
  // value.
  for (const auto& h : request.headers()) rec.headers.insert(h.first.toLower(), h.second);
  rec.body = request.body();
  requests_ << rec;
  if (!holdAt_.isEmpty() && holdAt_ == routeKey(rec.method, rec.path)) {
    holding_ = true;
    holdAt_.clear();
  }
  // Emitted before the answer is chosen, so a directly connected slot can still script the reply
  // to this very request.
  emit requestReceived();

  const ScriptedResponse answer = answerFor(rec);
  // A held or delayed answer can outlive its connection; the guarded pointer then makes sending do
  // nothing.
  QPointer<QTcpSocket> sock(socket);
  auto send = [sock, answer] {
    if (!sock) return;
    if (answer.drop) {
      sock->abort();
      return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
    out += "Content-Type: " + answer.contentType + "\r\n";
    for (const auto& h : answer.headers) out += h.first + ": " + h.second + "\r\n";
    if (answer.unsized) {
      sock->write(out + "Connection: close\r\n\r\n" + answer.body);
      sock->flush();
      sock->disconnectFromHost();
      return;
    }
    // The length is that of the whole body even when it is cut: 100 bytes with cutAfter 10
    // announce 100, deliver 10 and close.
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    if (answer.cutAfter >= 0) {
      sock->write(out + answer.body.left(answer.cutAfter));
      sock->flush();
      sock->disconnectFromHost();
      return;
    }
    out += answer.body;
    sock->write(out);
  };
  // The delay sits inside the closure, so a held answer starts counting it only when release()
  // runs it.
  auto answerNow = [this, send, delayMs = answer.delayMs] {
    if (delayMs > 0) QTimer::singleShot(delayMs, this, send);
    else send();
  };
  if (holding_ || heldRoutes_.contains(routeKey(rec.method, rec.path))) held_.append(answerNow);
  else answerNow();
  return true;
}

void FakeBackend::release() {
  holding_ = false;
  heldRoutes_.clear();
  // The list is emptied before the answers run, so one held meanwhile lands in a fresh list, not
  // in the one being walked.
  const QList<std::function<void()>> answers = std::exchange(held_, {});
  for (const auto& answer : answers) answer();
}

void FakeBackend::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
  if (socket) socket->abort();
}

}  // namespace tallimor::test
