/*
 * Drives the app drawer as a cashier would: a test seeds preferences and backend replies, opens a
 * real navigator with the drawer in it, clicks rows by their text, and then looks at the page
 * stack, the snack bar, the dialogs and the requests the fake backend recorded. Seeding comes
 * before open(), which builds the container and the drawer. Many rows close the drawer when
 * tapped, so a test reopens it before the next tap. Replies can be changed at any time, since the
 * backend belongs to the fixture and outlives each open().
 */
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/live_dashboard_setup_screen.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/party_hall/screens/party_hall_booking_details_screen.h"
#include "features/products/screens/inventory_management_screen.h"
#include "features/shell/widgets/app_drawer.h"
#include "features/staff/screens/staff_management_screen.h"
#include "features/support_chat/screens/customer_chat_screen.h"

#include "core/network/connection_status.h"
#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/platform/host_resolver.h"
#include "core/platform/url_launcher.h"
#include "core/presentation/update_dialogs.h"
#include "core/network/not_delivered.h"
#include "core/platform/secret_store.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/settings_sync.h"
#include "core/providers/shop_profile_provider.h"
#include "core/services/auto_update_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/count_badge.h"
#include "core/widgets/drawer_host.h"
#include "core/widgets/navigator.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/screens/login_screen.h"
#include "features/counter/screens/custom_barcode_scanner_page.h"
#include "features/receipts/screens/receipt_settings_screen/receipt_settings_screen.h"
#include "features/settings/providers/printer_provider.h"
#include "features/settings/screens/printer_settings_screen.h"
#include "features/shell/providers/navigation_providers.h"
#include "support/screen_rules.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/recording_url_launcher.h"
#include "support/screen_shots.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QPointer>
#include <QTest>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// SetUp swaps process-wide services (clock, link launcher, update prompts, restart flag) for ones
// a test can steer, while the navigator and container exist only once a test calls open().
class AppDrawerTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // A fixed time keeps whatever the screens derive from the clock the same on each run.
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0))));
    backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"name", "Corner Bakery"}, {"email", "hi@corner.example"}}));
    launcher = std::make_shared<test::RecordingUrlLauncher>();
    UrlLauncher::setInstance(launcher);
    // The widget prompts put up real dialogs, which the update test finds and clicks.
    AutoUpdateService::setPrompts(std::make_shared<WidgetUpdatePrompts>());
    RestartRequest::resetForTesting();
  }
  void TearDown() override {
    // The drawer was built with a reference to the container, so the navigator that holds it has
    // to go first.
    nav.reset();
    container.reset();
    AutoUpdateService::setPrompts(nullptr);
    // A test may have set a quitter that counts into one of its local variables, which is gone by
    // now.
    AutoUpdateService::instance().setQuitter([] { QCoreApplication::quit(); });
    RestartRequest::resetForTesting();
    UrlLauncher::setInstance(nullptr);
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  // May be called again within a test for a fresh start: the old navigator goes before its
  // container is replaced, and preferences and recorded requests carry over.
  void open() {
    nav.reset();
    container = std::make_unique<ProviderContainer>();
    // No connection check may start a flush behind a test's back.
    resolver = std::make_shared<test::ScriptedHostResolver>();
    resolver->fail(60000);
    container->overrideWithValue<HostResolver>(hostResolverProvider, resolver);
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) {
      auto* h = new DrawerHost;
      h->setContent(new QWidget);
      h->setDrawer(new AppDrawer(*container, n, *h));
      return h;
    });
    nav->resize(1000, 900);
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    host()->openDrawer();
    QCoreApplication::processEvents();
  }
  // Looks at the bottom page. After a logout that page is the sign-in screen, so the cast gives
  // null, and drawer() then gives null too.
  DrawerHost* host() { return qobject_cast<DrawerHost*>(nav->widget(0)); }
  AppDrawer* drawer() { return host() ? qobject_cast<AppDrawer*>(host()->drawer()) : nullptr; }
  ProviderContainer& c() { return *container; }
  // Events run first so that a rebuild still waiting is done before the row is looked up. The
  // assert ends only this helper, not the test that called it.
  void tap(const QString& entry) {
    QCoreApplication::processEvents();
    QWidget* r = drawer()->row(entry);
    ASSERT_TRUE(r) << entry.toStdString();
    QTest::mouseClick(r, Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  // The Logout row is not among the shown entries until this group is unfolded.
  void unfoldAccount() { tap("Account & Access"); }
  QString snack() {
    SnackBar* s = SnackBar::current(nav.get());
    return s ? s->text() : QString();
  }
  // Dialogs are searched by object name among the navigator's descendants, and the wait lets a
  // dialog that opens asynchronously appear. The result is null when none was found by then, so
  // callers assert on it.
  template <typename D = QDialog>
  D* dialog(const char* name) {
    D* found = nullptr;
    test::waitUntil([&] {
      found = nav->findChild<D*>(QString::fromLatin1(name));
      return found && found->isVisible();
    });
    return found;
  }
  // Matches the button's whole text and returns right after the click, because the click may close
  // the dialog and take the buttons in this loop with it. A missing button fails the test without
  // stopping it.
  static void press(QWidget* dialog, const QString& text) {
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->text() == text) {
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
        return;
      }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // Writes the active role and its keys straight into the preferences, so it belongs before
  // open(), where the container that works from them is made.
  void allowOnly(const QString& role, const QStringList& features) {
    prefs().setString("active_role", role);
    prefs().setString("role_permissions",
                      QString::fromUtf8(QJsonDocument(QJsonObject{{role, QJsonArray::fromStringList(features)}}).toJson()));
  }
  // Stores the same bill twice, in the pending list and in the vault, as two records of one order.
  // The list is written whole, so a second call would leave just its own bill there.
  void queueBill(const QString& number) {
    const QJsonObject order{{"order_number", number}, {"total", 50}, {"items_json", "[]"}, {"created_at", "2026-12-14T09:00:00"}};
    prefs().setString("pending_orders", QString::fromUtf8(QJsonDocument(QJsonArray{order}).toJson(QJsonDocument::Compact)));
    OfflineVaultService::savePendingOrder(order);
  }
  // The sign-in screen has to be the sole page, so nothing of the old session is left beneath it.
  bool onSignIn() { return nav->count() == 1 && qobject_cast<LoginScreen*>(nav->widget(0)); }

  test::FakeBackend backend;
  std::shared_ptr<test::RecordingUrlLauncher> launcher;
  std::shared_ptr<test::ScriptedHostResolver> resolver;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
};

// Expected in every layout case below, on top of the entries each case names.
const QStringList kAlways = {"Show Bills", "Credit Settlement", "Inventory Management", "Staff Management",
                             "Shop Admin", "Web Back Office", "Live Support 24/7", "Feedback"};

// The cases run in order on one open drawer, so each also shows that the rows follow a change made
// while the drawer is up. In the last one B2B alone would hide the hall row; switching tables on
// brings it back and turns the subtitle into "Custom Layout".
TEST_F(AppDrawerTest, EntriesFollowTheModuleSwitches) {
  struct Case {
    const char* name;
    std::function<void(LayoutSettingsNotifier&)> apply;
    QStringList shown;
    QStringList hidden;
    const char* subtitle;
  };
  const QList<Case> cases = {
      {"B2C", [](LayoutSettingsNotifier& l) { l.setPreset("B2C"); },
       {"Expense Bills", "Customer Wallet", "Hall/ table Booking details", "Tables", "Live Dashboard", "Weighing Machine"},
       {},
       "B2C Mode Active"},
      {"B2B", [](LayoutSettingsNotifier& l) { l.setPreset("B2B"); },
       {"Expense Bills"},
       {"Customer Wallet", "Hall/ table Booking details", "Tables", "Live Dashboard", "Weighing Machine"},
       "B2B Mode Active"},
      {"tables on, hall off",
       [](LayoutSettingsNotifier& l) {
         l.setPreset("B2B");
         LayoutSettingsModel::Toggles t;
         t.enableTables = true;
         l.updateToggle(t);
       },
       {"Hall/ table Booking details", "Tables"},
       {"Customer Wallet", "Live Dashboard"},
       "Custom Layout"},
  };
  open();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    k.apply(c().read(layoutSettingsProvider));
    QCoreApplication::processEvents();
    const QStringList shown = drawer()->shownEntries();
    for (const QString& e : kAlways + k.shown) EXPECT_TRUE(shown.contains(e)) << e.toStdString();
    for (const QString& e : k.hidden) EXPECT_FALSE(shown.contains(e)) << e.toStdString();
    auto* layoutRow = drawer()->row("Customized Layout");
    ASSERT_TRUE(layoutRow);
    bool found = false;
    for (auto* l : layoutRow->findChildren<QLabel*>()) found |= l->text() == QString::fromLatin1(k.subtitle);
    EXPECT_TRUE(found);
    if (QString::fromLatin1(k.name) != "tables on, hall off") {
      // The picture is taken once the shop profile has loaded, so it does not catch the drawer
      // half filled. The custom case gets no picture.
      ASSERT_TRUE(test::waitUntil([&] { return c().read(shopProfileProvider).state().hasData(); }));
      QCoreApplication::processEvents();
      test::saveShot(*nav, QStringLiteral("pos-drawer-") + QString::fromLatin1(k.name).toLower());
    }
  }
  // The account group is folded until asked.
  EXPECT_FALSE(drawer()->shownEntries().contains("Logout"));
  unfoldAccount();
  EXPECT_TRUE(drawer()->shownEntries().contains("Logout"));
}

TEST_F(AppDrawerTest, ARefusedEntryLeavesTheDrawerOpenAndAnAllowedOneOpensItsScreen) {
  allowOnly("Cashier", {"pos_billing", "party_hall"});
  open();
  // B2B hides the hall row, and the tables switch below brings it back, so the tap has a row to
  // hit.
  c().read(layoutSettingsProvider).setPreset("B2B");
  LayoutSettingsModel::Toggles t;
  t.enableTables = true;
  c().read(layoutSettingsProvider).updateToggle(t);
  QCoreApplication::processEvents();
  tap("Show Bills");
  EXPECT_EQ(snack(), "You do not have permission to access this tool.");
  EXPECT_TRUE(host()->isDrawerOpen());
  EXPECT_EQ(nav->count(), 1);

  tap("Hall/ table Booking details");  // shown for tables alone, still behind its own key
  EXPECT_FALSE(host()->isDrawerOpen());
  EXPECT_EQ(nav->count(), 2);
  EXPECT_TRUE(qobject_cast<PartyHallBookingDetailsScreen*>(nav->top()));
}

// The lists whose rows change records (bills, staff, bookings, tables and
// spaces, categories) open only for a role holding their key: without it no
// row of theirs is reached and nothing is sent.
TEST_F(AppDrawerTest, ListsWhoseRowsChangeRecordsStayClosedToARoleWithoutTheirKey) {
  allowOnly("Cashier", {"pos_billing"});
  open();
  // Both switches are on so that each of the five rows exists; tap() would fail on a missing row
  // before any permission was asked.
  LayoutSettingsModel::Toggles t;
  t.enableTables = true;
  t.enablePartyHall = true;
  c().read(layoutSettingsProvider).updateToggle(t);
  QCoreApplication::processEvents();
  // Forgets what opening the drawer sent, so the check at the end sees the requests made from here
  // on.
  backend.clearRequests();
  for (const char* entry : {"Show Bills", "Staff Management", "Hall/ table Booking details", "Tables", "Inventory Management"}) {
    SCOPED_TRACE(entry);
    SnackBar::hideCurrent(nav.get());
    tap(entry);
    EXPECT_EQ(snack(), "You do not have permission to access this tool.");
    EXPECT_EQ(nav->count(), 1);
  }
  // Reads may still run in the background, so GET is let through; a request with another method
  // would mean a record was touched.
  for (const test::RecordedRequest& r : backend.requests())
    EXPECT_EQ(r.method, "GET") << r.path.toStdString();
}

TEST_F(AppDrawerTest, BuiltEntriesOpenTheirOwnScreens) {
  // Opens the app anew for each entry, so the count starts at 1 and must be exactly 2 after the
  // tap. The screen may be the page itself or sit inside a wrapper. The screen type can't be
  // deduced from the arguments, hence the explicit operator() calls below.
  const auto opened = [&]<typename Screen>(const char* entry) {
    open();
    tap(entry);
    QWidget* top = nav->top();
    return nav->count() == 2 && (qobject_cast<Screen*>(top) || top->findChild<Screen*>());
  };
  EXPECT_TRUE(opened.operator()<ReceiptSettingsScreen>("Receipt Settings"));
  EXPECT_TRUE(opened.operator()<PrinterSettingsScreen>("Printer Setup"));
  EXPECT_TRUE(opened.operator()<BillsScreen>("Show Bills"));
  EXPECT_TRUE(opened.operator()<LiveDashboardInstructionScreen>("Live Dashboard"));
  EXPECT_TRUE(opened.operator()<CashFlowScreen>("Credit Settlement"));
  EXPECT_TRUE(opened.operator()<InventoryManagementScreen>("Inventory Management"));
  EXPECT_TRUE(opened.operator()<StaffManagementScreen>("Staff Management"));
  EXPECT_TRUE(opened.operator()<CustomerChatScreen>("Live Support 24/7"));
}

TEST_F(AppDrawerTest, PrinterBadgeAndGridChoice) {
  // The grid box shows "Auto" for this stored value, which makes it possible to tell showing a
  // choice from saving one.
  prefs().setString("grid_layout_mode", "7 Columns");
  open();
  auto* badge = drawer()->row("Printer Setup")->findChild<CountBadge*>();
  ASSERT_TRUE(badge);
  EXPECT_TRUE(badge->isHidden());  // no printers found: no number at all
  PrinterState found = c().read(printerProvider).state();
  found.devices = {PrinterDeviceInfo{}, PrinterDeviceInfo{}};
  c().read(printerProvider).setState(found);
  QCoreApplication::processEvents();
  // Looked up again, because the state change may have rebuilt the row and its badge.
  badge = drawer()->row("Printer Setup")->findChild<CountBadge*>();
  EXPECT_EQ(badge->count(), 2);
  EXPECT_FALSE(badge->isHidden());

  QComboBox* grid = drawer()->gridChoice();
  EXPECT_EQ(grid->currentText(), "Auto");
  EXPECT_EQ(prefs().getString("grid_layout_mode", ""), "7 Columns");  // showing is not choosing
  grid->setCurrentIndex(2);
  // Qt emits activated only when a person picks an entry, so setCurrentIndex alone would not count
  // as choosing. Index 2 is "4 Columns".
  emit grid->activated(2);
  EXPECT_EQ(prefs().getString("grid_layout_mode", ""), "4 Columns");
}

TEST_F(AppDrawerTest, TheSupportChipSaysWhetherTheBackEndIsReached) {
  open();
  auto& status = c().read(connectionStatusProvider);
  // From here on the states come from the table below, set by hand.
  status.dispose();
  // What opening loads (the shop, the printers) may still rebuild the rows:
  // take the row once they have held still, so only the chip's changes count.
  QWidget* support = nullptr;
  // Each round runs the event loop for 50 ms, as the condition never holds, and counts how often
  // the same row came back. The first look only stores the row, so it takes at least six rounds,
  // about 300 ms, and a rebuild sets the count back to 0.
  for (int still = 0; still < 5;) {
    test::waitUntil([] { return false; }, 50);
    QWidget* now = drawer()->row("Live Support 24/7");
    still = now == support ? still + 1 : 0;
    support = now;
  }
  ASSERT_TRUE(support);
  // Offline stands between the two reachable states, so each step has to change the text. Records
  // still waiting to sync count as ONLINE.
  const struct {
    ConnectionDotStatus status;
    const char* chip;
  } cases[] = {{ConnectionDotStatus::offline, "OFFLINE"},
               {ConnectionDotStatus::pendingSync, "ONLINE"},
               {ConnectionDotStatus::offline, "OFFLINE"},
               {ConnectionDotStatus::online, "ONLINE"}};
  for (const auto& c : cases) {
    status.setState(c.status);
    QCoreApplication::processEvents();
    ASSERT_TRUE(drawer()->connectionChip());
    EXPECT_EQ(drawer()->connectionChip()->text(), c.chip) << connectionDotStatusName(c.status).toStdString();
    // The chip changes in place: the rows stay where the pointer left them.
    EXPECT_EQ(drawer()->row("Live Support 24/7"), support);
  }
}

TEST_F(AppDrawerTest, WebBackOfficeSendsOnlyARealToken) {
  // The two replies are used in order: the first sign-in is approved, the second gets the 401.
  // Closing the dialog must not use one up.
  backend.once("POST", "/api/web-auth/session/approve", ScriptedResponse::json(QJsonObject{{"ok", true}}));
  backend.once("POST", "/api/web-auth/session/approve", ScriptedResponse::json(401, QJsonObject{{"error", "Session expired"}}));
  open();
  // Drawn inside the window, the dialog carries its own way out.
  tap("Web Back Office");
  // The guarded pointer turns null once the dialog is deleted, which the test waits for so that
  // the next lookup by name can't find the old one.
  QPointer<QDialog> first = dialog("WebBackOfficeDialog");
  ASSERT_TRUE(first);
  test::saveShot(*nav, QStringLiteral("pos-drawer-web_back_office"));
  press(first, "Close");
  ASSERT_TRUE(test::waitUntil([&] { return first.isNull(); }));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/web-auth/session/approve").isEmpty());

  host()->openDrawer();
  tap("Web Back Office");
  auto* d = dialog("WebBackOfficeDialog");
  ASSERT_TRUE(d);
  press(d, "Login with Token");  // empty: nothing
  EXPECT_TRUE(d->isVisible());
  // The spaces and the line break must be trimmed away before sending: the request carries just
  // "sess-123".
  d->findChild<QLineEdit*>("SessionTokenField")->setText("  sess-123\n");
  press(d, "Login with Token");
  ASSERT_TRUE(test::waitUntil([&] { return snack() == "Web Login Successful!"; }));
  const auto sent = backend.requestsTo("POST", "/api/web-auth/session/approve");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].json().toObject(), QJsonObject({{"token", "sess-123"}}));

  host()->openDrawer();
  tap("Web Back Office");
  d = dialog("WebBackOfficeDialog");
  d->findChild<QLineEdit*>("SessionTokenField")->setText("sess-old");
  press(d, "Login with Token");
  // The back end's own error text follows the prefix, so the cashier reads why it failed.
  ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Failed: "); }));
  EXPECT_EQ(snack(), "Failed: Session expired");

  // A scan that was cancelled sends nothing.
  host()->openDrawer();
  tap("Web Back Office");
  d = dialog("WebBackOfficeDialog");
  press(d, QStringLiteral("\U0001F4F7 Scan QR Code"));
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 2; }));
  nav->pop(CustomBarcodeScannerPage::kCancelled);
  QCoreApplication::processEvents();
  // Still the two from before, sess-123 and sess-old.
  EXPECT_EQ(backend.requestsTo("POST", "/api/web-auth/session/approve").size(), 2);
}

TEST_F(AppDrawerTest, LogoutWithNothingUnsentEndsOnSignIn) {
  prefs().setString("shop_token", "tok");
  // Stands for the shop's cached settings: a logout must drop them along with the sign-in, or the
  // next shop would start with them.
  prefs().setString("bs_enableGst", "x");
  open();
  unfoldAccount();
  tap("Logout");
  ASSERT_TRUE(test::waitUntil([&] { return onSignIn(); }));
  EXPECT_FALSE(prefs().contains("shop_token"));
  EXPECT_FALSE(prefs().contains("bs_enableGst"));
  EXPECT_EQ(snack(), "Logged out");
}

// Takes both ways out of the warning in turn. Cancel must leave the sign-in, the vault copy and
// the page as they were; Sync now has to deliver the bill before the logout goes through.
TEST_F(AppDrawerTest, LogoutWarnsAboutUnsentBillsAndSyncNowDeliversThemOnce) {
  prefs().setString("shop_token", "tok");
  queueBill("S-1");
  // Replies for the sync itself: the bill is accepted, the order list comes back empty and the log
  // entry is taken.
  backend.on("POST", "/api/orders", ScriptedResponse::json(201, QJsonObject{{"id", 9}}));
  backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{}));
  backend.on("POST", "/api/sync-log", ScriptedResponse::json(QJsonObject{}));
  open();
  unfoldAccount();
  tap("Logout");
  auto* d = dialog<AppDialog>("LogoutWarningDialog");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->text().contains("Unsent bills: 1")) << d->text().toStdString();
  test::saveShot(*d, QStringLiteral("pos-logout-warning"));
  press(d, "Cancel");
  QCoreApplication::processEvents();
  EXPECT_EQ(prefs().getString("shop_token", ""), "tok");
  EXPECT_EQ(OfflineVaultService::getAllVaultOrders().size(), 1);
  EXPECT_FALSE(onSignIn());

  host()->openDrawer();
  unfoldAccount();
  tap("Logout");
  d = dialog<AppDialog>("LogoutWarningDialog");
  ASSERT_TRUE(d);
  press(d, "Sync now");
  // The longer wait leaves room for the sync, which runs ahead of the logout.
  ASSERT_TRUE(test::waitUntil([&] { return onSignIn(); }, 15000));
  // The bill was stored in both the pending list and the vault, yet it must reach the back end
  // once.
  EXPECT_EQ(backend.requestsTo("POST", "/api/orders").size(), 1);
  EXPECT_FALSE(prefs().contains("shop_token"));
}

TEST_F(AppDrawerTest, LogoutAnywayKeepsTheBillsAsideAndLoginRunsTheSameWarning) {
  prefs().setString("shop_token", "tok");
  queueBill("A-1");
  open();
  unfoldAccount();
  tap("Login");  // another shop's sign-in starts with this shop's logout
  auto* d = dialog<AppDialog>("LogoutWarningDialog");
  ASSERT_TRUE(d);
  press(d, "Log out anyway");
  ASSERT_TRUE(test::waitUntil([&] { return onSignIn(); }));
  // The vault's files move into one new folder under vault_logged_out, so the bill survives on
  // disk while the live vault is empty for the next shop.
  const QStringList kept = QDir(dataPath("vault_logged_out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(QDir(dataPath("vault_logged_out/" + kept[0])).exists("order_A-1.json"));
  EXPECT_TRUE(OfflineVaultService::getAllVaultOrders().isEmpty());
  // Logging out anyway must not try to send the bill.
  EXPECT_TRUE(backend.requestsTo("POST", "/api/orders").isEmpty());
}

TEST_F(AppDrawerTest, TroubleshootingRestartsOnlyAfterYes) {
  int quits = 0;
  // Counts instead of quitting; the real quitter would end the test process.
  AutoUpdateService::instance().setQuitter([&] { ++quits; });
  open();
  tap("Troubleshooting");
  auto* d = dialog("TroubleshootDialog");
  ASSERT_TRUE(d);
  EXPECT_FALSE(host()->isDrawerOpen());
  press(d, "Cancel");
  EXPECT_EQ(quits, 0);
  // The pending flag is what asks for a new start after the quit, so Cancel must leave it unset as
  // well.
  EXPECT_FALSE(RestartRequest::pending());

  host()->openDrawer();
  tap("Troubleshooting");
  d = dialog("TroubleshootDialog");
  press(d, "Restart App Now");
  ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }));
  EXPECT_TRUE(RestartRequest::pending());
}

TEST_F(AppDrawerTest, UpdateDialogsShowTheirStates) {
  backend.on("GET", "/api/app-updates/latest", ScriptedResponse::json(QJsonObject{{"has_update", false}}));
  open();
  tap("App Update");
  auto* upToDate = dialog<AppDialog>("UpToDateDialog");
  ASSERT_TRUE(upToDate);
  EXPECT_TRUE(upToDate->text().endsWith("Current Version: v1.2.4 (Build 32)"));
  press(upToDate, "OK");

  // The download's dialog, as it looks part-way.
  WidgetUpdatePrompts prompts;
  auto progress = prompts.showProgress(nav.get());
  progress->setStatus("Downloading update... 42%", 0.42);
  auto* d = dialog("UpdateProgressDialog");
  ASSERT_TRUE(d);
  // Escape closes a plain QDialog, so this shows that the dialog holds out against it.
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_TRUE(progress->isShown());  // only the service closes it
  test::saveShot(*d, QStringLiteral("pos-update-progress"));
  // On to its last state, where it asks: what it shows moves nothing.
  test::KeptPlaces places(d);
  progress->setStatus("Verifying the download...", 0);
  places.look("verifying");
  // The answer arrives as a task, kept until a button is pressed. "Later" makes it false.
  auto asked = progress->askToOpen();
  QApplication::processEvents();
  places.look("verified, asking to open");
  test::saveShot(*d, QStringLiteral("pos-update-ask-to-open"));
  press(d, "Later");
  EXPECT_FALSE(test::runTask(std::move(asked)));
  EXPECT_EQ(places.moved(), QStringList());
  progress->close();
}

// A queued copy of each settings record the back end refuses for good (422)
// waits in the drawer, above the settings it came from, with the back end's
// words; no pass sends it on its own. Send again sends it; let go drops it.
// A lapsed sign-in (401) and a back end failing now (503) list nothing: the
// copy stays queued and the next pass tries it again.
TEST_F(AppDrawerTest, ASettingsRecordRefusedForGoodWaitsInTheDrawerForSendAgainOrLetGo) {
  struct Case {
    SettingsKind kind;
    const char* method;
    const char* path;
  };
  // Three kinds share PUT /api/app_settings, so the path alone can't tell them apart; the queued
  // text carries the record's type for that.
  const Case cases[] = {
      {SettingsKind::Business, "POST", "/api/settings.php"},
      {SettingsKind::General, "PUT", "/api/app_settings"},
      {SettingsKind::Receipt, "PUT", "/api/app_settings"},
      {SettingsKind::Permissions, "PUT", "/api/app_settings"},
      {SettingsKind::ShopProfile, "PUT", "/api/shops/me"},
  };
  backend.on("GET", "/api/settings.php",
             ScriptedResponse::json(QJsonObject{{"status", "success"}, {"settings", QJsonObject{}}}));
  for (const Case& k : cases) {
    const SettingsRoute& route = settingsRoute(k.kind);
    SCOPED_TRACE(route.type.toStdString());
    // Puts a copy where this record's queue lives, the secret store or the preferences, as its
    // route says. The queued() check below looks in the same place.
    const auto queueCopy = [&] {
      const QString copy = QStringLiteral(R"({"note":"queued %1"})").arg(route.type);
      ASSERT_TRUE(route.queueIsSecret ? SecretStore::instance()->write(route.pendingKey, copy)
                                      : prefs().setString(route.pendingKey, copy));
    };
    const auto queued = [&] {
      return route.queueIsSecret ? SecretStore::instance()->read(route.pendingKey).found()
                                 : prefs().contains(route.pendingKey);
    };
    // Counts since the last clearRequests(), so the numbers expected below depend on where that is
    // called.
    const auto tries = [&] { return backend.requestsTo(k.method, k.path).size(); };
    // Looked up on each use, because every round opens a new drawer with a panel of its own.
    const auto panel = [&] { return drawer()->findChild<NotDeliveredPanel*>("SettingsNotDelivered"); };
    const auto pass = [&] { test::runTask(syncPendingSettings(c())); };
    queueCopy();
    open();
    backend.clearRequests();

    // Each pass sends the copy exactly once and keeps it. The 503 round can send at all only
    // because the 401 before it did not set the copy aside.
    for (const int status : {401, 503}) {
      backend.on(k.method, k.path, ScriptedResponse::json(status, QJsonObject{{"error", "not now"}}));
      const qsizetype before = tries();
      pass();
      EXPECT_EQ(tries(), before + 1) << status;
      EXPECT_TRUE(queued()) << status;
      EXPECT_TRUE(not_delivered::all(kSettingsNotDeliveredQueue).isEmpty()) << status;
    }

    backend.on(k.method, k.path, ScriptedResponse::json(422, QJsonObject{{"error", "The shop is closed for edits"}}));
    backend.clearRequests();
    pass();
    // The second pass must skip the refused copy, so two passes make one try. The copy stays
    // queued all the same, since it is what Send again will send.
    pass();
    EXPECT_EQ(tries(), 1);
    EXPECT_TRUE(queued());
    ASSERT_TRUE(panel());
    ASSERT_TRUE(test::waitUntil([&] { return panel()->isVisible(); }));
    ASSERT_EQ(panel()->list()->model()->rowCount(), 1);
    EXPECT_TRUE(panel()->list()->model()->index(0, 0).data().toString().contains("The shop is closed for edits"));
    QTest::qWait(50);
    test::saveShot(*nav, QStringLiteral("pos-drawer-settings-refused-") + route.type);

    // The back end now accepts, but the copy moves only on the click. That makes try number 2, and
    // success empties the queue and hides the panel.
    backend.on(k.method, k.path, ScriptedResponse::json(QJsonObject{{"status", "success"}}));
    QTest::mouseClick(panel()->sendAgainButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !queued() && tries() == 2; }));
    EXPECT_TRUE(backend.requestsTo(k.method, k.path).last().body.contains("queued " + route.type.toUtf8()));
    EXPECT_FALSE(panel()->isVisible());

    // A new copy of the same record is refused in turn, which is try number 3, so that letting go
    // can be tested as well.
    queueCopy();
    backend.on(k.method, k.path, ScriptedResponse::json(422, QJsonObject{{"error", "Still closed"}}));
    pass();
    ASSERT_TRUE(test::waitUntil([&] { return panel()->isVisible(); }));
    QTest::mouseClick(panel()->letGoButton(), Qt::LeftButton);
    EXPECT_FALSE(queued());
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_TRUE(not_delivered::all(kSettingsNotDeliveredQueue).isEmpty());
    // With the copy dropped there is nothing left to deliver, so the record counts as delivered.
    EXPECT_TRUE(settingsRecord(c(), k.kind).isDelivered());
    pass();
    // Tries were one refused, one sent again and one refused again. The pass after letting go adds
    // none, so the total stays 3.
    EXPECT_EQ(tries(), 3);
  }

  // A refused copy waits for a person or for the next edit, which takes it along.
  prefs().setString(settingsRoute(SettingsKind::Business).pendingKey, R"({"taxSettings":"QUEUED"})");
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(422, QJsonObject{{"error", "Closed"}}));
  test::runTask(syncPendingSettings(c()));
  ASSERT_EQ(not_delivered::all(kSettingsNotDeliveredQueue).size(), 1);
  backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{{"status", "success"}}));
  // Forgets the refused try, so the first request found below is the one made by the edit.
  backend.clearRequests();
  auto& business = c().read(businessSettingsProvider);
  // Changes a different field from the queued one. The payload must then hold both, the queued
  // taxSettings and the new receiptIdPrefix, and its delivery also clears the refused entry from
  // the list.
  EXPECT_EQ(test::runTask(business.saveSettings(business.state().copyWith({.receiptIdPrefix = "NEW-0001"}))),
            std::nullopt);
  ASSERT_TRUE(test::waitUntil([&] { return settingsRecord(c(), SettingsKind::Business).isDelivered(); }));
  const QJsonObject sent = backend.requestsTo("POST", "/api/settings.php").value(0).json().toObject();
  EXPECT_EQ(sent.value("payload").toObject().value("taxSettings"), "QUEUED");
  EXPECT_EQ(sent.value("payload").toObject().value("receiptIdPrefix"), "NEW-0001");
  EXPECT_TRUE(not_delivered::all(kSettingsNotDeliveredQueue).isEmpty());
}

}  // namespace
}  // namespace tallimor
