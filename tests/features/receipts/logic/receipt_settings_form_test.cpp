/*
 * Checks the receipt settings form from stored values to saved record, and the logo and QR
 * pictures that go with it. Picture tests build their input in memory, run it through prepareLogo
 * or prepareQr and decode the result again, so they judge real pixels as well as the reported
 * size. Upload tests go through a fixture with a scripted back end, whose answer has to be queued
 * before the upload runs. Tables hold one case per row, and the row's text is streamed into the
 * failure message to tell which one broke.
 */
#include "core/network/demo/demo_database.h"
#include "core/providers/settings_fixture.h"
#include "features/receipts/logic/receipt_settings_form.h"
#include "support/log_capture.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace tallimor {
namespace {

using test::ScriptedResponse;

QByteArray encoded(const QImage& image, const char* format) { return test::encodedImage(image, format); }

// RGB32 has no transparency, so pictures made here test size and format alone; the transparent
// case builds its own image.
QImage filled(int w, int h, QColor colour = Qt::darkCyan) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// What the base64 text decodes back to.
struct Decoded {
  QByteArray format;
  QSize size;
  QImage image;
};
// Takes the route a reader of the stored text would: base64 to bytes, then a format detected from
// those bytes. The size comes from the decoded image, not from p.size, so callers can compare the
// two. A mismatch in the EXPECT is reported without stopping the caller, and bytes that can't be
// read give a null image of size 0 x 0.
Decoded decodeBack(const PreparedImage& p) {
  const QByteArray bytes = QByteArray::fromBase64(p.base64.toLatin1());
  EXPECT_EQ(bytes, p.bytes);
  QBuffer b;
  b.setData(bytes);
  b.open(QIODevice::ReadOnly);
  QImageReader r(&b);
  Decoded d;
  d.format = r.format();
  d.image = r.read();
  d.size = d.image.size();
  return d;
}

// Compares the full eight-byte PNG signature, so the answer depends on content and not on a file
// name.
bool isPng(const QByteArray& b) { return b.startsWith("\x89PNG\r\n\x1a\n"); }
bool isJpeg(const QByteArray& b) { return b.startsWith("\xFF\xD8\xFF"); }

// The form's opening values.
TEST(ReceiptSettingsFormTest, OpeningValuesComeFromTheSettingsWithTheProfileFillingGaps) {
  // Has a name and a phone but no address. Its row therefore expects "Crumbs" and "111" next to
  // the profile's "1 Main St": gaps are filled field by field, not record by record.
  ReceiptSettingsModel named;
  named.businessName = "Crumbs";
  named.phoneNumber = "111";
  ReceiptSettingsModel withLogo;
  withLogo.logoBase64 = "bG9nbw==";
  ShopProfileModel myShop;
  myShop.name = "My Shop";
  myShop.phone = "222";
  myShop.address = "1 Main St";
  ShopProfileModel pictured = myShop;
  pictured.profileImage = "/uploads/shop.png";
  ShopProfileModel blank;
  blank.name = "";

  const struct Case {
    // hasLogo and logo are separate expectations because a logo can come from two places. A
    // profile picture gives hasLogo with an address and no base64 text; a stored logo gives
    // hasLogo with the text and an empty address.
    const char* what;
    ReceiptSettingsModel settings;
    std::optional<ShopProfileModel> profile;
    QString name, phone, address, logoUrl;
    bool hasLogo;
    std::optional<QString> logo;
  } cases[] = {
      {"settings name wins", named, myShop, "Crumbs", "111", "1 Main St", "", false, std::nullopt},
      {"empty name takes the profile's", {}, myShop, "My Shop", "222", "1 Main St", "", false, std::nullopt},
      {"profile still loading", {}, std::nullopt, "", "", "", "", false, std::nullopt},
      {"profile with empty texts", {}, blank, "", "", "", "", false, std::nullopt},
      {"profile picture, no stored logo", {}, pictured, "My Shop", "222", "1 Main St", "/uploads/shop.png", true,
       std::nullopt},
      {"stored logo, no profile picture", withLogo, myShop, "My Shop", "222", "1 Main St", "", true,
       QString("bG9nbw==")},
      {"stored logo, profile loading", withLogo, std::nullopt, "", "", "", "", true, QString("bG9nbw==")},
  };
  for (const Case& c : cases) {
    const auto s = ReceiptSettingsFormState::fromStores(c.settings, c.profile);
    EXPECT_EQ(s.values.businessName, c.name) << c.what;
    EXPECT_EQ(s.values.phoneNumber, c.phone) << c.what;
    EXPECT_EQ(s.values.address, c.address) << c.what;
    EXPECT_EQ(s.logoUrl, c.logoUrl) << c.what;
    EXPECT_EQ(s.hasLogo, c.hasLogo) << c.what;
    EXPECT_EQ(s.values.logoBase64, c.logo) << c.what;
  }
  // Everything else is the settings' own, defaults included.
  ReceiptSettingsModel odd;
  // Values that differ from a fresh model would expose a field that fromStores forgets to copy.
  // Without a profile nothing may be filled in, so whole models can be compared.
  odd.orderBy = "price";
  odd.showRate = false;
  odd.qrCodeBase64 = "cXI=";
  EXPECT_EQ(ReceiptSettingsFormState::fromStores(odd, std::nullopt).values, odd);
  EXPECT_EQ(ReceiptSettingsFormState::fromStores({}, std::nullopt).values, ReceiptSettingsModel{});
}

TEST(ReceiptSettingsFormTest, TheSavedRecordHasEveryTextTrimmedAndKeepsUnmatchedChoices) {
  ReceiptSettingsFormState s;
  // Member pointers let one loop fill the text fields and another check them. A text field added
  // to the model isn't covered until it is listed here.
  QString ReceiptSettingsModel::* const texts[] = {
      &ReceiptSettingsModel::businessName, &ReceiptSettingsModel::phoneNumber, &ReceiptSettingsModel::chefPhoneNumber,
      &ReceiptSettingsModel::address, &ReceiptSettingsModel::gstin, &ReceiptSettingsModel::website,
      &ReceiptSettingsModel::receiptTitle, &ReceiptSettingsModel::thankYouNote, &ReceiptSettingsModel::smsTemplate,
      &ReceiptSettingsModel::instagramUsername, &ReceiptSettingsModel::facebookPage};
  for (auto field : texts) s.values.*field = " \t value \n";
  // Has to follow the loop, which would overwrite it. The inner line break shows that trimming
  // touches the ends only, and this different value is why the checking loop leaves the address
  // out.
  s.values.address = "  line one\nline two  ";
  s.values.orderBy = "price";
  s.values.shareApp = "telegram";
  s.values.taxReceiptTemplate = "fancy";
  s.logoUrl = "/uploads/a.png";
  const ReceiptSettingsModel m = s.toModel();
  for (auto field : texts)
    if (field != &ReceiptSettingsModel::address) EXPECT_EQ(m.*field, "value");
  EXPECT_EQ(m.address, "line one\nline two");
  EXPECT_EQ(m.orderBy, "price");
  EXPECT_EQ(m.shareApp, "telegram");
  EXPECT_EQ(m.taxReceiptTemplate, "fancy");
  // Asked of the form and not of the trimmed model m, so the shop details need trimming of their
  // own accord too.
  EXPECT_EQ(s.shopDetailsBody(), (QVariantMap{{"name", "value"}, {"phone", "value"},
                                              {"address", "line one\nline two"}, {"profile_image", "/uploads/a.png"}}));
  s.removeLogo();
  EXPECT_EQ(s.shopDetailsBody().value("profile_image"), "");
}

TEST(ReceiptSettingsFormTest, PicturesBecomeSmallPngOrJpegNeverEnlarged) {
  const QByteArray photo = encoded(filled(4000, 3000), "JPEG");
  const struct Case {
    const char* what;
    QByteArray bytes;
    QString name, type;
    bool logo;
    QSize size;
    bool png;
    QString uploadName;
  } cases[] = {
      {"wide photo as logo", photo, "photo.jpg", "image/jpeg", true, {600, 450}, false, "logo.jpg"},
      {"wide photo as QR", photo, "", "", false, {300, 225}, false, ""},
      {"500 px logo kept", encoded(filled(500, 333), "PNG"), "a.jpeg", "", true, {500, 333}, false, "logo.jpg"},
      {"250 px QR kept", encoded(filled(250, 250), "PNG"), "", "", false, {250, 250}, false, ""},
      {"upper-case .PNG name", encoded(filled(700, 70), "JPEG"), "LOGO.PNG", "", true, {600, 60}, true, "logo.png"},
      {"png type with another name", encoded(filled(10, 10), "BMP"), "logo", "image/png", true, {10, 10}, true,
       "logo.png"},
      {"WebP logo", encoded(filled(900, 300), "WEBP"), "l.webp", "image/webp", true, {600, 200}, false, "logo.jpg"},
      {"BMP logo", encoded(filled(64, 32), "BMP"), "l.bmp", "image/bmp", true, {64, 32}, false, "logo.jpg"},
      {"1 x 1 picture", encoded(filled(1, 1), "PNG"), "dot.png", "", true, {1, 1}, true, "logo.png"},
  };
  for (const Case& c : cases) {
    const auto p = c.logo ? prepareLogo(c.bytes, c.name, c.type) : prepareQr(c.bytes);
    // ASSERT because the next lines dereference p; a failure here also skips the remaining rows.
    ASSERT_TRUE(p) << c.what;
    const Decoded d = decodeBack(*p);
    EXPECT_EQ(d.size, c.size) << c.what;
    EXPECT_EQ(p->size, c.size) << c.what;
    EXPECT_TRUE(c.png ? isPng(p->bytes) : isJpeg(p->bytes)) << c.what;
    EXPECT_EQ(p->uploadName, c.uploadName) << c.what;
  }
}

TEST(ReceiptSettingsFormTest, ShrinkingTakesTheNearestPixelAndTransparencyTurnsWhite) {
  // Columns alternate black and white: any blending would give grey.
  QImage stripes(1200, 4, QImage::Format_RGB32);
  for (int x = 0; x < 1200; ++x)
    for (int y = 0; y < 4; ++y) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  // The .png name keeps the output lossless, which the exact comparison with 0 below depends on;
  // JPEG could shift the values.
  const auto p = prepareLogo(encoded(stripes, "PNG"), "s.png", "");
  ASSERT_TRUE(p);
  const QImage out = decodeBack(*p).image;
  ASSERT_EQ(out.width(), 600);
  // Halving 1200 columns leaves one of each black and white pair. Black throughout means the even
  // column is the one taken, so output column 5 comes from source column 10. Four rows shrink to
  // two, which makes row 1 the last valid one.
  for (int x = 0; x < 600; ++x) ASSERT_EQ(qGray(out.pixel(x, 1)), 0) << x;

  QImage clear(40, 40, QImage::Format_ARGB32);
  // Transparent pixels have zero colour values, so merely dropping the alpha channel would turn
  // them black.
  clear.fill(Qt::transparent);
  const auto flat = prepareLogo(encoded(clear, "WEBP"), "c.webp", "");
  ASSERT_TRUE(flat);
  // The .webp name leads to JPEG output, which is lossy, hence a threshold instead of exactly 255.
  EXPECT_GT(qGray(decodeBack(*flat).image.pixel(20, 20)), 240);  // paper white, not black
}

TEST(ReceiptSettingsFormTest, WhatIsNoPictureIsIgnoredAndWhatIsTooBigIsRefused) {
  // A matching name and type don't make a picture out of text. Such input gives an empty result,
  // whereas the oversized input further down throws.
  EXPECT_FALSE(prepareLogo("just some text, not a picture", "notes.png", "image/png"));
  EXPECT_FALSE(prepareQr(QByteArray()));
  EXPECT_FALSE(prepareLogo("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", "a.svg", ""));

  EXPECT_THROW(prepareLogo(test::pngClaiming(100000, 100000), "bomb.png", ""), ImageTooLarge);
  EXPECT_THROW(prepareQr(test::pngClaiming(100000, 100000)), ImageTooLarge);
  // The picture is a valid 8 x 8 one, so its dimensions can't be the reason for refusal. The zeros
  // alone already reach kMaxPickedImageBytes, and the BMP in front takes the total past it.
  QByteArray huge = encoded(filled(8, 8), "BMP");
  huge.append(QByteArray(kMaxPickedImageBytes, '\0'));
  EXPECT_THROW(prepareLogo(huge, "big.bmp", ""), ImageTooLarge);

  // A JPEG cut before its pixels is damaged, not "no picture": its reader says why.
  const QByteArray jpeg = encoded(filled(64, 64), "JPEG");
  // Accepts an empty result, a picture of the full 64 x 64, or a runtime_error with a message. An
  // exception of another type escapes the handler and fails the test.
  try {
    const auto p = prepareLogo(jpeg.left(300), "cut.jpg", "");
    // Qt reads a JPEG cut inside its pixels with the rest left grey; that is still a picture.
    if (p) EXPECT_EQ(decodeBack(*p).size, QSize(64, 64));
  } catch (const std::runtime_error& e) {
    EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
  }
}

TEST(ReceiptSettingsFormTest, OnlyWebAndBackEndAddressesCanBecomeTheLogoAddress) {
  const struct {
    const char* address;
    bool usable;
  } cases[] = {
      {"https://cdn.example.com/logo.png", true},
      {"http://10.0.0.2/uploads/l.jpg", true},
      {"/uploads/logo.png", true},
      {"uploads/logo.png", true},
      {"", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:image/png;base64,AAAA", false},
      {"ftp://example.com/logo.png", false},
      {"C:\\logo.png", false},
      {"https:///nohost", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isUsableImageAddress(c.address), c.usable) << c.address;
}

class LogoUploadTest : public test::SettingsTest {
 protected:
  // Runs the upload task to its end and hands back its result, so tests can compare it directly.
  // The default bytes are no real picture; the upload is expected to pass them on unexamined.
  std::optional<QString> upload(const QByteArray& bytes = "PNGBYTES", const QString& name = "logo.png") {
    return test::runTask(uploadReceiptLogo(*ref, bytes, name));
  }
};

TEST_F(LogoUploadTest, TheAnswersAddressIsTakenOnlyFromAUsableSuccess) {
  // url and logged are checked apart because an empty result isn't always a failure: 202 yields no
  // address, even though the answer holds a usable one, and logs nothing.
  const struct {
    const char* what;
    ScriptedResponse answer;
    std::optional<QString> url;
    bool logged;
  } cases[] = {
      {"200", ScriptedResponse::json(200, QJsonObject{{"imageUrl", "/uploads/new.png"}}), QString("/uploads/new.png"),
       false},
      {"201", ScriptedResponse::json(201, QJsonObject{{"imageUrl", "https://cdn.x/n.png"}}), QString("https://cdn.x/n.png"),
       false},
      {"202 is no failure", ScriptedResponse::json(202, QJsonObject{{"imageUrl", "/uploads/later.png"}}), std::nullopt,
       false},
      {"error status", ScriptedResponse::json(500, QJsonObject{{"error", "disk full"}}), std::nullopt, true},
      {"no address", ScriptedResponse::json(200, QJsonObject{{"imageUrl", 42}}), std::nullopt, true},
      {"unusable address", ScriptedResponse::json(200, QJsonObject{{"imageUrl", "javascript:alert(1)"}}), std::nullopt,
       true},
      {"dropped", ScriptedResponse::dropped(), std::nullopt, true},
  };
  for (const auto& c : cases) {
    backend.once("POST", "/api/upload", c.answer);
    // Created anew for each row and before the upload, so that the row's own message is captured.
    test::LogCapture log;
    EXPECT_EQ(upload(), c.url) << c.what;
    EXPECT_EQ(log.contains("Upload failed: "), c.logged) << c.what;
  }
  // One file part named "image" with the given name and no type of its own.
  const auto sent = backend.requestsTo("POST", "/api/upload").first();
  EXPECT_TRUE(sent.header("content-type").startsWith("multipart/form-data"));
  EXPECT_TRUE(sent.body.contains("Content-Disposition: form-data; name=\"image\"; filename=\"logo.png\""));
  EXPECT_TRUE(sent.body.contains("PNGBYTES"));
  EXPECT_EQ(sent.body.count("Content-Disposition"), 1);
  EXPECT_FALSE(sent.body.contains("Content-Type"));
}

TEST_F(LogoUploadTest, DemoModeAnswersWithThePlaceholderAddress) {
  // Must be set before the upload starts. The second check then proves that no request reached the
  // back end, not just that the address looks right.
  prefs().setBool("is_demo_mode", true);
  EXPECT_EQ(upload("JPEGBYTES", "logo.jpg"), DemoDatabase::placeholderImageUrl());
  EXPECT_TRUE(backend.requestsTo("POST", "/api/upload").isEmpty());
}

}  // namespace
}  // namespace tallimor
