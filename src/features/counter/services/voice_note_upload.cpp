/*
 * Posts a recording to the back end as a multipart form and returns the URL found in the JSON
 * answer. The file is read whole before the request, and the task suspends during the exchange. An
 * unreadable file, a status other than 200 or an answer that is not a JSON object throws; an
 * object that does not report success with a URL gives nullopt.
 */
#include "features/counter/services/voice_note_upload.h"

#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/network/http_transport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <stdexcept>

namespace tallimor {

// Converting to local time first makes the day the user's own: 23:50 on 31 January local time
// gives 1 February.
QString voiceNoteExpiry(const QDateTime& now) { return now.toLocalTime().addDays(1).toString(QStringLiteral("yyyy-MM-dd")); }

// path and now are taken by value so they live in the coroutine across the suspension; nam is a
// reference and must outlive the task.
QCoro::Task<std::optional<QString>> uploadVoiceNote(QNetworkAccessManager& nam, QString path, QDateTime now,
                                                    int timeoutMs) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(("the recording cannot be read: " + file.errorString()).toStdString());
  const QByteArray bytes = file.readAll();
  file.close();

  // The random part keeps the boundary from turning up in the recording's bytes. Body and header
  // must carry the same one.
  const QByteArray boundary = "----tallimor" + QUuid::createUuid().toByteArray(QUuid::Id128);
  http::Call call;
  call.method = QStringLiteral("POST");
  call.url = QUrl(ApiConstants::baseUrl() + kVoiceNoteRoute);
  call.body = ApiClient::encodeMultipart({MultipartField::text(QStringLiteral("exp_date"), voiceNoteExpiry(now)),
                                          MultipartField::file(QStringLiteral("file"), bytes, QStringLiteral("voicenote.m4a"),
                                                               "application/octet-stream")},
                                         boundary);
  call.headers.insert("Content-Type", "multipart/form-data; boundary=" + boundary);
  if (const std::optional<QString> token = AuthInterceptor::storedToken())
    call.headers.insert("Authorization", "Bearer " + token->toUtf8());
  call.connectTimeoutMs = timeoutMs;
  call.receiveTimeoutMs = timeoutMs;
  call.mustBeEncrypted = true;  // the back end's own origin: the token never travels in clear

  const http::Answer answer = co_await http::exchange(nam, call);
  if (answer.statusCode != 200)
    throw std::runtime_error(QStringLiteral("Server returned %1: %2")
                                 .arg(answer.statusCode)
                                 .arg(QString::fromUtf8(answer.body))
                                 .toStdString());
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    throw std::runtime_error("the answer is not a JSON object");
  const QJsonObject o = doc.object();
  // toBool() gives false for a missing or non-boolean value, so "true" as a string or the number 1
  // does not count as success.
  if (o.value(QStringLiteral("success")).toBool() != true || !o.value(QStringLiteral("url")).isString())
    co_return std::nullopt;
  co_return o.value(QStringLiteral("url")).toString();
}

}  // namespace tallimor
