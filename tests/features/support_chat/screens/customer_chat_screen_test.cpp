// The chat screen driven as a person would, against a back end on loopback.
#include "features/support_chat/screens/customer_chat_screen.h"

#include "core/network/api_client.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "features/support_chat/providers/chat_provider.h"
#include "features/support_chat/widgets/pulsing_chat_icon.h"
#include "support/backend_screen_test.h"
#include "support/fake_backend.h"
#include "support/scripted_image_picker.h"
#include "support/screen_rules.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

QJsonObject message(const QString& id, const QString& sender, const QString& text, const QJsonValue& attachment = {}) {
  return {{"id", id}, {"sender", sender}, {"message_text", text}, {"attachment_url", attachment},
          {"created_at", "2026-03-05T14:05:00Z"}};
}

class ChatScreenTest : public test::BackendScreenTest {
 protected:
  void SetUp() override {
    BackendScreenTest::SetUp();
    picker = test::ScriptedImagePicker::install();
    makeContainer();
    showNavigator(700, 640);
  }
  void TearDown() override {
    BackendScreenTest::TearDown();
    ImagePicker::setInstance(nullptr);
  }
  void answer(const QJsonValue& body) { backend.on("GET", "/api/support/me", ScriptedResponse::json(body)); }
  // Shown once the first answer has been taken (every case answers it).
  CustomerChatScreen* open() {
    QSignalSpy answered(&ref->read(chatProvider), &StateNotifierBase::changed);
    nav->push([this](Navigator& n) { return new CustomerChatScreen(*ref, n); });
    auto* s = qobject_cast<CustomerChatScreen*>(nav->top());
    EXPECT_NE(s, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return ref->read(chatProvider).isPolling() && answered.count() > 0; }));
    QApplication::processEvents();
    return s;
  }
  static QStringList bubbles(QWidget* s) {
    QStringList out;
    for (auto* l : s->findChildren<QLabel*>(QStringLiteral("ChatText"))) out << l->text();
    return out;
  }
  int gets() const { return int(backend.requestsTo("GET", "/api/support/me").size()); }
  std::shared_ptr<test::ScriptedImagePicker> picker;
};

TEST_F(ChatScreenTest, PollsEveryThreeSecondsWhileShownAndStopsWhenClosed) {
  answer(QJsonObject{{"ticket_status", "open"}, {"messages", QJsonArray{message("1", "admin", "Hello, how can we help?")}}});
  auto* s = open();
  const int atOpen = gets();
  ASSERT_TRUE(test::waitUntil([&] { return gets() >= atOpen + 1; }, 4000));
  EXPECT_EQ(bubbles(s), QStringList{"Hello, how can we help?"});
  EXPECT_EQ(prefs().getString(ChatNotifier::kLastSeenKey), QStringLiteral("1"));

  nav->pop();
  QTest::qWait(50);
  EXPECT_FALSE(ref->read(chatProvider).isPolling());
  const int atClose = gets();
  QTest::qWait(3400);
  EXPECT_EQ(gets(), atClose);
}

TEST_F(ChatScreenTest, TypedAndQuickRepliesAreSentAndBlankOnesAreNot) {
  answer(QJsonArray{});
  backend.on("POST", "/api/support/me", ScriptedResponse::json(201, QJsonObject{}));
  auto* s = open();
  EXPECT_EQ(s->statusLine()->text(), QStringLiteral("Usually replies instantly"));
  EXPECT_TRUE(s->quickReplyRow()->isVisible());
  test::saveShot(*nav, QStringLiteral("support_chat-chat-empty"));

  s->messageField()->setText(QStringLiteral("   "));
  QTest::mouseClick(s->sendButton(), Qt::LeftButton);
  EXPECT_EQ(s->messageField()->text(), QStringLiteral("   "));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/support/me").isEmpty());

  // After the send the back end holds the message; the reload must not show it twice.
  answer(QJsonObject{{"ticket_status", "open"},
                     {"messages", QJsonArray{message("41", "shop", "Need billing help"),
                                             message("42", "admin", "Sure, which bill?")}}});
  s->messageField()->setText(QStringLiteral("  Need billing help "));
  QTest::keyClick(s->messageField(), Qt::Key_Return);
  EXPECT_TRUE(s->messageField()->text().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return bubbles(s).size() == 2; }));
  QTest::qWait(200);
  EXPECT_EQ(bubbles(s), (QStringList{"Need billing help", "Sure, which bill?"}));
  EXPECT_EQ(backend.requestsTo("POST", "/api/support/me").first().json()["message_text"].toString(),
            QStringLiteral("Need billing help"));
  EXPECT_FALSE(s->quickReplyRow()->isVisible());
  test::saveShot(*nav, QStringLiteral("support_chat-chat-conversation"));
}

// A message whose answer was lost may be with the desk all the same. Typed and
// sent again, it reads the conversation first: there, it is not sent a second
// time; missing, it goes; unreadable, it waits and the notice says so.
TEST_F(ChatScreenTest, AMessageWhoseAnswerWasLostIsSentAgainOnlyWhenTheDeskLacksIt) {
  const QJsonObject hello = message("1", "admin", "Hello, how can we help?");
  const QString text = QStringLiteral("Printer not connecting");
  const struct {
    const char* name;
    ScriptedResponse lookUp;
    int posts;  // in all, the first try's included
    QStringList shown;
  } cases[] = {
      {"it arrived",
       ScriptedResponse::json(QJsonObject{{"ticket_status", "open"}, {"messages", QJsonArray{hello, message("2", "shop", text)}}}),
       1, {"Hello, how can we help?", text}},
      {"it did not", ScriptedResponse::json(QJsonObject{{"ticket_status", "open"}, {"messages", QJsonArray{hello}}}), 2, {}},
      {"the conversation cannot be read", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}), 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeContainer();
    showNavigator(700, 640);
    answer(QJsonObject{{"ticket_status", "open"}, {"messages", QJsonArray{hello}}});
    backend.on("POST", "/api/support/me", ScriptedResponse::dropped());
    auto* s = open();
    // The look-up below is the only read that may tell: the poll is not the subject here.
    ref->read(chatProvider).stopPolling();
    backend.clearRequests();
    s->messageField()->setText(text);
    QTest::mouseClick(s->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return bubbles(s).size() == 3; }));
    EXPECT_TRUE(bubbles(s).last().startsWith("Error sending message: ")) << bubbles(s).last().toStdString();

    backend.on("GET", "/api/support/me", c.lookUp);
    backend.on("POST", "/api/support/me", ScriptedResponse::json(201, QJsonObject{}));
    const int getsBefore = gets();
    s->messageField()->setText(text);
    QTest::mouseClick(s->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return gets() > getsBefore; }));
    QTest::qWait(300);
    EXPECT_EQ(backend.requestsTo("POST", "/api/support/me").size(), c.posts);
    // The look-up came before any second send.
    QStringList order;
    for (const auto& r : backend.requests()) order << r.method;
    EXPECT_EQ(order.value(1), "GET") << order.join(' ').toStdString();
    if (!c.shown.isEmpty()) EXPECT_EQ(bubbles(s), c.shown);
    if (QLatin1String(c.name) == QLatin1String("the conversation cannot be read"))
      EXPECT_TRUE(bubbles(s).last().startsWith("Could not check whether your earlier message arrived"));
  }
}

// A desk that cannot be reached is not a closed ticket: the page says it is
// trying again and keeps the field to type in, and takes the conversation
// when the desk answers, with nothing moving under the pointer.
TEST_F(ChatScreenTest, ADeskNotReachedIsSaidSoAndNotShownAsAClosedTicket) {
  backend.on("GET", "/api/support/me", ScriptedResponse::json(503, QJsonObject{{"error", "down"}}));
  auto* s = open();
  EXPECT_EQ(s->statusLine()->text(), QStringLiteral("Could not reach the support desk. Trying again..."));
  EXPECT_FALSE(s->closedPanel()->isVisible());
  EXPECT_TRUE(s->inputPanel()->isVisible());
  test::saveShot(*nav, QStringLiteral("support_chat-chat-unreached"));
  test::KeptPlaces places(s);
  answer(QJsonObject{{"ticket_status", "open"}, {"messages", QJsonArray{message("1", "admin", "Hello, how can we help?")}}});
  ASSERT_TRUE(test::waitUntil([&] { return bubbles(s) == QStringList{"Hello, how can we help?"}; }, 8000));
  EXPECT_EQ(s->statusLine()->text(), QStringLiteral("Usually replies instantly"));
  places.look(QStringLiteral("the desk answered"));
  EXPECT_EQ(places.moved(), QStringList());
}

TEST_F(ChatScreenTest, AClosedEmptyTicketOffersQuickRepliesAndANewConversation) {
  answer(QJsonObject{});
  auto* s = open();
  EXPECT_EQ(s->statusLine()->text(), QStringLiteral("Ticket Closed"));
  EXPECT_TRUE(s->closedPanel()->isVisible());
  EXPECT_FALSE(s->inputPanel()->isVisible());
  EXPECT_TRUE(s->quickReplyRow()->isVisible());
  test::saveShot(*nav, QStringLiteral("support_chat-chat-closed"));
  // Nothing moves under the pointer as the conversation changes state.
  test::KeptPlaces places(s);

  backend.on("POST", "/api/support/me", ScriptedResponse::json(201, QJsonObject{}));
  auto chips = s->quickReplyRow()->findChildren<QPushButton*>();
  ASSERT_EQ(chips.size(), 4);
  QTest::mouseClick(chips[2], Qt::LeftButton);
  ASSERT_TRUE(backend.waitForRequests(1 + gets()));
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/support/me").isEmpty(); }));
  EXPECT_EQ(backend.requestsTo("POST", "/api/support/me").first().json()["message_text"].toString(),
            QStringLiteral("Printer not connecting"));

  answer(QJsonObject{{"ticket_status", "closed"}, {"messages", QJsonArray{message("1", "admin", "Solved")}}});
  ASSERT_TRUE(test::waitUntil([&] { return bubbles(s) == QStringList{"Solved"}; }, 5000));
  places.look(QStringLiteral("an answer in"));
  test::saveShot(*nav, QStringLiteral("support_chat-chat-closed-answered"));
  QTest::mouseClick(s->newConversationButton(), Qt::LeftButton);
  EXPECT_TRUE(bubbles(s).isEmpty());
  EXPECT_TRUE(s->inputPanel()->isVisible());
  EXPECT_FALSE(s->closedPanel()->isVisible());
  places.look(QStringLiteral("a new conversation"));
  test::saveShot(*nav, QStringLiteral("support_chat-chat-new"));
  EXPECT_EQ(places.moved(), QStringList());
}

TEST_F(ChatScreenTest, APickedImageIsUploadedThenSentAsAnAttachment) {
  answer(QJsonArray{});
  backend.on("POST", "/api/support/me", ScriptedResponse::json(201, QJsonObject{}));
  auto* s = open();

  picker->next.reset();
  QTest::mouseClick(s->imageButton(), Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_EQ(picker->calls, 1);
  EXPECT_EQ(picker->quality, 50);
  EXPECT_TRUE(backend.requestsTo("POST", "/api/upload").isEmpty());

  backend.on("POST", "/api/upload", [] {
    auto r = ScriptedResponse::json(QJsonObject{{"imageUrl", "/uploads/shot.png"}});
    r.delayMs = 300;
    return r;
  }());
  picker->next = PickedImage{test::pngBytes(20, 20, Qt::red), "shot.png", "image/png"};
  QTest::mouseClick(s->imageButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return s->uploading(); }));
  EXPECT_FALSE(s->imageButton()->isEnabled());
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/support/me").isEmpty(); }));
  EXPECT_EQ(backend.requestsTo("POST", "/api/support/me").first().json().toObject(),
            (QJsonObject{{"message_text", "Attached Image"}, {"attachment_url", "/uploads/shot.png"}}));
  ASSERT_TRUE(test::waitUntil([&] { return !s->uploading(); }));
  EXPECT_TRUE(s->imageButton()->isEnabled());

  // An upload without an address sends nothing.
  backend.clearRequests();
  backend.on("POST", "/api/upload", ScriptedResponse::json(QJsonObject{}));
  QTest::mouseClick(s->imageButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/upload").isEmpty() && !s->uploading(); }));
  QTest::qWait(100);
  EXPECT_TRUE(backend.requestsTo("POST", "/api/support/me").isEmpty());
}

TEST_F(ChatScreenTest, ADataAttachmentIsShownWithoutAskingTheNetwork) {
  const QString data = "data:image/png;base64," + QString::fromLatin1(test::pngBytes(40, 30, Qt::darkGreen).toBase64());
  answer(QJsonObject{{"ticket_status", "open"},
                     {"messages", QJsonArray{message("1", "shop", "See the receipt", data),
                                             message("2", "admin", "Got it, looking now")}}});
  auto* s = open();
  ASSERT_TRUE(test::waitUntil([&] { return bubbles(s).size() == 2; }));
  auto shown = s->findChildren<QLabel*>(QStringLiteral("ChatAttachment"));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0]->property("fromMemory").toBool());
  EXPECT_EQ(shown[0]->pixmap().width(), 200);
  for (const auto& r : backend.requests()) EXPECT_EQ(r.path, QStringLiteral("/api/support/me"));
  auto times = s->findChildren<QLabel*>(QStringLiteral("ChatTime"));
  ASSERT_FALSE(times.isEmpty());
  EXPECT_EQ(times[0]->text(), QStringLiteral("02:05 PM"));
  test::saveShot(*nav, QStringLiteral("support_chat-chat-attachment"));
}

// Markup in a message is text: no heading drawn, no local file fetched.
TEST_F(ChatScreenTest, MessagesAreShownAsPlainText) {
  const QString markup = "<h1>Big</h1><img src='file:///etc/passwd'>";
  answer(QJsonObject{{"ticket_status", "open"}, {"messages", QJsonArray{message("1", "admin", markup)}}});
  auto* s = open();
  ASSERT_TRUE(test::waitUntil([&] { return bubbles(s).size() == 1; }));
  for (auto* l : s->findChildren<QLabel*>(QStringLiteral("ChatText"))) {
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(l->text(), markup);
  }
}

TEST(PulsingChatIconTest, BadgeAndPulseFollowTheUnreadState) {
  struct Case {
    int count;
    QString badge;
  };
  PulsingChatIcon icon(QStringLiteral("\U0001F4AC"), Qt::darkGray);
  EXPECT_FALSE(icon.isPulsing());
  EXPECT_EQ(icon.symbolColor(), QColor(Qt::darkGray));
  for (const Case& c : {Case{1, "1"}, Case{9, "9"}, Case{10, "9+"}, Case{12, "9+"}}) {
    icon.setUnread(true, c.count);
    EXPECT_EQ(icon.badgeText(), c.badge) << c.count;
  }
  EXPECT_TRUE(icon.isPulsing());
  EXPECT_NE(icon.symbolColor(), QColor(Qt::darkGray));
  QTest::qWait(300);
  EXPECT_GT(icon.scale(), 1.0);
  icon.setUnread(false, 0);
  EXPECT_FALSE(icon.isPulsing());
  EXPECT_EQ(icon.scale(), 1.0);
  EXPECT_TRUE(icon.badgeText().isEmpty());

  PulsingChatIcon already(QStringLiteral("\U0001F3A7"), Qt::darkGreen);
  already.setUnread(true, 3);
  EXPECT_TRUE(already.isPulsing());
  QWidget strip;
  auto* a = new PulsingChatIcon(QStringLiteral("\U0001F4AC"), Qt::darkGray, &strip);
  auto* b = new PulsingChatIcon(QStringLiteral("\U0001F4AC"), Qt::darkGray, &strip);
  b->move(40, 0);
  b->setUnread(true, 12);
  a->setUnread(true, 3);
  strip.resize(80, 36);
  test::saveShot(strip, QStringLiteral("support_chat-icon-unread"));
}

}  // namespace
}  // namespace tallimor
