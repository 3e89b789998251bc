#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/support_chat/models/chat_message.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QTimer>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;
struct PickedImage;

// The shop's conversation with the support desk. It loads once when made,
// then only while the chat screen is open (every 3 seconds) and after each
// message sent. The unread count is measured against the newest message the
// shop has seen, kept under `last_support_message_id`.
class ChatNotifier : public StateNotifier<ChatState> {
 public:
  static inline const QString kLastSeenKey = QStringLiteral("last_support_message_id");
  static constexpr int kPollMs = 3000;

  // Starts the first load at once.
  explicit ChatNotifier(std::shared_ptr<ApiClient> api);
  ~ChatNotifier() override;

  // Never throws; a failure is logged and leaves the state as it was.
  QCoro::Task<void> fetchMessages();
  // Shows the message at once, sends it and reloads. A failed send adds the
  // desk's error message to the conversation. Never throws.
  //
  // The desk's route takes no key and has no look-up of one message, so a
  // message whose answer was lost (the desk may hold it) is known by its text
  // and attachment among the conversation's messages it was sent after. The
  // same message sent again reads the conversation first and goes only when
  // it is not there; when that read fails it is not sent, and the notice says
  // so.
  QCoro::Task<void> sendMessage(QString text, std::optional<QString> attachmentUrl = std::nullopt);
  // The stored image's address, or nothing on any failure.
  QCoro::Task<std::optional<QString>> uploadImage(PickedImage image);
  // An empty open conversation that loads leave alone until something is sent.
  void startNewConversation();
  void markAsRead();
  void setChatScreenOpen(bool open);
  void startPolling();
  void stopPolling();

  bool isPolling() const { return poll_.isActive(); }
  bool chatScreenOpen() const { return screenOpen_; }

 private:
  void appendMessage(ChatMessage message);
  // True when `messages` hold the unanswered message: one of the shop's with
  // its text and attachment that was not in the conversation it was sent after.
  bool holdsUnanswered(const QList<ChatMessage>& messages) const;

  struct Unanswered {
    QString text;
    std::optional<QString> attachmentUrl;
    QSet<QString> idsBefore;
  };
  std::optional<Unanswered> unanswered_;

  std::shared_ptr<ApiClient> api_;
  QTimer poll_;
  bool disposed_ = false;
  bool newConversation_ = false;
  bool screenOpen_ = false;
};

extern const Provider<ChatNotifier> chatProvider;

}  // namespace tallimor
