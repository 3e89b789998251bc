/*
 * Sends a prompt to a content-generation service over HTTP and reduces the JSON reply to plain
 * text. `generate` asks its settings callback for address, model and key, posts the prompt through
 * `http::exchange`, and passes a 200 body to `languageModelAnswerText`. A missing key, a failed
 * transport, another status and a blocked or unreadable reply surface as LanguageModelError, so a
 * caller has one type to catch for these.
 */
#include "core/network/language_model_client.h"

#include "core/network/http_transport.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

namespace tallimor {

namespace {

constexpr int kShownBodyChars = 200;

QByteArray requestBody(const QString& prompt) {
  QJsonObject part{{QStringLiteral("text"), prompt}};
  QJsonObject content{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("parts"), QJsonArray{part}}};
  return QJsonDocument(QJsonObject{{QStringLiteral("contents"), QJsonArray{content}}}).toJson(QJsonDocument::Compact);
}

// Exact, case-sensitive match. With other finish reasons, the text the answer does hold is still
// returned.
bool isBlockingFinish(const QString& reason) {
  static const QStringList kBlocking = {QStringLiteral("SAFETY"), QStringLiteral("BLOCKLIST"),
                                        QStringLiteral("PROHIBITED_CONTENT"), QStringLiteral("SPII"),
                                        QStringLiteral("RECITATION")};
  return kBlocking.contains(reason);
}

}  // namespace

LanguageModelSettings readLanguageModelSettings(PreferencesStore& prefs, SecretStore& secrets) {
  LanguageModelSettings s;
  s.address = prefs.getString(kLanguageModelAddressKey).value_or(kDefaultLanguageModelAddress);
  s.model = prefs.getString(kLanguageModelIdKey).value_or(kDefaultLanguageModelId);
  const SecretRead key = secrets.read(kLanguageModelSecretKey);
  // A key that is not found leaves `apiKey` empty, which `generate` reports before sending
  // anything.
  if (key.found()) s.apiKey = key.value;
  return s;
}

QString languageModelAnswerText(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    throw LanguageModelError(QStringLiteral("the model service's answer is not JSON"));
  }
  const QJsonObject root = doc.object();
  const QJsonArray candidates = root.value(QStringLiteral("candidates")).toArray();
  if (candidates.isEmpty()) {
    const QString blocked =
        root.value(QStringLiteral("promptFeedback")).toObject().value(QStringLiteral("blockReason")).toString();
    if (!blocked.isEmpty()) throw LanguageModelError(QStringLiteral("the request was blocked (%1)").arg(blocked));
    // No candidates and no block reason count as an empty answer, not an error.
    return {};
  }
  const QJsonObject first = candidates.first().toObject();
  const QString finish = first.value(QStringLiteral("finishReason")).toString();
  // Checked before the text is collected, so partial text from a blocked answer is dropped.
  if (isBlockingFinish(finish)) throw LanguageModelError(QStringLiteral("the answer was blocked (%1)").arg(finish));
  QString text;
  const QJsonArray parts = first.value(QStringLiteral("content")).toObject().value(QStringLiteral("parts")).toArray();
  // Parts join without a separator: "two " and "teas" give "two teas". A part without text adds
  // nothing.
  for (const QJsonValue& part : parts) text += part.toObject().value(QStringLiteral("text")).toString();
  return text;
}

HttpLanguageModelClient::HttpLanguageModelClient(std::shared_ptr<QNetworkAccessManager> nam, SettingsSource settings,
                                                 int timeoutMs)
    : nam_(std::move(nam)), settings_(std::move(settings)), timeoutMs_(timeoutMs) {}

QCoro::Task<QString> HttpLanguageModelClient::generate(QString prompt) {
  const LanguageModelSettings s = settings_();
  // `true` sets missingKey, which tells this case apart from a failed request; a key of blanks
  // counts as missing too.
  if (s.apiKey.trimmed().isEmpty()) {
    throw LanguageModelError(QStringLiteral("no API key is set for the voice order service"), true);
  }
  http::Call call;
  call.method = QStringLiteral("POST");
  // Encoding keeps the model id within one path segment: "a/b" becomes "a%2Fb".
  call.url = QUrl(s.address + QStringLiteral("/v1beta/models/") + QString::fromUtf8(QUrl::toPercentEncoding(s.model)) +
                  QStringLiteral(":generateContent"));
  call.headers.insert("content-type", "application/json");
  call.headers.insert("x-goog-api-key", s.apiKey.toUtf8());
  call.body = requestBody(prompt);
  call.connectTimeoutMs = timeoutMs_;
  // The receive limit restarts with each part that arrives, so it does not cap the whole request.
  call.receiveTimeoutMs = timeoutMs_;
  // The key is a credential: never in clear text beyond this machine.
  call.mustBeEncrypted = true;
  http::Answer answer;
  try {
    answer = co_await http::exchange(*nam_, std::move(call));
  } catch (const ApiException& e) {
    throw LanguageModelError(e.message);
  }
  // `exchange` returns refusals as ordinary answers, so the status is judged here. The body goes
  // in with the last `arg`, so a "%1" inside it is not substituted.
  if (answer.statusCode != 200) {
    throw LanguageModelError(QStringLiteral("Server returned %1: %2")
                                 .arg(answer.statusCode)
                                 .arg(QString::fromUtf8(answer.body).left(kShownBodyChars)));
  }
  co_return languageModelAnswerText(answer.body);
}

}  // namespace tallimor
