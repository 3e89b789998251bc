/*
 * Sends the bill through the share service or as an SMS link, and the order to the kitchen as a
 * shared picture or a chat link. Texts come from the screen's current values at the moment of
 * sending. Since sharing and asking for a phone can outlast the screen, the methods hold a guarded
 * pointer and test it before stillShown, which itself reads a member. Messages about a late
 * failure appear only while the screen is still on top.
 */
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include "core/platform/share_service.h"
#include "core/platform/url_launcher.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/image_processing.h"
#include "core/utils/logging.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/receipts/logic/receipt_build_values.h"
#include "features/receipts/logic/receipt_messages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace tallimor {

namespace {

constexpr int kMessageMs = 4000;
const QString kNoLauncher = QStringLiteral("No application could open the link");

// The phone the customer gave on the bill, or the one typed into the dialog;
// empty when the dialog was closed or the screen went away meanwhile.
QCoro::Task<QString> askCustomerPhone(QWidget* parent) {
  // The dialog hands back its result through a local string that lives as long as this task, so
  // the button's handler may write to it by reference while the task waits.
  auto* d = new AppDialog(parent, QStringLiteral("SMS Share"),
                          QStringLiteral("Please enter the customer phone number to send SMS."));
  d->setObjectName(QStringLiteral("SmsShareDialog"));
  auto* field = new FormField(QStringLiteral("Phone Number"), QStringLiteral("\U0001F4DE"), {}, d);
  field->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  d->setBody(field);
  d->addButton(QStringLiteral("CANCEL"), QDialog::Rejected);
  QString entered;
  // A blank entry leaves the dialog open, and says what it needs.
  QObject::connect(d->addCheckedButton(QStringLiteral("SEND"), true), &QPushButton::clicked, d, [d, field, &entered] {
    // An entry of three blanks trims to nothing: the error appears and the dialog stays. A later
    // valid entry clears the error before closing.
    const QString t = field->text().trimmed();
    field->setError(t.isEmpty() ? QStringLiteral("Please enter the customer phone number") : QString());
    if (t.isEmpty()) return;
    entered = t;
    d->done(QDialog::Accepted);
  });
  const int code = co_await openAndWait(d);
  // Cancel and closing the window both give an empty string, which the caller treats as no phone.
  co_return code == QDialog::Accepted ? entered : QString();
}

// False when the share failed; the failure is only logged.
QCoro::Task<bool> shareLogged(ShareRequest request, int attempt) {
  // Turns an exception into false, so that the caller can decide on another try without handling
  // exceptions itself.
  try {
    co_await ShareService::instance().share(std::move(request));
    co_return true;
  } catch (const std::exception& e) {
    TWARN(lcUi) << "Kitchen picture not shared (try " << attempt << "): " << e.what();
  }
  co_return false;
}

}  // namespace

// Reads nav_, so a caller that has waited must first make sure the screen still exists.
bool ReceiptScreen::stillShown() const { return nav_.top() == this; }

QString ReceiptScreen::kitchenText() const {
  const ReceiptBuildValues values = currentBuildValues();
  KitchenMessageInput in;
  in.orderNumber = args_.orderNumber;
  in.dateLine = values.dateLine;
  in.pickupLine = values.pickupLine;
  in.lines = values.orderedLines;
  in.showDecimal = ref_.read(receiptSettingsProvider).state().showDecimal;
  return kitchenMessageText(in);
}

QCoro::Task<void> ReceiptScreen::shareBill() {
  QPointer<ReceiptScreen> self(this);
  ShareRequest request;
  request.text = fencedMessage(billText());
  request.subject = billShareSubject(args_.orderNumber);
  request.anchor = this;
  // Carries the failure out of the handler, so that the checks and the message run once after the
  // share; empty means there is nothing to report.
  QString error;
  try {
    co_await ShareService::instance().share(std::move(request));
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // The order matters: stillShown may be called only after self has proved that the screen is
  // alive.
  if (error.isEmpty() || !self || !stillShown()) co_return;
  SnackBar::show(this, QStringLiteral("Could not share: ") + error, SnackBar::Kind::Error, kMessageMs);
}

QCoro::Task<void> ReceiptScreen::smsBill() {
  QPointer<ReceiptScreen> self(this);
  // A phone of blanks on the bill counts as none and leads to the question.
  QString phone = args_.customerPhone.value_or(QString()).trimmed();
  if (phone.isEmpty()) {
    phone = co_await askCustomerPhone(this);
    if (!self) co_return;
  }
  // A phone of letters or blanks has no number to send to.
  const std::optional<QUrl> link = smsLink(phone, billText());
  // Ends without a message, which also covers a dialog that was cancelled.
  if (!link) co_return;
  if (!UrlLauncher::instance().open(*link) && stillShown())
    SnackBar::show(this, QStringLiteral("Error launching SMS: (") + kNoLauncher + QLatin1Char(')'), SnackBar::Kind::Error,
                   kMessageMs);
}

QCoro::Task<void> ReceiptScreen::messageKitchen() {
  QPointer<ReceiptScreen> self(this);
  QString shopPhone;
  if (const auto profile = ref_.read(shopProfileProvider).state().valueOrNull()) shopPhone = profile->phone;
  const QString recipient = kitchenRecipient(shopPhone, ref_.read(receiptSettingsProvider).state().chefPhoneNumber);
  // Checked before any text is built, as neither the picture nor the link is sent without a
  // recipient.
  if (recipient.isEmpty()) {
    SnackBar::show(this, QStringLiteral("Chef phone number is empty. Please update in settings."), SnackBar::Kind::Error,
                   kMessageMs);
    co_return;
  }
  const QString text = kitchenText();
  if (const std::optional<QString> image = firstReferenceImage(args_.items)) {
    const std::optional<QByteArray> bytes = safeBase64Decode(*image);
    // The decoding is only a test that the bytes are a readable picture; the bytes themselves are
    // shared, not the decoded image.
    if (bytes && decodeReceiptImage(*bytes)) {
      ShareRequest request;
      request.text = text;
      request.subject = QStringLiteral("KOT ") + args_.orderNumber;
      request.files = {SharedFile{QStringLiteral("KOT_") + args_.orderNumber + QStringLiteral(".jpg"),
                                  QStringLiteral("image/jpeg"), *bytes}};
      request.anchor = this;
      // One more try after a failure; the kitchen hears nothing of a second one.
      const bool shared = co_await shareLogged(request, 1);
      // The first try received a copy of the request, so it is still whole here. No second try is
      // made once the screen is gone or covered.
      if (!shared && self && stillShown()) co_await shareLogged(request, 2);
      // The picture carries the message text with it, so the chat link is not opened as well, even
      // if both tries failed.
      co_return;
    }
    TWARN(lcUi) << "Reference picture of bill " << args_.orderNumber
                << " could not be read; the kitchen gets the message without it";
  }
  // An address that makes no link (a mistyped chat base) fails like a link
  // nothing could open.
  const std::optional<QUrl> link = chatLink(chatLinkBase(), recipient, text);
  if (!link || !UrlLauncher::instance().open(*link))
    SnackBar::show(this, QStringLiteral("Error launching WhatsApp: (") + kNoLauncher + QLatin1Char(')'),
                   SnackBar::Kind::Error, kMessageMs);
}

}  // namespace tallimor
