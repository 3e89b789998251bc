#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class ChatNotifier;
class Navigator;
class ProviderContainer;

// The full-page chat with the support desk. While it is shown the
// conversation reloads every 3 seconds and counts as read.
class CustomerChatScreen : public QWidget {
  Q_OBJECT
 public:
  static const QStringList& quickReplies();

  CustomerChatScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
  ~CustomerChatScreen() override;

  QLineEdit* messageField() const { return field_; }
  QToolButton* sendButton() const { return send_; }
  QToolButton* imageButton() const { return image_; }
  QPushButton* newConversationButton() const { return newConversation_; }
  QWidget* quickReplyRow() const { return quickRow_; }
  QWidget* closedPanel() const { return closedPanel_; }
  QWidget* inputPanel() const { return inputPanel_; }
  QLabel* statusLine() const { return status_; }
  QWidget* messageList() const { return list_; }
  bool uploading() const { return uploading_; }

 private:
  void refresh();
  void rebuildMessages();
  void sendFromField();
  void scrollToBottom();
  void pickAndUploadImage();

  ProviderContainer& ref_;
  QPointer<ChatNotifier> chat_;
  QLabel* status_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QWidget* quickRow_;
  QWidget* closedPanel_;
  QPushButton* newConversation_;
  QWidget* inputPanel_;
  QToolButton* image_;
  QLineEdit* field_;
  QToolButton* send_;
  bool uploading_ = false;
  int shownCount_ = -1;
  QString shownLastId_;
};

}  // namespace tallimor
