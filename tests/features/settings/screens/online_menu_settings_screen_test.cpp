// The online menu screen: the link each table's QR code carries (read back
// from the shared PNG with zbarimg, a decoder we did not write) and the
// preview of the products offered online.
#include "features/settings/screens/online_menu_settings_screen.h"

#include "core/platform/share_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "features/settings/data/online_menu_link.h"
#include "features/table_management/providers/table_provider.h"
#include "support/backend_screen_test.h"
#include "support/fake_backend.h"
#include "support/recording_share_service.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Three parts is the form a shop id is read from; other counts are for the cases that must be
// refused.
QString token(const QByteArray& payload, int parts = 3) { return test::tokenWith(payload, parts); }

// Number and size are strings, as in the back end's answer. An empty label is allowed and leaves
// the card's title without its " - " ending.
QJsonObject table(const QString& id, const QString& no, const QString& size, const QString& space, const QString& label) {
  return {{"id", id}, {"tableNo", no}, {"size", size}, {"shape", "Rectangle"}, {"spaceId", space}, {"label", label}};
}

// Writes the PNG to a file and has the external zbarimg tool read it. With --raw it prints the
// bare content without the code type in front, and trimming removes the line end. If the tool is
// not installed or finds no code the result is empty, so a comparison with a link fails. Each call
// overwrites the same file.
QString zbar(const QByteArray& png, const QString& folder) {
  const QString path = folder + "/qr.png";
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(png);
  f.close();
  QProcess p;
  p.start("zbarimg", {"--quiet", "--raw", path});
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class OnlineMenuTest : public test::BackendScreenTest {
 protected:
  // The recording service takes the place of the platform's share sheet, so a test can read the
  // very bytes that would have been handed over. The menu address comes from the environment here;
  // the address test removes it again.
  void SetUp() override {
    BackendScreenTest::SetUp();
    qputenv("TALLIMOR_ONLINE_MENU_BASE", "https://menu.example.test");
    share = std::make_shared<test::RecordingShareService>();
    ShareService::setInstance(share);
    // Tables 1 and 2 have the same number in different spaces, and table 3 has a blank and an "&"
    // in its number, two characters that cannot stand as they are in a link's parameter.
    backend.on("GET", "/api/table_management",
               ScriptedResponse::json(QJsonObject{
                   {"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Terrace"}, {"uniqueId", "T"}, {"restrictItems", false}},
                                         QJsonObject{{"id", "s2"}, {"title", "Hall"}, {"uniqueId", "H"}, {"restrictItems", false}}}},
                   {"tables", QJsonArray{table("1", "Table-01", "4", "s1", "Window"), table("2", "Table-01", "2", "s2", ""),
                                         table("3", "Patio 2&3", "6", "s1", "Garden")}}}));
    backend.on("GET", "/api/categories", ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Cakes"}}}));
    // Products 1 and 2 are offered online: the tag counts in upper or lower case and beside other
    // tags. "offline-menu" and a missing tag do not count. Category 9 is not in the list of
    // categories, which gives product 2 the fallback name.
    backend.on("GET", "/api/products",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"id", 1}, {"name", "Black Forest"}, {"price", 120}, {"category_id", 1}, {"tags", "ONLINE,new"}},
                   QJsonObject{{"id", 2}, {"name", "Plum Cake"}, {"price", 12.5}, {"category_id", 9}, {"tags", "online"}},
                   QJsonObject{{"id", 3}, {"name", "Counter Only"}, {"price", 5}, {"category_id", 1}, {"tags", "offline-menu"}},
                   QJsonObject{{"id", 4}, {"name", "Untagged"}, {"price", 5}, {"category_id", 1}}}));
    makeContainer(false);
    showNavigator(720, 640);
  }
  // The recording service and the menu address are taken away after the base class has finished,
  // so they stay in place for as long as its own TearDown runs.
  void TearDown() override {
    BackendScreenTest::TearDown();
    ShareService::setInstance(nullptr);
    qunsetenv("TALLIMOR_ONLINE_MENU_BASE");
  }
  // Waits for the tables to be loaded and for the screen to show them, since the provider can
  // finish before the cards are built. The number 3 is the table count from SetUp, so a test that
  // scripts other tables cannot use this helper unchanged. The short wait at the end lets events
  // still queued run.
  OnlineMenuSettingsScreen* open() {
    nav->push([this](Navigator& n) { return new OnlineMenuSettingsScreen(*ref, n); });
    auto* s = qobject_cast<OnlineMenuSettingsScreen*>(nav->top());
    EXPECT_TRUE(test::waitUntil([&] { return ref->read(tableManagementProvider).loadFinished() && s->tableLinks().size() == 3; }));
    QTest::qWait(20);
    return s;
  }

  // Shared with ShareService, while the test keeps its own handle to look at the recorded
  // requests.
  std::shared_ptr<test::RecordingShareService> share;
};

TEST_F(OnlineMenuTest, TheShopIdComesOnlyFromAThreePartShopToken) {
  struct Case {
    const char* name;
    QString key, value, shopId;
  };
  // A numeric id and a text id both come out as text. The last two cases hold a complete token
  // with a shop id under another key, and it must still be ignored.
  const QList<Case> cases{
      {"number id", "shop_token", token(R"({"shopId":12})"), "12"},
      {"text id", "shop_token", token(R"({"shopId":"S-7"})"), "S-7"},
      {"no shopId", "shop_token", token(R"({"userId":3})"), ""},
      {"two parts", "shop_token", token(R"({"shopId":12})", 2), ""},
      {"four parts", "shop_token", token(R"({"shopId":12})", 4), ""},
      {"only a staff token", "token", token(R"({"shopId":12})"), ""},
      {"only an admin token", "admin_token", token(R"({"shopId":12})"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from empty preferences, or the token of the round before would answer for
    // this one.
    prefs().clear();
    prefs().setString(c.key, c.value);
    EXPECT_EQ(OnlineMenuLink::shopId(), c.shopId);
  }
  EXPECT_EQ(OnlineMenuLink::forTable("https://m.example", "12", "Table-01"), "https://m.example/#/?shop_id=12&table_no=Table-01");
}

TEST_F(OnlineMenuTest, EveryTableGetsACardWithItsLinkEachValueEncoded) {
  prefs().setString("shop_token", token(R"({"shopId":12})"));
  auto* s = open();
  EXPECT_EQ(s->shopId(), QStringLiteral("12"));
  // The cards keep the order of the back end's list and are not grouped by space: tables 1 and 3
  // belong to the Terrace and table 2, between them, to the Hall.
  EXPECT_EQ(s->tableTitles(), (QStringList{"Table: Table-01 - Window", "Table: Table-01", "Table: Patio 2&3 - Garden"}));
  // Only the values are encoded: the blank becomes %20 and the "&" becomes %26, while the
  // separators of the link itself stay as they are.
  EXPECT_EQ(s->tableLinks(), (QStringList{"https://menu.example.test/#/?shop_id=12&table_no=Table-01",
                                          "https://menu.example.test/#/?shop_id=12&table_no=Table-01",
                                          // "&" would start another parameter; encoded, the table stays one value.
                                          "https://menu.example.test/#/?shop_id=12&table_no=Patio%202%263"}));
  test::saveShot(*nav, QStringLiteral("settings-online_menu-tables"));
}

TEST_F(OnlineMenuTest, TheDownloadedQrDecodesToTheTablesLink) {
  prefs().setString("shop_token", token(R"({"shopId":12})"));
  auto* s = open();
  QDialog* d = s->openDownload(0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  test::saveShot(*d, QStringLiteral("settings-online_menu-download"));
  // The dialog may be deleted when it closes. The guarded pointer turns null then, so the wait
  // below can ask about it either way.
  QPointer<QDialog> alive(d);
  QTest::mouseClick(d->findChild<QPushButton*>("DownloadButton"), Qt::LeftButton);
  // The image is shared some time after the click, so the request has to be waited for before it
  // is read.
  ASSERT_TRUE(test::waitUntil([&] { return !share->requests.isEmpty(); }));
  ASSERT_TRUE(test::waitUntil([&] { return alive.isNull() || !alive->isVisible(); }));
  const ShareRequest& r = share->requests.first();
  EXPECT_EQ(r.text, QStringLiteral("QR Code for Table-01_QR.png"));
  ASSERT_EQ(r.files.size(), 1);
  EXPECT_EQ(r.files[0].mimeType, QStringLiteral("image/png"));
  const QImage image = QImage::fromData(r.files[0].bytes, "PNG");
  ASSERT_FALSE(image.isNull());
  // Three image pixels per logical pixel: 200 of code and 16 of margin each side at least.
  EXPECT_GE(image.width(), 3 * 232);
  // The bytes decoded are the ones handed to the share service, so rendering, PNG encoding and the
  // link are checked together.
  EXPECT_EQ(zbar(r.files[0].bytes, tempDir()), QStringLiteral("https://menu.example.test/#/?shop_id=12&table_no=Table-01"));

  // A table number with a blank and "&" survives the round trip as one encoded value.
  share->requests.clear();
  // Index 2 is the table "Patio 2&3". The recorded requests had to be emptied beforehand, or the
  // wait below would end at once on the first download.
  d = s->openDownload(2);
  QTest::mouseClick(d->findChild<QPushButton*>("DownloadButton"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !share->requests.isEmpty(); }));
  EXPECT_EQ(zbar(share->requests.first().files[0].bytes, tempDir()),
            QStringLiteral("https://menu.example.test/#/?shop_id=12&table_no=Patio%202%263"));
}

// A code without the shop's id opens no shop's menu: the screen says why and
// nothing can be downloaded.
TEST_F(OnlineMenuTest, WithoutAShopTokenTheScreenWarnsAndNothingDownloads) {
  // This token does hold a shop id, but under the staff key, so the screen has to treat the shop
  // as unknown.
  prefs().setString("token", token(R"({"shopId":12})"));
  auto* s = open();
  // The link is still built, with an empty shop_id, so the cards stay readable while the warning
  // explains them.
  EXPECT_EQ(s->tableLinks().first(), QStringLiteral("https://menu.example.test/#/?shop_id=&table_no=Table-01"));
  ASSERT_TRUE(test::waitUntil([&] { return !s->warning()->isHidden(); }));
  EXPECT_TRUE(s->warning()->text().contains("no shop id"));
  const auto downloads = s->findChildren<QToolButton*>("DownloadQr");
  // Without this the loop below would pass on a screen that has no download buttons at all.
  ASSERT_FALSE(downloads.isEmpty());
  for (QToolButton* b : downloads) EXPECT_FALSE(b->isEnabled());
  // The refusal is also in openDownload itself, so it does not rest on the disabled buttons.
  EXPECT_EQ(s->openDownload(0), nullptr);
}

// The shop's own menu address: https and a host only, stored for every link;
// the default one is pointed out until it is replaced.
TEST_F(OnlineMenuTest, TheMenuAddressTakesHttpsAndAHostOnly) {
  // Without the variable the screen falls back to the default address, which is what this test
  // needs to see pointed out.
  qunsetenv("TALLIMOR_ONLINE_MENU_BASE");
  prefs().setString("shop_token", token(R"({"shopId":12})"));
  auto* s = open();
  ASSERT_TRUE(test::waitUntil([&] { return !s->warning()->isHidden(); }));
  EXPECT_TRUE(s->warning()->text().contains("still the default"));
  // A shop token is present, so the default address is the only thing left to warn about.
  EXPECT_FALSE(s->warning()->text().contains("no shop id"));
  s->menuAddress()->setText("http://menu.shop.in");
  QTest::mouseClick(s->saveMenuAddress(), Qt::LeftButton);
  test::saveShot(*s, "online-menu-address-refused");
  struct Case {
    const char* typed;
    const char* stored;  // nullptr: refused, nothing stored
  };
  const Case cases[] = {
      {"http://menu.shop.in", nullptr},         {"menu.shop.in", nullptr},
      {"https://menu.shop.in/menu", nullptr},   {"https://menu.shop.in/?shop_id=99", nullptr},
      {"https://menu.shop.in#x", nullptr},      {"https://me@menu.shop.in", nullptr},
      {"https://menu.shop.in:8443", nullptr},   {"https://menu shop.in", nullptr},
      {"", nullptr},                            {" https://Menu.Shop.in/ ", "https://menu.shop.in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    s->menuAddress()->setText(QString::fromUtf8(c.typed));
    QTest::mouseClick(s->saveMenuAddress(), Qt::LeftButton);
    if (c.stored) {
      EXPECT_EQ(prefs().getString(OnlineMenuLink::kBaseKey, {}), c.stored);
      EXPECT_EQ(s->menuAddressNote()->text(), "Menu address saved.");
    } else {
      EXPECT_FALSE(prefs().contains(OnlineMenuLink::kBaseKey));
      EXPECT_TRUE(s->menuAddressNote()->text().startsWith("Not saved: "));
    }
  }
  // The open screen takes over the new address for its links without being reopened, and its
  // warning goes away.
  EXPECT_EQ(s->tableLinks().first(), QStringLiteral("https://menu.shop.in/#/?shop_id=12&table_no=Table-01"));
  EXPECT_TRUE(s->warning()->isHidden());
}

TEST_F(OnlineMenuTest, ThePreviewListsOnlineItemsWithTheirCategoryAndPrice) {
  auto* s = open();
  ASSERT_TRUE(test::waitUntil([&] { return s->previewRows().size() == 2; }));
  QTest::qWait(50);
  // The rows are filled before the preview tab is ever selected. Product 2's category is unknown,
  // so it reads Uncategorized.
  EXPECT_EQ(s->previewRows(), (QStringList{"Black Forest | Category: Cakes | Price: 120.0",
                                           "Plum Cake | Category: Uncategorized | Price: 12.5"}));
  s->tabs()->setCurrentIndex(1);
  test::saveShot(*nav, QStringLiteral("settings-online_menu-preview"));
  // A whole amount keeps one decimal, so 120 reads "120.0". The others show just the digits they
  // need, even 0.1 and 99.99, which a double cannot hold exactly.
  for (const auto& [price, text] : {std::pair{120.0, "120.0"}, {12.5, "12.5"}, {0.1, "0.1"}, {99.99, "99.99"}})
    EXPECT_EQ(OnlineMenuSettingsScreen::priceText(price), QString::fromLatin1(text));
}

TEST_F(OnlineMenuTest, AFailedProductLoadShowsTheErrorAndLeavesTheTables) {
  // Replaces the product list before the screen opens. open() waits for the tables alone, so it
  // still returns, and the error has to stay within the preview.
  backend.on("GET", "/api/products", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  auto* s = open();
  ASSERT_TRUE(test::waitUntil([&] { return s->previewMessage().startsWith("Error: "); }));
  EXPECT_EQ(s->tableLinks().size(), 3);
}

}  // namespace
}  // namespace tallimor
