#include "features/counter/services/voice_note_upload.h"

#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QJsonObject>
#include <QNetworkAccessManager>

namespace tallimor {
namespace {

class VoiceNoteUploadTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    recording = dataPath(QStringLiteral("recording.m4a"));
    writeBytes(recording, QByteArray("AAC\x00bytes", 9));
  }
  void TearDown() override {
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  std::optional<QString> upload(int timeoutMs = kVoiceNoteUploadTimeoutMs) {
    return test::runTask(uploadVoiceNote(nam, recording, QDateTime(QDate(2026, 12, 14), QTime(10, 0)), timeoutMs));
  }
  QString failure(int timeoutMs = kVoiceNoteUploadTimeoutMs) {
    try {
      upload(timeoutMs);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }

  test::FakeBackend backend;
  QNetworkAccessManager nam;
  QString recording;
};

TEST_F(VoiceNoteUploadTest, TheFormCarriesTheExpiryThenTheFileWithTheFirstStoredToken) {
  backend.on("POST", kVoiceNoteRoute,
             test::ScriptedResponse::json(QJsonObject{{"success", true}, {"url", "/uploads/voice/abc.m4a"}}));
  struct Case {
    QList<QPair<QString, QString>> tokens;
    QByteArray header;
  };
  const QList<Case> cases = {
      {{{"superadmin_token", "s"}, {"admin_token", "a"}, {"token", "t"}, {"shop_token", "sh"}}, "Bearer sh"},
      {{{"superadmin_token", "s"}, {"admin_token", "a"}, {"token", "t"}}, "Bearer t"},
      {{{"superadmin_token", "s"}, {"admin_token", "a"}}, "Bearer a"},
      {{{"superadmin_token", "s"}}, "Bearer s"},
      {{}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.header.toStdString());
    for (const char* key : {"shop_token", "token", "admin_token", "superadmin_token"}) prefs().remove(QString::fromLatin1(key));
    for (const auto& [key, value] : k.tokens) prefs().setString(key, value);
    backend.clearRequests();
    EXPECT_EQ(upload(), QStringLiteral("/uploads/voice/abc.m4a"));
    ASSERT_EQ(backend.requestCount(), 1);
    const test::RecordedRequest r = backend.requests().first();
    EXPECT_EQ(r.header("authorization"), k.header);
    EXPECT_TRUE(r.header("content-type").startsWith("multipart/form-data; boundary="));
    const qsizetype date = r.body.indexOf("name=\"exp_date\"\r\n\r\n2026-12-15\r\n");
    const qsizetype file = r.body.indexOf(
        "name=\"file\"; filename=\"voicenote.m4a\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
        QByteArray("AAC\x00bytes", 9));
    EXPECT_GE(date, 0);
    EXPECT_GT(file, date);
  }
}

TEST_F(VoiceNoteUploadTest, TheExpiryIsTheNextLocalDay) {
  EXPECT_EQ(voiceNoteExpiry(QDateTime(QDate(2026, 12, 31), QTime(23, 30))), QStringLiteral("2027-01-01"));
  EXPECT_EQ(voiceNoteExpiry(QDateTime(QDate(2028, 2, 28), QTime(0, 5))), QStringLiteral("2028-02-29"));
}

TEST_F(VoiceNoteUploadTest, AnswersWithoutAnAddressGiveNoneAndRefusalsFail) {
  backend.once("POST", kVoiceNoteRoute, test::ScriptedResponse::json(QJsonObject{{"success", false}, {"url", "/x"}}));
  backend.once("POST", kVoiceNoteRoute, test::ScriptedResponse::json(QJsonObject{{"success", true}}));
  backend.once("POST", kVoiceNoteRoute, test::ScriptedResponse::json(QJsonObject{{"success", "true"}, {"url", "/x"}}));
  EXPECT_FALSE(upload().has_value());
  EXPECT_FALSE(upload().has_value());
  EXPECT_FALSE(upload().has_value());

  test::ScriptedResponse refused;
  refused.status = 500;
  refused.body = "disk full";
  refused.contentType = "text/plain";
  backend.once("POST", kVoiceNoteRoute, refused);
  EXPECT_EQ(failure(), QStringLiteral("Server returned 500: disk full"));

  test::ScriptedResponse garbled;
  garbled.body = "<html>";
  garbled.contentType = "text/html";
  backend.once("POST", kVoiceNoteRoute, garbled);
  EXPECT_FALSE(failure().isEmpty());

  test::ScriptedResponse slow = test::ScriptedResponse::json(QJsonObject{{"success", true}, {"url", "/late"}});
  slow.delayMs = 3000;
  backend.once("POST", kVoiceNoteRoute, slow);
  EXPECT_FALSE(failure(300).isEmpty());

  QFile::remove(recording);
  EXPECT_TRUE(failure().startsWith(QStringLiteral("the recording cannot be read")));
}

}  // namespace
}  // namespace tallimor
