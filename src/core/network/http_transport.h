#pragma once

#include "core/network/api_types.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace tallimor::http {

// Every HTTP request of the program leaves through `exchange`, so the rules
// below hold for the shared REST client and the plain HTTP functions alike.
//
// - Time-outs: the connect time-out runs until the connection stands; the
//   receive time-out after that, restarted by every part of the answer and by
//   every part of the body that goes out. Only silence in both directions ends
//   the request.
// - POST and PATCH are never sent twice by the HTTP layer: a connection that
//   drops after the request went out is a failure the caller sees.
// - An answer cut short (fewer bytes than its Content-Length, or a connection
//   that drops mid-answer) is a failure, never a success with half a body.
// - An answer larger than `maxAnswerBytes` is a failure.
// - Redirects are followed only within the same origin.
// - Plain http to a host other than this machine is refused before anything
//   is sent when the request goes to the back end or carries credentials.
// - Failures keep method, scheme, host, port and path only.

inline constexpr qint64 kDefaultMaxAnswerBytes = 64LL * 1024 * 1024;

struct Call {
  QString method;
  QUrl url;
  QMap<QByteArray, QByteArray> headers;
  QByteArray body;
  int connectTimeoutMs = 10000;  // 0 turns it off
  int receiveTimeoutMs = 10000;  // 0 turns it off
  bool mustBeEncrypted = false;  // the back end's own origin
  qint64 maxAnswerBytes = kDefaultMaxAnswerBytes;
};

struct Answer {
  int statusCode = 0;
  QByteArray body;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
};

// One request. Any status comes back as an answer; a request that got no
// whole answer throws ApiException.
QCoro::Task<Answer> exchange(QNetworkAccessManager& nam, Call call);

// scheme://host:port/path: what failures and log lines may keep of an address.
QString redactedAddress(const QUrl& url);

// The failure for `method url`, logged once as "API request failed: ...". It
// keeps method and the redacted address, nothing of the query, headers or body.
ApiException failure(ApiErrorKind kind, const QString& message, const QString& method, const QUrl& url,
                     ApiResponse response = {});

// Headers that carry a credential and so never travel in clear text.
bool carriesCredentials(const QMap<QByteArray, QByteArray>& headers);

// POST and PATCH: not safe to send a second time.
bool isNonIdempotent(const QString& method);

}  // namespace tallimor::http
