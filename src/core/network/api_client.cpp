#include "core/network/api_client.h"

#include "core/network/api_constants.h"
#include "core/network/back_end_words.h"
#include "core/network/http_transport.h"
#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"
#include "core/utils/worker_result.h"

#include <QRandomGenerator>
#include <QTextDocumentFragment>
#include <QtConcurrent/QtConcurrentRun>

namespace tallimor {
namespace {

const QByteArray kAuthorization = QByteArrayLiteral("Authorization");
const QByteArray kContentType = QByteArrayLiteral("Content-Type");

void removeHeader(QMap<QByteArray, QByteArray>& headers, const QByteArray& name) {
  for (auto it = headers.begin(); it != headers.end();) {
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) it = headers.erase(it);
    else ++it;
  }
}

bool hasHeader(const QMap<QByteArray, QByteArray>& headers, const QByteArray& name) {
  for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// QJsonDocument takes only objects and arrays, so plain values travel inside a
// one-element array.
QByteArray encodeJson(const QJsonValue& value) {
  if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// From this size an answer is decoded on a worker thread.
constexpr qsizetype kDecodeOffThreadBytes = 256 * 1024;

// A body that is not JSON is handed over as its text. Objects and arrays are
// parsed in place; only a bare value (short by nature) is wrapped to parse.
QJsonValue decodeBody(const QByteArray& raw) {
  const QByteArray trimmed = raw.trimmed();
  if (trimmed.isEmpty()) return QJsonValue();
  QJsonParseError error;
  if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error == QJsonParseError::NoError) return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    return QString::fromUtf8(raw);
  }
  const QJsonDocument wrapped = QJsonDocument::fromJson("[" + raw + "]", &error);
  if (error.error == QJsonParseError::NoError && wrapped.isArray() && wrapped.array().size() == 1)
    return wrapped.array().at(0);
  return QString::fromUtf8(raw);
}

// Double quotes and line breaks cannot appear inside a quoted header parameter.
QByteArray quotedParameter(const QString& text) {
  QByteArray out = text.toUtf8();
  out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
  return out;
}

ApiException failure(ApiErrorKind kind, const QString& message, const ApiRequest& request,
                     const ApiResponse& response = {}) {
  return http::failure(kind, message, request.method, QUrl(request.fullUrl), response);
}

// What a person reads when the back end refused or failed a request: its own
// words, else a plain sentence a cashier can act on. The status and the
// address are in the log line every failure writes.
QString refusalMessage(const ApiResponse& answer) {
  const QString words = backEndWords(answer);
  if (!words.isEmpty()) return words;
  return answer.statusCode >= 500 ? serverNotAnswering() : requestNotTaken();
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

QString backEndWords(const ApiResponse& answer) {
  if (!answer.data.isObject()) return {};
  const QJsonObject body = answer.data.toObject();
  QString text = body.value(QStringLiteral("error")).toString();
  if (text.isEmpty()) text = body.value(QStringLiteral("message")).toString();
  if (text.contains(QLatin1Char('<')))
    text = QTextDocumentFragment::fromHtml(text).toPlainText().remove(QChar::ObjectReplacementCharacter);
  text = text.simplified();
  if (text.size() > 200) text = text.left(199) + QChar(0x2026);
  return text;
}

// --- AuthInterceptor ------------------------------------------------------

std::optional<QString> AuthInterceptor::storedToken() {
  static const char* const kKeys[] = {"shop_token", "token", "admin_token", "superadmin_token"};
  const auto prefs = PreferencesStore::instance();
  for (const char* key : kKeys) {
    const QString name = QLatin1String(key);
    if (!prefs->contains(name)) continue;
    // The first key that is set decides, even when it holds nothing usable.
    const QString text = prefs->getString(name).value_or(QString());
    if (text.isEmpty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

std::optional<ApiResponse> AuthInterceptor::onRequest(ApiRequest& request) {
  const std::optional<QString> token = storedToken();
  if (token && ApiConstants::isBackendOrigin(QUrl(request.fullUrl))) {
    removeHeader(request.headers, kAuthorization);
    request.headers.insert(kAuthorization, "Bearer " + token->toUtf8());
  }
  return std::nullopt;
}

// --- ApiClient ------------------------------------------------------------

ApiClient::ApiClient(QString baseUrl, QObject* parent) : QObject(parent), baseUrl_(std::move(baseUrl)) {
  while (baseUrl_.endsWith(QLatin1Char('/'))) baseUrl_.chop(1);
}

ApiClient::~ApiClient() = default;

QString ApiClient::baseUrl() const { return baseUrl_.isEmpty() ? ApiConstants::baseUrl() : baseUrl_; }

QString ApiClient::segment(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QUrl ApiClient::resolve(const ApiRequest& request) const {
  const QString& path = request.path;
  QUrl url;
  if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"))) {
    url = QUrl(path);
  } else {
    const QString base = baseUrl();
    url = QUrl(path.startsWith(QLatin1Char('/')) || path.isEmpty() ? base + path : base + QLatin1Char('/') + path);
  }
  if (!request.query.isEmpty()) {
    // Every reserved character of a name or value is encoded, "+" and "&" included,
    // so the back end reads back exactly what the caller gave.
    QStringList items;
    if (url.hasQuery()) items << url.query(QUrl::FullyEncoded);
    for (const auto& [name, value] : request.query.queryItems(QUrl::FullyDecoded))
      items << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
  }
  return url;
}

QCoro::Task<ApiResponse> ApiClient::get(QString path, QUrlQuery query, Headers headers) {
  return send(ApiRequest{QStringLiteral("GET"), std::move(path), std::move(query), {}, {}, std::move(headers), {}});
}

QCoro::Task<ApiResponse> ApiClient::post(QString path, QJsonValue body, QUrlQuery query, Headers headers) {
  return send(ApiRequest{QStringLiteral("POST"), std::move(path), std::move(query), std::move(body), {},
                         std::move(headers), {}});
}

QCoro::Task<ApiResponse> ApiClient::put(QString path, QJsonValue body, QUrlQuery query, Headers headers) {
  return send(ApiRequest{QStringLiteral("PUT"), std::move(path), std::move(query), std::move(body), {},
                         std::move(headers), {}});
}

QCoro::Task<ApiResponse> ApiClient::patch(QString path, QJsonValue body, QUrlQuery query, Headers headers) {
  return send(ApiRequest{QStringLiteral("PATCH"), std::move(path), std::move(query), std::move(body), {},
                         std::move(headers), {}});
}

QCoro::Task<ApiResponse> ApiClient::del(QString path, QJsonValue body, QUrlQuery query, Headers headers) {
  return send(ApiRequest{QStringLiteral("DELETE"), std::move(path), std::move(query), std::move(body), {},
                         std::move(headers), {}});
}

QCoro::Task<ApiResponse> ApiClient::sendRawJson(QString method, QString path, QByteArray jsonText, QUrlQuery query,
                                                Headers headers) {
  if (!hasHeader(headers, kContentType)) headers.insert(kContentType, "application/json");
  return send(ApiRequest{std::move(method), std::move(path), std::move(query), QJsonValue::Undefined,
                         std::move(jsonText), std::move(headers), {}});
}

QByteArray ApiClient::encodeMultipart(const QList<MultipartField>& fields, const QByteArray& boundary) {
  QByteArray out;
  qsizetype size = boundary.size() + 8;
  for (const MultipartField& field : fields) size += field.value.size() + field.name.size() + field.fileName.size() + 160;
  out.reserve(size);
  for (const MultipartField& field : fields) {
    out += "--" + boundary + "\r\n";
    out += "Content-Disposition: form-data; name=\"" + quotedParameter(field.name) + '"';
    if (!field.fileName.isEmpty()) {
      out += "; filename=\"" + quotedParameter(field.fileName) + '"';
      // A file part without a type of its own leaves the back end to tell it from the name and bytes.
      if (!field.contentType.isEmpty()) out += "\r\nContent-Type: " + field.contentType;
    }
    out += "\r\n\r\n";
    out += field.value;
    out += "\r\n";
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

QCoro::Task<ApiResponse> ApiClient::postMultipart(QString path, QList<MultipartField> fields, QUrlQuery query,
                                                  Headers headers) {
  return send(multipartRequest(QStringLiteral("POST"), std::move(path), fields, std::move(query), std::move(headers)));
}

QCoro::Task<ApiResponse> ApiClient::putMultipart(QString path, QList<MultipartField> fields, QUrlQuery query,
                                                 Headers headers) {
  return send(multipartRequest(QStringLiteral("PUT"), std::move(path), fields, std::move(query), std::move(headers)));
}

ApiRequest ApiClient::multipartRequest(QString method, QString path, const QList<MultipartField>& fields,
                                       QUrlQuery query, Headers headers) {
  const QByteArray boundary = "----tallimor" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
  removeHeader(headers, kContentType);
  headers.insert(kContentType, "multipart/form-data; boundary=" + boundary);
  return ApiRequest{std::move(method), std::move(path), std::move(query), QJsonValue::Undefined,
                    encodeMultipart(fields, boundary), std::move(headers), {}};
}

QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request) {
  // A copy, so an interceptor added while this request waits does not disturb it.
  const auto chain = interceptors_;
  for (const auto& interceptor : chain) {
    request.fullUrl = resolve(request).toString();
    std::optional<ApiResponse> answer = interceptor->onRequest(request);
    if (!answer) continue;
    // A local answer that refuses the request must fail like the back end's own refusal would.
    if (!isSuccess(answer->statusCode))
      throw failure(ApiErrorKind::BadResponse, refusalMessage(*answer), request, *answer);
    co_return *answer;
  }
  co_return co_await sendOverNetwork(std::move(request));
}

QCoro::Task<ApiResponse> ApiClient::sendOverNetwork(ApiRequest request) {
  http::Call call;
  call.method = request.method;
  call.url = resolve(request);
  // A client with a base address of its own counts that host as its back end.
  call.mustBeEncrypted = ApiConstants::isBackendOrigin(call.url) || call.url.host() == QUrl(baseUrl()).host();
  call.body = request.rawBody;
  if (call.body.isEmpty() && !request.body.isUndefined() && !request.body.isNull()) {
    call.body = encodeJson(request.body);
    if (!hasHeader(request.headers, kContentType)) call.headers.insert(kContentType, "application/json");
  }
  for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) call.headers.insert(it.key(), it.value());
  call.connectTimeoutMs = connectTimeoutMs_;
  call.receiveTimeoutMs = receiveTimeoutMs_;
  call.maxAnswerBytes = maxAnswerBytes_;

  const http::Answer answer = co_await http::exchange(nam_, call);
  ApiResponse response;
  response.statusCode = answer.statusCode;
  response.rawBody = answer.body;
  // Megabytes of JSON (a whole catalogue) take tens of milliseconds to parse:
  // on the thread that draws the screen a cashier would feel each one.
  if (answer.body.size() >= kDecodeOffThreadBytes)
    response.data = co_await takeWorkerResult(QtConcurrent::run(&decodeBody, answer.body));
  else
    response.data = decodeBody(answer.body);
  response.headers = answer.headers;
  if (isSuccess(response.statusCode)) co_return response;
  throw http::failure(ApiErrorKind::BadResponse, refusalMessage(response), call.method, call.url,
                      response);
}

}  // namespace tallimor
