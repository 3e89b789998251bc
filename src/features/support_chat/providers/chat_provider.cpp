/*
 * Keeps the support conversation in step with the desk over HTTP. A successful read replaces the
 * whole message list, so bubbles and notices added on this device last only until then. A send
 * whose answer may have been lost is remembered, and sending the same message again first looks
 * for it in the conversation. Starting a new conversation sets a flag that makes reads stand aside
 * until the next send. Coroutines that touch the notifier after a wait first check that it still
 * exists.
 */
#include "features/support_chat/providers/chat_provider.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/platform/clock.h"
#include "core/platform/picked_image.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QPointer>

namespace tallimor {
namespace {

const QString kRoute = QStringLiteral("/api/support/me");

// Rethrows the stored exception to sort it by type. Status 0 and 401 get fixed texts, so they must
// be tested before the general 4xx case. A 503 with a message gives "Network Error: 503 - " and
// the reason; without one it gives only "Network Error: 503".
QString failureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    if (e.statusCode() == 0)
      return QStringLiteral(
          "Connection blocked. If you are on localhost, please Log Out and Log Back In to fix your token, as expired "
          "tokens can cause CORS blocks on the server.");
    if (e.statusCode() == 401)
      return QStringLiteral("Your login session has expired. Please log out of the app and log back in to get a fresh token!");
    // The back end's own words, never its raw answer: a refusal is said as
    // it put it, any other failure after its status.
    const QString words = not_delivered::reasonOf(e);
    if (e.statusCode() >= 400 && e.statusCode() < 500) return words;
    // Text of blanks alone counts as nothing said. A body that is not an object reads as an empty
    // one here, so it has no message either.
    const bool said = !e.errorText().trimmed().isEmpty() ||
                      !e.response.data.toObject().value(QStringLiteral("message")).toString().trimmed().isEmpty();
    return said ? QStringLiteral("Network Error: %1 - %2").arg(e.statusCode()).arg(words)
                : QStringLiteral("Network Error: %1").arg(e.statusCode());
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Read as every queue reads an answer: one it would try again, or look up,
// may hide a message the desk holds all the same; a refusal of its own, or a
// sign-in asked for, says it does not.
bool mayHaveArrived(std::exception_ptr failure) {
  // An exception of any type other than ApiException ends in false, and sendMessage then forgets
  // the message.
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    // A request that never left the device settles the question before its status is looked at.
    if (e.neverSent) return false;
    const RefusalClass answer = classifyRefusal(e.statusCode());
    return answer == RefusalClass::Retry || answer == RefusalClass::LookUp;
  } catch (...) {
  }
  return false;
}

const QString kUploadRoute = QStringLiteral("/api/upload");

QList<MultipartField> imageForm(const PickedImage& image) {
  return {MultipartField::file(QStringLiteral("image"), image.bytes, image.fileName, image.mimeType.toUtf8())};
}

// The upload's answer names the stored image under `imageUrl`, or else `url`.
QString storedAddress(const QJsonValue& answer) {
  // An answer that is not an object reads as an empty one and ends at the throw below, which
  // uploadImage turns into an empty result.
  const QJsonObject o = answer.toObject();
  const QJsonValue stored = o.value(QStringLiteral("imageUrl"));
  if (stored.isString()) return stored.toString();
  const QJsonValue plain = o.value(QStringLiteral("url"));
  if (plain.isString()) return plain.toString();
  throw std::runtime_error("the answer carries no image address");
}

QJsonObject messageBody(const QString& text, const std::optional<QString>& attachment) {
  QJsonObject body;
  body.insert(QStringLiteral("message_text"), text);
  // The key is sent even without an attachment, with a JSON null as its value.
  body.insert(QStringLiteral("attachment_url"), attachment ? QJsonValue(*attachment) : QJsonValue());
  return body;
}

// The id is the current time in milliseconds. It stands in until a read replaces the list with the
// desk's own messages and ids.
ChatMessage localMessage(const QString& sender, const QString& text, std::optional<QString> attachment) {
  const QDateTime now = Clock::instance().now();
  return ChatMessage{QString::number(now.toMSecsSinceEpoch()), sender, text, std::move(attachment), now};
}

// How many of the desk's messages came after the one last seen; nothing when
// the one last seen is not among them.
int unseenFromDesk(const QList<ChatMessage>& messages, const std::optional<QString>& lastSeen) {
  // With ids 1 to 5, where 2, 4 and 5 are the desk's, and 2 last seen, counting starts at index 2
  // and gives 2. With nothing seen yet it starts at 0 and gives 3.
  qsizetype from = 0;
  if (lastSeen) {
    from = -1;
    for (qsizetype i = 0; i < messages.size(); ++i) {
      if (messages[i].id == *lastSeen) {
        from = i + 1;
        break;
      }
    }
    if (from < 0) return 0;
  }
  int count = 0;
  for (qsizetype i = from; i < messages.size(); ++i)
    if (messages[i].sender == QLatin1String("admin")) ++count;
  return count;
}

}  // namespace

ChatNotifier::ChatNotifier(std::shared_ptr<ApiClient> api) : api_(std::move(api)) {
  // The timer is only prepared here; polling begins when the chat screen opens.
  poll_.setInterval(kPollMs);
  QObject::connect(&poll_, &QTimer::timeout, this, [this] {
    if (!disposed_) fetchMessages();
  });
  // The task is not awaited: it runs up to its first wait at once and handles its own failures.
  fetchMessages();
}

ChatNotifier::~ChatNotifier() {
  disposed_ = true;
  stopPolling();
}

QCoro::Task<void> ChatNotifier::fetchMessages() {
  if (newConversation_) co_return;
  // The notifier may be destroyed while the request is under way. The weak pointer shows that, and
  // the shared copy of the client keeps the client alive until the answer comes.
  QPointer<ChatNotifier> self(this);
  auto api = api_;
  try {
    const ApiResponse r = co_await api->get(kRoute);
    // A conversation started while this load was on its way stays empty.
    if (!self || disposed_ || newConversation_) co_return;
    // Changes go into a copy that is published in one piece. If a check below throws, the copy is
    // dropped and listeners never see a half-read conversation.
    ChatState next = state();
    next.answered = true;
    next.lastReadFailed = false;
    // A bare empty list means a conversation without messages. It is given an open ticket, so the
    // screen offers the input row and not the closed panel.
    if (r.data.isArray() && r.data.toArray().isEmpty()) {
      next.messages.clear();
      next.ticketStatus = QStringLiteral("open");
      setState(std::move(next));
      co_return;
    }
    if (!r.data.isObject()) throw ChatFormatError("answer is not an object");
    const QJsonObject body = r.data.toObject();
    const QJsonValue status = body.value(QStringLiteral("ticket_status"));
    if (status.isNull() || status.isUndefined()) next.ticketStatus = QStringLiteral("closed");
    else if (status.isString()) next.ticketStatus = status.toString();
    else throw ChatFormatError("ticket_status is not a text");
    const QJsonValue list = body.value(QStringLiteral("messages"));
    // A missing or null list passes this check and reads as empty below; any other type fails the
    // whole read.
    if (!list.isUndefined() && !list.isNull() && !list.isArray()) throw ChatFormatError("messages is not a list");
    QList<ChatMessage> messages;
    for (const QJsonValue& v : list.toArray()) {
      if (!v.isObject()) throw ChatFormatError("a message is not an object");
      messages.append(ChatMessage::fromJson(v.toObject()));
    }
    if (!messages.isEmpty()) {
      auto prefs = PreferencesStore::instance();
      // While the screen is open, everything that arrives counts as seen, so the newest id is
      // stored and the count returns to zero.
      if (screenOpen_) {
        prefs->setString(kLastSeenKey, messages.last().id);
        next.unreadCount = 0;
        next.hasUnread = false;
      } else {
        // Zero can also mean that the last seen id is not in the list, so it leaves an earlier
        // unread count as it was.
        const int unseen = unseenFromDesk(messages, prefs->getString(kLastSeenKey));
        if (unseen > 0) {
          next.unreadCount = unseen;
          next.hasUnread = true;
        }
      }
    }
    // Arrived after all: the same text sent from now on is a new message.
    if (unanswered_ && holdsUnanswered(messages)) unanswered_.reset();
    // The list is moved last, because the unread count and the search for the unanswered message
    // still read it.
    next.messages = std::move(messages);
    setState(std::move(next));
  } catch (...) {
    qCWarning(lcNetwork).noquote() << "Failed to fetch support messages:" << describeException(std::current_exception());
    // The conversation stays as it was; the screen says the desk was not reached.
    if (self && !disposed_ && !state().lastReadFailed) {
      // Only the first failure in a row is published. Later ones are logged without making
      // listeners redraw every three seconds.
      ChatState next = state();
      next.lastReadFailed = true;
      setState(std::move(next));
    }
  }
}

bool ChatNotifier::holdsUnanswered(const QList<ChatMessage>& messages) const {
  if (!unanswered_) return false;
  for (const ChatMessage& m : messages) {
    // The earlier ids tell a new message from an old one with the same words: if "Hello" with id 7
    // was there before the send, only a "Hello" with another id counts as arrived.
    if (m.isOwn() && m.messageText == unanswered_->text && m.attachmentUrl == unanswered_->attachmentUrl &&
        !unanswered_->idsBefore.contains(m.id))
      return true;
  }
  return false;
}

QCoro::Task<void> ChatNotifier::sendMessage(QString text, std::optional<QString> attachmentUrl) {
  // Cleared before anything else, or the reload after the send would return at once.
  newConversation_ = false;
  QPointer<ChatNotifier> self(this);
  auto api = api_;
  // Both text and attachment must match. Any other message takes the normal path and replaces what
  // was remembered.
  const bool again = unanswered_ && unanswered_->text == text && unanswered_->attachmentUrl == attachmentUrl;
  if (again) {
    // The first try may have arrived: the conversation says whether it did.
    std::optional<QList<ChatMessage>> read;
    // The read is made here and not through fetchMessages, which swallows failures: this step must
    // tell "not there" from "could not look". On failure the optional stays empty.
    try {
      const ApiResponse r = co_await api->get(kRoute);
      QList<ChatMessage> messages;
      // A list answer leaves the messages empty, so the text counts as not arrived and is posted
      // again. Entries that are not objects are skipped, but an unreadable message fails the
      // check.
      if (r.data.isObject()) {
        for (const QJsonValue& v : r.data.toObject().value(QStringLiteral("messages")).toArray())
          if (v.isObject()) messages.append(ChatMessage::fromJson(v.toObject()));
      } else if (!r.data.isArray()) {
        throw ChatFormatError("answer is not an object");
      }
      read = std::move(messages);
    } catch (...) {
      qCWarning(lcNetwork).noquote() << "Failed to look for an unanswered message:" << describeException(std::current_exception());
    }
    if (!self) co_return;
    if (!read) {
      appendMessage(localMessage(kNoticeSender,
                                 QStringLiteral("Could not check whether your earlier message arrived, so it was not "
                                                "sent again. Please try again in a moment."),
                                 std::nullopt));
      co_return;
    }
    // The first try did arrive, so it is not posted a second time; a reload brings the desk's copy
    // into view.
    if (holdsUnanswered(*read)) {
      unanswered_.reset();
      co_await fetchMessages();
      co_return;
    }
  } else {
    // The ids are noted only on a first try. A retry keeps the original set, because the first try
    // may by now be among the desk's newer messages, and it adds no second bubble.
    QSet<QString> before;
    for (const ChatMessage& m : state().messages) before.insert(m.id);
    unanswered_ = Unanswered{text, attachmentUrl, before};
    appendMessage(localMessage(QStringLiteral("shop"), text, attachmentUrl));
  }
  try {
    co_await api->post(kRoute, messageBody(text, attachmentUrl));
    if (!self) co_return;
    // The desk has answered, so the same words sent later count as a new message. The reload then
    // swaps the local bubble for the desk's copy.
    unanswered_.reset();
    co_await fetchMessages();
  } catch (...) {
    const auto failure = std::current_exception();
    qCWarning(lcNetwork).noquote() << "Failed to send message:" << describeException(failure);
    if (!self) co_return;
    // After a clear refusal the next try may post straight away. When the message may have
    // arrived, the memory stays and forces a look first.
    if (!mayHaveArrived(failure)) unanswered_.reset();
    // A notice of this device, never a message of the desk; an error page is
    // cut short rather than poured into the conversation.
    appendMessage(localMessage(kNoticeSender, (QStringLiteral("Error sending message: ") + failureText(failure)).left(200),
                               std::nullopt));
  }
}

QCoro::Task<std::optional<QString>> ChatNotifier::uploadImage(PickedImage image) {
  // Only this copy of the client is used after the wait, so the upload can finish even if the
  // notifier is gone. The image, taken by value, lives in the coroutine's frame.
  auto api = api_;
  try {
    const ApiResponse r = co_await api->postMultipart(kUploadRoute, imageForm(image));
    co_return storedAddress(r.data);
  } catch (...) {
    qCWarning(lcNetwork).noquote() << "Failed to upload image:" << describeException(std::current_exception());
  }
  co_return std::nullopt;
}

void ChatNotifier::appendMessage(ChatMessage message) {
  ChatState next = state();
  next.messages.append(std::move(message));
  setState(std::move(next));
}

void ChatNotifier::startNewConversation() {
  // Set before the state is published, so neither a poll nor a load already under way can bring
  // the old conversation back.
  newConversation_ = true;
  ChatState next = state();
  next.ticketStatus = QStringLiteral("open");
  next.messages.clear();
  setState(std::move(next));
}

void ChatNotifier::markAsRead() {
  if (state().hasUnread) {
    ChatState next = state();
    next.hasUnread = false;
    next.unreadCount = 0;
    setState(std::move(next));
  }
  // The newest id is stored even when nothing was unread, as it is the point from which later
  // messages are counted.
  if (!state().messages.isEmpty()) PreferencesStore::instance()->setString(kLastSeenKey, state().messages.last().id);
}

void ChatNotifier::setChatScreenOpen(bool open) {
  // Set before marking and polling, since fetchMessages reads it to decide whether new messages
  // count as seen. Opening does not load at once: the first poll comes 3 seconds later.
  screenOpen_ = open;
  if (open) {
    markAsRead();
    startPolling();
  } else {
    stopPolling();
  }
}

void ChatNotifier::startPolling() {
  // Starting a running timer again would restart its countdown, so a second call leaves the rhythm
  // alone.
  if (!poll_.isActive() && !disposed_) poll_.start();
}

void ChatNotifier::stopPolling() { poll_.stop(); }

const Provider<ChatNotifier> chatProvider{
    QStringLiteral("chatProvider"), [](ProviderContainer& ref) {
      auto notifier = std::make_shared<ChatNotifier>(ref.readShared(apiClientProvider));
      // A new REST client (another account, demo mode left) gives a fresh conversation.
      QObject::connect(&ref, &ProviderContainer::invalidated, notifier.get(), [&ref](const QString& name) {
        // Invalidations of other providers are ignored. The notifier is the connection's context
        // object, so the link ends when the notifier is destroyed.
        if (name == apiClientProvider.name()) ref.invalidate(chatProvider);
      });
      return notifier;
    }};

}  // namespace tallimor
