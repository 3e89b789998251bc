// The shop profile form against a back end on loopback: load with its offline
// fallback, save with its check and failures, and the logo upload.
#include "core/network/demo/demo_database.h"
#include "features/settings/screens/shop_profile_screen.h"

#include "core/network/api_client.h"
#include "core/platform/preferences_store.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "support/backend_screen_test.h"
#include "support/fake_backend.h"
#include "support/scripted_image_picker.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <functional>
#include <optional>
#include <QImage>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The back end's record for the shop, used wherever a test needs a good load. Only four of its
// texts reach the form; profile_image is empty here, so a test that wants a logo puts its own
// address in a copy.
const QJsonObject kShop{{"name", "Rosewood Bakes"},   {"phone", "9876500001"},
                        {"email", "hello@rose.example"}, {"address", "12 Market Road"},
                        {"profile_image", ""},           {"currency_symbol", "$"}};

class ShopProfileScreenTest : public test::BackendScreenTest {
 protected:
  void SetUp() override {
    BackendScreenTest::SetUp();
    // The test keeps a handle to the picker it installed, to choose what the next pick returns and
    // to count how often it was asked.
    picker = test::ScriptedImagePicker::install();
  }
  void TearDown() override {
    BackendScreenTest::TearDown();
    // The picker is reached through one global instance, so it is cleared here or a later test
    // would still find this one's scripted picker.
    ImagePicker::setInstance(nullptr);
  }
  // Starts the app's state afresh and waits until the form has loaded. What carries over from one
  // call to the next is the stored preferences, which is how a test imitates a restart. The
  // returned screen belongs to the current navigator, so a pointer from an earlier call must not
  // be used after calling this again.
  ShopProfileScreen* open(bool realClient = false) {
    // The old navigator goes before the container is replaced, because its screens were built on
    // the previous ref.
    nav.reset();
    makeContainer(!realClient);
    showNavigator(520, 760);
    nav->push([this](Navigator& n) { return new ShopProfileScreen(*ref, n); });
    auto* s = qobject_cast<ShopProfileScreen*>(nav->top());
    // An answer over loopback cannot arrive before the event loop runs, so the form must still be
    // busy here. With the real client in demo mode the answer may already be in, and the check is
    // skipped.
    if (!realClient) EXPECT_TRUE(s->busy());
    // loaded() must turn true after a failed load as well: the offline cases pass through this
    // same wait.
    EXPECT_TRUE(test::waitUntil([&] { return s->loaded(); }));
    EXPECT_FALSE(s->busy());
    return s;
  }
  // Reads the widgets themselves rather than what the editor stored, so a test can compare the two
  // independently.
  static ShopContact shown(ShopProfileScreen* s) {
    return {s->nameField()->text(), s->phoneField()->text(), s->emailField()->text(), s->addressField()->toPlainText()};
  }
  int profileGets() const { return int(backend.requestsTo("GET", "/api/shops/me").size()); }

  std::shared_ptr<test::ScriptedImagePicker> picker;
};

TEST_F(ShopProfileScreenTest, LoadShowsTheBackEndsTextsAndOfflineTheLastOnesKept) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(kShop));
  auto* s = open();
  const ShopContact rose{"Rosewood Bakes", "9876500001", "hello@rose.example", "12 Market Road"};
  EXPECT_EQ(shown(s), rose);
  // A good load also writes the texts to the preferences. The offline cases below depend on this
  // copy.
  EXPECT_EQ(ShopProfileEditor::stored(), rose);
  test::saveShot(*nav, QStringLiteral("settings-shop_profile-loaded"));

  struct Case {
    const char* name;
    ScriptedResponse answer;
  };
  // Four ways a load can fail: no answer, an error status, JSON of the wrong shape, and a field of
  // the wrong type. The last must fail as a whole: a name of 5 becomes neither "5" nor an empty
  // text.
  const QList<Case> offline{
      {"no connection", ScriptedResponse::dropped()},
      {"server fault", ScriptedResponse::json(500, QJsonObject{{"error", "down"}})},
      {"not an object", ScriptedResponse::json(QJsonArray{})},
      {"a number for a text", ScriptedResponse::json(QJsonObject{{"name", 5}})},
  };
  // No failed load may overwrite the stored texts, since each round falls back on what the first
  // good load left there.
  for (const auto& c : offline) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/shops/me", c.answer);
    EXPECT_EQ(shown(open()), rose);
  }
  // A missing key reads as empty, and is kept as such.
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Only Name"}}));
  // Unlike a wrong type, a missing key is a successful load, so the phone, e-mail and address kept
  // from before are replaced by empty texts instead of being shown again.
  EXPECT_EQ(shown(open()), (ShopContact{"Only Name", "", "", ""}));
}

TEST_F(ShopProfileScreenTest, AFirstOfflineOpeningShowsEmptyFields) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::dropped());
  EXPECT_EQ(shown(open()), ShopContact{});
}

TEST_F(ShopProfileScreenTest, SaveNeedsANameAndSendsTheTextsAsTyped) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(kShop));
  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  auto* s = open();
  s->nameField()->setText({});
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  EXPECT_EQ(s->nameField()->error(), QStringLiteral("Required"));
  // Checking at once is enough, because a save that had gone out would leave the form busy, which
  // the next line rules out.
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/shops/me").isEmpty());
  EXPECT_FALSE(s->busy());
  test::saveShot(*nav, QStringLiteral("settings-shop_profile-required"));

  // Only an empty name is refused. Three spaces pass the check, and neither they nor the spaces
  // around the phone number are trimmed on the way to the back end or the preferences.
  s->nameField()->setText(QStringLiteral("   "));
  s->phoneField()->setText(QStringLiteral(" 0400 "));
  s->addressField()->setPlainText(QStringLiteral("Line 1\nLine 2"));
  // Counted before the click, as the store may ask again at any moment once the save has
  // succeeded.
  const int getsBefore = profileGets();
  // A successful save closes and deletes the screen, so s dangles afterwards. The guarded pointer
  // turning null is the sign that the save is through.
  QPointer<ShopProfileScreen> alive(s);
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
  const auto puts = backend.requestsTo("PUT", "/api/shops/me");
  ASSERT_EQ(puts.size(), 1);
  // The e-mail was not touched: it is not sent.
  EXPECT_EQ(puts[0].json().toObject(),
            (QJsonObject{{"name", "   "}, {"phone", " 0400 "}, {"address", "Line 1\nLine 2"}}));
  EXPECT_EQ(snack(), QStringLiteral("Shop profile saved successfully!"));
  // The stored copy holds all four texts, including the e-mail that was left out of the request.
  EXPECT_EQ(ShopProfileEditor::stored(), (ShopContact{"   ", " 0400 ", "hello@rose.example", "Line 1\nLine 2"}));
  // The profile store asks again so the drawer and receipts see the change.
  EXPECT_TRUE(test::waitUntil([&] { return profileGets() > getsBefore; }));
  // Opened again on a new start without the back end, the form shows the save.
  backend.on("GET", "/api/shops/me", ScriptedResponse::dropped());
  EXPECT_EQ(shown(open()), (ShopContact{"   ", " 0400 ", "hello@rose.example", "Line 1\nLine 2"}));
}

TEST_F(ShopProfileScreenTest, ASaveSendsOnlyTheTextsChangedFromThoseTheFormOpenedWith) {
  // The back end keeps what a request leaves out: another till's e-mail
  // stands, and a form that could not read the shop's texts sends no blanks.
  const struct {
    const char* name;
    ScriptedResponse load;
    std::function<void(ShopProfileScreen*)> edit;
    // Untouched, the form closes with the success message but makes no request. In the last row
    // the form opened with four empty texts, so only the typed name differs and the three blanks
    // stay out of the request.
    std::optional<QJsonObject> sent;  // none: no request
  } rows[] = {
      {"read, untouched", ScriptedResponse::json(kShop), [](ShopProfileScreen*) {}, std::nullopt},
      {"read, phone changed", ScriptedResponse::json(kShop),
       [](ShopProfileScreen* s) { s->phoneField()->setText(QStringLiteral("9876500002")); },
       QJsonObject{{"phone", "9876500002"}}},
      {"not read, nothing kept", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}),
       [](ShopProfileScreen* s) { s->nameField()->setText(QStringLiteral("Rosewood Bakes")); },
       QJsonObject{{"name", "Rosewood Bakes"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Without this the last row would fall back on the texts stored by the row before it. The form
    // would open with "Rosewood Bakes", typing the same name would change nothing, and no request
    // would be sent.
    PreferencesStore::instance()->setMany(QJsonObject{}, QStringList{ShopProfileEditor::kNameKey, ShopProfileEditor::kPhoneKey,
                                                          ShopProfileEditor::kEmailKey, ShopProfileEditor::kAddressKey});
    backend.on("GET", "/api/shops/me", row.load);
    backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"ok", true}}));
    auto* s = open();
    // Drops the requests of earlier rows, so the PUT count below belongs to this row's save alone.
    backend.clearRequests();
    row.edit(s);
    QPointer<ShopProfileScreen> alive(s);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return alive.isNull(); }));
    EXPECT_EQ(snack(), QStringLiteral("Shop profile saved successfully!"));
    const auto puts = backend.requestsTo("PUT", "/api/shops/me");
    ASSERT_EQ(puts.size(), row.sent ? 1 : 0);
    if (row.sent) EXPECT_EQ(puts[0].json().toObject(), *row.sent);
  }
}

// Failed or refused, the save says so in the back end's own words, the form
// stays open with what was typed, and nothing is kept on this device.
TEST_F(ShopProfileScreenTest, AFailedSaveKeepsTheTypedTextsAndTheStoredOnes) {
  const struct {
    int status;
    const char* words;
  } cases[] = {{500, "down"}, {422, "Phone number is not valid"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    backend.on("GET", "/api/shops/me", ScriptedResponse::json(kShop));
    auto* s = open();
    // Taken after the load, so it holds the shop's texts as just read; the failed save must leave
    // exactly these.
    const ShopContact before = ShopProfileEditor::stored();
    backend.on("PUT", "/api/shops/me", ScriptedResponse::json(c.status, QJsonObject{{"error", c.words}}));
    s->nameField()->setText(QStringLiteral("Rosewood Bakes & Cafe"));
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    // Each round has its own navigator, so the message from the 500 round cannot satisfy the wait
    // in the 422 round.
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Error saving profile: "); }));
    EXPECT_EQ(snack(), QStringLiteral("Error saving profile: ") + c.words);
    EXPECT_EQ(SnackBar::current(nav.get())->kind(), SnackBar::Kind::Error);
    EXPECT_EQ(nav->top(), s);
    EXPECT_FALSE(s->busy());
    EXPECT_EQ(s->nameField()->text(), QStringLiteral("Rosewood Bakes & Cafe"));
    EXPECT_EQ(ShopProfileEditor::stored(), before);
    if (c.status == 500) test::saveShot(*nav, QStringLiteral("settings-shop_profile-save_failed"));
  }
}

TEST_F(ShopProfileScreenTest, ALogoIsUploadedAndLinkedOnlyOnAPlain200WithAnAddress) {
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(kShop));
  backend.on("PUT", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
  auto* s = open();

  // Cancelled: no progress, nothing sent.
  QTest::mouseClick(s->uploadButton(), Qt::LeftButton);
  // Something that must not happen cannot be waited for, so the event loop runs briefly to let a
  // stray request show itself.
  QTest::qWait(50);
  EXPECT_EQ(picker->calls, 1);
  EXPECT_FALSE(s->busy());
  EXPECT_TRUE(backend.requestsTo("POST", "/api/upload").isEmpty());

  // The message is compared as a prefix, and an undefined linked value means that no PUT may be
  // made.
  struct Case {
    const char* name;
    ScriptedResponse upload;
    ScriptedResponse link;
    QString message;  // empty: none shown
    QJsonValue linked;
  };
  // Only the first and last rows reach the PUT. A 201, or a 200 without imageUrl, ends silently,
  // while a 413 is reported. In the last row the link request is made and refused, so it is
  // expected among the requests although the user sees a failure.
  const QList<Case> cases{
      {"linked", ScriptedResponse::json(QJsonObject{{"imageUrl", "/uploads/logo.png"}}), ScriptedResponse::json(QJsonObject{}),
       "Logo uploaded successfully!", "/uploads/logo.png"},
      {"created, not linked", ScriptedResponse::json(201, QJsonObject{{"imageUrl", "/uploads/x.png"}}),
       ScriptedResponse::json(QJsonObject{}), "", QJsonValue::Undefined},
      {"no address", ScriptedResponse::json(QJsonObject{{"url", "/uploads/x.png"}}), ScriptedResponse::json(QJsonObject{}), "",
       QJsonValue::Undefined},
      {"upload refused", ScriptedResponse::json(413, QJsonObject{}), ScriptedResponse::json(QJsonObject{}),
       "Failed to upload logo: ", QJsonValue::Undefined},
      {"stored but not linked", ScriptedResponse::json(QJsonObject{{"imageUrl", "/uploads/y.png"}}),
       ScriptedResponse::json(500, QJsonObject{}), "Failed to upload logo: ", "/uploads/y.png"},
  };
  // Twice as wide as the limit and under it in height, so the scaling checked at the end is set by
  // the width. The same picture serves all five clicks.
  picker->next = PickedImage{test::pngBytes(1600, 400, Qt::blue), "logo.png", "image/png"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.clearRequests();
    // A message left from the row before would break the rows that expect none.
    SnackBar::hideCurrent(nav.get());
    backend.on("POST", "/api/upload", c.upload);
    backend.on("PUT", "/api/shops/me", c.link);
    QTest::mouseClick(s->logoButton(), Qt::LeftButton);
    // Not being busy proves nothing until the upload has been seen, as the form is also idle
    // before it starts.
    ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/upload").isEmpty() && !s->busy(); }));
    QTest::qWait(50);
    if (c.message.isEmpty()) EXPECT_TRUE(snack().isEmpty());
    else EXPECT_TRUE(snack().startsWith(c.message)) << snack().toStdString();
    const auto puts = backend.requestsTo("PUT", "/api/shops/me");
    if (c.linked.isUndefined()) {
      EXPECT_TRUE(puts.isEmpty());
    } else {
      ASSERT_EQ(puts.size(), 1);
      EXPECT_EQ(puts[0].json().toObject(), (QJsonObject{{"profile_image", c.linked}}));
    }
  }
  // The picture went up made to fit 800 × 800, aspect kept.
  const QByteArray body = backend.requestsTo("POST", "/api/upload").first().body;
  // The body is multipart, so the picture is found by its PNG signature. The closing boundary
  // after it does not disturb the decoding.
  const qsizetype png = body.indexOf("\x89PNG");
  ASSERT_GE(png, 0);
  EXPECT_TRUE(body.contains("name=\"image\"; filename=\"logo.png\""));
  // The factor is the smaller of 800/1600 and 800/400, that is 0.5, which turns 1600 × 400 into
  // 800 × 200.
  EXPECT_EQ(QImage::fromData(body.mid(png)).size(), QSize(800, 200));
  // Bytes that cannot be decoded as a picture come back unchanged.
  EXPECT_EQ(ShopProfileEditor::fitWithin("not a picture", 800), QByteArray("not a picture"));
}

TEST_F(ShopProfileScreenTest, TheLogoShowsTheBackEndsPictureOnceTheStoreHasIt) {
  QJsonObject withLogo = kShop;
  withLogo["profile_image"] = "/uploads/logo.png";
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(withLogo));
  auto* s = open();
  // The logo comes from the profile store, not from the form's own load, so a loaded form may
  // still be without it.
  ASSERT_TRUE(test::waitUntil([&] { return !s->logoButton()->property("imageUrl").toString().isEmpty(); }));
  // The back end gives a path only; the button carries it with the base address in front.
  EXPECT_EQ(s->logoButton()->property("imageUrl").toString(), backend.baseUrl() + "/uploads/logo.png");
}

TEST_F(ShopProfileScreenTest, DemoModeShowsTheDemoShopAndReportsSuccess) {
  // Set before open(), which builds the container and the client that must find the demo mode on.
  prefs().setBool(QStringLiteral("is_demo_mode"), true);
  DemoDatabase::initializeIfEmpty();  // as entering the demo does
  auto* s = open(true);
  const ShopContact c = shown(s);
  EXPECT_FALSE(c.name.isEmpty());
  EXPECT_FALSE(c.phone.isEmpty());
  EXPECT_FALSE(c.address.isEmpty());
  EXPECT_TRUE(c.email.isEmpty());
  // The screen is deleted through a deferred delete, which no event loop handles here, so those
  // events are sent by hand before the pointer is checked.
  QPointer<ShopProfileScreen> alive(s);
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  // The demo answers at once, so the screen closes within the click.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(snack(), QStringLiteral("Shop profile saved successfully!"));
  // Neither the load nor the save may reach the loopback back end in demo mode.
  EXPECT_EQ(backend.requestCount(), 0);
}

}  // namespace
}  // namespace tallimor
