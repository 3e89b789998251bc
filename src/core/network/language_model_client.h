#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace tallimor {

class PreferencesStore;
class SecretStore;

// A failure the voice-order sheet shows after "Failed: ".
class LanguageModelError : public std::runtime_error {
 public:
  explicit LanguageModelError(const QString& message, bool missingKey = false)
      : std::runtime_error(message.toStdString()), message(message), missingKey(missingKey) {}
  QString message;
  bool missingKey;
};

struct LanguageModelSettings {
  QString address;
  QString model;
  QString apiKey;
};

inline const QString kLanguageModelAddressKey = QStringLiteral("voice_order_model_address");
inline const QString kLanguageModelIdKey = QStringLiteral("voice_order_model");
inline const QString kLanguageModelSecretKey = QStringLiteral("voice_order_api_key");
inline const QString kDefaultLanguageModelAddress = QStringLiteral("https://generativelanguage.googleapis.com");
inline const QString kDefaultLanguageModelId = QStringLiteral("gemini-3.6-flash");
inline constexpr int kLanguageModelTimeoutMs = 30000;

// Address and model id from the preferences, the key from the secret store:
// read afresh for every request so a key typed into the sheet counts at once.
LanguageModelSettings readLanguageModelSettings(PreferencesStore& prefs, SecretStore& secrets);

class LanguageModelClient {
 public:
  virtual ~LanguageModelClient() = default;
  // The text of the first candidate, empty when the answer has none. Throws
  // LanguageModelError for a refused, blocked or silent request.
  virtual QCoro::Task<QString> generate(QString prompt) = 0;
};

// One content-generation POST per prompt. The key travels in a header only,
// never in the address, so no log or failure text can carry it.
class HttpLanguageModelClient : public LanguageModelClient {
 public:
  using SettingsSource = std::function<LanguageModelSettings()>;
  HttpLanguageModelClient(std::shared_ptr<QNetworkAccessManager> nam, SettingsSource settings,
                          int timeoutMs = kLanguageModelTimeoutMs);

  QCoro::Task<QString> generate(QString prompt) override;

 private:
  std::shared_ptr<QNetworkAccessManager> nam_;
  SettingsSource settings_;
  int timeoutMs_;
};

// The answer body of a content-generation request read into its text.
QString languageModelAnswerText(const QByteArray& body);

}  // namespace tallimor
