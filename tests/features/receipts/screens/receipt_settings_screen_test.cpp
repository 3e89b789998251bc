/*
 * Drives the receipt settings page with real clicks and keys against a scripted back end and a
 * scripted gallery, then checks what reached the form, the preferences, the stores and the
 * requests. The fixture scripts ordinary answers first; a test replaces the ones it cares about,
 * usually loads both stores, opens the page, edits and saves. A save is local first: the receipt
 * record is stored at once, while the shop details travel in their own request and are kept under
 * a pending key if that fails. Because of this the tests wait for the page to close or a record to
 * become idle before judging the result.
 */
#include "core/platform/ui/image_picker.h"
#include "core/providers/language_provider.h"
#include "core/providers/settings_sync.h"
#include "core/services/app_cache_service.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/image_tile.h"
#include "core/widgets/labelled_text_field.h"
#include "core/widgets/radio_row.h"
#include "core/widgets/switch_tile.h"
#include "support/shop_settings_read.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/receipts/screens/receipt_settings_screen/receipt_settings_screen.h"
#include "features/settings/widgets/settings_section.h"
#include "support/log_capture.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImageReader>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The gallery as the test says: a picture, a cancel or a failure.
class ScriptedImagePicker : public ImagePicker {
 public:
  // No value means the user cancelled. It is not cleared by a pick, so the same picture is handed
  // out until a test replaces it.
  std::optional<PickedImage> next;
  // When set, it runs before the picture is returned and is expected to throw, standing for a
  // gallery that fails.
  std::function<void()> fail;
  int calls = 0;
  std::optional<int> quality;
  qint64 maxBytes = 0;
  QCoro::Task<std::optional<PickedImage>> pickImage(Source, QWidget*, qint64 max, std::optional<int> q) override {
    // Counted before a scripted failure can throw, so a test can tell that the tap reached the
    // gallery even when no picture came back.
    ++calls;
    quality = q;
    maxBytes = max;
    // This is a coroutine, so the exception is kept in the task and reaches the page where it
    // awaits the pick, not at the call.
    if (fail) fail();
    std::optional<PickedImage> r = next;
    co_return r;
  }
};

QByteArray picture(int w, int h, const char* format) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(30, 30, 30));
  // Scatters bright dots on the dark ground so the picture is not one flat colour. The remainder
  // keeps the row inside the image: for a height of 40, x = 49 lands on row 9.
  for (int x = 0; x < w; x += 7) image.setPixel(x, x % h, qRgb(250, 250, 250));
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, format);
  return out;
}

// The format is detected from the bytes, not from a file name, so it shows how the page really
// encoded the picture. Data that is no image gives an invalid size, which equals none of the sizes
// expected here.
QSize sizeOf(const QString& base64, QByteArray* format = nullptr) {
  QBuffer b;
  b.setData(QByteArray::fromBase64(base64.toLatin1()));
  b.open(QIODevice::ReadOnly);
  QImageReader r(&b);
  if (format) *format = r.format();
  return r.size();
}

// A claimed 100000 x 100000 is ten thousand million pixels, about 40 GB at four bytes each, so the
// page has to refuse it by its stated size and not by decoding it.
QByteArray bombPng() { return test::pngClaiming(100000, 100000); }

class ReceiptSettingsScreenTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Reached through a static call, so its state would otherwise carry over from the test before.
    AppCacheService::resetForTesting();
    picker = std::make_shared<ScriptedImagePicker>();
    ImagePicker::setInstance(picker);
    // The answer is built from the profile as it is now. A test that changes the member has to
    // script this route again, as the logo removal test does.
    backend.on("GET", "/api/shops/me", ScriptedResponse::json(profile));
    backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
    backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
    backend.on("GET", "/api/app_settings", ScriptedResponse::json(QJsonObject{}));
    backend.on("POST", "/api/upload", ScriptedResponse::json(QJsonObject{{"imageUrl", "/uploads/new.png"}}));
    test::readShopSettings(backend, *ref);
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  void TearDown() override {
    // Lets sends that are still under way finish while the back end and the container exist; the
    // base class takes its part down afterwards.
    for (SettingsKind kind : {SettingsKind::Receipt, SettingsKind::ShopProfile})
      test::runTask(settingsRecord(*ref, kind).idle());
    ImagePicker::setInstance(nullptr);
    ScreenTest::TearDown();
  }
  // The stores loaded, as when the page is opened from a running program.
  void loadStores() {
    // A page opened before both stores are ready keeps blank shop fields, so most tests call this
    // first. A failed ASSERT here leaves just this helper; the test itself goes on.
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(receiptSettingsProvider).isLoaded(); }));
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(shopProfileProvider).state().hasData(); }));
  }
  void storeSettings(const ReceiptSettingsModel& m) {
    loadStores();
    ASSERT_EQ(test::runTask(ref->read(receiptSettingsProvider).saveSettings(m, false)), std::nullopt);
  }
  // The pointer is good while the page is on top. After a save or a close, use closed(), which
  // asks the navigator and does not touch the page.
  ReceiptSettingsScreen* open() {
    nav->push([this](Navigator& n) -> QWidget* { return new ReceiptSettingsScreen(*ref, n); });
    return top<ReceiptSettingsScreen>();
  }
  ReceiptSettingsModel saved() { return ref->read(receiptSettingsProvider).state(); }
  // Several kinds of settings can share this path, so posts are filtered by their type and reduced
  // to the payload.
  QList<QJsonObject> receiptPosts() const {
    QList<QJsonObject> out;
    for (const auto& r : backend.requestsTo("POST", "/api/settings.php"))
      if (r.json().toObject().value("setting_type") == "receipt") out << r.json().toObject().value("payload").toObject();
    return out;
  }
  QList<QJsonObject> shopPuts() const {
    QList<QJsonObject> out;
    for (const auto& r : backend.requestsTo("PUT", "/api/shops/me")) out << r.json().toObject();
    return out;
  }
  // Replaces the old text. Fields with a line edit get real key presses, so their edit handling
  // runs; the others have their text set directly. The label is the plain one, without the
  // asterisk that a required field shows.
  void type(ReceiptSettingsScreen* s, const char* label, const QString& text) {
    LabelledTextField* f = s->field(label);
    if (f->lineEdit()) {
      f->lineEdit()->clear();
      QTest::keyClicks(f->lineEdit(), text);
    } else {
      f->setText(text);
    }
  }
  // The tap merely starts the pick: the caller waits until the form has a logo and is no longer
  // saving. On a tile that already holds a logo, the same tap removes it.
  void pickLogo(ReceiptSettingsScreen* s, PickedImage image) {
    picker->next = std::move(image);
    QTest::mouseClick(s->logoTile(), Qt::LeftButton);
  }
  bool closed() const { return !top<ReceiptSettingsScreen>(); }

  QJsonObject profile{{"name", "Backend Shop"}, {"phone", "999"}, {"address", "Road 1"}, {"profile_image", ""}};
  std::shared_ptr<ScriptedImagePicker> picker;
};

TEST_F(ReceiptSettingsScreenTest, OpensWithTheStoredValuesAndFollowsTheLanguage) {
  ReceiptSettingsModel m;
  m.thankYouNote = "Come again";
  m.showRate = false;
  // Matches neither of the two sorting buttons checked below, so both must stay unselected instead
  // of one being picked as a substitute.
  m.orderBy = "price";
  storeSettings(m);
  auto* s = open();
  QStringList titles;
  for (SettingsSection* section : s->sections()) titles << section->title();
  EXPECT_EQ(titles, (QStringList{"Business Details", "Logo Options", "Receipt Customization", "Tax Receipt Template",
                                 "Social Media", "Print Toggles", "Sorting & Ordering", "Sharing Template"}));
  EXPECT_EQ(s->field("Business Name")->label(), "Business Name*");
  // The record stored above sets none of these three, so the values seen here come from the shop
  // profile.
  EXPECT_EQ(s->field("Business Name")->text(), "Backend Shop");
  EXPECT_EQ(s->field("Phone Number")->text(), "999");
  EXPECT_EQ(s->field("Business Address")->text(), "Road 1");
  EXPECT_EQ(s->field("Thank You Note")->text(), "Come again");
  EXPECT_EQ(s->field("Receipt title")->text(), "Bill No.");
  EXPECT_FALSE(s->switchTile("Show rate in receipt")->isChecked());
  EXPECT_TRUE(s->switchTile("Show powered by Tallimor")->isChecked());
  EXPECT_FALSE(s->orderByRow()->option("name")->isChecked());
  EXPECT_FALSE(s->orderByRow()->option("added")->isChecked());
  EXPECT_TRUE(s->templateRow()->option("simple")->isChecked());
  EXPECT_TRUE(s->field("Phone Number")->checkBox()->isChecked());
  EXPECT_FALSE(s->field("Website")->checkBox()->isChecked());
  EXPECT_FALSE(s->logoTile()->isBadgeVisible());
  EXPECT_TRUE(s->logoTile()->findChild<QLabel*>("LogoTapToUpload"));
  EXPECT_TRUE(s->selectQrButton()->isVisible());
  EXPECT_FALSE(s->qrPreview()->isVisible());
  shot("pos-receipt-settings-form");

  // The Website box moves its own switch and nothing else.
  ReceiptSettingsModel before = s->form().values;
  QTest::mouseClick(s->field("Website")->checkBox(), Qt::LeftButton);
  before.showWebsite = true;
  EXPECT_EQ(s->form().values, before);

  auto& language = ref->read(languageProvider);
  // The language changes while the page is open, so the title has to follow without the page being
  // opened again.
  ASSERT_TRUE(language.changeLanguage(QString::fromUtf8("हिंदी")));
  EXPECT_EQ(s->appBar()->title(), QString::fromUtf8("रसीद सेटिंग्स"));
  ASSERT_TRUE(language.changeLanguage("English"));
  EXPECT_EQ(s->appBar()->title(), "Receipt Settings");
  EXPECT_EQ(s->field("Business Name")->label(), "Business Name*");
}

TEST_F(ReceiptSettingsScreenTest, AProfileNotLoadedYetLeavesTheSettingsValuesAndDoesNotRefillThem) {
  ScriptedResponse slow = ScriptedResponse::json(profile);
  slow.delayMs = 300;
  backend.on("GET", "/api/shops/me", slow);
  // Waits for the receipt settings alone. The profile answer takes 300 ms, so the page opens in
  // the gap before it arrives.
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(receiptSettingsProvider).isLoaded(); }));
  auto* s = open();
  EXPECT_EQ(s->field("Business Name")->text(), "");
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(shopProfileProvider).state().hasData(); }));
  // The profile is there by now, yet the fields stay empty: the form is filled at opening, and a
  // late answer must not write over what the user may be typing.
  EXPECT_EQ(s->field("Business Name")->text(), "");
  EXPECT_EQ(s->field("Phone Number")->text(), "");
}

TEST_F(ReceiptSettingsScreenTest, ABlankBusinessNameIsRefusedAndNothingIsSentOrStored) {
  loadStores();
  const ReceiptSettingsModel before = saved();
  auto* s = open();
  // Four spaces look filled but are blank once trimmed, so they must be refused like an empty
  // name.
  type(s, "Business Name", "    ");
  // Requests and preference writes are counted from here on, after the page has opened, so that
  // loading does not blur the zeros expected below.
  backend.clearRequests();
  QSignalSpy writes(&prefs(), &PreferencesStore::changed);
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  EXPECT_EQ(snackText(), "Business Name is required");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_FALSE(closed());
  EXPECT_FALSE(s->isSaving());
  // The condition is never true, so this simply runs the event loop for 100 ms and gives a late
  // request or write the chance to appear.
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(backend.requestCount(), 0);
  EXPECT_EQ(writes.size(), 0);
  EXPECT_EQ(saved(), before);
}

TEST_F(ReceiptSettingsScreenTest, SaveStoresTheWholeRecordTrimmedAndSendsTheShopDetails) {
  ReceiptSettingsModel m;
  m.shareApp = "telegram";
  m.taxReceiptTemplate = "fancy";
  storeSettings(m);
  auto* s = open();
  // The outer spaces go and the inner one stays, giving "98765 43210".
  type(s, "Phone Number", "  98765 43210  ");
  type(s, "Instagram Username", " @crumbs ");
  QTest::mouseClick(s->switchTile("Show Decimals"), Qt::LeftButton);
  QTest::mouseClick(s->orderByRow()->option("added"), Qt::LeftButton);
  // Unticks the box beside the number. That hides the phone on the receipt, but the number itself
  // is still saved and sent to the shop profile.
  QTest::mouseClick(s->field("Phone Number")->checkBox(), Qt::LeftButton);
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return closed(); }));
  EXPECT_EQ(snackText(), "Receipt Settings saved successfully!");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);

  const ReceiptSettingsModel r = saved();
  EXPECT_EQ(r.businessName, "Backend Shop");
  EXPECT_EQ(r.phoneNumber, "98765 43210");
  EXPECT_FALSE(r.showPhone);
  EXPECT_EQ(r.instagramUsername, "@crumbs");
  EXPECT_TRUE(r.showDecimal);
  EXPECT_EQ(r.orderBy, "added");
  EXPECT_EQ(r.shareApp, "telegram");  // matched no button, picked by nobody
  EXPECT_EQ(r.taxReceiptTemplate, "fancy");
  EXPECT_EQ(prefs().getString("rs_phoneNumber"), std::optional<QString>("98765 43210"));
  ASSERT_EQ(shopPuts().size(), 1);
  // An exact comparison: these four keys and nothing more, with the phone sent although its switch
  // is off.
  EXPECT_EQ(shopPuts().first(), (QJsonObject{{"name", "Backend Shop"}, {"phone", "98765 43210"},
                                             {"address", "Road 1"}, {"profile_image", ""}}));
  // The receipt record goes out in a request of its own, which need not have arrived when the page
  // closes.
  ASSERT_TRUE(test::waitUntil([&] { return !receiptPosts().isEmpty(); }));
  EXPECT_EQ(receiptPosts().last().value("phoneNumber"), "98765 43210");
  // No pending key means the shop details were delivered and nothing waits to be sent again.
  EXPECT_FALSE(prefs().contains(settingsRoute(SettingsKind::ShopProfile).pendingKey));
}

TEST_F(ReceiptSettingsScreenTest, RemovingTheLogoSendsAnEmptyImageAndSavesNoLogo) {
  profile["profile_image"] = "/uploads/old.png";
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(profile));
  ReceiptSettingsModel m;
  m.businessName = "Crumbs";
  m.logoBase64 = QString::fromLatin1(picture(80, 40, "PNG").toBase64());
  m.showLogo = true;
  storeSettings(m);
  auto* s = open();
  EXPECT_TRUE(s->logoTile()->isBadgeVisible());
  EXPECT_TRUE(s->logoTile()->findChild<QLabel*>("LogoPicture"));
  EXPECT_TRUE(s->showLogoBox()->isChecked());
  QTest::mouseClick(s->logoTile(), Qt::LeftButton);
  EXPECT_FALSE(s->logoTile()->isBadgeVisible());
  EXPECT_FALSE(s->showLogoBox()->isChecked());
  EXPECT_EQ(picker->calls, 0);  // a tap on a logo removes it; it picks nothing
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return closed(); }));
  // A missing key would not equal an empty string, so this proves that the request names the image
  // and blanks it, which is what replaces the old address.
  EXPECT_EQ(shopPuts().first().value("profile_image"), "");
  EXPECT_EQ(saved().logoBase64, std::nullopt);
  EXPECT_FALSE(saved().showLogo);
}

TEST_F(ReceiptSettingsScreenTest, APickedLogoIsShrunkUploadedAndSavedWhateverTheUploadAnswers) {
  // Wider than the page keeps: 4000 x 1000 has to become 600 x 150, a factor of 0.15 on both
  // sides.
  const QByteArray photo = picture(4000, 1000, "PNG");
  // The url is what the form and the shop details must carry after the answer, and logged says
  // whether a failure is written to the log. A 202 is the odd one: its address is not used, but it
  // is no failure either.
  const struct {
    const char* what;
    ScriptedResponse answer;
    QString url;
    bool logged;
  } cases[] = {
      {"stored", ScriptedResponse::json(201, QJsonObject{{"imageUrl", "/uploads/new.png"}}), "/uploads/new.png", false},
      {"failed", ScriptedResponse::json(500, QJsonObject{{"error", "disk full"}}), "", true},
      {"accepted for later", ScriptedResponse::json(202, QJsonObject{{"imageUrl", "/uploads/x.png"}}), "", false},
      {"unusable address", ScriptedResponse::json(200, QJsonObject{{"imageUrl", "file:///etc/passwd"}}), "", true},
  };
  loadStores();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backend.clearRequests();
    // Answers a single upload; the standing answer from SetUp applies again afterwards.
    backend.once("POST", "/api/upload", c.answer);
    auto* s = open();
    if (s->form().hasLogo) QTest::mouseClick(s->logoTile(), Qt::LeftButton);  // the last round's logo goes first
    // Started anew in each round, so a message logged for one answer cannot satisfy the check for
    // the next.
    test::LogCapture log;
    pickLogo(s, {photo, "LOGO.PNG", ""});
    ASSERT_TRUE(test::waitUntil([&] { return s->form().hasLogo && !s->isSaving(); }));
    QByteArray format;
    EXPECT_EQ(sizeOf(*s->form().values.logoBase64, &format), QSize(600, 150));
    EXPECT_EQ(format, "png");
    EXPECT_TRUE(s->form().values.showLogo);
    EXPECT_TRUE(s->logoTile()->isBadgeVisible());
    EXPECT_EQ(s->form().logoUrl, c.url);
    EXPECT_EQ(log.contains("Upload failed: "), c.logged);
    const auto upload = backend.requestsTo("POST", "/api/upload");
    ASSERT_EQ(upload.size(), 1);
    EXPECT_TRUE(upload.first().body.contains("name=\"image\"; filename=\"logo.png\""));
    // Copied now, because the page and its form are not to be read once the save has closed it.
    const QString logo = *s->form().values.logoBase64;
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return closed(); }));
    // After a failed, deferred or unusable upload the address sent is empty, while the picture
    // itself is still stored locally, as the next check shows.
    EXPECT_EQ(shopPuts().last().value("profile_image").toString(), c.url);
    EXPECT_EQ(saved().logoBase64, logo);
    EXPECT_TRUE(saved().showLogo);
  }
}

TEST_F(ReceiptSettingsScreenTest, PicturesThatCannotBeTakenChangeNothing) {
  const struct {
    const char* what;
    bool logo;
    std::optional<PickedImage> picked;
    std::function<void()> fail;
    QString message;  // empty: nothing is said
  } cases[] = {
      {"cancelled", true, std::nullopt, nullptr, ""},
      {"a text file named .png", true, PickedImage{"hello, not a picture", "notes.png", "image/png"}, nullptr, ""},
      {"decompression bomb", true, PickedImage{bombPng(), "bomb.png", "image/png"}, nullptr, "Error: image too large"},
      {"file over the limit", true, std::nullopt, [] { throw PictureTooLarge(); }, "Error: image too large"},
      {"QR bomb", false, PickedImage{bombPng(), "bomb.png", ""}, nullptr, "Failed to select image: image too large"},
      {"QR gallery failure", false, std::nullopt, [] { throw std::runtime_error("no access"); },
       "Failed to select image: no access"},
  };
  loadStores();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A notice left from the round before would otherwise be read as the answer to this one.
    SnackBar::hideCurrent(nav);
    QApplication::processEvents();
    backend.clearRequests();
    auto* s = open();
    const ReceiptSettingsFormState before = s->form();
    picker->next = c.picked;
    picker->fail = c.fail;
    const int calls = picker->calls;
    if (c.logo) QTest::mouseClick(s->logoTile(), Qt::LeftButton);
    else QTest::mouseClick(s->selectQrButton(), Qt::LeftButton);
    // First makes sure that the tap reached the gallery; otherwise "nothing changed" would also
    // hold for a tap that was lost.
    ASSERT_TRUE(test::waitUntil([&] { return picker->calls == calls + 1; }));
    // With a message expected, wait for it. With none, give a wrong one 200 ms to show up before
    // the empty text is believed.
    if (!c.message.isEmpty()) ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
    else test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(snackText(), c.message);
    EXPECT_EQ(s->form().values, before.values);
    EXPECT_EQ(s->form().hasLogo, before.hasLogo);
    EXPECT_TRUE(backend.requestsTo("POST", "/api/upload").isEmpty());
    // The size limit is handed to the gallery itself, so an oversized file can be turned down
    // before its bytes reach the page.
    EXPECT_EQ(picker->maxBytes, kMaxPickedImageBytes);
    // Leaves without saving, so the next round starts from the stored record again.
    nav->pop();
  }
  picker->fail = nullptr;
}

TEST_F(ReceiptSettingsScreenTest, AQrPickTurnsItsSwitchOnAndRemovingThePictureLeavesTheSwitch) {
  loadStores();
  auto* s = open();
  ASSERT_FALSE(s->switchTile("Upload QR Code")->isChecked());
  // A square of 4000 has to come back as 300 x 300, half the width limit seen for the logo, and
  // stay a JPEG.
  picker->next = PickedImage{picture(4000, 4000, "JPEG"), "qr.jpg", "image/jpeg"};
  QTest::mouseClick(s->selectQrButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return s->form().values.qrCodeBase64.has_value(); }));
  EXPECT_EQ(picker->quality, 50);
  QByteArray format;
  EXPECT_EQ(sizeOf(*s->form().values.qrCodeBase64, &format), QSize(300, 300));
  EXPECT_EQ(format, "jpeg");
  EXPECT_TRUE(s->switchTile("Upload QR Code")->isChecked());
  EXPECT_TRUE(s->form().values.showQrCode);
  EXPECT_TRUE(s->qrPreview()->isVisible());
  EXPECT_FALSE(s->selectQrButton()->isVisible());
  EXPECT_TRUE(backend.requestsTo("POST", "/api/upload").isEmpty());  // the QR image stays here

  // 500 x 200 is already within the 600 width, so the size stays. The BMP is still encoded anew as
  // JPEG, and the upload's file name follows the new format, not the picked name.
  pickLogo(s, {picture(500, 200, "BMP"), "logo.bmp", "image/bmp"});
  ASSERT_TRUE(test::waitUntil([&] { return s->form().hasLogo && !s->isSaving(); }));
  EXPECT_EQ(sizeOf(*s->form().values.logoBase64, &format), QSize(500, 200));
  EXPECT_EQ(format, "jpeg");
  EXPECT_TRUE(backend.requestsTo("POST", "/api/upload").first().body.contains("filename=\"logo.jpg\""));
  // From the logo to the QR image in one picture.
  nav->resize(900, 1400);
  auto* scroll = s->findChild<QScrollArea*>();
  QApplication::processEvents();
  // Scrolls to 8 pixels above the second section, Logo Options, so the taller window shows both
  // pictures.
  scroll->verticalScrollBar()->setValue(s->sections().at(1)->y() - 8);
  shot("pos-receipt-settings-images");
  nav->resize(900, 760);

  QTest::mouseClick(s->removeQrButton(), Qt::LeftButton);
  EXPECT_FALSE(s->form().values.qrCodeBase64);
  // Removing the picture does not touch the switch, so the record saved below has it on with no
  // picture stored.
  EXPECT_TRUE(s->switchTile("Upload QR Code")->isChecked());
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return closed(); }));
  EXPECT_TRUE(saved().showQrCode);
  EXPECT_EQ(saved().qrCodeBase64, std::nullopt);
}

TEST_F(ReceiptSettingsScreenTest, AFailedShopDetailsSendIsSaidKeptAndDeliveredLater) {
  loadStores();
  // The connection is cut without an answer. The page still closes with success, because the local
  // store is done by then and the details are kept for later.
  backend.on("PUT", "/api/shops/me", ScriptedResponse::dropped());
  auto* s = open();
  type(s, "Business Name", "Crumbs & Co");
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return closed(); }));
  EXPECT_EQ(snackText(), "Receipt Settings saved successfully!");
  EXPECT_EQ(saved().businessName, "Crumbs & Co");
  const QString key = settingsRoute(SettingsKind::ShopProfile).pendingKey;
  ASSERT_TRUE(prefs().contains(key));
  // The second notice follows the first.
  SnackBar::hideCurrent(nav);
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Shop details will be sent when online."; }));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Warning);
  // Meanwhile a reload of the profile keeps what waits.
  test::runTask(ref->read(shopProfileProvider).fetchProfile());
  // The back end still answers with "Backend Shop", so seeing the new name proves that the unsent
  // details win over a fresh profile.
  EXPECT_EQ(ref->read(shopProfileProvider).state().value().name, "Crumbs & Co");

  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
  backend.clearRequests();
  // The later delivery: it sends the whole waiting record, not just the changed name, and drops
  // the pending key once the back end accepts it.
  test::runTask(syncPendingSettings(*ref));
  ASSERT_EQ(shopPuts().size(), 1);
  EXPECT_EQ(shopPuts().first(), (QJsonObject{{"name", "Crumbs & Co"}, {"phone", "999"}, {"address", "Road 1"},
                                             {"profile_image", ""}}));
  EXPECT_FALSE(prefs().contains(key));
}

TEST_F(ReceiptSettingsScreenTest, WhileSavingTheBodyTakesNoTapsButCloseWorksAndTheSaveStillLands) {
  loadStores();
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
  // Holds the answer back for 600 ms, which leaves time to check the page while the save is still
  // running.
  slow.delayMs = 600;
  backend.on("PUT", "/api/shops/me", slow);
  auto* s = open();
  type(s, "Business Name", "Late Shop");
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(s->isSaving());
  EXPECT_TRUE(s->savingLayer()->isVisible());
  // Local first: stored before the back end answered.
  EXPECT_EQ(saved().businessName, "Late Shop");
  ASSERT_TRUE(test::waitUntil([&] { return prefs().getString("rs_businessName") == std::optional<QString>("Late Shop"); }));
  // Checked again because the wait above took time: had the save ended meanwhile, the blocked taps
  // below would prove nothing.
  ASSERT_TRUE(s->isSaving());
  // A tap on the QR button lands on the layer, a second save does nothing.
  const QPoint qr = s->selectQrButton()->mapTo(nav->window(), s->selectQrButton()->rect().center());
  // Sent to the window and not to the button, so Qt looks up the widget at that point. A click
  // sent straight to the button would bypass the layer covering it.
  QTest::mouseClick(nav->window()->windowHandle(), Qt::LeftButton, {}, qr);
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  EXPECT_EQ(picker->calls, 0);
  QTest::mouseClick(s->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(closed());
  ASSERT_TRUE(test::waitUntil([&] { return shopPuts().size() == 1; }));
  // The request has been received but its answer may still be on the way. The pending key can be
  // judged when the record is idle.
  test::runTask(settingsRecord(*ref, SettingsKind::ShopProfile).idle());
  EXPECT_EQ(shopPuts().first().value("name"), "Late Shop");
  EXPECT_EQ(snackText(), "");  // nothing is said once the page is gone
  EXPECT_FALSE(prefs().contains(settingsRoute(SettingsKind::ShopProfile).pendingKey));
}

TEST_F(ReceiptSettingsScreenTest, ClosingAfterEditsStoresNothing) {
  loadStores();
  const ReceiptSettingsModel before = saved();
  auto* s = open();
  type(s, "Business Name", "Never Saved");
  QTest::mouseClick(s->switchTile("Show Loyalty Points"), Qt::LeftButton);
  QTest::mouseClick(s->shareAppRow()->option("business"), Qt::LeftButton);
  QTest::mouseClick(s->logoTile(), Qt::LeftButton);  // cancelled pick
  // Cleared after the edits and just before the close, so the zeros below cover the closing itself
  // and whatever follows it.
  backend.clearRequests();
  QSignalSpy writes(&prefs(), &PreferencesStore::changed);
  QTest::mouseClick(s->closeButton(), Qt::LeftButton);
  EXPECT_TRUE(closed());
  test::waitUntil([] { return false; }, 100);
  EXPECT_EQ(saved(), before);
  EXPECT_EQ(writes.size(), 0);
  EXPECT_EQ(backend.requestCount(), 0);
}

TEST_F(ReceiptSettingsScreenTest, ASaveRacingASettingsReloadKeepsTheSavedRecord) {
  loadStores();
  // A complete record with one changed name, so the late answer looks like any other set of
  // settings and would be able to replace the saved one.
  QJsonObject old = ReceiptSettingsModel{}.toJson();
  old["businessName"] = "Old Name";
  ScriptedResponse slow = ScriptedResponse::json(
      QJsonObject{{"status", "success"}, {"settings", QJsonObject{{"receipt", old}}}});
  // Long enough for the page to be opened, edited and saved before the old record arrives.
  slow.delayMs = 400;
  backend.on("GET", "/api/settings.php", slow);
  bool pulled = false;
  auto pull = [&]() -> QCoro::Task<void> {
    co_await ref->read(settingsSyncProvider).fetchSettings();
    pulled = true;
  };
  // Not awaited: a QCoro task starts at once and runs up to its first suspension, so the reload is
  // already under way when the page opens.
  pull();
  auto* s = open();
  type(s, "Business Name", "New Name");
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  // Waits for the reload as well as the save. Checking after the save alone would miss an old
  // record that overwrites the new one afterwards.
  ASSERT_TRUE(test::waitUntil([&] { return closed() && pulled; }));
  EXPECT_EQ(saved().businessName, "New Name");
  EXPECT_EQ(prefs().getString("rs_businessName"), std::optional<QString>("New Name"));
}

}  // namespace
}  // namespace tallimor
