// The support conversation against a back end on loopback: what counts as
// unread, what a load does to a fresh conversation, and what a failed send
// leaves in the conversation.
#include "features/support_chat/providers/chat_provider.h"

#include "core/network/api_client.h"
#include "core/platform/ui/image_picker.h"
#include "core/state/provider_container.h"
#include "support/backend_test.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QTest>

namespace tallimor {
namespace {

using test::ScriptedResponse;

QJsonObject message(const QString& id, const QString& sender, const QString& text = QStringLiteral("hi")) {
  return {{"id", id}, {"sender", sender}, {"message_text", text}, {"created_at", "2026-03-05T10:15:00Z"}, {"ticket_id", 7}};
}

QJsonObject conversation(const QStringList& senders, const QString& status = QStringLiteral("open")) {
  QJsonArray list;
  for (int i = 0; i < senders.size(); ++i) list.append(message(QString::number(i + 1), senders[i]));
  return {{"ticket_status", status}, {"messages", list}};
}

class ChatStoreTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    makeContainer();
  }

  // The store after its first load has answered.
  ChatNotifier& store() {
    auto& s = ref->read(chatProvider);
    EXPECT_TRUE(backend.waitForRequests(1));
    QCoreApplication::processEvents();
    test::runTask(s.fetchMessages());
    return s;
  }
  void answer(const QJsonValue& body) { backend.on("GET", "/api/support/me", ScriptedResponse::json(body)); }
  static QStringList texts(const ChatState& s) {
    QStringList out;
    for (const auto& m : s.messages) out << m.sender + ":" + m.messageText;
    return out;
  }
};

TEST_F(ChatStoreTest, UnreadCountsTheDesksMessagesAfterTheLastSeenOne) {
  struct Case {
    const char* name;
    std::optional<QString> lastSeen;
    QStringList senders;
    bool hasUnread;
    int count;
  };
  const QList<Case> cases{
      {"nothing seen yet: every desk message", std::nullopt, {"admin", "admin", "admin"}, true, 3},
      {"seen the second of five", QStringLiteral("2"), {"shop", "admin", "shop", "admin", "shop"}, true, 1},
      {"own messages never count", std::nullopt, {"shop", "shop"}, false, 0},
      {"seen the last one", QStringLiteral("3"), {"admin", "admin", "admin"}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ref = std::make_unique<ProviderContainer>();
    ref->overrideWith(apiClientProvider, [](ProviderContainer&) { return std::make_shared<ApiClient>(); });
    if (c.lastSeen) prefs().setString(ChatNotifier::kLastSeenKey, *c.lastSeen);
    else prefs().remove(ChatNotifier::kLastSeenKey);
    answer(conversation(c.senders));
    const auto& s = store().state();
    EXPECT_EQ(s.messages.size(), c.senders.size());
    EXPECT_EQ(s.hasUnread, c.hasUnread);
    EXPECT_EQ(s.unreadCount, c.count);
  }
}

TEST_F(ChatStoreTest, ALastSeenIdNoLongerInTheConversationKeepsTheCountItHad) {
  answer(conversation({"admin", "admin"}));
  auto& s = store();
  ASSERT_EQ(s.state().unreadCount, 2);
  prefs().setString(ChatNotifier::kLastSeenKey, QStringLiteral("gone"));
  answer(conversation({"admin", "admin", "admin", "admin"}));
  test::runTask(s.fetchMessages());
  EXPECT_EQ(s.state().messages.size(), 4);
  EXPECT_TRUE(s.state().hasUnread);
  EXPECT_EQ(s.state().unreadCount, 2);
}

TEST_F(ChatStoreTest, TheShapeOfTheAnswerDecidesTheTicket) {
  struct Case {
    const char* name;
    QJsonValue body;
    QString status;
  };
  const QList<Case> cases{
      {"no conversation yet", QJsonArray{}, "open"},
      {"an empty object", QJsonObject{}, "closed"},
      {"a null status", QJsonObject{{"ticket_status", QJsonValue()}, {"messages", QJsonArray{}}}, "closed"},
      {"a status of its own", QJsonObject{{"ticket_status", "escalated"}}, "escalated"},
  };
  answer(conversation({"admin"}));
  auto& s = store();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.body);
    test::runTask(s.fetchMessages());
    EXPECT_TRUE(s.state().messages.isEmpty());
    EXPECT_EQ(s.state().ticketStatus, c.status);
  }
}

TEST_F(ChatStoreTest, AnUnreadableAnswerLeavesTheConversationAsItWas) {
  answer(conversation({"shop", "admin"}));
  auto& s = store();
  const ChatState before = s.state();
  QJsonObject noSender = message("9", "admin");
  noSender.remove("sender");
  QJsonObject badTime = message("9", "admin");
  badTime["created_at"] = "yesterday";
  const QList<QJsonValue> bodies{QJsonObject{{"messages", QJsonArray{noSender}}},
                                 QJsonObject{{"messages", QJsonArray{badTime}}}, QJsonValue(42),
                                 QJsonArray{QJsonObject{}}};
  for (const auto& body : bodies) {
    test::LogCapture log;
    answer(body);
    test::runTask(s.fetchMessages());
    EXPECT_EQ(texts(s.state()), texts(before));
    EXPECT_EQ(s.state().ticketStatus, before.ticketStatus);
    EXPECT_TRUE(log.contains("Failed to fetch support messages"));
  }
  backend.on("GET", "/api/support/me", ScriptedResponse::json(500, QJsonObject{}));
  test::runTask(s.fetchMessages());
  EXPECT_EQ(texts(s.state()), texts(before));
}

TEST_F(ChatStoreTest, MessageTimesKeepTheirZone) {
  QJsonObject local = message("1", "admin");
  local["created_at"] = "2026-03-05T10:15:00";
  QJsonObject attached = message("2", "shop");
  attached["attachment_url"] = "/uploads/a.png";
  answer(QJsonObject{{"ticket_status", "open"}, {"messages", QJsonArray{local, message("3", "admin"), attached}}});
  const auto& m = store().state().messages;
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m[0].createdAt.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(m[0].createdAt.time(), QTime(10, 15));
  EXPECT_EQ(m[1].createdAt.timeSpec(), Qt::UTC);
  EXPECT_EQ(m[1].createdAt.time(), QTime(10, 15));
  EXPECT_EQ(m[2].attachmentUrl, QStringLiteral("/uploads/a.png"));
  EXPECT_EQ(m[0].attachmentUrl, std::nullopt);
}

TEST_F(ChatStoreTest, WithTheScreenOpenEveryLoadStoresTheLastIdAndClearsTheFlag) {
  answer(conversation({"admin", "admin"}));
  auto& s = store();
  ASSERT_TRUE(s.state().hasUnread);
  s.setChatScreenOpen(true);
  EXPECT_TRUE(s.isPolling());
  EXPECT_FALSE(s.state().hasUnread);
  EXPECT_EQ(prefs().getString(ChatNotifier::kLastSeenKey), QStringLiteral("2"));
  answer(conversation({"admin", "admin", "admin"}));
  test::runTask(s.fetchMessages());
  EXPECT_FALSE(s.state().hasUnread);
  EXPECT_EQ(s.state().unreadCount, 0);
  EXPECT_EQ(prefs().getString(ChatNotifier::kLastSeenKey), QStringLiteral("3"));
  s.setChatScreenOpen(false);
  EXPECT_FALSE(s.isPolling());
  // Closed again: the desk's next answer counts as unread.
  answer(conversation({"admin", "admin", "admin", "admin"}));
  test::runTask(s.fetchMessages());
  EXPECT_EQ(s.state().unreadCount, 1);
}

TEST_F(ChatStoreTest, ANewConversationStaysEmptyUntilSomethingIsSent) {
  answer(conversation({"shop", "admin"}, "closed"));
  auto& s = store();
  s.startNewConversation();
  EXPECT_EQ(s.state().ticketStatus, QStringLiteral("open"));
  backend.clearRequests();
  test::runTask(s.fetchMessages());
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_TRUE(s.state().messages.isEmpty());

  backend.on("POST", "/api/support/me", ScriptedResponse::json(201, QJsonObject{}));
  answer(QJsonObject{{"ticket_status", "open"}, {"messages", QJsonArray{message("10", "shop", "hello again")}}});
  test::runTask(s.sendMessage(QStringLiteral("hello again")));
  EXPECT_EQ(texts(s.state()), QStringList{"shop:hello again"});
}

TEST_F(ChatStoreTest, ALoadOnItsWayWhenANewConversationStartsDoesNotBringTheOldOneBack) {
  answer(conversation({"admin"}));
  auto& s = store();
  backend.on("GET", "/api/support/me", [] {
    auto r = ScriptedResponse::json(conversation({"admin", "admin"}, "closed"));
    r.delayMs = 300;
    return r;
  }());
  s.fetchMessages();
  s.startNewConversation();
  QTest::qWait(500);
  EXPECT_TRUE(s.state().messages.isEmpty());
  EXPECT_EQ(s.state().ticketStatus, QStringLiteral("open"));
}

TEST_F(ChatStoreTest, ASentMessageShowsAtOnceAndTheReloadReplacesItWithoutADuplicate) {
  answer(conversation({"admin"}));
  auto& s = store();
  s.setChatScreenOpen(true);
  backend.on("POST", "/api/support/me", [] {
    auto r = ScriptedResponse::json(201, QJsonObject{{"ok", true}});
    r.delayMs = 200;
    return r;
  }());
  QJsonArray after{message("1", "admin"), message("2", "shop", "Printer not connecting")};
  answer(QJsonObject{{"ticket_status", "open"}, {"messages", after}});
  auto sending = s.sendMessage(QStringLiteral("Printer not connecting"), QStringLiteral("/uploads/p.png"));
  EXPECT_EQ(texts(s.state()), (QStringList{"admin:hi", "shop:Printer not connecting"}));
  test::runTask(std::move(sending));
  EXPECT_EQ(texts(s.state()), (QStringList{"admin:hi", "shop:Printer not connecting"}));
  EXPECT_EQ(s.state().messages.last().id, QStringLiteral("2"));
  EXPECT_EQ(prefs().getString(ChatNotifier::kLastSeenKey), QStringLiteral("2"));

  const auto posts = backend.requestsTo("POST", "/api/support/me");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].json().toObject(),
            (QJsonObject{{"message_text", "Printer not connecting"}, {"attachment_url", "/uploads/p.png"}}));
  // Without an attachment the key is there and null.
  test::runTask(s.sendMessage(QStringLiteral("x")));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/support/me").last().json()["attachment_url"].isNull());
  s.setChatScreenOpen(false);
}

// The failure is this device's notice, never a message of the desk; it says
// the back end's words, never its raw answer or an error page.
TEST_F(ChatStoreTest, AFailedSendAddsALocalNoticeAndKeepsTheOwnOne) {
  ScriptedResponse page = ScriptedResponse::json(502, QJsonObject{});
  page.body = "<html><h1>Bad gateway</h1>" + QByteArray(10000, 'x') + "</html>";
  struct Case {
    const char* name;
    ScriptedResponse answer;
    QString text;
  };
  const QList<Case> cases{
      {"expired token", ScriptedResponse::json(401, QJsonObject{{"error", "jwt"}}),
       "Error sending message: Your login session has expired. Please log out of the app and log back in to get a "
       "fresh token!"},
      {"refused", ScriptedResponse::json(422, QJsonObject{{"error", "Message is too long"}, {"code", 7}}),
       "Error sending message: Message is too long"},
      {"refused with a message", ScriptedResponse::json(400, QJsonObject{{"message", "Attachments must be images"}}),
       "Error sending message: Attachments must be images"},
      {"refused in silence", ScriptedResponse::json(413, QJsonObject{}), "Error sending message: Refused (status 413)"},
      {"server fault", ScriptedResponse::json(503, QJsonObject{{"error", "down"}}),
       "Error sending message: Network Error: 503 - down"},
      {"an error page", page, "Error sending message: Network Error: 502"},
      {"no answer", ScriptedResponse::dropped(),
       "Error sending message: Connection blocked. If you are on localhost, please Log Out and Log Back In to fix your "
       "token, as expired tokens can cause CORS blocks on the server."},
  };
  answer(QJsonArray{});
  auto& s = store();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/api/support/me", c.answer);
    const qsizetype before = s.state().messages.size();
    // A text of its own: the same text again after a lost answer is the same message.
    const QString text = QStringLiteral("Sales mismatch, ") + c.name;
    test::runTask(s.sendMessage(text));
    ASSERT_EQ(s.state().messages.size(), before + 2);
    EXPECT_EQ(s.state().messages[before].sender, QStringLiteral("shop"));
    EXPECT_EQ(s.state().messages[before].messageText, text);
    EXPECT_EQ(s.state().messages.last().sender, kNoticeSender);
    EXPECT_EQ(s.state().messages.last().messageText, c.text);
    EXPECT_LE(s.state().messages.last().messageText.size(), 200);
    EXPECT_FALSE(s.state().hasUnread);
  }
}

TEST_F(ChatStoreTest, AnUploadGivesTheStoredAddressOrNothing) {
  struct Case {
    const char* name;
    ScriptedResponse answer;
    std::optional<QString> address;
  };
  const QList<Case> cases{
      {"imageUrl first", ScriptedResponse::json(QJsonObject{{"imageUrl", "/u/1.png"}, {"url", "/u/2.png"}}), "/u/1.png"},
      {"url alone", ScriptedResponse::json(QJsonObject{{"url", "/u/2.png"}}), "/u/2.png"},
      {"neither", ScriptedResponse::json(QJsonObject{{"ok", true}}), std::nullopt},
      {"refused", ScriptedResponse::json(413, QJsonObject{}), std::nullopt},
  };
  answer(QJsonArray{});
  auto& s = store();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/api/upload", c.answer);
    EXPECT_EQ(test::runTask(s.uploadImage(PickedImage{"PNGDATA", "shot.png", "image/png"})), c.address);
  }
  const auto up = backend.requestsTo("POST", "/api/upload").first();
  EXPECT_TRUE(up.body.contains("name=\"image\"; filename=\"shot.png\""));
  EXPECT_TRUE(up.body.contains("PNGDATA"));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/support/me").isEmpty());
}

TEST_F(ChatStoreTest, ANewRestClientGivesAFreshConversation) {
  answer(conversation({"admin", "admin"}));
  auto& first = store();
  ASSERT_EQ(first.state().unreadCount, 2);
  first.startNewConversation();
  ref->invalidate(apiClientProvider);
  EXPECT_FALSE(ref->exists(chatProvider));
  answer(conversation({"admin"}));
  auto& second = store();
  EXPECT_EQ(second.state().messages.size(), 1);
  EXPECT_EQ(second.state().unreadCount, 1);
}

}  // namespace
}  // namespace tallimor
