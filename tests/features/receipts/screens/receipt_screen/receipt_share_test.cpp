/*
 * Checks the three ways a receipt leaves the screen: the share sheet, an SMS link and the message
 * to the kitchen. The share service and the link launcher are replaced by recorders, so a tap ends
 * in a stored request or URL that the test can take apart, and the recorders can be told to fail
 * or to answer late. phones() sets the numbers the kitchen message chooses from, while the SMS
 * uses the customer's number on the bill. Several tests close the screen midway to show that late
 * results neither send nor report anything.
 */
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include "core/platform/clock.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "support/screen_rules.h"
#include "support/log_capture.h"
#include "support/recording_share_service.h"
#include "support/recording_url_launcher.h"
#include "support/test_images.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>

namespace tallimor {
namespace {

// The name doubles as the id, so lines are distinct as long as their names are.
CartItem line(const char* name, qint64 qty = 1) {
  CartItem c;
  c.id = QString::fromUtf8(name);
  c.name = QString::fromUtf8(name);
  c.price = 80;
  c.quantity = qty;
  return c;
}

// Decodes the value fully, so tests compare with the plain message instead of its percent-encoded
// form.
QString query(const QUrl& url, const QString& key) { return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded); }

class ReceiptShareTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Appears as "10-03-26 2:05 PM" in the kitchen message.
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 5))));
    // The recorders have to be in place before a screen sends anything, or a tap would go to the
    // real service of the machine.
    ShareService::setInstance(share);
    UrlLauncher::setInstance(links);
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    // The stores' own loading settles first, so what a test sets stays.
    ref->read(shopProfileProvider);
    auto& receipt = ref->read(receiptSettingsProvider);
    ASSERT_TRUE(test::waitUntil([&] { return receipt.isLoaded(); }));
    // The profile store has been started above but is not waited for by a condition; this pause
    // lets its load finish before phones() sets a state over it.
    QTest::qWait(100);
  }
  void TearDown() override {
    // These three are process-wide, so they are cleared before the base fixture takes the rest
    // down.
    ShareService::setInstance(nullptr);
    UrlLauncher::setInstance(nullptr);
    Clock::setInstance(nullptr);
    ScreenTest::TearDown();
  }

  static ReceiptArgs bill(const QString& number = QStringLiteral("ZT-0041")) {
    ReceiptArgs a;
    // 2 + 1 + 1 + 1 = 5 pieces at 80 make the 400 below. The mixed case and order of the names
    // matter to the kitchen message, which does not keep the bill's order.
    a.items = {line("Veg Puff", 2), line("apple juice"), line("Black Forest Cake"), line("Coffee")};
    a.items[3].customText = QStringLiteral("Extra hot");
    a.subtotal = a.grandTotal = 400;
    a.orderNumber = number;
    a.customerName = QStringLiteral("Asha");
    a.customerPhone = QStringLiteral("+91 98765 43210");
    a.isFromHistory = true;  // no printing on opening
    return a;
  }
  ReceiptScreen* open(const ReceiptArgs& a) {
    nav->push([this, a](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, a); });
    QApplication::processEvents();
    return top<ReceiptScreen>();
  }
  void tap(ReceiptScreen* s, const char* name) {
    QToolButton* b = s->findChild<QToolButton*>(QString::fromUtf8(name));
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
    // Lets work queued by the tap run, so many tests can look at the recorders right away.
    QApplication::processEvents();
  }
  // Sets the states directly, without saving. The profile is a fresh one with just a phone, while
  // the receipt settings are copied so that nothing but the chef's number changes.
  void phones(const QString& shop, const QString& chef) {
    ShopProfileModel p;
    p.phone = shop;
    ref->read(shopProfileProvider).setState(AsyncValue<ShopProfileModel>::data(p));
    ReceiptSettingsModel r = ref->read(receiptSettingsProvider).state();
    r.chefPhoneNumber = chef;
    ref->read(receiptSettingsProvider).setState(r);
  }
  // Gives null after two seconds without a visible dialog, so it serves to prove absence as well.
  // Checking visibility leaves out a closed dialog that still waits for its deletion.
  AppDialog* smsDialog() {
    AppDialog* d = nullptr;
    test::waitUntil([&] {
      for (AppDialog* c : nav->findChildren<AppDialog*>(QStringLiteral("SmsShareDialog")))
        if (c->isVisible()) d = c;
      return d != nullptr;
    }, 2000);
    return d;
  }
  static QPushButton* button(QWidget* d, const QString& text) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  // The fixture keeps its own share in both recorders, so they can still be read after the screen
  // that used them is gone.
  std::shared_ptr<test::RecordingShareService> share = std::make_shared<test::RecordingShareService>();
  std::shared_ptr<test::RecordingUrlLauncher> links = std::make_shared<test::RecordingUrlLauncher>();
};

// The bills differ in nothing but their number, so the number alone turns "Invoice" into
// "Estimate" in the subject.
TEST_F(ReceiptShareTest, ShareHandsOverTheFencedBillWithItsSubject) {
  struct Case {
    const char* number;
    const char* subject;
  };
  for (const Case c : {Case{"ZT-0041", "Invoice ZT-0041"}, Case{"ZT-EST-0007", "Estimate ZT-EST-0007"}}) {
    share->requests.clear();
    ReceiptScreen* s = open(bill(QString::fromUtf8(c.number)));
    tap(s, "ShareButton");
    ASSERT_EQ(share->requests.size(), 1) << c.number;
    const ShareRequest& r = share->requests.first();
    EXPECT_EQ(r.subject, QString::fromUtf8(c.subject));
    EXPECT_TRUE(s->billText().contains(QString::fromUtf8(c.number)));
    // The triple backticks make chat programs show the text in fixed width; the bill text itself
    // comes without them.
    EXPECT_EQ(r.text, QStringLiteral("```\n") + s->billText() + QStringLiteral("\n```"));
    EXPECT_TRUE(r.files.isEmpty());
    EXPECT_EQ(r.anchor, s);
    // A share that worked is not announced; only the failure further down brings up a message.
    EXPECT_TRUE(snackText().isEmpty());
    nav->popToRoot();
  }

  ReceiptScreen* s = open(bill());
  // The recorder turns down the next request, which stands for a device with no share sheet to
  // offer.
  share->failures = 1;
  tap(s, "ShareButton");
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), "Could not share: share sheet unavailable");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
}

TEST_F(ReceiptShareTest, ShareFailingAfterTheScreenClosedSaysNothing) {
  ReceiptScreen* s = open(bill());
  share->failures = 1;
  // The failure arrives 150 ms after the tap, when the screen is already closed; waiting 400 ms
  // makes sure it has come before the check.
  share->delayMs = 150;
  tap(s, "ShareButton");
  nav->popToRoot();
  QTest::qWait(400);
  EXPECT_EQ(share->requests.size(), 1);
  EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(ReceiptShareTest, SmsGoesToTheNationalNumberOnly) {
  struct Case {
    const char* phone;
    const char* start;  // empty: nothing sent
  };
  // A ten-digit number gets the country code 91, and one that already has twelve digits starting
  // with 91 is kept. 449876543210 also has twelve digits but another start, so it is treated as
  // lacking the code and becomes +91449876543210.
  const Case cases[] = {
      {"+91 98765 43210", "sms:+919876543210?body="},
      {"9876543210", "sms:+919876543210?body="},
      {"919876543210", "sms:+919876543210?body="},
      {"449876543210", "sms:+91449876543210?body="},
      {"call me", ""},
  };
  for (const Case& c : cases) {
    links->opened.clear();
    ReceiptArgs a = bill();
    a.customerPhone = QString::fromUtf8(c.phone);
    ReceiptScreen* s = open(a);
    tap(s, "SMSButton");
    if (*c.start == 0) {
      EXPECT_TRUE(links->opened.isEmpty()) << c.phone;
      // A number was given but has no digits to dial. The tap then does nothing, unlike a bill
      // without a number, which brings up the dialog.
      EXPECT_EQ(smsDialog(), nullptr) << "a phone was given, no dialog";
    } else {
      ASSERT_EQ(links->opened.size(), 1) << c.phone;
      const QUrl url = links->opened.first();
      EXPECT_TRUE(url.toString(QUrl::FullyEncoded).startsWith(QString::fromUtf8(c.start))) << url.toString().toStdString();
      // The bill itself, not fenced.
      EXPECT_EQ(query(url, QStringLiteral("body")), s->billText());
    }
    EXPECT_TRUE(snackText().isEmpty()) << c.phone;
    nav->popToRoot();
  }

  // The launcher now reports that nothing could open the link, and the screen must pass that on
  // instead of staying silent.
  links->answer = false;
  ReceiptScreen* s = open(bill());
  tap(s, "SMSButton");
  EXPECT_EQ(snackText(), "Error launching SMS: (No application could open the link)");
}

TEST_F(ReceiptShareTest, SmsAsksForTheNumberWhenTheBillHasNone) {
  ReceiptArgs a = bill();
  // The number is absent altogether, not merely unusable; this is what makes the screen ask.
  a.customerPhone.reset();
  ReceiptScreen* s = open(a);
  tap(s, "SMSButton");
  AppDialog* d = smsDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "SMS Share");
  EXPECT_EQ(d->text(), "Please enter the customer phone number to send SMS.");
  auto* field = d->findChild<FormField*>();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->label(), "Phone Number");
  // Blanks are no number: the dialog stays and says what it needs, and
  // its buttons stay under the pointer as the line comes and goes.
  QApplication::processEvents();
  // Notes where things stand in the dialog before the error line first appears. look() compares
  // again after each change, and moved() must end up empty, or a second click on SEND could land
  // elsewhere.
  test::KeptPlaces places(d);
  QTest::keyClicks(field->lineEdit(), "   ");
  QTest::mouseClick(button(d, "SEND"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(d->isVisible()) << "blanks are no number";
  EXPECT_EQ(field->error(), "Please enter the customer phone number");
  EXPECT_TRUE(links->opened.isEmpty());
  places.look("refused blank");
  test::saveShot(*d, QStringLiteral("receipt_sms_share_dialog-blank"));
  // The blanks typed before would otherwise stay in front of the number.
  field->lineEdit()->clear();
  // Spaces around and inside the number must not reach the link, which expects bare digits after
  // the plus sign.
  QTest::keyClicks(field->lineEdit(), " 98765 43210 ");
  QApplication::processEvents();
  places.look("typed");
  EXPECT_EQ(places.moved(), QStringList());
  test::saveShot(*d, QStringLiteral("receipt_sms_share_dialog"));
  QTest::mouseClick(button(d, "SEND"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !links->opened.isEmpty(); }));
  EXPECT_TRUE(links->opened.first().toString(QUrl::FullyEncoded).startsWith("sms:+919876543210?body="));

  // Cancelled, or the screen closed while the dialog is up: nothing is sent.
  links->opened.clear();
  tap(s, "SMSButton");
  d = smsDialog();
  ASSERT_NE(d, nullptr);
  QTest::mouseClick(button(d, "CANCEL"), Qt::LeftButton);
  tap(s, "SMSButton");
  ASSERT_NE(smsDialog(), nullptr);
  // Closes the receipt under its open dialog. The dialog's end must then count as a cancel, since
  // the screen that would send the message is gone.
  nav->popToRoot();
  QTest::qWait(100);
  EXPECT_TRUE(links->opened.isEmpty());
  EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(ReceiptShareTest, KitchenMessageGoesToTheShopPhoneInNameOrder) {
  // The base ends in a slash on purpose: the expected address has a single slash before the
  // number.
  prefs().setString(QStringLiteral("chat_link_base_url"), QStringLiteral("https://chat.example/"));
  // Both numbers are set, so this shows the shop's taking precedence. It is reduced to digits
  // without a plus: "+91 90000 11111" becomes 919000011111.
  phones(QStringLiteral("+91 90000 11111"), QStringLiteral("98450 22222"));
  ReceiptScreen* s = open(bill());
  tap(s, "KitchenButton");
  ASSERT_EQ(links->opened.size(), 1);
  EXPECT_TRUE(share->requests.isEmpty());
  const QUrl url = links->opened.first();
  EXPECT_TRUE(url.toString(QUrl::FullyEncoded).startsWith("https://chat.example/919000011111?text=")) << url.toString().toStdString();
  // The same 26-dash rule stands above and below the items.
  const QString rule(26, QLatin1Char('-'));
  EXPECT_EQ(query(url, QStringLiteral("text")),
            QStringLiteral("```\nHi *Chef*\n\n*Order KOT*\n\nInvoice: ZT-0041\nDate: 10-03-26 2:05 PM\n") + rule +
                QStringLiteral("\n- *Black Forest Cake*\n  Qty: 1\n\n"
                               "- *Coffee* (Msg: Extra hot)\n  Qty: 1\n\n"
                               "- *apple juice*\n  Qty: 1\n\n"
                               "- *Veg Puff*\n  Qty: 2\n\n") +
                rule + QStringLiteral("\n\n```"));

  // Without the profile's phone the chef gets it, at the default service.
  prefs().remove(QStringLiteral("chat_link_base_url"));
  // The ten digits of the chef's number get the 91 in front here as well, giving 919845022222.
  phones(QString(), QStringLiteral("98450 22222"));
  links->opened.clear();
  tap(s, "KitchenButton");
  ASSERT_EQ(links->opened.size(), 1);
  EXPECT_TRUE(links->opened.first().toString(QUrl::FullyEncoded).startsWith("https://wa.me/919845022222?text="));

  links->answer = false;
  tap(s, "KitchenButton");
  EXPECT_EQ(snackText(), "Error launching WhatsApp: (No application could open the link)");
}

TEST_F(ReceiptShareTest, KitchenPictureIsSharedAsOneJpegInsteadOfTheLink) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::magenta);
  // Encoded once and compared byte for byte below, which shows that a JPEG is passed on as it is,
  // without a second lossy encoding.
  const QByteArray jpeg = test::encodedImage(picture, "JPEG");
  ReceiptArgs a = bill();
  a.items[1].referenceImageBase64 = QString::fromLatin1(jpeg.toBase64());

  // No recipient at all: refused, picture or not.
  phones(QString(), QStringLiteral("  "));
  // The chef's number is two blanks, which counts as empty. The check comes before the picture is
  // looked at, so nothing is shared.
  ReceiptScreen* s = open(a);
  tap(s, "KitchenButton");
  EXPECT_EQ(snackText(), "Chef phone number is empty. Please update in settings.");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_TRUE(share->requests.isEmpty());
  EXPECT_TRUE(links->opened.isEmpty());
  // Clears the refusal, because later checks expect no message to be showing.
  SnackBar::hideCurrent(nav);

  phones(QString(), QStringLiteral("98450 22222"));
  tap(s, "KitchenButton");
  ASSERT_EQ(share->requests.size(), 1);
  // A copy, since the list it comes from is cleared further down.
  const ShareRequest r = share->requests.first();
  EXPECT_EQ(r.subject, "KOT ZT-0041");
  // With a picture the text goes out unfenced, unlike the link message, which opens with
  // backticks.
  EXPECT_TRUE(r.text.startsWith("Hi *Chef*\n"));
  ASSERT_EQ(r.files.size(), 1);
  EXPECT_EQ(r.files.first().mimeType, "image/jpeg");
  EXPECT_EQ(r.files.first().name, "KOT_ZT-0041.jpg");
  EXPECT_EQ(r.files.first().bytes, jpeg);
  EXPECT_TRUE(links->opened.isEmpty());

  // A failing share is tried once more, then dropped without a word.
  for (int failures : {1, 2}) {
    share->requests.clear();
    share->failures = failures;
    tap(s, "KitchenButton");
    // With one failure the second try succeeds, with two both fail. Either way there are exactly
    // two requests, and the user is not told.
    ASSERT_TRUE(test::waitUntil([&] { return share->requests.size() == 2; }));
    // Gives a wrong third try, or a fallback to the link, the chance to show itself before the
    // counts are checked.
    QApplication::processEvents();
    EXPECT_EQ(share->requests.size(), 2) << failures;
    EXPECT_EQ(share->requests[1].files.first().bytes, jpeg);
    EXPECT_TRUE(links->opened.isEmpty());
    EXPECT_TRUE(snackText().isEmpty()) << snackText().toStdString();
  }

  // Closed while the first share is still open: no second try on a screen that is gone.
  share->requests.clear();
  // The first try fails after 150 ms on a closed screen. A retry would make the count 2 well
  // within the 400 ms waited.
  share->failures = 1;
  share->delayMs = 150;
  tap(s, "KitchenButton");
  nav->popToRoot();
  QTest::qWait(400);
  EXPECT_EQ(share->requests.size(), 1);
  EXPECT_TRUE(links->opened.isEmpty());
  EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(ReceiptShareTest, UnreadableKitchenPictureFallsBackToTheLink) {
  phones(QString(), QStringLiteral("98450 22222"));
  // The first text is not base64 at all; the second decodes properly but to bytes that are no
  // picture. Both have to end the same way.
  for (const QString& bad : {QStringLiteral("not base64 at all!"), QString::fromLatin1(QByteArray("plain text").toBase64())}) {
    links->opened.clear();
    ReceiptArgs a = bill();
    a.items[0].referenceImageBase64 = bad;
    ReceiptScreen* s = open(a);
    // Created anew for each text and before the tap, so the log line found must come from this
    // round.
    test::LogCapture log;
    tap(s, "KitchenButton");
    EXPECT_TRUE(share->requests.isEmpty());
    // The order still reaches the kitchen as a plain message; a damaged picture costs the picture
    // and not the ticket.
    EXPECT_EQ(links->opened.size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("could not be read")));
    nav->popToRoot();
  }
}

}  // namespace
}  // namespace tallimor
