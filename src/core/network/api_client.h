#pragma once

#include "core/network/api_types.h"
#include "core/network/http_transport.h"
#include "core/state/provider.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QNetworkAccessManager>
#include <memory>
#include <optional>

namespace tallimor {

// One part of a multipart form. A part with a file name is a file part.
struct MultipartField {
  QString name;
  QByteArray value;
  QString fileName;
  QByteArray contentType;  // sent only for file parts, and only when set

  static MultipartField text(QString name, const QString& value) {
    return {std::move(name), value.toUtf8(), {}, {}};
  }
  static MultipartField file(QString name, QByteArray bytes, QString fileName, QByteArray contentType = {}) {
    return {std::move(name), std::move(bytes), std::move(fileName), std::move(contentType)};
  }
};

// A step every request of the client passes through before it is sent.
class ApiInterceptor {
 public:
  virtual ~ApiInterceptor() = default;

  // Return an answer to finish the request here: nothing is sent, the later
  // interceptors do not run, and the caller gets the answer (a status outside
  // 200–299 reaches it as the ApiException a real answer would raise). Return
  // nothing to pass the request on, changed or not. Throw ApiException to fail it.
  virtual std::optional<ApiResponse> onRequest(ApiRequest& request) = 0;
};

// Adds "Authorization: Bearer <token>" from the first of the preferences
// `shop_token`, `token`, `admin_token`, `superadmin_token` that is set, read
// afresh for every request. A key that is set ends the search even when its
// text is empty (then no header is added). The token goes only to the back
// end's own origin.
class AuthInterceptor : public ApiInterceptor {
 public:
  std::optional<ApiResponse> onRequest(ApiRequest& request) override;

  // The token the search finds, or nothing; an empty text counts as nothing.
  static std::optional<QString> storedToken();
};

// The shared REST client: a base address, a connect and a receive time-out and
// a chain of interceptors in front of QNetworkAccessManager.
//
// Paths are below the base address ("/api/orders"); a full http(s) address is
// used as it is. A 2xx answer is returned with its JSON body decoded; every
// other outcome throws ApiException.
class ApiClient : public QObject {
  Q_OBJECT
 public:
  using Headers = QMap<QByteArray, QByteArray>;

  static constexpr int kDefaultConnectTimeoutMs = 10000;
  static constexpr int kDefaultReceiveTimeoutMs = 10000;

  // An empty base address means "read ApiConstants::baseUrl() for every request".
  explicit ApiClient(QString baseUrl = {}, QObject* parent = nullptr);
  ~ApiClient() override;

  QString baseUrl() const;

  // 0 turns a time-out off.
  void setTimeouts(int connectMs, int receiveMs) {
    connectTimeoutMs_ = connectMs;
    receiveTimeoutMs_ = receiveMs;
  }
  int connectTimeoutMs() const { return connectTimeoutMs_; }
  int receiveTimeoutMs() const { return receiveTimeoutMs_; }
  // An answer larger than this fails instead of being held in memory.
  void setMaxAnswerBytes(qint64 bytes) { maxAnswerBytes_ = bytes; }

  // Interceptors run in the order they were added.
  void addInterceptor(std::shared_ptr<ApiInterceptor> interceptor) { interceptors_.push_back(std::move(interceptor)); }
  const std::vector<std::shared_ptr<ApiInterceptor>>& interceptors() const { return interceptors_; }

  QCoro::Task<ApiResponse> get(QString path, QUrlQuery query = {}, Headers headers = {});
  QCoro::Task<ApiResponse> post(QString path, QJsonValue body = QJsonValue::Undefined, QUrlQuery query = {},
                                Headers headers = {});
  QCoro::Task<ApiResponse> put(QString path, QJsonValue body = QJsonValue::Undefined, QUrlQuery query = {},
                               Headers headers = {});
  QCoro::Task<ApiResponse> patch(QString path, QJsonValue body = QJsonValue::Undefined, QUrlQuery query = {},
                                 Headers headers = {});
  QCoro::Task<ApiResponse> del(QString path, QJsonValue body = QJsonValue::Undefined, QUrlQuery query = {},
                               Headers headers = {});

  // Sends a ready JSON text as the body, byte for byte (a stored queue entry, say).
  QCoro::Task<ApiResponse> sendRawJson(QString method, QString path, QByteArray jsonText, QUrlQuery query = {},
                                       Headers headers = {});

  QCoro::Task<ApiResponse> postMultipart(QString path, QList<MultipartField> fields, QUrlQuery query = {},
                                         Headers headers = {});
  QCoro::Task<ApiResponse> putMultipart(QString path, QList<MultipartField> fields, QUrlQuery query = {},
                                        Headers headers = {});

  // Runs a prepared request through the interceptors and the network.
  QCoro::Task<ApiResponse> send(ApiRequest request);

  // `value` percent-encoded as one path segment: "a/b c" gives "a%2Fb%20c".
  static QString segment(const QString& value);

  // The multipart body and its Content-Type header value for `fields`.
  static QByteArray encodeMultipart(const QList<MultipartField>& fields, const QByteArray& boundary);

 private:
  QCoro::Task<ApiResponse> sendOverNetwork(ApiRequest request);
  QUrl resolve(const ApiRequest& request) const;
  static ApiRequest multipartRequest(QString method, QString path, const QList<MultipartField>& fields,
                                     QUrlQuery query, Headers headers);

  QString baseUrl_;
  int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
  int receiveTimeoutMs_ = kDefaultReceiveTimeoutMs;
  qint64 maxAnswerBytes_ = http::kDefaultMaxAnswerBytes;
  std::vector<std::shared_ptr<ApiInterceptor>> interceptors_;
  QNetworkAccessManager nam_;
};

// The demo interceptor that goes first in the shared client's chain.
std::shared_ptr<ApiInterceptor> makeDemoInterceptor();

// The shared client: demo interceptor first, then the auth interceptor.
inline const Provider<ApiClient> apiClientProvider{
    QStringLiteral("apiClientProvider"), [](ProviderContainer&) {
      auto client = std::make_shared<ApiClient>();
      client->addInterceptor(makeDemoInterceptor());
      client->addInterceptor(std::make_shared<AuthInterceptor>());
      return client;
    }};

}  // namespace tallimor
