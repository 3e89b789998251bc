/*
 * Drives the whole home screen as a person at the till would, with key and mouse events sent to a
 * shown window, and checks the pages, cart, messages and checkout that follow. The fixture scripts
 * a fake back end; a test then opens home on a fresh provider container, acts, and reads either
 * the providers or the widgets. Time between keys comes from a fixed clock that the helpers move,
 * because the gap decides whether keys are a scan. Anything a test wants in place at start-up,
 * such as permissions or replies, has to be set before open().
 */
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/today_screen.h"
#include "features/customers/screens/customers_screen.h"
#include "features/reports/screens/reports_screen.h"
#include "features/settings/screens/more_screen.h"
#include "features/shell/screens/home_screen.h"
#include "features/support_chat/providers/chat_provider.h"
#include "features/support_chat/screens/customer_chat_screen.h"
#include "features/support_chat/widgets/pulsing_chat_icon.h"
#include "features/task_manager/dialogs/task_manager_dialog.h"

#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/providers/language_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/count_badge.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_slider.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/providers/scan_providers.h"
#include "features/counter/screens/counter_screen.h"
#include "features/counter/screens/counter_screen/receipt_bottom_sheet.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/item_search_providers.h"
#include "features/products/providers/products_provider.h"
#include "features/shell/providers/navigation_providers.h"
#include "features/shell/screens/split_pos_view.h"
#include "support/app_test.h"
#include "support/bills.h"
#include "support/contrast.h"
#include "support/fake_backend.h"
#include "support/fake_barcode_scanner.h"
#include "support/log_capture.h"
#include "support/recording_click_sound.h"
#include "support/task_runner.h"

#include <QApplication>
#include <functional>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// The fixed tax of 5 and the inclusive mark in the notes come back on the cart line as
// taxPercentage 5 and isTaxInclusive true, which the first scan test checks.
QJsonObject product(int id, const char* name, double price, const char* barcode, int categoryId = 1) {
  return QJsonObject{{"id", id},          {"name", name},          {"price", price},
                     {"barcode", barcode}, {"category_id", categoryId}, {"tax_percentage", 5},
                     {"internal_notes", "[inclusive:true]"}};
}

// Owns the back end, clock, sound, container and window of one test. Members are declared in the
// order they depend on each other: destruction runs in reverse, so the window goes first, then the
// container it reads, and the back end last.
class HomeScreenTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    // The address must be in the environment before open() builds a container, whose providers
    // fetch from it.
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // The list is made for the lookups: the Milk barcode has spaces round it, Bread and Bread
    // Large share one code so the order decides, and Butter is in category 2, which the category
    // reply below doesn't hold.
    backend.on("GET", "/api/products", test::ScriptedResponse::json(QJsonArray{product(1, "Milk 1L", 60, " 8901234567890 "),
                                                       product(2, "Bread", 40, "ABC123"),
                                                       product(3, "Bread Large", 55, "ABC123"),
                                                       product(4, "Butter", 52, "5901234123457", 2)}));
    backend.on("GET", "/api/categories",
               test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Dairy"}}}));
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);
    sound = std::make_shared<test::RecordingClickSound>();
    ClickSound::setInstance(sound);
  }
  void TearDown() override {
    nav.reset();
    container.reset();
    ClickSound::setInstance(nullptr);
    test::FakeBarcodeScanner::reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  // Opens home in a window of the given size, with products loaded.
  HomeScreen& open(int width = 1300, int height = 800) {
    nav.reset();  // the screen goes before the state it watches
    container = std::make_unique<ProviderContainer>();
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new HomeScreen(*container, n); });
    nav->resize(width, height);
    nav->show();
    nav->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    // A scan looks codes up in the loaded products, so returning earlier would make the scan tests
    // depend on how fast the replies come.
    EXPECT_TRUE(test::waitUntil([&] {
      return c().read(productsProvider).state().hasData() && c().read(categoriesProvider).state().hasData();
    }));
    QCoreApplication::processEvents();
    return home();
  }
  // Index 0 is the root, so this still finds home while another screen lies on top. It needs the
  // root to be set.
  HomeScreen& home() { return *qobject_cast<HomeScreen*>(nav->widget(0)); }
  ProviderContainer& c() { return *container; }
  // The page the provider asks for; the slider may still be moving to it, so tests that care about
  // the view check pages() as well.
  int page() { return c().read(bottomNavIndexProvider).state(); }
  // Returns a copy, so call it again after each action to see the change.
  QList<CartItem> cart() { return c().read(cartProvider).state(); }
  QString snack() {
    SnackBar* s = SnackBar::current(nav.get());
    return s ? s->text() : QString();
  }

  // Keys go where a keyboard sends them: the focused widget, else the window.
  QWidget* target() { return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow(); }
  // The clock moves before the key goes down, so afterMs is the gap since the previous key. The
  // target is looked up per key, which follows the focus when a key moves it.
  void key(Qt::Key k, qint64 afterMs = 0, Qt::KeyboardModifiers mods = {}) {
    clock->advanceMs(afterMs);
    QTest::keyClick(target(), k, mods);
  }
  // Characters `gapMs` apart then Enter, as a scanner types them.
  void typeCode(const QString& text, qint64 gapMs, Qt::Key enter = Qt::Key_Return) {
    for (const QChar ch : text) {
      clock->advanceMs(gapMs);
      QTest::keyClick(target(), ch.toLatin1());
    }
    // The Enter keeps the same gap as the characters: 13 digits at 20 ms move the clock by 14 x 20
    // = 280 ms in all.
    key(enter, gapMs);
  }
  // The name doubles as the id, so repeated adds join one line: times 3 gives one line of quantity
  // 3. Each add is also a separate step for undo.
  void addToCart(const QString& name, double price, int times) {
    for (int i = 0; i < times; ++i) {
      CartItem line;
      line.id = name;
      line.name = name;
      line.price = price;
      c().read(cartProvider).addItem(line);
    }
  }
  // Writes the active role and a map such as {"Cashier": ["pos_billing"]}, replacing the grants
  // stored before. Call it before open(), which picks the start page from them.
  void allowOnly(const QString& role, const QStringList& features) {
    prefs().setString(QStringLiteral("active_role"), role);
    prefs().setString(QStringLiteral("role_permissions"),
                      QString::fromUtf8(QJsonDocument(QJsonObject{{role, QJsonArray::fromStringList(features)}}).toJson()));
  }
  QToolButton* tool(const char* name) { return home().findChild<QToolButton*>(QString::fromLatin1(name)); }
  // Relies on the items being found in page order, so the page constants serve as the index.
  QToolButton* navItem(int i) { return home().findChildren<QToolButton*>(QStringLiteral("BottomNavItem")).at(i); }
  void saveShot(QWidget& w, const char* name) {
    // Pictures are written only when the variable names a folder; an ordinary run leaves no files.
    const QString dir = qEnvironmentVariable("TALLIMOR_SHOTS_DIR");
    if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
  }

  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::shared_ptr<test::RecordingClickSound> sound;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
};

// Follows one scan from the keys to the cart line, the message and the beep, then the quiet time
// after it. A scanner ends its code with Enter, the same key that opens the checkout, so that
// Enter and those just after it must be swallowed.
TEST_F(HomeScreenTest, ScanAddsTheLineAndItsEnterNeverOpensTheCheckout) {
  open();
  c().read(combineModeProvider).set(false);
  addToCart(QStringLiteral("Tea"), 10, 1);
  ASSERT_EQ(page(), kCounterPage);
  typeCode(QStringLiteral("8901234567890"), 20);
  ASSERT_EQ(cart().size(), 2);
  // The newest line goes to the front: Tea was added first, yet Milk is first here.
  const CartItem line = cart().first();
  EXPECT_EQ(line.name, QStringLiteral("Milk 1L"));
  EXPECT_EQ(line.id, QStringLiteral("Milk 1L"));
  EXPECT_EQ(line.price, 60);
  EXPECT_EQ(line.taxPercentage, 5);
  EXPECT_TRUE(line.isTaxInclusive);
  EXPECT_FALSE(c().read(triggerReceiptProvider).state());
  EXPECT_EQ(snack(), QStringLiteral("Milk 1L added to cart!"));
  EXPECT_EQ(sound->plays, 1);

  // The same code again, with the keypad's Enter: one line of quantity 2.
  typeCode(QStringLiteral("8901234567890"), 20, Qt::Key_Enter);
  // Still two lines: the scan found the Milk line by its id and raised its quantity.
  ASSERT_EQ(cart().size(), 2);
  EXPECT_EQ(cart().first().quantity, 2);

  // Enters soon after the scan do nothing anywhere; at 800 ms they act.
  key(Qt::Key_Return, 500);
  EXPECT_FALSE(c().read(triggerReceiptProvider).state());
  // 500 + 299 = 799 ms since the scan, still quiet. The swallowed Enters don't start the wait
  // again, or the one at 800 ms would be lost too.
  key(Qt::Key_Return, 299);
  EXPECT_FALSE(c().read(triggerReceiptProvider).state());
  EXPECT_EQ(AppBottomSheet::current(nav.get()), nullptr);
  key(Qt::Key_Return, 1);  // 800 ms after the last scan: the counter on show opens the checkout
  EXPECT_TRUE(test::waitUntil([&] { return AppBottomSheet::current(nav.get()) != nullptr; }));
}

TEST_F(HomeScreenTest, UnknownCodesSayBarcodeNotFound) {
  // gap is the time between keys in ms: 20 counts as a scanner, 200 as a hand. Codes are compared
  // with their case, so abc123 doesn't find ABC123.
  struct Case { const char* what; QString code; qint64 gap; bool found; };
  const Case cases[] = {
      {"case differs", QStringLiteral("abc123"), 20, false},
      {"shared barcode: the first product", QStringLiteral("ABC123"), 20, true},
      {"typed slowly: no scan at all", QStringLiteral("ABC123"), 200, false},
  };
  open();
  for (const Case& k : cases) {
    SnackBar::hideCurrent(nav.get());
    c().read(cartProvider).clearCart();
    // Longer than the 800 ms quiet time after a scan, so the cases don't affect each other.
    clock->advanceMs(1000);
    // The keys on the till, not in the search (which takes a fast name as a search).
    home().setFocus();
    typeCode(k.code, k.gap);
    if (k.found) {
      ASSERT_EQ(cart().size(), 1) << k.what;
      EXPECT_EQ(cart().first().name, QStringLiteral("Bread")) << k.what;
    } else {
      EXPECT_TRUE(cart().isEmpty()) << k.what;
    }
    // A failed scan shows the code as it was read. The slow row expects no message at all, since
    // no lookup took place.
    if (k.gap == 20 && !k.found) EXPECT_EQ(snack(), QStringLiteral("Barcode not found: ") + k.code) << k.what;
    if (k.gap > 150) EXPECT_EQ(snack(), QString()) << k.what;
  }
}

TEST_F(HomeScreenTest, ProductsNotLoadedFindNothing) {
  backend.on("GET", "/api/products", test::ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  // The steps of open() are repeated here because open() waits for product data, which never comes
  // with a 500 reply.
  container = std::make_unique<ProviderContainer>();
  nav = std::make_unique<Navigator>();
  nav->setRoot([this](Navigator& n) { return new HomeScreen(*container, n); });
  nav->resize(1300, 800);
  nav->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
  // Called directly, with no keys. The message has the code without its spaces, so it is trimmed
  // even when nothing is found.
  home().handleBarcodeScanned(QStringLiteral(" 8901234567890 "));
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_EQ(snack(), QStringLiteral("Barcode not found: 8901234567890"));
}

TEST_F(HomeScreenTest, ScanOnItemsAtPhoneWidthGoesToCounterButStaysWhenCombined) {
  // 600 is below the 650 where a tablet begins, so there is no combined view although combine mode
  // is on by default, and the scan changes page.
  open(600, 800);
  c().read(bottomNavIndexProvider).setState(kItemsPage);
  typeCode(QStringLiteral("5901234123457"), 15);
  EXPECT_EQ(cart().size(), 1);
  EXPECT_EQ(page(), kCounterPage);
  EXPECT_EQ(home().pages()->currentPage(), kCounterPage);

  // Wide enough to combine: the cart is beside the items, so the same scan leaves the page alone.
  nav->resize(1300, 800);
  QCoreApplication::processEvents();
  c().read(bottomNavIndexProvider).setState(kItemsPage);
  clock->advanceMs(1000);
  typeCode(QStringLiteral("5901234123457"), 15);
  EXPECT_EQ(page(), kItemsPage);
}

TEST_F(HomeScreenTest, EnterOnCounterOpensTheCheckoutEvenWithAnEmptyCart) {
  open();
  // A fresh till has the keys in its search; its Enter with nothing typed
  // and nothing in the cart goes on to the till's shortcuts.
  EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == home().searchBox(); }));
  key(Qt::Key_Return, 1000);
  EXPECT_TRUE(c().read(triggerReceiptProvider).state());
  // From another page Enter comes back to Counter first.
  c().read(triggerReceiptProvider).setState(false);
  c().read(bottomNavIndexProvider).setState(kTodayPage);
  key(Qt::Key_Return, 1000);
  EXPECT_EQ(page(), kCounterPage);
  // The Enter was spent on changing page. It takes another one, on Counter, to raise the trigger.
  EXPECT_FALSE(c().read(triggerReceiptProvider).state());
}

// Two counters on screen make one bill: the customer of a bill resumed on the
// Items page reaches the checkout opened there, and no counter keeps it once
// that bill is done.
TEST_F(HomeScreenTest, CombinedCountersShareTheResumedCustomerAndTheNextBillStartsEmpty) {
  open();
  c().read(combineModeProvider).set(true);
  // The Counter page's counter is built first, the Items page's second.
  c().read(bottomNavIndexProvider).setState(kCounterPage);
  QCoreApplication::processEvents();
  c().read(bottomNavIndexProvider).setState(kItemsPage);
  QCoreApplication::processEvents();
  ASSERT_EQ(home().findChildren<CounterScreen*>().size(), 2);

  auto& holds = c().read(holdOrderProvider);
  CartItem tea;
  tea.id = QStringLiteral("Tea");
  tea.name = QStringLiteral("Tea");
  tea.price = 10;
  // A held bill names its customer after its table, as an online order parks it.
  holds.holdCart({tea}, QStringLiteral("T4 • Ravi (9845012345)"), QStringLiteral("9845012345"), 10);
  ASSERT_EQ(holds.state().size(), 1);
  holds.resumeOrder(holds.state().first().id, c().read(cartProvider), c());
  QCoreApplication::processEvents();
  // Only what stands between the bullet and the bracket is the customer's name; the table before
  // it and the phone after it must not reach the name fields.
  for (CounterScreen* counter : home().findChildren<CounterScreen*>()) {
    EXPECT_EQ(counter->customerFields().name, QStringLiteral("Ravi"));
    EXPECT_EQ(counter->customerFields().phone, QStringLiteral("9845012345"));
  }

  home().setFocus();
  key(Qt::Key_Return, 1000);
  ReceiptBottomSheet* sheet = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    // The sheet need not be below home in the widget tree, so all widgets are searched; hidden
    // ones are left out.
    for (QWidget* w : QApplication::allWidgets())
      if (auto* s = qobject_cast<ReceiptBottomSheet*>(w); s && s->isVisible()) sheet = s;
    return sheet != nullptr;
  }));
  EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("Ravi"));
  EXPECT_EQ(sheet->phoneField()->text(), QStringLiteral("9845012345"));

  QTest::mouseClick(sheet->modeChip(QStringLiteral("Cash")), Qt::LeftButton);
  // Closing may delete the sheet. The guarded pointer then turns null, where the plain one would
  // dangle, so it is taken before the click that closes the sheet.
  QPointer<ReceiptBottomSheet> shown(sheet);
  QTest::mouseClick(sheet->completeButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return shown.isNull() || !shown->isVisible(); }, 5000));
  for (CounterScreen* counter : home().findChildren<CounterScreen*>()) {
    EXPECT_EQ(counter->customerFields().name, QString());
    EXPECT_EQ(counter->customerFields().phone, QString());
  }
}

TEST_F(HomeScreenTest, CombinedPagesOpenOneCheckoutForOneEnter) {
  open();
  c().read(combineModeProvider).set(true);
  addToCart(QStringLiteral("Tea"), 10, 1);
  // Each combined page builds its own counter once it has been shown.
  c().read(bottomNavIndexProvider).setState(kItemsPage);
  QCoreApplication::processEvents();
  c().read(bottomNavIndexProvider).setState(kCounterPage);
  QCoreApplication::processEvents();
  ASSERT_EQ(home().findChildren<CounterScreen*>().size(), 2);
  home().setFocus();
  key(Qt::Key_Return, 1000);
  // The condition is never true, so this is a plain wait of 200 ms that lets a second sheet
  // appear, if both counters answered the one trigger.
  test::waitUntil([] { return false; }, 200);
  int sheets = 0;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QStringLiteral("CheckoutSheet") && w->isVisible()) ++sheets;
  EXPECT_EQ(sheets, 1);
  // The trigger is taken back once served; left at true it would be a request still open.
  EXPECT_FALSE(c().read(triggerReceiptProvider).state());
}

TEST_F(HomeScreenTest, ShortcutsUndoTabArrowsDelete) {
  open();
  c().read(combineModeProvider).set(false);
  // Two adds make one Tea line of quantity 2, and undo takes back one add at a time: 2 to 1 here,
  // then to an empty cart further down.
  addToCart(QStringLiteral("Tea"), 10, 2);
  key(Qt::Key_Z, 1000, Qt::ControlModifier);
  EXPECT_EQ(cart().first().quantity, 1);

  // Tab on a plain Counter page moves to Items and into the search box.
  key(Qt::Key_Tab, 1000);
  EXPECT_EQ(page(), kItemsPage);
  ASSERT_TRUE(test::waitUntil([&] { return home().searchBox()->hasFocus(); }));

  key(Qt::Key_Down, 10);
  key(Qt::Key_Down, 10);
  key(Qt::Key_Up, 10);
  // The triggers count presses and aren't flags, so two Downs in a row can be told apart: 2 Downs
  // and 1 Up give 2 and 1.
  EXPECT_EQ(c().read(itemSearchDownTriggerProvider).state(), 2);
  EXPECT_EQ(c().read(itemSearchUpTriggerProvider).state(), 1);
  home().setFocus();
  key(Qt::Key_Delete, 10);
  EXPECT_EQ(c().read(itemSearchDeleteTriggerProvider).state(), 1);
  // Undo works from the search box too.
  home().searchBox()->setFocus();
  key(Qt::Key_Z, 10, Qt::ControlModifier);
  EXPECT_TRUE(cart().isEmpty());
  // Escape empties the search.
  QTest::keyClicks(home().searchBox(), QStringLiteral("mil"));
  EXPECT_EQ(c().read(itemSearchQueryProvider).state(), QStringLiteral("mil"));
  key(Qt::Key_Escape, 10);
  EXPECT_EQ(home().searchBox()->text(), QString());
  EXPECT_EQ(c().read(itemSearchQueryProvider).state(), QString());
}

// Digits 10 ms apart look just like a scan, and the scan detection must not take them, their Enter
// or a record of them when another window has the focus.
TEST_F(HomeScreenTest, PasswordTypedFastInADialogOverHomeIsNoScanAndTheDialogGetsItsEnter) {
  open();
  test::LogCapture log;
  QDialog dialog(nav.get());
  auto* pin = new QLineEdit(&dialog);
  pin->setEchoMode(QLineEdit::Password);
  new QVBoxLayout(&dialog);
  dialog.layout()->addWidget(pin);
  QObject::connect(pin, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
  dialog.setModal(true);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  pin->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), pin);
  typeCode(QStringLiteral("739164"), 10);
  // Accept comes only from the field's Enter; had home kept that key, the result would still be
  // Rejected, the value a dialog starts with.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(pin->text(), QStringLiteral("739164"));
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_EQ(snack(), QString());
  EXPECT_FALSE(log.contains(QStringLiteral("739164")));
}

TEST_F(HomeScreenTest, TodayIsTheDayScreenAndItsSalesOpenThatDaysBills) {
  open();
  QTest::mouseClick(navItem(kTodayPage), Qt::LeftButton);
  ASSERT_EQ(page(), kTodayPage);
  auto* today = home().pages()->findChild<TodayScreen*>();
  ASSERT_TRUE(today);
  QWidget* sales = today->findChild<QLabel*>(QStringLiteral("SalesValue"))->parentWidget();
  QTest::mouseClick(sales, Qt::LeftButton);
  auto* bills = qobject_cast<BillsScreen*>(nav->top());
  ASSERT_TRUE(bills);
  EXPECT_EQ(bills->selectedDay(), today->selectedDate());
  EXPECT_EQ(bills->activeFilter(), QStringLiteral("All"));
}

TEST_F(HomeScreenTest, TheReportsPageWaitsForItsFirstVisitThenStays) {
  open();
  EXPECT_FALSE(home().pages()->findChild<ReportsScreen*>()) << "no report is worked out before anyone asks";
  QTest::mouseClick(navItem(kReportsPage), Qt::LeftButton);
  QPointer<ReportsScreen> reports = home().pages()->findChild<ReportsScreen*>();
  ASSERT_TRUE(reports);
  QTest::mouseClick(navItem(kCounterPage), Qt::LeftButton);
  QTest::mouseClick(navItem(kReportsPage), Qt::LeftButton);
  // Runs pending deleteLater calls now. Had leaving the page dropped it, the QPointer would be
  // null at the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(reports) << "the chosen period stays for the run";
}

TEST_F(HomeScreenTest, TheShellOpensTheManagementScreens) {
  open();
  QTest::mouseClick(navItem(kMorePage), Qt::LeftButton);
  ASSERT_EQ(page(), kMorePage);
  QPointer<MoreScreen> more = home().pages()->findChild<MoreScreen*>();
  ASSERT_TRUE(more);
  MoreTile* customers = nullptr;
  for (MoreTile* tile : more->findChildren<MoreTile*>())
    if (tile->subtitle() == QLatin1String("All Customers")) customers = tile;
  ASSERT_TRUE(customers);
  QTest::mouseClick(customers, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<CustomersScreen*>(nav->top()) != nullptr; }));
  nav->pop();
  // Leaving a screen can take a moment, so the test waits for home to be on top before clicking it
  // again.
  ASSERT_TRUE(test::waitUntil([&] { return nav->top() == &home(); }));

  // Each visit builds the page anew, so its counts are read again.
  QTest::mouseClick(navItem(kCounterPage), Qt::LeftButton);
  QTest::mouseClick(navItem(kMorePage), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(more.isNull());
  EXPECT_TRUE(home().pages()->findChild<MoreScreen*>());

  tool("ChatButton")->click();
  ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<CustomerChatScreen*>(nav->top()) != nullptr; }));
  nav->pop();
  ASSERT_TRUE(test::waitUntil([&] { return nav->top() == &home(); }));
  tool("TaskManagerButton")->click();
  EXPECT_TRUE(test::waitUntil([&] { return home().findChild<TaskManagerDialog*>() != nullptr; }));
}

// The More page pulls the settings, fetches its counts and keeps the bookings
// poll going for as long as it is built, so it is built only while shown.
// A back end that wants a new sign-in holds the bills on this device: the
// home screen says so until the back end takes them again.
TEST_F(HomeScreenTest, SignInNeededShowsWhileTheBackEndRefusesTheSignInAndGoesOnceItTakesTheBills) {
  prefs().setString(QStringLiteral("pending_orders"), test::queueText(QJsonArray{test::sampleBill(1)}));
  backend.on("POST", "/api/sync-log", test::ScriptedResponse::json(QJsonObject{}));
  backend.on("GET", "/api/orders", test::ScriptedResponse::json(QJsonArray{}));
  backend.on("POST", "/api/orders", test::ScriptedResponse::json(401, QJsonObject{{"error", "Unauthenticated"}}));
  open();
  auto* note = home().findChild<QLabel*>(QStringLiteral("SignInNeededNote"));
  ASSERT_TRUE(note);
  EXPECT_FALSE(note->isVisible());

  SyncService& sync = c().read(syncServiceProvider);
  // One step is run to its end by hand, so the note can be checked right after the 401 without
  // waiting.
  test::runTask(sync.runStep(QStringLiteral("pending_orders")));
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "Sign-in needed: changes wait on this device until you sign in again.");
  // One request only: the refused bill isn't sent again within the step.
  EXPECT_EQ(backend.requestsTo("POST", "/api/orders").size(), 1);

  // The new reply replaces the 401. The same bill is then taken, its entry leaves the stored queue
  // and the note goes.
  backend.on("POST", "/api/orders", test::ScriptedResponse::json(201, QJsonObject{{"id", 501}}));
  test::runTask(sync.runStep(QStringLiteral("pending_orders")));
  EXPECT_FALSE(note->isVisible());
  EXPECT_TRUE(QJsonDocument::fromJson(prefs().getString(QStringLiteral("pending_orders"), QString()).toUtf8())
                  .array()
                  .isEmpty());
  EXPECT_TRUE(test::waitUntil([&] { return !sync.isSyncingOrders(); }));
}

TEST_F(HomeScreenTest, TheMorePageIsBuiltOnlyWhileItIsShown) {
  open();
  EXPECT_FALSE(home().pages()->findChild<MoreScreen*>());

  QTest::mouseClick(navItem(kMorePage), Qt::LeftButton);
  ASSERT_TRUE(home().pages()->findChild<MoreScreen*>());

  QTest::mouseClick(navItem(kCounterPage), Qt::LeftButton);
  // The page is removed by a deferred delete, so each round of the wait delivers those deletes
  // before it looks.
  EXPECT_TRUE(test::waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !home().pages()->findChild<MoreScreen*>();
  }));
}

TEST_F(HomeScreenTest, TheChecklistIsFetchedOnlyOnceTheTaskManagerButtonAppears) {
  prefs().setBool(QStringLiteral("layout_enableTaskManager"), false);
  open();
  // Time for an unwanted request to reach the back end; checked at once, the list could be empty
  // in either case.
  QTest::qWait(100);
  EXPECT_FALSE(tool("TaskManagerButton")->isVisible());
  EXPECT_TRUE(backend.requestsTo("GET", "/api/task-manager").isEmpty());

  LayoutSettingsModel::Toggles tasks;
  tasks.enableTaskManager = true;
  c().read(layoutSettingsProvider).updateToggle(tasks);
  EXPECT_TRUE(tool("TaskManagerButton")->isVisible());
  EXPECT_TRUE(test::waitUntil([&] { return backend.requestsTo("GET", "/api/task-manager").size() == 1; }));
}

TEST_F(HomeScreenTest, TheChatButtonPulsesOnLightPagesAndShowsADotOnTheMorePage) {
  QJsonArray messages;
  // Twelve unread answers, more than one digit can show, so the badge reads 9+.
  for (int i = 1; i <= 12; ++i)
    messages.append(QJsonObject{{"id", QString::number(i)}, {"sender", "admin"}, {"message_text", "answer"},
                                {"created_at", "2026-12-14T09:00:00Z"}});
  backend.on("GET", "/api/support/me",
             test::ScriptedResponse::json(QJsonObject{{"ticket_status", "open"}, {"messages", messages}}));
  open();
  ASSERT_TRUE(test::waitUntil([&] { return c().read(chatProvider).state().hasUnread; }));
  QCoreApplication::processEvents();
  auto* pulsing = home().findChild<PulsingChatIcon*>(QStringLiteral("ChatIcon"));
  auto* plain = home().findChild<QLabel*>(QStringLiteral("PlainChatIcon"));
  auto* dot = home().findChild<QLabel*>(QStringLiteral("ChatUnreadDot"));
  ASSERT_TRUE(pulsing && plain && dot);
  EXPECT_TRUE(pulsing->isVisible());
  EXPECT_FALSE(plain->isVisible());
  EXPECT_TRUE(pulsing->isPulsing());
  EXPECT_EQ(pulsing->badgeText(), QStringLiteral("9+"));

  QTest::mouseClick(navItem(kMorePage), Qt::LeftButton);
  ASSERT_EQ(page(), kMorePage);
  // One of the two icons is on show at a time. The More page has the dark bar, where the plain
  // icon with its dot takes the place of the pulsing one.
  EXPECT_FALSE(pulsing->isVisible());
  EXPECT_TRUE(plain->isVisible());
  EXPECT_TRUE(dot->isVisible());
  saveShot(*nav, "home_more_chat_dot.png");

  // Read in the chat: the dot goes.
  c().read(chatProvider).markAsRead();
  QCoreApplication::processEvents();
  EXPECT_FALSE(dot->isVisible());
  EXPECT_TRUE(plain->isVisible());
}

TEST_F(HomeScreenTest, PagesRefusedWithoutPermissionStayPutWhetherTappedOrDragged) {
  allowOnly(QStringLiteral("Cashier"), {QStringLiteral("pos_billing"), QStringLiteral("today_collection")});
  open();
  QTest::mouseClick(navItem(kReportsPage), Qt::LeftButton);
  EXPECT_EQ(page(), kCounterPage);
  EXPECT_EQ(snack(), QStringLiteral("You do not have permission to access this tool."));
  // A click checks a checkable button by itself, so the refusal has to leave the mark on the
  // current page.
  EXPECT_TRUE(navItem(kCounterPage)->isChecked());

  // Today is allowed: a drag to the right lands there.
  PageSlider* slider = home().pages();
  // Dragging right brings in the page on the left: from Counter that is Today, from Today it is
  // Reports. The pull is 700 - 200 = 500 px.
  const int y = slider->height() / 2;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(200, y));
  QTest::mouseMove(slider, QPoint(700, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(700, y));
  EXPECT_EQ(page(), kTodayPage);
  // A second drag before the first has settled would start from some position between two pages.
  ASSERT_TRUE(test::waitUntil([&] { return !slider->isAnimating(); }));
  // Reports is not: the pages spring back to Today.
  SnackBar::hideCurrent(nav.get());
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(200, y));
  QTest::mouseMove(slider, QPoint(700, y));
  // Today rests at 1.0, so a lower value shows that the pages do follow the drag toward Reports
  // before they are sent back.
  EXPECT_LT(slider->position(), 1.0);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(700, y));
  EXPECT_EQ(page(), kTodayPage);
  EXPECT_EQ(snack(), QStringLiteral("You do not have permission to access this tool."));
  ASSERT_TRUE(test::waitUntil([&] { return !slider->isAnimating(); }));
  EXPECT_EQ(slider->position(), 1.0);
}

TEST_F(HomeScreenTest, ARoleThatMayNotBillStartsOnItsFirstPermittedPage) {
  struct Case { QStringList features; int start; };
  // Counter comes first when billing is granted, even beside reports. Without it Today is
  // preferred to Items, and More, which needs no grant, is what is left for a role with nothing.
  const Case cases[] = {
      {{QStringLiteral("inventory"), QStringLiteral("today_collection")}, kTodayPage},
      {{QStringLiteral("inventory")}, kItemsPage},
      {{}, kMorePage},
      {{QStringLiteral("pos_billing"), QStringLiteral("reports")}, kCounterPage},
  };
  for (const Case& k : cases) {
    allowOnly(QStringLiteral("Waiter"), k.features);
    open();
    EXPECT_EQ(page(), k.start) << k.features.join(',').toStdString();
    EXPECT_EQ(home().pages()->currentPage(), k.start);
    EXPECT_EQ(home().appBar()->note(), k.start == kMorePage ? QString() : QStringLiteral("(Waiter)"));
  }
}

// Billing has one gate, whichever way a person tries to reach the cart or the
// Counter: a role allowed only Today stays on Today with an empty cart.
TEST_F(HomeScreenTest, ARoleThatMayNotBillReachesNeitherTheCounterNorTheCartAnyWay) {
  test::FakeBarcodeScanner::install(true);
  allowOnly(QStringLiteral("Viewer"), {QStringLiteral("today_collection")});
  open();
  ASSERT_EQ(page(), kTodayPage);
  const QString refusal = QStringLiteral("You do not have permission to access this tool.");
  struct Way {
    const char* name;
    std::function<void()> act;
  };
  // Each way is a separate action run from Today. The last but one sets the provider directly, so
  // the gate can't sit in the buttons or key handling alone: the index itself has to be turned
  // back.
  const Way ways[] = {
      {"Enter", [&] { key(Qt::Key_Return, 1000); }},
      {"keypad Enter", [&] { key(Qt::Key_Enter, 1000); }},
      {"Tab", [&] { key(Qt::Key_Tab, 1000); }},
      {"wedge scan", [&] { typeCode(QStringLiteral("8901234567890"), 20); }},
      {"code in the search box",
       [&] {
         clock->advanceMs(1000);
         QLineEdit* search = home().findChild<QLineEdit*>(QStringLiteral("HomeSearch"));
         search->setFocus();
         for (const QChar ch : QStringLiteral("ABC123")) {
           clock->advanceMs(200);  // typed by hand, not by a scanner
           QTest::keyClick(search, ch.toLatin1());
         }
         key(Qt::Key_Return, 200);
         search->clear();
       }},
      {"camera",
       [&] {
         QTest::mouseClick(home().findChild<QToolButton*>(QStringLiteral("CameraButton")), Qt::LeftButton);
         // An ASSERT inside a lambda ends only that lambda; the checks in the loop below still run
         // for this way.
         ASSERT_EQ(nav->count(), 2);
         test::FakeBarcodeScanner::last->read(QStringLiteral("5901234123457"));
         ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
         QCoreApplication::processEvents();
       }},
      {"tap on Counter", [&] { QTest::mouseClick(navItem(kCounterPage), Qt::LeftButton); }},
      {"page set elsewhere", [&] { c().read(bottomNavIndexProvider).setState(kCounterPage); }},
      {"undo", [&] { key(Qt::Key_Z, 1000, Qt::ControlModifier); }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    SnackBar::hideCurrent(nav.get());
    w.act();
    EXPECT_EQ(page(), kTodayPage);
    EXPECT_TRUE(cart().isEmpty());
    EXPECT_FALSE(c().read(triggerReceiptProvider).state());
    EXPECT_EQ(AppBottomSheet::current(nav.get()), nullptr);
  }
  // The loop clears the message each time and judges only the state; one more scan shows that the
  // refusal is also said.
  typeCode(QStringLiteral("8901234567890"), 20);
  EXPECT_EQ(snack(), refusal);
}

TEST_F(HomeScreenTest, TheCombinedViewGivesNoCartOrCheckoutToARoleThatMayNotBill) {
  allowOnly(QStringLiteral("Stock Keeper"), {QStringLiteral("inventory")});
  open();
  // Set by hand and at a combining width, so only the missing billing grant can keep the split
  // view away.
  c().read(combineModeProvider).set(true);
  QCoreApplication::processEvents();
  ASSERT_EQ(page(), kItemsPage);
  EXPECT_EQ(home().findChild<SplitPOSView*>(), nullptr);
}

TEST_F(HomeScreenTest, APermissionWithdrawnWhileItsPageIsShownSendsHomeToAPermittedPage) {
  allowOnly(QStringLiteral("Cashier"), {QStringLiteral("pos_billing"), QStringLiteral("today_collection")});
  open();
  ASSERT_EQ(page(), kCounterPage);
  auto& permissions = c().read(permissionsProvider);
  ASSERT_EQ(test::runTask(permissions.setRoleFeature(QStringLiteral("Cashier"), QStringLiteral("pos_billing"), false)),
            std::nullopt);
  EXPECT_TRUE(test::waitUntil([&] { return page() == kTodayPage; }));
  EXPECT_TRUE(test::waitUntil([&] { return home().pages()->currentPage() == kTodayPage && !home().pages()->isAnimating(); }));
}

TEST_F(HomeScreenTest, WidthsDecideDashboardToggleAndPanel) {
  struct Case { int width; bool whiteToggle, moreToggle, panel; int panelWidth; };
  // Limits the rows show: the panel is absent at 1100, though that is already a desktop width, and
  // present at 1180. There the toggle is offered on More but not on Counter, which has it by 1300.
  // The panel widens from 315 to 340 by 1400 and to 380 by 1700.
  const Case cases[] = {
      {1180, false, true, true, 315},
      {1300, true, true, true, 315},
      {1400, true, true, true, 340},
      {1700, true, true, true, 380},
      {1100, false, false, false, 0},
      {900, false, false, false, 0},
  };
  open();
  for (const Case& k : cases) {
    nav->resize(k.width, 800);
    QCoreApplication::processEvents();
    // The round before ended on More, so Counter has to be set again before its bar is checked.
    c().read(bottomNavIndexProvider).setState(kCounterPage);
    EXPECT_EQ(tool("DashboardToggle")->isVisible(), k.whiteToggle) << k.width;
    EXPECT_EQ(home().rightPanel()->isVisible(), k.panel) << k.width;
    if (k.panel) EXPECT_EQ(home().rightPanel()->width(), k.panelWidth) << k.width;
    c().read(bottomNavIndexProvider).setState(kMorePage);
    EXPECT_EQ(tool("DashboardToggle")->isVisible(), k.moreToggle) << k.width;
    EXPECT_TRUE(home().appBar()->isDark());
    EXPECT_FALSE(tool("SyncButton")->isVisible());
  }
  // Hiding the panel from the toggle.
  nav->resize(1300, 800);
  c().read(bottomNavIndexProvider).setState(kCounterPage);
  QTest::mouseClick(tool("DashboardToggle"), Qt::LeftButton);
  EXPECT_FALSE(home().rightPanel()->isVisible());
}

TEST_F(HomeScreenTest, WholesaleLayoutHidesTheDashboardAndLanguageRelabelsLive) {
  open();
  c().read(layoutSettingsProvider).setPreset(QStringLiteral("B2B"));
  EXPECT_FALSE(tool("DashboardToggle")->isVisible());
  EXPECT_FALSE(home().rightPanel()->isVisible());
  EXPECT_TRUE(tool("TaskManagerButton")->isVisible());
  // The preset takes the dashboard away but leaves the task button, which has its own toggle and
  // is switched off separately.
  LayoutSettingsModel::Toggles noTasks;
  noTasks.enableTaskManager = false;
  c().read(layoutSettingsProvider).updateToggle(noTasks);
  EXPECT_FALSE(tool("TaskManagerButton")->isVisible());

  EXPECT_TRUE(navItem(kCounterPage)->text().endsWith(QStringLiteral("Counter")));
  // Nothing is reopened: the labels and the placeholder must follow the provider while home is
  // shown.
  c().read(languageProvider).changeLanguage(QStringLiteral("Deutsche"));
  EXPECT_TRUE(navItem(kCounterPage)->text().endsWith(QStringLiteral("Kasse")));
  EXPECT_TRUE(navItem(kReportsPage)->text().endsWith(QStringLiteral("Berichte")));
  EXPECT_EQ(home().searchBox()->placeholderText(), QStringLiteral("Ich möchte verkaufen..."));
}

TEST_F(HomeScreenTest, CounterBadgeSumsQuantities) {
  open();
  auto* badge = navItem(kCounterPage)->findChild<CountBadge*>();
  ASSERT_TRUE(badge);
  EXPECT_FALSE(badge->isVisible());
  addToCart(QStringLiteral("Tea"), 10, 2);
  addToCart(QStringLiteral("Cake"), 30, 3);
  // The badge sums quantities and not lines: 2 + 3 = 5, then 5 + 7 = 12. Unlike the chat badge it
  // shows more than one digit.
  EXPECT_EQ(badge->text(), QStringLiteral("5"));
  addToCart(QStringLiteral("Bun"), 5, 7);
  EXPECT_EQ(badge->text(), QStringLiteral("12"));
}

TEST_F(HomeScreenTest, CameraCodeIsLookedUpAndCancelAddsNothing) {
  test::FakeBarcodeScanner::install(true);
  open();
  c().read(bottomNavIndexProvider).setState(kItemsPage);
  QTest::mouseClick(home().findChild<QToolButton*>(QStringLiteral("CameraButton")), Qt::LeftButton);
  ASSERT_EQ(nav->count(), 2);
  // The padded code still finds Butter, as the spaces are removed before the lookup.
  test::FakeBarcodeScanner::last->read(QStringLiteral(" 5901234123457 "));
  ASSERT_TRUE(test::waitUntil([&] { return cart().size() == 1; }));
  EXPECT_EQ(cart().first().name, QStringLiteral("Butter"));

  QTest::mouseClick(home().findChild<QToolButton*>(QStringLiteral("CameraButton")), Qt::LeftButton);
  QTest::mouseClick(nav->top()->findChild<QToolButton*>(QStringLiteral("BackButton")), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  EXPECT_EQ(cart().first().quantity, 1);
}

TEST_F(HomeScreenTest, SilentMachineLogsTheBeepAndGoesOn) {
  // The fake reports a failed beep. The sale must not depend on it: the line is added and the
  // failure goes to the log.
  sound->error = QStringLiteral("no audio output device");
  open();
  test::LogCapture log;
  typeCode(QStringLiteral("5901234123457"), 20);
  EXPECT_EQ(cart().size(), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("Error playing beep: no audio output device")));
}

// At the till every button a finger may need is 40 px each way; a glyph is
// named for the pointer and the screen reader; the dashboard's title beside
// the cart reads on its dark page.
TEST_F(HomeScreenTest, TillTargetsAreAFingerWideAndGlyphsAreNamed) {
  open(1300, 800);
  addToCart(QStringLiteral("Tea"), 10, 2);
  c().read(bottomNavIndexProvider).setState(kCounterPage);
  ASSERT_TRUE(test::waitUntil([&] { return !home().pages()->isAnimating(); }));
  QCoreApplication::processEvents();
  saveShot(*nav, "pos-home-counter.png");
  int checked = 0;
  for (QToolButton* b : home().appBar()->findChildren<QToolButton*>()) {
    if (!b->isVisible()) continue;
    ++checked;
    EXPECT_GE(b->width(), 40) << b->objectName().toStdString();
    EXPECT_GE(b->height(), 40) << b->objectName().toStdString();
    EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
    EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
  }
  // Hidden buttons are skipped, so this count makes sure the loop has checked something.
  EXPECT_GE(checked, 3);
  for (const char* name : {"cart_minus_Tea", "cart_plus_Tea"}) {
    auto* b = home().findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(b && b->isVisible()) << name;
    EXPECT_GE(b->width(), 40) << name;
    EXPECT_GE(b->height(), 40) << name;
    EXPECT_FALSE(b->accessibleName().isEmpty()) << name;
  }
  QWidget* panel = home().rightPanel();
  ASSERT_TRUE(panel->isVisible());
  auto* title = panel->findChild<QLabel*>(QStringLiteral("dashboardTitle"));
  ASSERT_TRUE(title);
  const QImage shot = panel->grab().toImage();
  const QRect r(title->mapTo(panel, QPoint(0, 0)), title->size());
  // The background is sampled 2 px in from the right edge at mid height, a spot that must be free
  // of letters for the contrast to mean anything.
  const QColor page = shot.pixelColor(r.right() - 2, r.center().y());
  EXPECT_GE(test::strongestContrast(shot, r, page), 4.5) << page.name().toStdString();
}

// Sets a shop name, a role and a filled cart for a picture of the Items page. Without a picture
// folder it checks only that home opens and the pages come to rest.
TEST_F(HomeScreenTest, Gallery) {
  prefs().setString(QStringLiteral("rs_businessName"), QStringLiteral("Corner Bakery"));
  allowOnly(QStringLiteral("Cashier"), {QStringLiteral("pos_billing"), QStringLiteral("inventory")});
  open(1300, 800);
  addToCart(QStringLiteral("Tea"), 10, 2);
  addToCart(QStringLiteral("Cake"), 30, 3);
  c().read(bottomNavIndexProvider).setState(kItemsPage);
  ASSERT_TRUE(test::waitUntil([&] { return !home().pages()->isAnimating(); }));
  saveShot(*nav, "pos-home-items.png");
}

}  // namespace
}  // namespace tallimor
