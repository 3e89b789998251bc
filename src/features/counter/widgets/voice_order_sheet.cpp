/*
 * Turns presses on a microphone button into start and stop calls on voiceOrderProvider, shows that
 * provider's state, and puts a recognised product into the cart. The watch set up in the
 * constructor runs refresh(), which redraws the widgets from the state, and then react(), which
 * acts once on each new result. A match is added to the cart, any spoken details follow from a
 * short timer, and the sheet is finished. The provider holds the listening state; the widget
 * itself remembers only whether the current press is a hold and which result it last handled.
 */
#include "features/counter/widgets/voice_order_sheet.h"

#include "core/network/language_model_client.h"
#include "core/platform/secret_store.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/voice_order_provider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tallimor {

// The container and the sheet are kept as references and not owned, so both must outlive the
// widget's use of them; the widget starts as a child of the sheet.
VoiceOrderWidget::VoiceOrderWidget(ProviderContainer& ref, AppBottomSheet& sheet)
    : QWidget(&sheet), ref_(ref), sheet_(sheet) {
  setObjectName(QStringLiteral("VoiceOrderWidget"));
  setFixedHeight(300);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 0, 16, 16);
  auto* hint = new QLabel(QStringLiteral("Tap or Hold the Mic to speak your order"), this);
  hint->setAlignment(Qt::AlignCenter);
  hint->setStyleSheet(QStringLiteral("color:#616161;"));
  col->addWidget(hint);

  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("VoiceOrderError"));
  error_->setWordWrap(true);
  // Its words are put in the shown language here, around the reason as given.
  showAsIs(error_);
  error_->setStyleSheet(QStringLiteral("color:#c62828;background:#ffebee;border-radius:8px;padding:8px;"));
  col->addWidget(error_);

  // Without a stored key the model cannot be asked; the key is typed here,
  // hidden, and kept in the secret store.
  keyRow_ = new QWidget(this);
  auto* keyRow = new QHBoxLayout(keyRow_);
  keyRow->setContentsMargins(0, 0, 0, 0);
  key_ = new QLineEdit(keyRow_);
  key_->setObjectName(QStringLiteral("VoiceOrderApiKey"));
  key_->setEchoMode(QLineEdit::Password);
  key_->setPlaceholderText(QStringLiteral("API key"));
  keyRow->addWidget(key_, 1);
  saveKey_ = new QPushButton(QStringLiteral("Save Key"), keyRow_);
  saveKey_->setObjectName(QStringLiteral("VoiceOrderSaveKey"));
  connect(saveKey_, &QPushButton::clicked, this, [this] {
    // Spaces around a pasted key are dropped, and a blank entry is ignored so that it cannot
    // overwrite a stored key.
    const QString key = key_->text().trimmed();
    if (key.isEmpty()) return;
    if (const auto why = SecretStore::instance()->refusedWrite(kLanguageModelSecretKey, key)) {
      // The key stays typed: once the reason is dealt with, Save Key again.
      SnackBar::show(this, QStringLiteral("The API key could not be saved: ") + *why, SnackBar::Kind::Error, 4000);
    } else {
      key_->clear();
      // Saving does not go through the voice provider, so the row is hidden by hand; the next
      // refresh() sets it again from needsApiKey.
      keyRow_->hide();
      SnackBar::show(this, QStringLiteral("API key saved."), SnackBar::Kind::Success, 2000);
    }
  });
  keyRow->addWidget(saveKey_);
  col->addWidget(keyRow_);

  busy_ = new QWidget(this);
  auto* busy = new QVBoxLayout(busy_);
  auto* bar = new QProgressBar(busy_);
  // An empty range makes the bar run as a busy indicator, since there is no progress to measure.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  busy->addWidget(bar);
  processing_ = new QLabel(QStringLiteral("AI is parsing your order..."), busy_);
  processing_->setObjectName(QStringLiteral("VoiceOrderProcessing"));
  processing_->setAlignment(Qt::AlignCenter);
  busy->addWidget(processing_);
  col->addWidget(busy_);

  heard_ = new QLabel(this);
  heard_->setObjectName(QStringLiteral("VoiceOrderHeard"));
  heard_->setAlignment(Qt::AlignCenter);
  heard_->setWordWrap(true);
  // What was heard is the customer's words; the sheet's own are put in the
  // shown language as they are set.
  showAsIs(heard_);
  col->addWidget(heard_, 1);

  mic_ = new QPushButton(this);
  mic_->setObjectName(QStringLiteral("VoiceOrderMic"));
  mic_->setFixedSize(72, 72);
  mic_->setCursor(Qt::PointingHandCursor);
  // A plain click signal cannot tell a tap from a hold, so press and release are caught separately
  // in eventFilter().
  mic_->installEventFilter(this);
  col->addWidget(mic_, 0, Qt::AlignHCenter);

  hold_ = new QTimer(this);
  // Fires at most once per press. With kHoldMs at 400, letting go after 150 ms is a tap, while at
  // 600 ms the timer has already set held_ and the release ends the recording.
  hold_->setSingleShot(true);
  hold_->setInterval(kHoldMs);
  connect(hold_, &QTimer::timeout, this, [this] {
    held_ = true;
    // Listening may already be on from an earlier tap; the hold then only takes it over, and its
    // release stops it.
    if (!ref_.read(voiceOrderProvider).state().isListening) ref_.read(voiceOrderProvider).startListening();
  });

  // Taken before the watch starts, so a result already in the state when the sheet opens is not
  // added to the bill.
  lastResult_ = ref_.read(voiceOrderProvider).state().result;
  watch(ref_, voiceOrderProvider, this, [this] {
    // Redraw first: react() may finish the sheet.
    refresh();
    react();
  });
  refresh();
}

// Handles the left button on the microphone and passes other events on. Returning true keeps press
// and release from the button itself, so it emits no clicked signal for them and the tap is not
// handled twice.
bool VoiceOrderWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != mic_) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    held_ = false;
    hold_->start();
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Stopped before anything else, so a short tap cannot turn into a hold after the finger is up.
    hold_->stop();
    if (!held_) {
      tap();
    } else if (ref_.read(voiceOrderProvider).state().isListening) {
      // Reached only if the hold is still listening. If listening ended by itself meanwhile, the
      // release does nothing, whereas tap() would start a new recording.
      ref_.read(voiceOrderProvider).stopListeningAndProcess();
    }
    held_ = false;
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void VoiceOrderWidget::tap() {
  auto& voice = ref_.read(voiceOrderProvider);
  if (voice.state().isListening)
    voice.stopListeningAndProcess();
  else
    voice.startListening();
}

void VoiceOrderWidget::refresh() {
  const VoiceOrderNotifierState& s = ref_.read(voiceOrderProvider).state();
  // A reason of the program's own (no key set) reads in the shown language
  // too; a device's or a service's stays as they gave it.
  QStringList reason;
  for (const QString& part : s.failure.args) reason << shownText(part);
  error_->setText(s.failure.pattern.isEmpty() ? s.error : shownText(s.failure.pattern, reason));
  // Visibility follows s.error, not the label's text, so a failure pattern is seen only when
  // s.error is set as well.
  error_->setVisible(!s.error.isEmpty());
  keyRow_->setVisible(s.needsApiKey);
  // While an order is processed the busy block takes the place of the heard text and the
  // microphone, so no new recording can be started from here.
  busy_->setVisible(s.isProcessing);
  heard_->setVisible(!s.isProcessing);
  mic_->setVisible(!s.isProcessing);
  // Recognised words win over the prompts, even while still listening.
  if (!s.recognizedText.isEmpty()) {
    heard_->setText(s.recognizedText);
    heard_->setStyleSheet(QStringLiteral("font-style:italic;font-size:16px;"));
  } else {
    heard_->setText(shownText(s.isListening ? QStringLiteral("Listening...") : QStringLiteral("Tap the mic to speak")));
    heard_->setStyleSheet(QStringLiteral("color:#757575;font-size:16px;"));
  }
  mic_->setText(s.isListening ? QStringLiteral("\u25A0") : QStringLiteral("\U0001F3A4"));
  mic_->setToolTip(s.isListening ? QStringLiteral("Stop") : QStringLiteral("Speak"));
  mic_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:36px;font-size:28px;}")
                          .arg(s.isListening ? QStringLiteral("#e53935") : QStringLiteral("#1e88e5")));
}

void VoiceOrderWidget::react() {
  // Holding a shared pointer keeps the result alive while the calls below change provider state.
  const std::shared_ptr<const ParsedVoiceOrder> result = ref_.read(voiceOrderProvider).state().result;
  // Compared by pointer, not content: the same result seen again after another state change is
  // skipped, while a second order for the same product arrives as a new object and is added.
  if (!result || result == lastResult_) return;
  // Recorded before acting, so a state change set off by the steps below cannot add the product
  // twice.
  lastResult_ = result;
  if (!result->matchedProduct) {
    SnackBar::show(this, QStringLiteral("Could not find a matching product in inventory."), SnackBar::Kind::Warning, 4000);
    // The sheet stays open so the order can be spoken again.
    return;
  }
  const Product product = *result->matchedProduct;
  CartNotifier& cart = ref_.read(cartProvider);
  const CartItem line = voiceOrderLine(product);
  cart.addItem(line);
  if (result->hasDetails()) {
    // Written a moment later onto whichever line the add left for this
    // product (it may have merged into one already on the bill).
    QPointer<CartNotifier> target(&cart);
    const QString id = line.id;
    const ParsedVoiceOrder details = *result;
    // The cart is the timer's context, not this widget, so the details are still written after the
    // sheet has closed, and the timer is dropped if the cart goes away. The id and details are
    // captured as copies for the same reason. If the line has been removed within the 50 ms,
    // nothing is written.
    QTimer::singleShot(kDetailsDelayMs, &cart, [target, id, details] {
      if (!target) return;
      for (const CartItem& l : target->state())
        if (l.id == id) {
          target->updateVoiceDetails(id, details.cakeText, details.designingCharge, details.deliveryDate,
                                     details.deliveryTime);
          // Leave at once: the update may change the list this loop is walking.
          return;
        }
    });
  }
  // Fetched before the sheet finishes, because the message has to appear on the window beneath it
  // rather than on the closing sheet.
  QWidget* window = sheet_.parentWidget();
  sheet_.finish(QVariant());
  if (window)
    SnackBar::show(window, QStringLiteral("Added ") + product.name + QStringLiteral(" via Voice!"), SnackBar::Kind::Success,
                   4000);
}

AppBottomSheet* showVoiceOrderBottomSheet(QWidget* anchor, ProviderContainer& ref) {
  auto* sheet = new AppBottomSheet(anchor, QStringLiteral("Smart Voice Order"));
  sheet->setObjectName(QStringLiteral("VoiceOrderSheet"));
  sheet->setBody(new VoiceOrderWidget(ref, *sheet));
  ProviderContainer* container = &ref;
  // Connected before present(), so no answer can be missed. The sheet is the connection's context,
  // which ends it with the sheet.
  QObject::connect(sheet, &AppBottomSheet::answered, sheet, [container] { container->read(voiceOrderProvider).cancel(); });
  sheet->present();
  return sheet;
}

}  // namespace tallimor
