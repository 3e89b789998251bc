// The More page: which tiles the module switches leave, the live counts, the
// grid's columns and the permission gate, with the lists coming from a back
// end on loopback.
#include "features/settings/screens/more_screen.h"

#include "core/providers/general_settings_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/snack_bar.h"
#include "support/screen_rules.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QJsonArray>
#include <QTest>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Price and category are the same for every product, so stock and the tracking flag alone decide
// whether one counts as low.
QJsonObject product(int id, int stock, bool tracked = true) {
  return {{"id", id},          {"name", QStringLiteral("Item %1").arg(id)}, {"price", 10}, {"category_id", 1},
          {"stock_available", stock}, {"auto_update_stock", tracked}};
}
// The id goes into the name and the phone, so two customers of one list never share either.
QJsonObject customer(int id) {
  return {{"id", id}, {"name", QStringLiteral("Guest %1").arg(id)}, {"phone", QStringLiteral("90000000%1").arg(id)}};
}

class MoreScreenTest : public test::AppTest {
 protected:
  // The address is put in the environment before the container and the navigator exist, so that
  // nothing built from them can look for a back end elsewhere. There is no customers route here: a
  // test that needs a certain customer count scripts it before the page opens.
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // The low-stock count these four give is 2: stock 0 and stock -2 are low, stock 1 is not, and
    // product 4 has nothing left but is not tracked.
    backend.on("GET", "/api/products",
               ScriptedResponse::json(QJsonArray{product(1, 0), product(2, -2), product(3, 1),
                                                         // Stock nobody counts is never low.
                                                         product(4, 0, false)}));
    backend.on("GET", "/api/party-halls/all-bookings",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}}));
    ref = std::make_unique<ProviderContainer>();
    nav = std::make_unique<Navigator>();
    nav->resize(900, 700);
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
  }
  // The screens hold a reference to the container, so the navigator that owns them has to go
  // first.
  void TearDown() override {
    nav.reset();
    ref.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  // Returns only once the counts are in, so a test must script its answers before calling it. The
  // check is an EXPECT because a fatal assertion cannot be used in a function that returns a
  // value.
  MoreScreen* open() {
    nav->setRoot([this](Navigator& n) { return new MoreScreen(*ref, n); });
    auto* s = qobject_cast<MoreScreen*>(nav->top());
    EXPECT_TRUE(test::waitUntil([&] { return s->countsFetched(); }));
    return s;
  }
  // Gives one line per tile in page order. A count tile reads "3 / All Customers", the number
  // being its title, and a tile without a subtitle is its title alone.
  static QStringList lines(MoreScreen* s) {
    QStringList out;
    for (auto* t : s->tiles()) out << (t->subtitle().isEmpty() ? t->title() : t->title() + " / " + t->subtitle());
    return out;
  }
  // Matches either text, so a count tile can be found by its fixed subtitle while its title
  // changes with the count. The first match wins. A miss is recorded as a failure and gives null.
  MoreTile* tile(MoreScreen* s, const QString& line) {
    for (auto* t : s->tiles())
      if (t->title() == line || t->subtitle() == line) return t;
    ADD_FAILURE() << "no tile " << line.toStdString();
    return nullptr;
  }
  // The switches are set by position, all twelve to the same value.
  void setAllSwitches(bool on) {
    ref->read(layoutSettingsProvider)
        .updateToggle({on, on, on, on, on, on, on, on, on, on, on, on});
  }

  // Declared first and therefore destroyed last, after the container and the navigator that use
  // it.
  test::FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
  std::unique_ptr<Navigator> nav;
};

TEST_F(MoreScreenTest, TheModuleSwitchesDecideTheTilesAndTheCountsFollowTheLists) {
  backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{customer(1), customer(2), customer(3)}));
  auto* s = open();
  ASSERT_TRUE(test::waitUntil([&] { return tile(s, "Low Stocks")->title() == "2"; }));
  EXPECT_EQ(lines(s), (QStringList{"Daily Orders", "Online Menu / Customized Menu Settings", "Loyalty / Loyalty Card",
                                   "Expense Bills", "Attendance / Attendance Management", "Manage Payroll / Payments",
                                   "3 / All Customers", "0 / Customer Wallet", "2 / Low Stocks", "Inventory Mgmt.",
                                   "0 / Offers", "2 / Party Hall", "Clients / Deducted Section"}));
  // Tiles are told apart here by title only, so the order matters. The "0" stands between Manage
  // Payroll and Inventory Mgmt., which makes it Customer Wallet and not Offers; the "2" comes
  // after Inventory Mgmt., which makes it Party Hall and not Low Stocks.
  QStringList fresh;
  for (auto* t : s->tiles())
    if (t->isNew()) fresh << t->title();
  EXPECT_EQ(fresh, (QStringList{"Daily Orders", "Manage Payroll", "0", "Inventory Mgmt.", "2", "Clients"}));
  test::saveShot(*nav, QStringLiteral("settings-more-all_tiles"));

  // Loyalty needs both switches.
  auto general = ref->read(generalSettingsProvider).state();
  // The state is copied and one field changed. The layout switch for loyalty stays on, so the tile
  // can only go because of this one. The page is read straight after, without a wait, so it has to
  // follow the state at once.
  general.enableLoyalty = false;
  ref->read(generalSettingsProvider).setState(general);
  EXPECT_FALSE(lines(s).contains("Loyalty / Loyalty Card"));

  setAllSwitches(false);
  // The five tiles left depend on no module switch, and the two counts among them keep the numbers
  // already fetched.
  EXPECT_EQ(lines(s), (QStringList{"Daily Orders", "3 / All Customers", "2 / Low Stocks", "Inventory Mgmt.",
                                   "Clients / Deducted Section"}));
  test::saveShot(*nav, QStringLiteral("settings-more-switches_off"));
}

// A count not in yet is not a count of none: the tile says it is not known
// until the count arrives, and nothing on the page moves when it does.
TEST_F(MoreScreenTest, TheCustomerCountIsNotKnownUntilCountedAndTakesTheFetchedNumber) {
  // The delay leaves a stretch in which the page is up and the customer count is still out.
  auto delayed = ScriptedResponse::json(QJsonArray{customer(1), customer(2), customer(3), customer(4)});
  delayed.delayMs = 400;
  backend.on("GET", "/api/customers", delayed);
  // The page is opened by hand because open() would wait until the dash under test is gone.
  nav->setRoot([this](Navigator& n) { return new MoreScreen(*ref, n); });
  auto* s = qobject_cast<MoreScreen*>(nav->top());
  EXPECT_EQ(tile(s, "All Customers")->title(), QStringLiteral("\u2014"));
  // A condition that never holds turns this into 100 ms of event loop, enough for a layout and
  // well short of the 400 ms the answer takes.
  test::waitUntil([] { return false; }, 100);  // laid out in the window
  ASSERT_FALSE(s->countsFetched());
  // Set up after the first layout and before the answer, so that a difference found later can only
  // come from the count arriving.
  test::KeptPlaces places(s);
  ASSERT_TRUE(test::waitUntil([&] { return s->countsFetched(); }));
  EXPECT_EQ(tile(s, "All Customers")->title(), QStringLiteral("4"));
  places.look(QStringLiteral("counted"));
  EXPECT_EQ(places.moved(), QStringList());
}

// A list the back end would not give is not an empty one: its count shows
// as not known. The till's own customers are still counted, and bookings
// fall back to the ones the till keeps.
TEST_F(MoreScreenTest, ACountWhoseListCouldNotBeReadShowsAsNotKnown) {
  // Registering a route again replaces the answer from SetUp. Both ways to fail are covered: an
  // error status here and a connection cut off below.
  backend.on("GET", "/api/customers", ScriptedResponse::json(500, QJsonObject{}));
  backend.on("GET", "/api/products", ScriptedResponse::json(500, QJsonObject{}));
  backend.on("GET", "/api/party-halls/all-bookings", ScriptedResponse::dropped());
  setAllSwitches(true);
  auto* s = open();
  // Customers show 0 and not a dash because the till's own list is counted instead, and this test
  // put nobody in it. Products have no such list, so their count stays unknown.
  EXPECT_EQ(tile(s, "All Customers")->title(), QStringLiteral("0"));
  EXPECT_EQ(tile(s, "Low Stocks")->title(), QStringLiteral("\u2014"));
  test::saveShot(*nav, QStringLiteral("settings-more-counts_not_read"));
}

TEST_F(MoreScreenTest, TheGridHasFourColumnsAbove800ThreeAbove500ElseTwo) {
  auto* s = open();
  struct Case {
    int width;
    int columns;
  };
  // Both limits belong to the smaller grid: 801 gives four columns but 800 gives three, and 501
  // gives three but 500 gives two.
  for (const Case& c : {Case{801, 4}, Case{800, 3}, Case{501, 3}, Case{500, 2}, Case{320, 2}}) {
    nav->resize(c.width, 700);
    QApplication::processEvents();
    EXPECT_EQ(s->columns(), c.columns) << c.width;
  }
  nav->resize(480, 700);
  QApplication::processEvents();
  test::saveShot(*nav, QStringLiteral("settings-more-narrow"));
}

TEST_F(MoreScreenTest, ARoleWithoutTheKeySeesTheRefusalAndNothingOpens) {
  backend.on("POST", "/api/settings", ScriptedResponse::json(QJsonObject{}));
  auto* s = open();
  auto& permissions = ref->read(permissionsProvider);
  // Both keys are taken from the role while the page is already open, so the refusal has to follow
  // a change made after the tiles were first shown.
  test::runTask(permissions.setRoleFeature(QStringLiteral("Cashier"), QStringLiteral("inventory"), false));
  test::runTask(permissions.setRoleFeature(QStringLiteral("Cashier"), QStringLiteral("customers"), false));
  ASSERT_EQ(test::runTask(permissions.setActiveRole(QStringLiteral("Cashier"))), std::nullopt);
  ASSERT_FALSE(permissions.state().hasPermission(QStringLiteral("inventory")));
  // The customers' rows (delete, wallet) and the categories' are reached only through these.
  for (const QString line : {QStringLiteral("Low Stocks"), QStringLiteral("Inventory Mgmt."), QStringLiteral("All Customers")}) {
    // The bar of the previous round is removed first, or the check below could be met by it.
    SnackBar::hideCurrent(nav.get());
    QTest::mouseClick(tile(s, line), Qt::LeftButton);
    ASSERT_NE(SnackBar::current(nav.get()), nullptr) << line.toStdString();
    EXPECT_EQ(SnackBar::current(nav.get())->text(), kPermissionRefusedMessage);
    // One entry on the navigator is the More page itself, so nothing was pushed.
    EXPECT_EQ(nav->count(), 1);
  }
  // A tile without a key opens for anyone.
  QTest::mouseClick(tile(s, "Clients"), Qt::LeftButton);
  EXPECT_EQ(nav->count(), 2);
}

TEST_F(MoreScreenTest, ClosingTheCustomersScreenCountsAgain) {
  backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{customer(1)}));
  auto* s = open();
  ASSERT_EQ(tile(s, "All Customers")->title(), QStringLiteral("1"));
  QTest::mouseClick(tile(s, "All Customers"), Qt::LeftButton);
  ASSERT_EQ(nav->count(), 2);
  // The answer changes while the customers screen is on top. The tile can only reach 2 if closing
  // that screen starts a new fetch, which is why the result is waited for.
  backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{customer(1), customer(2)}));
  nav->pop();
  ASSERT_TRUE(test::waitUntil([&] { return tile(s, "All Customers")->title() == "2"; }));
}

}  // namespace
}  // namespace tallimor
