#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrlQuery>
#include <stdexcept>

namespace tallimor {

// One request of the shared REST client as the interceptors see it.
struct ApiRequest {
  QString method;                          // "GET", "POST", "PUT", "PATCH", "DELETE"
  QString path;                            // below the base address, e.g. "/api/orders"
  QUrlQuery query;
  QJsonValue body;                         // JSON body; undefined when none
  QByteArray rawBody;                      // used instead of `body` when not empty (multipart, raw texts)
  QMap<QByteArray, QByteArray> headers;    // as the caller set them (names as given)
  QString fullUrl;                         // base address + path + query, filled by the client
};

// An answer handed to the caller: from the back end, or from an interceptor.
struct ApiResponse {
  int statusCode = 0;
  QJsonValue data;                         // decoded JSON body (object, array, or a plain value)
  QByteArray rawBody;
  QMap<QByteArray, QByteArray> headers;    // names in lower case
};

enum class ApiErrorKind { ConnectionError, ConnectTimeout, ReceiveTimeout, BadResponse, Cancelled, Other };

// Every outcome other than a 2xx answer reaches the caller as this exception.
class ApiException : public std::runtime_error {
 public:
  ApiException(ApiErrorKind kind, QString message, ApiRequest request, ApiResponse response = {})
      : std::runtime_error(message.toStdString()),
        kind(kind), message(std::move(message)), request(std::move(request)), response(std::move(response)) {}

  ApiErrorKind kind;
  QString message;
  ApiRequest request;       // method and full address; never logged with its headers
  ApiResponse response;     // statusCode 0 when there was no answer
  // True only when no byte of the request can have reached the other side
  // (refused before sending, no connection, host unknown); otherwise a
  // request without an answer may have been acted on.
  bool neverSent = false;

  int statusCode() const { return response.statusCode; }
  // The back end's `error` text when its answer carried one, else empty.
  QString errorText() const {
    return response.data.isObject() ? response.data.toObject().value(QStringLiteral("error")).toString() : QString();
  }
};

}  // namespace tallimor
