#include "core/providers/settings_backend.h"

#include "core/platform/preferences_store.h"

#include <QCoro/QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace tallimor {

// PLACEHOLDER until the shared REST client lands: a bare client on the base
// address of TALLIMOR_API_BASE with the shop token. The records only use the
// four functions of the header, so replacing this body changes nothing else.
namespace {
QNetworkAccessManager& manager() {
  static QNetworkAccessManager m;
  return m;
}

QCoro::Task<ApiResponse> send(QString method, QString path, QUrlQuery query, QByteArray body) {
  ApiRequest req;
  req.method = method;
  req.path = path;
  req.query = query;
  QUrl url(qEnvironmentVariable("TALLIMOR_API_BASE") + path);
  url.setQuery(query);
  req.fullUrl = url.toString();
  QNetworkRequest nr(url);
  nr.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  if (const auto token = PreferencesStore::instance()->getString(QStringLiteral("shop_token")))
    nr.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  nr.setTransferTimeout(30000);
  std::unique_ptr<QNetworkReply> reply(manager().sendCustomRequest(nr, method.toLatin1(), body));
  co_await reply.get();
  ApiResponse r;
  r.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.rawBody = reply->readAll();
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
  r.data = doc.isObject() ? QJsonValue(doc.object()) : doc.isArray() ? QJsonValue(doc.array())
                                                                     : QJsonValue(QString::fromUtf8(r.rawBody));
  if (r.statusCode == 0)
    throw ApiException(ApiErrorKind::ConnectionError, reply->errorString(), req);
  if (r.statusCode < 200 || r.statusCode > 299)
    throw ApiException(ApiErrorKind::BadResponse, QStringLiteral("status %1").arg(r.statusCode), req, r);
  co_return r;
}

QByteArray encode(const QJsonValue& v) {
  if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
  if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
  return {};
}
}  // namespace

QCoro::Task<ApiResponse> apiGet(ProviderContainer&, QString path, QUrlQuery query) {
  co_return co_await send(QStringLiteral("GET"), path, query, {});
}
QCoro::Task<ApiResponse> apiPost(ProviderContainer&, QString path, QJsonValue body) {
  co_return co_await send(QStringLiteral("POST"), path, {}, encode(body));
}
QCoro::Task<ApiResponse> apiPut(ProviderContainer&, QString path, QJsonValue body, QUrlQuery query) {
  co_return co_await send(QStringLiteral("PUT"), path, query, encode(body));
}
QCoro::Task<ApiResponse> apiPutText(ProviderContainer&, QString path, QString body, QUrlQuery query) {
  co_return co_await send(QStringLiteral("PUT"), path, query, body.toUtf8());
}

}  // namespace tallimor
