#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QCoro/QCoroTask>

namespace tallimor {

// What a plain HTTP call answers: any status, the body text and the headers
// (names in lower case). Only a request that got no answer at all fails.
struct HttpResponse {
  int statusCode = 0;
  QByteArray body;
  QMap<QByteArray, QByteArray> headers;
};

// Plain HTTP calls to full addresses, for clients that do not go through the
// shared REST client. While the demo mode is on they send nothing and answer
// from the demo store instead; then no failure leaves them (a failure is a 500
// answer). Out of demo mode they follow the same transport rules as the
// shared REST client (time-outs, whole answers only, same-origin redirects,
// no credentials over plain http to another machine); a request that gets no
// whole answer throws ApiException.
namespace demo_http_client {

using Headers = QMap<QByteArray, QByteArray>;

QCoro::Task<HttpResponse> get(QString address, Headers headers = {});
QCoro::Task<HttpResponse> post(QString address, QByteArray body, Headers headers = {});
QCoro::Task<HttpResponse> put(QString address, QByteArray body, Headers headers = {});
// `delete` is taken by the language.
QCoro::Task<HttpResponse> del(QString address, Headers headers = {});

// The demo answer to one call.
HttpResponse handleMock(const QString& method, const QString& address, const QByteArray& body);

}  // namespace demo_http_client

}  // namespace tallimor
