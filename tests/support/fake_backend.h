#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrlQuery>
#include <functional>

namespace tallimor::test {

struct RecordedRequest {
  QString method;           // "GET", "POST", ...
  QString path;             // "/api/orders"
  QUrlQuery query;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  QJsonValue json() const;
};

struct ScriptedResponse {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  QList<QPair<QByteArray, QByteArray>> headers;
  int delayMs = 0;     // answer only after this long
  bool drop = false;   // close the connection without answering
  int cutAfter = -1;   // >= 0: announce the whole body, send this many bytes of it, then close
  bool unsized = false;  // no Content-Length: the body ends when the connection closes

  static ScriptedResponse json(int status, const QJsonValue& body);
  static ScriptedResponse json(const QJsonValue& body) { return json(200, body); }
  static ScriptedResponse dropped() {
    ScriptedResponse r;
    r.drop = true;
    return r;
  }
};

// A back end on a real HTTP server bound to 127.0.0.1 on an ephemeral port.
// It records every request and answers as the test scripts it: per route a
// queue of one-time answers first, then the route's standing answer, then the
// handler, else 404 {"error":"Not found"}.
class FakeBackend : public QAbstractHttpServer {
  Q_OBJECT
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  FakeBackend();

  quint16 port() const { return port_; }
  QString baseUrl() const;  // "http://127.0.0.1:<port>"

  // Standing answer for method + path (path without the query).
  void on(const QString& method, const QString& path, ScriptedResponse r);
  // Answer used once, before the standing one; several queue in order.
  void once(const QString& method, const QString& path, ScriptedResponse r);
  // Forgets the standing answer of method + path, so the handler answers it.
  void off(const QString& method, const QString& path) { standing_.remove(routeKey(method, path)); }
  void setFallback(Handler h) { fallback_ = std::move(h); }

  QList<RecordedRequest> requests() const { return requests_; }
  QList<RecordedRequest> requestsTo(const QString& method, const QString& path) const;
  int requestCount() const { return requests_.size(); }
  void clearRequests() { requests_.clear(); }
  // Spins the event loop until `n` requests arrived.
  bool waitForRequests(int n, int timeoutMs = 15000);
  // From hold() on, every answer waits (its delay counted from release()),
  // so a test can run something between a request and its answer.
  void hold() { holding_ = true; }
  // hold() from the first request to method + path on, that one's answer
  // included: what the client asked before it is answered as usual.
  void holdFrom(const QString& method, const QString& path) { holdAt_ = routeKey(method, path); }
  // Only method + path's answers wait, every other route answers as usual:
  // a test looks at the client while that one request is still out.
  void holdRoute(const QString& method, const QString& path) { heldRoutes_.insert(routeKey(method, path)); }
  // Sends every answer held, and holds nothing from here on.
  void release();

 signals:
  void requestReceived();

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  ScriptedResponse answerFor(const RecordedRequest& r);
  static QString routeKey(const QString& method, const QString& path) { return method + QLatin1Char(' ') + path; }

  quint16 port_ = 0;
  QHash<QString, ScriptedResponse> standing_;
  QHash<QString, QList<ScriptedResponse>> queued_;
  Handler fallback_;
  QList<RecordedRequest> requests_;
  bool holding_ = false;
  QString holdAt_;
  QSet<QString> heldRoutes_;
  QList<std::function<void()>> held_;
};

}  // namespace tallimor::test
