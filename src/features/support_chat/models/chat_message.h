#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tallimor {

// An answer of the support desk that cannot be read as a message.
class ChatFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A notice this device adds to the conversation (a failed send); never the desk.
inline const QString kNoticeSender = QStringLiteral("notice");

// One message of the shop's support conversation.
struct ChatMessage {
  QString id;
  QString sender;  // "shop" for the shop's own, "admin" for the support desk's, kNoticeSender for this device's notices
  QString messageText;
  std::optional<QString> attachmentUrl;  // a back-end path, or a "data:image" URI
  QDateTime createdAt;

  bool isOwn() const { return sender == QLatin1String("shop"); }

  // Throws ChatFormatError when `sender` or `created_at` is not a text or the
  // time cannot be read.
  static ChatMessage fromJson(const QJsonObject& o);

  bool operator==(const ChatMessage&) const = default;
};

struct ChatState {
  QList<ChatMessage> messages;
  QString ticketStatus = QStringLiteral("closed");
  bool hasUnread = false;
  int unreadCount = 0;

  // Whether the desk has answered a read of the conversation (until it has,
  // a ticket "closed" is only the state before anything was read), and
  // whether its last read failed.
  bool answered = false;
  bool lastReadFailed = false;

  bool isClosed() const { return ticketStatus == QLatin1String("closed"); }
};

}  // namespace tallimor
