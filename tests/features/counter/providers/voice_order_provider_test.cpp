#include "features/counter/providers/voice_order_provider.h"

#include "core/network/language_model_client.h"
#include "core/platform/clock.h"
#include "core/platform/secret_store.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/fake_speech_recognizer.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace tallimor {
namespace {

const QString kKey = QStringLiteral("AIzaTestKey_0123456789-abcdefghijklmnop");
const QString kRoute = QStringLiteral("/v1beta/models/gemini-3.6-flash:generateContent");

Product prod(qint64 id, const QString& name) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = 500;
  p.categoryId = 3;
  return p;
}

QJsonObject answerWith(const QString& text) {
  QJsonObject part{{QStringLiteral("text"), text}};
  QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
  QJsonObject candidate{{QStringLiteral("content"), content}, {QStringLiteral("finishReason"), QStringLiteral("STOP")}};
  return QJsonObject{{QStringLiteral("candidates"), QJsonArray{candidate}}};
}

class VoiceOrderNotifierTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2031, 3, 9), QTime(10, 0))));
    SecretStore::instance()->write(kLanguageModelSecretKey, kKey);
    prefs().setString(kLanguageModelAddressKey, backend_.baseUrl());
    recognizer_ = std::make_shared<test::FakeSpeechRecognizer>();
    auto model = std::make_shared<HttpLanguageModelClient>(
        nam_, [] { return readLanguageModelSettings(*PreferencesStore::instance(), *SecretStore::instance()); }, 3000);
    notifier_ = std::make_unique<VoiceOrderNotifier>(recognizer_, model, [this] { return products_; });
  }

  // Speaks the words and stops, as a tap on the microphone and a second tap do.
  void speak(const QString& words) {
    test::runTask(notifier_->startListening());
    recognizer_->say(words.section(QLatin1Char(' '), 0, 1));
    recognizer_->say(words);
    test::runTask(notifier_->stopListeningAndProcess());
  }

  const VoiceOrderNotifierState& state() const { return notifier_->state(); }

  test::FakeBackend backend_;
  std::shared_ptr<QNetworkAccessManager> nam_ = std::make_shared<QNetworkAccessManager>();
  std::shared_ptr<test::FakeSpeechRecognizer> recognizer_;
  QList<Product> products_ = {prod(2, QStringLiteral("Black Forest 1kg")), prod(1, QStringLiteral("Black Forest 500g"))};
  std::unique_ptr<VoiceOrderNotifier> notifier_;
};

TEST_F(VoiceOrderNotifierTest, SpokenOrderBecomesAResultThroughTheModel) {
  test::LogCapture logs;
  backend_.on(QStringLiteral("POST"), kRoute,
              test::ScriptedResponse::json(answerWith(QStringLiteral(
                  "```json\n{\"product_name\": \"black forest\", \"weight\": \"500g\", \"custom_message\": \"Happy "
                  "Birthday Asha\", \"date\": \"2031-03-12\", \"time\": \"7:00 PM\", \"designing_charge\": 150}\n```"))));
  speak(QStringLiteral("half kg black forest happy birthday asha"));

  ASSERT_TRUE(state().result) << state().error.toStdString();
  EXPECT_EQ(state().result->matchedProduct->id, 1);
  EXPECT_EQ(state().result->designingCharge, 150.0);
  EXPECT_EQ(state().result->deliveryDate, QDate(2031, 3, 12).startOfDay());
  EXPECT_FALSE(state().isProcessing);
  EXPECT_FALSE(state().isListening);

  const auto requests = backend_.requestsTo(QStringLiteral("POST"), kRoute);
  ASSERT_EQ(requests.size(), 1);
  const QJsonObject body = requests[0].json().toObject();
  const QString prompt = body[QStringLiteral("contents")][0][QStringLiteral("parts")][0][QStringLiteral("text")].toString();
  EXPECT_EQ(prompt, voiceOrderPrompt(QStringLiteral("half kg black forest happy birthday asha"), 2031));
  EXPECT_EQ(body.keys(), QStringList{QStringLiteral("contents")});  // nothing but the one message
  // The key travels in a header only.
  EXPECT_EQ(requests[0].header("x-goog-api-key"), kKey.toUtf8());
  EXPECT_FALSE(requests[0].path.contains(kKey));
  EXPECT_TRUE(requests[0].query.isEmpty());
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains(kKey)) << line.toStdString();

  // A second order is a new record, so the sheet sees it as new.
  const auto first = state().result;
  speak(QStringLiteral("black forest"));
  EXPECT_NE(state().result, first);
}

TEST_F(VoiceOrderNotifierTest, FailuresShowAfterFailed) {
  struct Case {
    const char* what;
    test::ScriptedResponse response;
    QString errorStart;
  };
  QJsonObject blocked{{QStringLiteral("promptFeedback"), QJsonObject{{QStringLiteral("blockReason"), QStringLiteral("SAFETY")}}}};
  test::ScriptedResponse longError = test::ScriptedResponse::json(500, QJsonObject{{QStringLiteral("error"), QString(400, QLatin1Char('e'))}});
  test::ScriptedResponse slow = test::ScriptedResponse::json(answerWith(QStringLiteral("{}")));
  slow.delayMs = 20000;
  const Case cases[] = {
      {"no braces", test::ScriptedResponse::json(answerWith(QStringLiteral("Sorry, I cannot."))), QStringLiteral("Failed: ")},
      {"wrong type", test::ScriptedResponse::json(answerWith(QStringLiteral("{\"product_name\": 5}"))), QStringLiteral("Failed: ")},
      {"blocked", test::ScriptedResponse::json(blocked), QStringLiteral("Failed: the request was blocked")},
      {"401", test::ScriptedResponse::json(401, QJsonObject{}), QStringLiteral("Failed: Server returned 401: ")},
      {"500", longError, QStringLiteral("Failed: Server returned 500: ")},
      {"time-out", slow, QStringLiteral("Failed: ")},
  };
  for (const Case& c : cases) {
    backend_.once(QStringLiteral("POST"), kRoute, c.response);
    speak(QStringLiteral("black forest"));
    EXPECT_TRUE(state().error.startsWith(c.errorStart)) << c.what << ": " << state().error.toStdString();
    EXPECT_FALSE(state().result) << c.what;
    EXPECT_FALSE(state().isProcessing) << c.what;
  }
  // The 500's body is cut to 200 characters.
  backend_.once(QStringLiteral("POST"), kRoute, longError);
  speak(QStringLiteral("black forest"));
  EXPECT_LE(state().error.size(), QStringLiteral("Failed: Server returned 500: ").size() + 200);
}

TEST_F(VoiceOrderNotifierTest, MissingKeyAsksForOneAndSendsNothing) {
  SecretStore::instance()->remove(kLanguageModelSecretKey);
  speak(QStringLiteral("black forest"));
  EXPECT_TRUE(state().error.startsWith(QStringLiteral("Failed: ")));
  // The words and the reason apart, for the sheet to say in the shown language.
  EXPECT_EQ(state().failure, (FilledText{QStringLiteral("Failed: %1"),
                                         {QStringLiteral("no API key is set for the voice order service")}}));
  EXPECT_EQ(state().failure.english(), state().error);
  EXPECT_TRUE(state().needsApiKey);
  EXPECT_EQ(backend_.requestCount(), 0);
}

TEST_F(VoiceOrderNotifierTest, RecogniserTroubles) {
  recognizer_->available = false;
  test::runTask(notifier_->startListening());
  EXPECT_EQ(state().error, QStringLiteral("Microphone permission denied or not available on this browser."));
  EXPECT_FALSE(state().isListening);

  recognizer_->available = true;
  recognizer_->initFailure = QStringLiteral("model file missing");
  test::runTask(notifier_->startListening());
  EXPECT_EQ(state().error, QStringLiteral("Crash: model file missing"));

  recognizer_->initFailure.clear();
  test::runTask(notifier_->startListening());
  EXPECT_TRUE(state().error.isEmpty());
  EXPECT_EQ(state().failure, FilledText{});
  recognizer_->fail(QStringLiteral("audio device lost"));
  EXPECT_EQ(state().error, QStringLiteral("Speech error: audio device lost"));
  EXPECT_FALSE(state().isListening);
}

TEST_F(VoiceOrderNotifierTest, EndOfListeningProcessesOnceAndSilenceNotAtAll) {
  backend_.on(QStringLiteral("POST"), kRoute,
              test::ScriptedResponse::json(answerWith(QStringLiteral("{\"product_name\": \"black forest\"}"))));
  test::runTask(notifier_->startListening());
  recognizer_->finish();  // nothing was said
  EXPECT_EQ(backend_.requestCount(), 0);

  test::runTask(notifier_->startListening());
  recognizer_->say(QStringLiteral("black forest"));
  recognizer_->finish();
  ASSERT_TRUE(QTest::qWaitFor([&] { return state().result != nullptr; }, 10000));
  EXPECT_EQ(backend_.requestCount(), 1);
  EXPECT_EQ(state().result->matchedProduct->id, 2);
}

// Words spoken and the run started; the model answers 300 ms later.
void startRunAnsweredLate(test::FakeBackend& backend, VoiceOrderNotifier& notifier, test::FakeSpeechRecognizer& recognizer) {
  test::ScriptedResponse late = test::ScriptedResponse::json(answerWith(QStringLiteral("{\"product_name\": \"black forest\"}")));
  late.delayMs = 300;
  backend.on(QStringLiteral("POST"), kRoute, late);
  test::runTask(notifier.startListening());
  recognizer.say(QStringLiteral("black forest"));
  recognizer.finish();  // starts the run without waiting for it
  ASSERT_TRUE(backend.waitForRequests(1));
  ASSERT_TRUE(notifier.state().isProcessing);
}

TEST_F(VoiceOrderNotifierTest, ClosingMidRunDropsTheAnswer) {
  ASSERT_NO_FATAL_FAILURE(startRunAnsweredLate(backend_, *notifier_, *recognizer_));
  notifier_->cancel();
  QSignalSpy changes(notifier_.get(), &StateNotifierBase::changed);
  QSignalSpy answered(nam_.get(), &QNetworkAccessManager::finished);
  ASSERT_TRUE(answered.wait(10000));
  QCoreApplication::processEvents();  // let the run resume on the answer
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(state().result);
  EXPECT_FALSE(state().isProcessing);
}

// The sheet's notifier can go (a logout, the provider dropped) while the
// model still thinks; the answer then finds nobody. A run that kept using the
// gone notifier read freed memory (seen by the address sanitizer).
TEST_F(VoiceOrderNotifierTest, ANotifierGoneMidRunLeavesTheAnswerUnread) {
  ASSERT_NO_FATAL_FAILURE(startRunAnsweredLate(backend_, *notifier_, *recognizer_));
  QSignalSpy answered(nam_.get(), &QNetworkAccessManager::finished);
  notifier_.reset();
  ASSERT_TRUE(answered.wait(10000));
  QCoreApplication::processEvents();  // the run resumes on the answer
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tallimor
