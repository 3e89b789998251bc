/*
 * Shows the support conversation with its quick replies, input row and closed-ticket panel, and
 * passes typed text and picked images to the chat notifier. The notifier owns the conversation,
 * and its change signal leads to a refresh that redraws the screen from its state. The screen
 * itself remembers only how many messages it drew and the last of them, to skip needless rebuilds,
 * and whether an upload is running. It tells the notifier when it opens and closes, which starts
 * and stops polling.
 */
#include "features/support_chat/screens/customer_chat_screen.h"

#include "core/network/api_constants.h"
#include "core/platform/ui/image_picker.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/api_image.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/navigator.h"
#include "core/widgets/shown_texts.h"
#include "features/support_chat/providers/chat_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tallimor {
namespace {

QLabel* text(const QString& t, const QString& style, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  // Whatever anyone typed is shown as typed: markup in a message is never drawn.
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(style);
  l->setWordWrap(true);
  return l;
}

// An image carried in the address is decoded on the spot; anything else is taken as a back-end
// path and loaded over the network.
QWidget* attachmentView(const QString& url, QWidget* parent) {
  if (url.startsWith(QLatin1String("data:image"))) {
    // Shown from memory: the picture travels inside the address.
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("ChatAttachment"));
    QImage img;
    // Everything after the first comma is the encoded picture: "data:image/png;base64,XYZ" gives
    // "XYZ".
    img.loadFromData(QByteArray::fromBase64(url.section(QLatin1Char(','), 1).toLatin1()));
    // Data that cannot be decoded leaves an empty label. Otherwise the height follows the width,
    // so 800 by 600 becomes 200 by 150.
    if (!img.isNull()) l->setPixmap(QPixmap::fromImage(img.scaledToWidth(200, Qt::SmoothTransformation)));
    l->setProperty("fromMemory", true);
    return l;
  }
  auto* v = new ApiImageView(nullptr, parent);
  v->setObjectName(QStringLiteral("ChatAttachment"));
  v->setFixedSize(200, 150);
  // The path is joined to the base address as it stands, with no separator put between them.
  v->load(QUrl(ApiConstants::baseUrl() + url));
  return v;
}

QWidget* bubble(const ChatMessage& m, int maxWidth) {
  const bool own = m.isOwn();
  // Made without a parent; inserting the row into the list's layout gives it one, and with it an
  // owner.
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 3, 8, 3);
  auto* b = new QFrame(row);
  b->setObjectName(QStringLiteral("ChatBubble"));
  b->setProperty("own", own);
  b->setMaximumWidth(maxWidth);
  // The selector names the bubble itself, so its background and border do not spread to the labels
  // inside it.
  b->setStyleSheet(own ? QStringLiteral("#ChatBubble{background:#1E293B;border-radius:14px;border-bottom-right-radius:3px;}")
                       : QStringLiteral("#ChatBubble{background:white;border:1px solid #E2E8F0;border-radius:14px;"
                                        "border-bottom-left-radius:3px;}"));
  auto* col = new QVBoxLayout(b);
  col->setContentsMargins(12, 8, 12, 6);
  col->setSpacing(4);
  auto* body = text(m.messageText, own ? QStringLiteral("color:white;font-size:14px;")
                                       : QStringLiteral("color:#0F172A;font-size:14px;"), b);
  body->setObjectName(QStringLiteral("ChatText"));
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  col->addWidget(body);
  // An attachment is added below the text and never in its place, so an image message shows both.
  if (m.attachmentUrl) col->addWidget(attachmentView(*m.attachmentUrl, b));
  // The shop's own clock time, whatever zone the desk wrote it in.
  auto* at = text(m.createdAt.toLocalTime().time().toString(QStringLiteral("hh:mm AP")),
                  own ? QStringLiteral("color:rgba(255,255,255,0.7);font-size:10px;")
                      : QStringLiteral("color:#94A3B8;font-size:10px;"),
                  b);
  at->setObjectName(QStringLiteral("ChatTime"));
  at->setAlignment(Qt::AlignRight);
  col->addWidget(at);
  // The stretch takes up the spare width: before the bubble it pushes the shop's own messages to
  // the right, after it the others to the left.
  if (own) line->addStretch();
  line->addWidget(b);
  if (!own) line->addStretch();
  return row;
}

}  // namespace

const QStringList& CustomerChatScreen::quickReplies() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const QStringList replies{QStringLiteral("App is crashing"), QStringLiteral("Need billing help"),
                                   QStringLiteral("Printer not connecting"), QStringLiteral("Sales mismatch")};
  return replies;
}

CustomerChatScreen::CustomerChatScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), chat_(&ref.read(chatProvider)) {
  setObjectName(QStringLiteral("CustomerChatScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#CustomerChatScreen{background:#F1F5F9;}"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new AppBar(this);
  // The navigator is held by reference and must outlive this screen.
  connect(bar->addBackButton(), &QToolButton::clicked, this, [&nav] { nav.pop(); });
  auto* who = new QWidget(bar);
  auto* whoRow = new QHBoxLayout(who);
  whoRow->setContentsMargins(0, 0, 0, 0);
  auto* avatar = new QLabel(QStringLiteral("\U0001F3A7"), who);
  avatar->setAlignment(Qt::AlignCenter);
  avatar->setFixedSize(38, 38);
  avatar->setStyleSheet(QStringLiteral("background:#ECFDF5;border:2px solid #16A34A;border-radius:19px;font-size:18px;"));
  whoRow->addWidget(avatar);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Live Support"), who);
  title->setObjectName(QStringLiteral("ChatTitle"));
  title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;color:#0F172A;"));
  status_ = new QLabel(who);
  status_->setObjectName(QStringLiteral("ChatStatus"));
  names->addWidget(title);
  names->addWidget(status_);
  whoRow->addLayout(names);
  bar->addLeading(who);
  column->addWidget(bar);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("ChatMessages"));
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 8, 0, 8);
  // This stretch stays the last item, which keeps a short conversation at the top. rebuildMessages
  // counts on it when it clears and fills the list.
  listLayout_->addStretch();
  scroll_->setWidget(list_);
  column->addWidget(scroll_, 1);

  quickRow_ = new QWidget(this);
  quickRow_->setObjectName(QStringLiteral("QuickReplies"));
  auto* quick = new QHBoxLayout(quickRow_);
  quick->setContentsMargins(8, 4, 8, 4);
  for (const QString& reply : quickReplies()) {
    auto* chip = new QPushButton(reply, quickRow_);
    chip->setObjectName(QStringLiteral("QuickReply"));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #CBD5E1;border-radius:20px;"
                                       "padding:5px 12px;color:#1E293B;}"));
    sizeForFinger(chip);
    // The reply goes through the text field, so a chip follows the same path as typed text,
    // trimming and clearing included.
    connect(chip, &QPushButton::clicked, this, [this, reply] {
      // What is sent reads as the chip pressed did.
      field_->setText(shownText(reply));
      sendFromField();
    });
    quick->addWidget(chip);
  }
  quick->addStretch();
  column->addWidget(quickRow_);

  closedPanel_ = new QFrame(this);
  closedPanel_->setObjectName(QStringLiteral("ClosedPanel"));
  closedPanel_->setStyleSheet(QStringLiteral("#ClosedPanel{background:white;border-top:1px solid #E2E8F0;}"));
  auto* closed = new QVBoxLayout(closedPanel_);
  auto* closedNote = new QLabel(QStringLiteral("This support ticket has been closed."), closedPanel_);
  closedNote->setAlignment(Qt::AlignCenter);
  closedNote->setStyleSheet(QStringLiteral("color:#64748B;"));
  closed->addWidget(closedNote);
  newConversation_ = new QPushButton(QStringLiteral("Start New Conversation"), closedPanel_);
  newConversation_->setObjectName(QStringLiteral("StartNewConversation"));
  newConversation_->setStyleSheet(
      QStringLiteral("QPushButton{background:#1E293B;color:white;border-radius:8px;padding:10px;font-weight:bold;}"));
  // The notifier publishes an open, empty conversation in answer. The refresh that follows hides
  // this panel and brings back the input row and the quick replies.
  connect(newConversation_, &QPushButton::clicked, this, [this] {
    if (chat_) chat_->startNewConversation();
  });
  closed->addWidget(newConversation_);
  column->addWidget(closedPanel_);

  inputPanel_ = new QFrame(this);
  inputPanel_->setObjectName(QStringLiteral("InputPanel"));
  inputPanel_->setStyleSheet(QStringLiteral("#InputPanel{background:white;border-top:1px solid #E2E8F0;}"));
  auto* input = new QHBoxLayout(inputPanel_);
  image_ = new QToolButton(inputPanel_);
  image_->setObjectName(QStringLiteral("AttachImage"));
  image_->setText(QStringLiteral("\U0001F5BC"));
  image_->setToolTip(QStringLiteral("Attach Image"));
  // Drawn dark on the white panel, not as a raised button's light glyph.
  image_->setAutoRaise(true);
  sizeForFinger(image_);
  connect(image_, &QToolButton::clicked, this, &CustomerChatScreen::pickAndUploadImage);
  field_ = new QLineEdit(inputPanel_);
  focusWhenShown(this, field_);
  field_->setObjectName(QStringLiteral("MessageField"));
  field_->setPlaceholderText(QStringLiteral("Type your message..."));
  field_->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #CBD5E1;border-radius:18px;padding:8px 14px;}"));
  connect(field_, &QLineEdit::returnPressed, this, &CustomerChatScreen::sendFromField);
  send_ = new QToolButton(inputPanel_);
  send_->setObjectName(QStringLiteral("SendButton"));
  send_->setText(QStringLiteral("\u27A4"));
  send_->setToolTip(QStringLiteral("Send"));
  send_->setFixedSize(40, 40);
  send_->setStyleSheet(QStringLiteral("QToolButton{background:#1E293B;color:white;border-radius:20px;font-size:16px;}"));
  connect(send_, &QToolButton::clicked, this, &CustomerChatScreen::sendFromField);
  input->addWidget(image_);
  input->addWidget(field_, 1);
  input->addWidget(send_);
  column->addWidget(inputPanel_);

  connect(chat_, &StateNotifierBase::changed, this, &CustomerChatScreen::refresh);
  // The signal reports only later changes, so what the notifier already holds is drawn here. All
  // widgets that refresh touches must exist by now.
  refresh();
  // Runs once control is back in the event loop, after the constructor has finished. With this
  // screen as its context, the call is dropped if the screen is gone by then.
  QTimer::singleShot(0, this, [this] {
    if (!chat_) return;
    chat_->startPolling();
    chat_->setChatScreenOpen(true);
  });
}

CustomerChatScreen::~CustomerChatScreen() {
  // An exception leaving a destructor would end the program, so it is swallowed here. The call
  // stops the polling that the screen started.
  try {
    if (chat_) chat_->setChatScreenOpen(false);
  } catch (...) {
  }
}

void CustomerChatScreen::refresh() {
  if (!chat_) return;
  const ChatState& s = chat_->state();
  // A ticket is closed only when the desk said so: before its first answer,
  // or when it cannot be reached, the page says that instead.
  const bool closed = s.isClosed() && s.answered;
  // A failed read comes first, so its message also replaces "Connecting..." or "Ticket Closed".
  // The panels below still follow the last known ticket status.
  if (s.lastReadFailed) {
    status_->setText(QStringLiteral("Could not reach the support desk. Trying again..."));
    status_->setStyleSheet(QStringLiteral("color:#B91C1C;font-size:12px;"));
  } else if (!s.answered) {
    status_->setText(QStringLiteral("Connecting..."));
    status_->setStyleSheet(QStringLiteral("color:#64748B;font-size:12px;"));
  } else {
    status_->setText(closed ? QStringLiteral("Ticket Closed") : QStringLiteral("Usually replies instantly"));
    status_->setStyleSheet(closed ? QStringLiteral("color:#64748B;font-size:12px;")
                                  : QStringLiteral("color:#15803D;font-size:12px;"));
  }
  quickRow_->setVisible(s.messages.isEmpty());
  // The closed panel and the input row take turns: exactly one of them is set visible, so nothing
  // can be typed into a closed ticket.
  closedPanel_->setVisible(closed);
  inputPanel_->setVisible(!closed);
  // The button is off during an upload, so a second one cannot be started from it. Each refresh
  // sets this again, whether a poll or the upload caused it.
  image_->setEnabled(!uploading_);
  image_->setText(uploading_ ? QStringLiteral("\u25CC") : QStringLiteral("\U0001F5BC"));
  rebuildMessages();
}

void CustomerChatScreen::rebuildMessages() {
  // Relies on refresh having checked that the notifier is still there.
  const auto& messages = chat_->state().messages;
  // A poll that brings nothing new leaves the list (and where it is scrolled) alone.
  const QString lastId = messages.isEmpty() ? QString() : messages.last().id + messages.last().messageText;
  // Both count and last message are compared. When the desk's copy replaces a local bubble, the
  // count stays at 3, say, but the id differs, so the list is rebuilt.
  if (messages.size() == shownCount_ && lastId == shownLastId_) return;
  // Worked out before the old count is overwritten. Only a longer list scrolls down; a replaced
  // bubble leaves that to the other callers.
  const bool grew = messages.size() > shownCount_;
  shownCount_ = int(messages.size());
  shownLastId_ = lastId;
  // Stops at one item, because the trailing stretch must stay.
  while (listLayout_->count() > 1) {
    QLayoutItem* item = listLayout_->takeAt(0);
    delete item->widget();
    delete item;
  }
  // Three quarters of the window's width, but at least 120: a window of 400 gives 300, while one
  // of 140 would give 105 and is raised to 120. The width is fixed until the next rebuild.
  const int maxWidth = qMax(120, int(window()->width() * 0.75));
  // The last index belongs to the stretch, so each message goes in just before it and the order is
  // kept.
  for (const ChatMessage& m : messages) listLayout_->insertWidget(listLayout_->count() - 1, bubble(m, maxWidth));
  if (grew) scrollToBottom();
}

void CustomerChatScreen::sendFromField() {
  const QString text = field_->text().trimmed();
  // Text of blanks alone is empty after trimming and is not sent.
  if (text.isEmpty() || !chat_) return;
  // The task is not awaited. sendMessage handles its own failures and reports them as notices in
  // the conversation.
  chat_->sendMessage(text);
  field_->clear();
  scrollToBottom();
}

void CustomerChatScreen::scrollToBottom() {
  // New bubbles change the scroll range only once the layout has taken them in. The delay leaves
  // time for that, and the maximum is read when the timer fires, not when it is set.
  QTimer::singleShot(100, this, [this] {
    QScrollBar* bar = scroll_->verticalScrollBar();
    // No start value is given, so the movement begins wherever the list is scrolled to at that
    // moment.
    auto* a = new QPropertyAnimation(bar, "value", this);
    a->setDuration(300);
    a->setEasingCurve(QEasingCurve::OutCubic);
    a->setEndValue(bar->maximum());
    a->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

void CustomerChatScreen::pickAndUploadImage() {
  // The pointer is passed as a parameter and not captured: parameters are copied into the
  // coroutine's frame, while this lambda object is gone as soon as the function returns.
  auto run = [](QPointer<CustomerChatScreen> self) -> QCoro::Task<void> {
    std::optional<PickedImage> picked;
    try {
      picked = co_await ImagePicker::instance().pickImage(ImagePicker::Source::Gallery, self, ImagePicker::kMaxFileBytes, 50);
    } catch (...) {
      // A failed pick leaves the optional empty and then ends just as a cancelled one does, with
      // nothing sent.
      qCWarning(lcUi).noquote() << "Image pick failed:" << describeException(std::current_exception());
    }
    if (!picked || !self || !self->chat_) co_return;
    // Must be set before the refresh, which reads it to disable the button and change its glyph.
    self->uploading_ = true;
    self->refresh();
    // Held apart from the screen, so a picture still goes out when the user leaves the screen
    // during the upload.
    QPointer<ChatNotifier> chat = self->chat_;
    const std::optional<QString> address = co_await chat->uploadImage(*picked);
    // Without an address no message is sent. The notifier is checked again, since it too may have
    // gone during the wait.
    if (address && chat) {
      chat->sendMessage(QStringLiteral("Attached Image"), address);
      if (self) self->scrollToBottom();
    }
    if (!self) co_return;
    // Reached after a failed upload as well, because uploadImage returns an empty result and does
    // not throw. The attach button therefore comes back either way.
    self->uploading_ = false;
    self->refresh();
  };
  run(QPointer<CustomerChatScreen>(this));
}

}  // namespace tallimor
