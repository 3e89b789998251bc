/*
 * Drives the checkout sheet with key and mouse events against a fake back end and a clock that the
 * tests move by hand. The fixture puts one cake of 987.50 in the cart and shows the counter, and
 * open() then presses Enter there to bring up the sheet. From that point a test changes fields,
 * modes or provider state, and reads the result from the widgets, the billCompleted signal or the
 * stored queue of pending orders. Provider state is put in place before open() wherever the sheet
 * takes its first values from it. Pauses between keys and presses are made by advancing the clock,
 * while waitUntil covers what really happens later, such as replies, focus and closing.
 */
#include "features/counter/screens/counter_screen/receipt_bottom_sheet.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include "core/network/api_client.h"
#include "core/network/connection_status.h"
#include "core/platform/clock.h"
#include "core/platform/host_resolver.h"
#include "core/providers/business_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/screens/counter_screen.h"
#include "features/customers/providers/customer_provider.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/providers/wallet_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/screen_rules.h"
#include "support/screen_shots.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>

namespace tallimor {
namespace {

// Each test gets its own back end, container and window, so provider state does not carry over.
// What lives outside them, in static services and stored settings, has to be reset in SetUp.
class ReceiptBottomSheetTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    // The address goes into the environment before the container and the window exist, so whatever
    // reads it while being built already gets the fake back end. TearDown removes it again.
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
    OrderUploads::instance().resetForTesting();
    // The reset is a static call because the memory of having shown the alert outlives a single
    // sheet. Left over from an earlier test, it would silence the alert that the reused-number
    // test waits for.
    ReceiptBottomSheet::resetReusedSequenceAlertForTesting();
    // Order requests are dropped rather than answered, so a new bill has to complete without a
    // reply from the server. The edit test adds its own PUT answer.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("POST", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("GET", "/api/wallet", test::ScriptedResponse::json(QJsonArray{}));
    // Time stands still unless a test calls advanceMs. The date matters too: the orders that count
    // as another day's are stamped 12 and 13 December, just before this one.
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);

    container = std::make_unique<ProviderContainer>();
    // The override has to come before the first read of connectionStatusProvider, so that nothing
    // created by that read can pick up the real resolver.
    container->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<test::ScriptedHostResolver>());
    auto& status = container->read(connectionStatusProvider);
    // After this the connection state is what a test sets by hand: offline for every test at the
    // start, and online where the regular bill numbers are wanted.
    status.dispose();
    status.setState(ConnectionDotStatus::offline);
    // The cart is filled before the counter is built, so Enter finds something to bill.
    container->read(cartProvider).restoreCart({plumCake()});

    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new CounterScreen(*container, n); });
    nav->resize(760, 1000);
    nav->show();
    nav->activateWindow();
    // Keyboard focus needs an active window, and several tests wait on hasFocus(). Stopping here
    // gives one clear failure instead of many odd ones later.
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    clock->advanceMs(5000);  // well past any scan guard
  }
  // The order counts. An open sheet is finished first and its closing events are run, then the
  // window goes, and the container last, because the counter screen was built with a reference to
  // it.
  void TearDown() override {
    if (auto* s = sheet()) s->finish({});
    QCoreApplication::processEvents();
    nav.reset();
    container.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  // The price carries an odd half so that paise show up in totals, change and balances. Most
  // expected amounts below are worked out from 987.50.
  static CartItem plumCake() {
    CartItem cake;
    cake.id = QStringLiteral("p-1");
    cake.name = QStringLiteral("Plum Cake");
    cake.price = 987.5;
    return cake;
  }
  // The root that SetUp installed sits at index 0, so this reaches the counter even while a
  // receipt or another page lies above it.
  CounterScreen& counter() { return *qobject_cast<CounterScreen*>(nav->widget(0)); }
  // Gives null both when no sheet is open and when the window is already gone, so waiting for null
  // is how the tests detect that the sheet has closed.
  ReceiptBottomSheet* sheet() { return nav ? nav->findChild<ReceiptBottomSheet*>() : nullptr; }
  // The cashier's Enter on the counter opens the sheet.
  ReceiptBottomSheet& open() {
    // The key goes straight to the counter, so the result does not depend on which child has
    // focus. The reference returned is good only until the sheet closes; after that, a test has to
    // call open() again.
    QTest::keyClick(&counter(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    QApplication::setActiveWindow(sheet());
    return *sheet();
  }
  // Sends a bare key press, with no release, and handles it before returning. The target is named
  // by the caller, so arrows can go to the sheet itself and scanned characters to a button. The
  // text must be passed for characters, as a line edit inserts the text and not the key code.
  void key(QWidget* to, Qt::Key k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
  }
  // Reads the stored queue and not the notifier's state, so it shows what was really written. A
  // key that was never stored falls back to "[]" and gives an empty array.
  QJsonArray queued() {
    return QJsonDocument::fromJson(prefs().getString(OrdersNotifier::kPendingOrdersKey, "[]").toUtf8()).array();
  }
  // Looks the alert up afresh each time. The tests wait for it to appear and then for null, since
  // closing it takes a moment.
  AppDialog* refusal() { return nav->findChild<AppDialog*>(QStringLiteral("CheckoutRefusal")); }
  // Copies the present settings, changes the one field and writes them back, so the other settings
  // stay as they were. Call it before open(), as the tests here do.
  void offerModes(const QString& modes) {
    BusinessSettingsModel m = container->read(businessSettingsProvider).state();
    m.paymentModeSettings = modes;
    container->read(businessSettingsProvider).setState(m);
  }

  // Members are destroyed in reverse order, so the window goes before the container and the back
  // end goes last, even if TearDown has not reset them.
  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
};

// Follows a cash sale from the note buttons to the receipt: the sheet reports the bill and closes,
// the order waits in the queue, and the counter does the rest.
TEST_F(ReceiptBottomSheetTest, CashWithNotesThenEnterSavesTheBillAndHandsItOn) {
  ReceiptBottomSheet& s = open();
  EXPECT_EQ(s.paymentMode(), QStringLiteral("Cash"));
  // The spy must be attached before Enter is pressed, as it does not see signals sent earlier.
  QSignalSpy completed(&s, &ReceiptBottomSheet::billCompleted);
  // Each press adds to the field: 500 + 500 + 20 = 1020. Against a bill of 987.50 that leaves
  // 32.50 to return.
  for (const char* note : {"Note500", "Note500", "Note20"})
    QTest::mouseClick(s.findChild<QPushButton*>(QString::fromLatin1(note)), Qt::LeftButton);
  EXPECT_EQ(s.cashField()->text(), QStringLiteral("1020"));
  ASSERT_TRUE(s.changeLine()->isVisible());
  EXPECT_TRUE(s.changeLine()->text().endsWith(QStringLiteral("32.50"))) << s.changeLine()->text().toStdString();
  // 120.4 and a 100 note: whole money in the field.
  s.cashField()->setText(QStringLiteral("120.4"));
  // 120.4 + 100 is 220.4, and the field keeps 220. That is below 987.50, so there is no change to
  // show and the line hides.
  QTest::mouseClick(s.findChild<QPushButton*>(QStringLiteral("Note100")), Qt::LeftButton);
  EXPECT_EQ(s.cashField()->text(), QStringLiteral("220"));
  EXPECT_FALSE(s.changeLine()->isVisible());
  s.cashField()->setText(QStringLiteral("1020"));
  test::saveShot(s, QStringLiteral("checkout_sheet_cash"));

  QTest::keyClick(s.cashField(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return completed.count() == 1; }));
  // The bill is copied out of the signal's arguments, so it can still be read once the sheet is
  // gone.
  const CompletedBill bill = completed.at(0).at(0).value<CompletedBill>();
  // This is the form of number given while the connection is offline. The test that goes online
  // gets numbers such as "ZT-0002".
  EXPECT_EQ(bill.number, QStringLiteral("ZT-EST001"));
  EXPECT_EQ(bill.payment.cashReceived, 1020.0);
  EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; })) << "the sheet closes once the bill is saved";
  // Exactly one entry: the order was stored for later sending, and Enter did not save it twice.
  ASSERT_EQ(queued().size(), 1);
  EXPECT_EQ(queued().at(0).toObject().value("order_number").toString(), QStringLiteral("ZT-EST001"));
  // The sheet itself leaves the cart alone; the counter that opened it runs
  // the bill's effects, which clear it for the next customer.
  EXPECT_TRUE(test::waitUntil([&] { return container->read(cartProvider).state().isEmpty(); }));
  // After the success overlay, the bill's receipt is on screen.
  EXPECT_TRUE(test::waitUntil([&] { return nav->findChild<ReceiptScreen*>() != nullptr; }, 10000));
}

TEST_F(ReceiptBottomSheetTest, ArrowsStepThroughTheModesAndStopAtTheEnds) {
  // The settings must change before the sheet opens. Wallet is left out of the string on purpose,
  // since the sheet is expected to add it at the end.
  container->read(businessSettingsProvider).setState([&] {
    BusinessSettingsModel m = container->read(businessSettingsProvider).state();
    m.paymentModeSettings = QStringLiteral("Cash, UPI, Credit");
    return m;
  }());
  ReceiptBottomSheet& s = open();
  ASSERT_EQ(s.offeredModes(), (QStringList{"Cash", "UPI", "Credit", "Wallet"}));
  // Left on the first mode stays on Cash, three Rights reach Wallet, a fourth stays there, and
  // Left goes back to Credit. Wrapping round at either end would break the first or the fifth
  // step.
  struct Step {
    Qt::Key key;
    const char* mode;
  } steps[] = {{Qt::Key_Left, "Cash"},  {Qt::Key_Right, "UPI"},    {Qt::Key_Right, "Credit"},
               {Qt::Key_Right, "Wallet"}, {Qt::Key_Right, "Wallet"}, {Qt::Key_Left, "Credit"}};
  for (const Step& st : steps) {
    // The arrow goes to the sheet and not to a field, where it would move the text cursor.
    key(&s, st.key);
    EXPECT_EQ(s.paymentMode(), QString::fromLatin1(st.mode)) << st.mode;
    EXPECT_TRUE(s.modeChip(QString::fromLatin1(st.mode))->isChecked()) << st.mode;
  }
  // Unchecking the chosen chip brings the default back.
  QTest::mouseClick(s.modeChip(QStringLiteral("Credit")), Qt::LeftButton);
  // A mode is always needed to complete a bill, so unchecking a chip falls back to Cash and does
  // not leave the choice empty.
  EXPECT_EQ(s.paymentMode(), QStringLiteral("Cash"));
}

// Whichever way they pay, and on the shortest window with the form as it
// opens (scrolled to its top), the amount asked is in sight whole.
TEST_F(ReceiptBottomSheetTest, TheGrandTotalShowsInEveryModeWithItsPaise) {
  container->read(businessSettingsProvider).setState([&] {
    BusinessSettingsModel m = container->read(businessSettingsProvider).state();
    m.paymentModeSettings = QStringLiteral("Cash, UPI, Card, Credit, Split Pay, Wallet");
    return m;
  }());
  // The window is made small before the sheet opens, so the sheet is laid out for the short height
  // from the start.
  nav->resize(1024, 600);
  QCoreApplication::processEvents();
  ReceiptBottomSheet& s = open();
  // The condition is never true, so the call simply waits out its 400 ms while the sheet finishes
  // moving into place. A place measured earlier could be one on the way.
  test::waitUntil([] { return false; }, 400);  // risen
  auto* total = s.findChild<QLabel*>(QStringLiteral("GrandTotal"));
  ASSERT_NE(total, nullptr);
  for (const QString& mode : s.offeredModes()) {
    // The chosen chip must not be clicked again, because a second click unchecks it and brings
    // back the default mode.
    if (!s.modeChip(mode)->isChecked()) QTest::mouseClick(s.modeChip(mode), Qt::LeftButton);
    ASSERT_EQ(s.paymentMode(), mode);
    QCoreApplication::processEvents();
    EXPECT_TRUE(total->isVisible()) << mode.toStdString();
    // isVisible() stays true for a label that is scrolled out of sight or clipped, so the part
    // really seen is compared with the label's full size.
    EXPECT_EQ(test::seenRect(total).size(), total->size()) << mode.toStdString() << ": the total is cut";
    EXPECT_TRUE(total->text().startsWith(QStringLiteral("Grand Total: "))) << mode.toStdString();
    EXPECT_TRUE(total->text().contains(QStringLiteral("987.50"))) << total->text().toStdString();
  }
}

TEST_F(ReceiptBottomSheetTest, ARefusalShowsItsAlertKeepsTheSheetAndSavesNothing) {
  ReceiptBottomSheet& s = open();
  QSignalSpy completed(&s, &ReceiptBottomSheet::billCompleted);
  // Credit needs a mobile number and none has been entered, so completing is bound to be refused.
  // The note under the phone says so before the attempt.
  QTest::mouseClick(s.modeChip(QStringLiteral("Credit")), Qt::LeftButton);
  EXPECT_TRUE(s.findChild<QLabel*>(QStringLiteral("PhoneNote"))->isVisible());
  QTest::mouseClick(s.completeButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return refusal() != nullptr; }));
  EXPECT_EQ(refusal()->windowTitle(), QStringLiteral("Required Field"));
  EXPECT_EQ(refusal()->text(),
            QStringLiteral("Mobile Number is mandatory for Credit payments! Please enter the customer mobile number."));
  // The processing state must be off after a refusal, or the cashier could not try again on the
  // same sheet.
  EXPECT_FALSE(s.isProcessing());
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_EQ(completed.count(), 0);
  QTest::keyClick(refusal(), Qt::Key_Return);  // "OK"
  ASSERT_TRUE(test::waitUntil([&] { return refusal() == nullptr; }));
  // Waited for, not checked at once, because focus moves to the phone after the alert has closed.
  EXPECT_TRUE(test::waitUntil([&] { return s.phoneField()->hasFocus(); })) << "back to the missing phone";
  EXPECT_TRUE(sheet() != nullptr);
}

// Bill of 987.50: "5OO", "1,000", "Rs 500" or "1000/-" never pass as exact
// cash; keys that make no amount are refused as they are typed, and a text
// that got in by other means is refused when the bill is completed.
TEST_F(ReceiptBottomSheetTest, AmountsThatAreNotExactlyANumberAreRefusedAndNothingIsSaved) {
  ReceiptBottomSheet& s = open();
  QSignalSpy completed(&s, &ReceiptBottomSheet::billCompleted);
  auto* cashField = s.findChild<FormField*>(QStringLiteral("CashReceived"));
  ASSERT_TRUE(cashField);
  // One row of typing: the keys pressed, the text the field keeps, and the message it then shows.
  struct Typed {
    const char* keys;
    const char* kept;
    const char* error;
  };
  // The letters in "5OO" are capital O, so just the 5 stays. In "1000/-" the digits stay and the
  // two signs are dropped, and in "12.345" the third decimal is the refused key. A comma gets a
  // message of its own, as it is a common way to write amounts.
  const Typed typed[] = {
      {"5OO", "5", "Enter the cash received as a number"},
      {"1,", "1", "Type the amount without commas"},
      {"Rs ", "", "Enter the cash received as a number"},
      {"1000/-", "1000", "Enter the cash received as a number"},
      {"12.345", "12.34", "Enter the cash received with at most 2 digits after the point"},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.keys);
    // Text and message are both cleared for each row. The "Rs " and "1000/-" rows expect the same
    // message, so one left standing would let the next row pass without any refusal.
    s.cashField()->clear();
    cashField->setError(QString());
    s.cashField()->setFocus();
    QTest::keyClicks(s.cashField(), QString::fromLatin1(t.keys));
    EXPECT_EQ(s.cashField()->text(), QString::fromLatin1(t.kept));
    EXPECT_EQ(cashField->error(), QString::fromLatin1(t.error));
  }
  s.cashField()->clear();
  QTest::keyClicks(s.cashField(), QStringLiteral("7"));  // the next accepted key clears the note
  EXPECT_TRUE(cashField->error().isEmpty());

  // One row of text set directly, with the message expected on completion. A null advance stands
  // for an empty field.
  struct Entered {
    const char* cash;
    const char* advance;
    const char* refusal;
  };
  // The rows with an empty cash field show that it is not refused itself, so the advance is what
  // gets checked. "1e17" is refused as not a number though many parsers would read it, while the
  // same value written out in 18 digits is a number and fails on its length instead.
  const Entered entered[] = {
      {"5OO", nullptr, "Enter the cash received as a number"},
      {"1,000", nullptr, "Type the amount without commas"},
      {"Rs 500", nullptr, "Enter the cash received as a number"},
      {"1000/-", nullptr, "Enter the cash received as a number"},
      {"", "5OO", "Enter the advance payment as a number"},
      {"", "1e17", "Enter the advance payment as a number"},
      {"", "100000000000000000", "Enter the advance payment with at most 10 digits before the point"},
  };
  // With a mobile number present, a refusal in the loop cannot be about a missing phone.
  s.phoneField()->setText(QStringLiteral("9876543210"));
  for (const Entered& e : entered) {
    SCOPED_TRACE(e.refusal);
    s.cashField()->setText(QString::fromLatin1(e.cash));  // as a paste that skipped the field's check
    s.advanceField()->setText(e.advance ? QString::fromLatin1(e.advance) : QString());
    clock->advanceMs(3000);  // past the guard against a double press
    QTest::mouseClick(s.completeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return refusal() != nullptr; }));
    EXPECT_EQ(refusal()->windowTitle(), QStringLiteral("Invalid Amount"));
    EXPECT_EQ(refusal()->text(), QString::fromLatin1(e.refusal));
    QTest::keyClick(refusal(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return refusal() == nullptr; }));
  }
  // Checked after the whole loop, so an order saved by any one of the rows would show up here.
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_EQ(completed.count(), 0);
  ASSERT_TRUE(sheet() != nullptr);
}

TEST_F(ReceiptBottomSheetTest, TheSheetCannotBeDismissedWhileTheBillSaves) {
  // An edit waits for the back end, which answers late: the save is in flight.
  ASSERT_TRUE(AppCacheService::saveOrders(
      QJsonArray{QJsonObject{{"id", 5}, {"order_number", "ZT-0003"}, {"created_at", "2026-12-13 10:00:00"}}}));
  auto& orders = container->read(ordersProvider);
  // The edit needs the stored order in the provider's list, so the test waits until exactly that
  // one order has loaded.
  ASSERT_TRUE(test::waitUntil([&] { return orders.state().valueOrNull() && orders.state().value().size() == 1; }));
  test::ScriptedResponse late = test::ScriptedResponse::json(QJsonObject{{"id", 5}, {"status", "Completed"}});
  // The delay leaves a stretch in which the save is surely still running. Without it the answer
  // could arrive before the attempts to close the sheet.
  late.delayMs = 400;
  backend.on("PUT", "/api/orders/5", late);
  // With an order id set here, completing changes order 5 through the PUT above and does not
  // create a new bill.
  container->read(editingOrderIdProvider).setState(5);

  ReceiptBottomSheet& s = open();
  QSignalSpy completed(&s, &ReceiptBottomSheet::billCompleted);
  QTest::mouseClick(s.completeButton(), Qt::LeftButton);
  // Checked straight after the click with no wait, so the sheet has to mark itself busy within the
  // click itself.
  ASSERT_TRUE(s.isProcessing());
  // Both ways out are tried, the direct call and the Escape key. Neither may close the sheet or
  // record an answer while the save runs.
  s.reject();
  QTest::keyClick(&s, Qt::Key_Escape);
  EXPECT_FALSE(s.hasAnswered());
  EXPECT_TRUE(s.isVisible());
  ASSERT_TRUE(test::waitUntil([&] { return completed.count() == 1; }));
  // An edited bill keeps the number it already had.
  EXPECT_EQ(completed.at(0).at(0).value<CompletedBill>().number, QStringLiteral("ZT-0003"));
  EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
}

TEST_F(ReceiptBottomSheetTest, AReaderTypingFastIsLookedUpAndAPersonTypingIsNot) {
  auto& wallets = container->read(walletProvider);
  // The first load has to end before the list is set by hand, or its late result would replace the
  // holder given here.
  ASSERT_TRUE(test::waitUntil([&] { return !wallets.state().isLoading(); }));
  WalletCustomer asha;
  asha.id = 4;
  asha.customerId = 40;
  asha.idNo = QStringLiteral("A1B2C3");
  asha.customerName = QStringLiteral("Asha");
  asha.availableBalance = 2000;
  wallets.setState(AsyncValue<QList<WalletCustomer>>::data({asha}));

  ReceiptBottomSheet& s = open();
  QTest::mouseClick(s.modeChip(QStringLiteral("Wallet")), Qt::LeftButton);
  ASSERT_EQ(s.paymentMode(), QStringLiteral("Wallet"));
  // Keys land on the button, as when the cashier last clicked it.
  QWidget* target = s.completeButton();
  QCoreApplication::processEvents();
  target->setFocus();
  ASSERT_TRUE(test::waitUntil([&] { return target->hasFocus(); }));
  // The gap between keys comes from the clock, so the speed is exact and the test does not really
  // wait. For Latin letters and digits the Qt key code equals the upper-case character code, which
  // makes the cast valid.
  const auto typeCode = [&](int gapMs) {
    for (const QChar ch : QStringLiteral("A1B2C3")) {
      clock->advanceMs(gapMs);
      key(target, Qt::Key(ch.toUpper().unicode()), QString(ch));
    }
  };

  // At 300 ms a key, the characters are not taken for a scan and the wallet field stays empty. The
  // Enter that follows then acts as a normal press of the button, and completion is refused
  // because no wallet is chosen.
  typeCode(300);  // a person
  EXPECT_TRUE(s.walletField()->text().isEmpty());
  clock->advanceMs(50);
  key(target, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return refusal() != nullptr; })) << "Enter went on to the completion";
  EXPECT_EQ(refusal()->text().left(22), QStringLiteral("Please scan QR Code, t"));
  refusal()->accept();
  ASSERT_TRUE(test::waitUntil([&] { return refusal() == nullptr; }));

  // A long gap parts the scan from the earlier keys and gets past the guard against a double
  // press.
  clock->advanceMs(3000);
  // At 20 ms a key the same code ends up in the wallet field, though focus is on the button. The
  // Enter 30 ms later belongs to the scan, so it starts the lookup and does not complete the bill.
  typeCode(20);  // a reader
  EXPECT_EQ(s.walletField()->text(), QStringLiteral("A1B2C3"));
  clock->advanceMs(30);
  key(target, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return s.selectedWallet().has_value(); }));
  EXPECT_EQ(s.selectedWallet()->customerId, 40);
  EXPECT_TRUE(s.walletCard()->isVisible());
  // 2000 - 987.50 = 1012.50.
  EXPECT_TRUE(s.walletCard()->text().contains(QStringLiteral("Balance after bill: \u20B91012.50")))
      << s.walletCard()->text().toStdString();
  EXPECT_EQ(s.nameField()->text(), QStringLiteral("Asha")) << "an empty name takes the holder's";
  EXPECT_FALSE(s.isProcessing()) << "the reader's Enter only looked the code up";
  test::saveShot(s, QStringLiteral("checkout_sheet_wallet"));
}

TEST_F(ReceiptBottomSheetTest, OnlyTheHolderTheFieldStillNamesIsChargedWhateverOrderTheAnswersCome) {
  auto& wallets = container->read(walletProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !wallets.state().isLoading(); }));
  // The customer id is ten times the wallet id, so the two cannot be mixed up unnoticed. The
  // balance of 2000 covers the bill, so an Enter that wrongly completed it would go through and
  // close the sheet.
  const auto holder = [](qint64 id, const char* idNo, const char* name) {
    WalletCustomer w;
    w.id = id;
    w.customerId = id * 10;
    w.idNo = QString::fromLatin1(idNo);
    w.customerName = QString::fromLatin1(name);
    w.availableBalance = 2000;
    return w;
  };
  wallets.setState(AsyncValue<QList<WalletCustomer>>::data({holder(4, "A1B2C3", "Asha"), holder(5, "B9", "Bala")}));
  // Only the back end knows C7.
  backend.once("GET", "/api/wallet/search",
               test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 60}, {"wallet_id", 6}, {"id_no", "C7"},
                                                                   {"name", "Chitra"}, {"available_balance", 3000}}}));

  ReceiptBottomSheet& s = open();
  // Becomes null when the sheet is destroyed, which lets the test report a bill completed by
  // mistake and not touch a dead sheet.
  QPointer<ReceiptBottomSheet> alive(&s);
  QTest::mouseClick(s.modeChip(QStringLiteral("Wallet")), Qt::LeftButton);
  QLineEdit* field = s.walletField();
  field->setFocus();
  ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
  // Selecting everything first makes the first key replace the old code, as when a cashier types
  // over it. That key is also the edit that must drop the holder chosen before.
  const auto type = [&](const QString& text, int gapMs) {
    field->selectAll();
    for (const QChar ch : text) {
      clock->advanceMs(gapMs);
      key(field, Qt::Key(ch.toUpper().unicode()), QString(ch));
    }
  };
  // Gives an empty name both when no holder is chosen and when the sheet is gone, so it can be
  // used inside a wait.
  const auto chosen = [&] { return alive && s.selectedWallet() ? s.selectedWallet()->customerName : QString(); };

  type(QStringLiteral("A1B2C3"), 20);  // Asha's card
  clock->advanceMs(30);
  key(field, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return chosen() == QLatin1String("Asha"); }));

  // The cashier types Bala's ID and presses Enter before the typing pause.
  type(QStringLiteral("B9"), 300);
  // Checked with no wait: the old holder must be dropped by the edit itself, or an Enter right
  // after it would charge the wrong wallet.
  EXPECT_FALSE(s.selectedWallet().has_value()) << "an edit leaves Asha chosen";
  EXPECT_FALSE(s.walletCard()->isVisible());
  clock->advanceMs(50);
  key(field, Qt::Key_Return);
  // The wait also ends if the sheet disappears, so the next line can say what went wrong without
  // running into the time limit.
  ASSERT_TRUE(test::waitUntil([&] { return !alive || chosen() == QLatin1String("Bala"); }));
  ASSERT_TRUE(alive) << "Enter completed the bill on Asha's wallet";
  EXPECT_FALSE(s.isProcessing());

  // A slow answer for C7 arrives after the cashier moved on to B9.
  clock->advanceMs(3000);
  // B9 is typed over C7 with no wait in between, so the first lookup is overtaken before the test
  // lets its answer in. By then the field names Bala, and the answer about Chitra must be ignored.
  type(QStringLiteral("C7"), 300);
  clock->advanceMs(50);
  key(field, Qt::Key_Return);
  type(QStringLiteral("B9"), 300);
  clock->advanceMs(50);
  key(field, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return chosen() == QLatin1String("Bala"); }));
  // Searches run one at a time: this one ends after C7's answer was handed on.
  test::runTask(wallets.searchCustomers(QStringLiteral("zz")));
  // The two requests are C7 and the "zz" just above. Asha's and Bala's codes are in the loaded
  // list, so they were found without asking the back end.
  ASSERT_EQ(backend.requestsTo("GET", "/api/wallet/search").size(), 2);
  EXPECT_EQ(backend.requestsTo("GET", "/api/wallet/search").front().query.queryItemValue("q"), QStringLiteral("C7"));
  EXPECT_EQ(chosen(), QStringLiteral("Bala")) << "the answer for C7 replaced the holder B9 names";
  EXPECT_FALSE(s.walletMessage()->isVisible()) << s.walletMessage()->text().toStdString();
  EXPECT_TRUE(s.walletCard()->text().contains(QStringLiteral("Bala"))) << s.walletCard()->text().toStdString();
}

TEST_F(ReceiptBottomSheetTest, CustomerFieldsFillFromTheListAndStayOnTheCounter) {
  auto& customers = container->read(customerProvider);
  // As with the wallets, the first load must finish before the list is replaced, or it could
  // overwrite the two customers.
  ASSERT_TRUE(test::waitUntil([&] { return !customers.state().isLoading(); }));
  Customer meera;
  meera.fullName = QStringLiteral("Meera");
  meera.mobileNumber = QStringLiteral("9876543210");
  Customer mohan;
  mohan.fullName = QStringLiteral("Mohan");
  mohan.mobileNumber = QStringLiteral("9000000001");
  customers.setState(AsyncValue<QList<Customer>>::data({meera, mohan}));

  ReceiptBottomSheet& s = open();
  // A suggestion fills both fields and no list comes back for what it wrote.
  s.nameField()->setFocus();
  // "mo" fits Mohan but not Meera, so a row for Mohan must be on offer.
  QTest::keyClicks(s.nameField(), QStringLiteral("mo"));
  auto* list = s.findChild<QWidget*>(QStringLiteral("NameSuggestions"));
  ASSERT_TRUE(test::waitUntil([&] { return list->isVisible() && list->findChild<QPushButton*>(); }));
  QPushButton* row = nullptr;
  for (auto* b : list->findChildren<QPushButton*>())
    if (b->text().startsWith(QStringLiteral("Mohan"))) row = b;
  ASSERT_TRUE(row);
  // Just the press is sent, so the row has to act on it and not wait for the release.
  QTest::mousePress(row, Qt::LeftButton);
  EXPECT_EQ(s.nameField()->text(), QStringLiteral("Mohan"));
  EXPECT_EQ(s.phoneField()->text(), QStringLiteral("9000000001"));
  EXPECT_FALSE(list->isVisible());
  // Filling the phone from the suggestion is not typing, so it must not open the phone's own list.
  EXPECT_FALSE(s.findChild<QWidget*>(QStringLiteral("PhoneSuggestions"))->isVisible());

  // Dismissed: nothing is billed and the counter keeps what was typed.
  QTest::keyClick(&s, Qt::Key_Escape);
  ASSERT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
  EXPECT_EQ(counter().customerFields().name, QStringLiteral("Mohan"));
  EXPECT_EQ(counter().customerFields().phone, QStringLiteral("9000000001"));
  EXPECT_TRUE(queued().isEmpty());

  // A known customer's full number names an empty name field.
  ReceiptBottomSheet& again = open();
  // The new sheet starts from what the counter kept. Both fields are then cleared so that the next
  // fill can come only from the phone lookup.
  EXPECT_EQ(again.nameField()->text(), QStringLiteral("Mohan"));
  again.nameField()->clear();
  again.phoneField()->clear();
  again.phoneField()->setFocus();
  // The number is typed in two parts to catch the exact moment of the match: nothing at nine
  // digits, and Meera's name at the tenth.
  QTest::keyClicks(again.phoneField(), QStringLiteral("987654321"));
  EXPECT_TRUE(again.nameField()->text().isEmpty()) << "nine digits name nobody";
  QTest::keyClicks(again.phoneField(), QStringLiteral("0"));
  EXPECT_EQ(again.nameField()->text(), QStringLiteral("Meera"));
  EXPECT_EQ(again.statusLine()->text(), QStringLiteral("Existing Customer: Meera"));
}

TEST_F(ReceiptBottomSheetTest, AReopenedBillAndAHallBookingSetTheAdvanceAndTheMode) {
  DraftCustomerInfo draft;
  draft.advance = 300;
  draft.paymentMode = QStringLiteral("Cheque");
  container->read(draftCustomerProvider).setState(draft);
  {
    // The block ends the life of this reference together with its sheet, as a second sheet is
    // opened further down.
    ReceiptBottomSheet& s = open();
    EXPECT_EQ(s.advanceField()->text(), QStringLiteral("300.0"));
    EXPECT_TRUE(s.findChild<SwitchTile*>(QStringLiteral("RequireAdvance"))->isChecked());
    // The reopened bill's mode stays though the shop no longer offers it.
    EXPECT_EQ(s.paymentMode(), QStringLiteral("Cheque"));
    // Cheque is not among the offered modes, so it has no chip, and no other chip may look chosen
    // in its place.
    for (ChoiceChip* chip : s.findChildren<ChoiceChip*>(QStringLiteral("ModeChip"))) EXPECT_FALSE(chip->isChecked());
    // A mode outside the list has no place to step from. If Right moved to an offered mode, Left
    // could not bring Cheque back, so the check after both keys catches it.
    key(&s, Qt::Key_Right);
    key(&s, Qt::Key_Left);
    EXPECT_EQ(s.paymentMode(), QStringLiteral("Cheque"));
    // Finishing with an empty answer closes the sheet without a bill, so the cart is still full
    // for the second half.
    s.finish({});
    ASSERT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
  }

  // The draft is removed first, so the advance and the name can come only from the hall booking.
  container->read(draftCustomerProvider).setState(std::nullopt);
  PartyHallCartModel booking;
  booking.hallName = QStringLiteral("Lotus");
  booking.customerName = QStringLiteral("Ravi");
  booking.advance = 2500;
  container->read(partyHallCartProvider).setState(booking);
  ReceiptBottomSheet& s = open();
  EXPECT_EQ(s.advanceField()->text(), QStringLiteral("2500"));
  EXPECT_EQ(s.nameField()->text(), QStringLiteral("Ravi"));
  // An emptied advance comes back with the switch on the next time the sheet is drawn.
  s.findChild<SwitchTile*>(QStringLiteral("RequireAdvance"))->switchBox()->click();
  EXPECT_EQ(s.advanceField()->text(), QStringLiteral("2500"));
  EXPECT_TRUE(s.findChild<SwitchTile*>(QStringLiteral("RequireAdvance"))->isChecked());
}

TEST_F(ReceiptBottomSheetTest, ANumberGivenOnAnotherDayIsSkippedAndSaidOnce) {
  auto& orders = container->read(ordersProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !orders.state().isLoading(); }));
  // The order is stamped 13 December and the clock says the 14th, so "ZT-0001" was taken on
  // another day and has to be passed over.
  orders.setState(AsyncValue<QList<OrderModel>>::data({OrderModel::fromJson(
      QJsonObject{{"id", 1}, {"order_number", "ZT-0001"}, {"created_at", "2026-12-13 18:00:00"}})}));
  auto& status = container->read(connectionStatusProvider);
  status.setState(ConnectionDotStatus::online);
  // Makes one whole sale and returns its bill. The spy belongs to this one sheet, and an empty
  // bill comes back if no signal arrived, so the caller's number check fails cleanly.
  const auto completeOnce = [&]() -> CompletedBill {
    // A saved bill empties the cart and shows its receipt; the next customer
    // starts back at the counter with a line on the bill.
    nav->popToRoot();
    container->read(cartProvider).restoreCart({plumCake()});
    ReceiptBottomSheet& s = open();
    QSignalSpy completed(&s, &ReceiptBottomSheet::billCompleted);
    QTest::mouseClick(s.completeButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return completed.count() == 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
    return completed.isEmpty() ? CompletedBill{} : completed.at(0).at(0).value<CompletedBill>();
  };

  // "ZT-0001" is taken, so the bill gets the next number, and the bar tells the cashier why.
  EXPECT_EQ(completeOnce().number, QStringLiteral("ZT-0002"));
  SnackBar* bar = SnackBar::current(nav.get());
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->text().startsWith(QStringLiteral("Already taken sequence \"ZT-0001\" previously.")))
      << bar->text().toStdString();
  QPushButton* cancel = nullptr;
  for (auto* b : bar->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("CANCEL")) cancel = b;
  ASSERT_TRUE(cancel);
  QTest::mouseClick(cancel, Qt::LeftButton);
  // The first bar must be gone before the second sale, or the last check could not tell it from a
  // new one.
  EXPECT_TRUE(test::waitUntil([&] { return SnackBar::current(nav.get()) == nullptr; }));

  // Another number of an earlier day in the way, brought by a merge of the
  // back end's list: skipped again, but said only once.
  const QList<OrderModel> fromBackEnd{
      OrderModel::fromJson(QJsonObject{{"id", 3}, {"order_number", "ZT-0003"}, {"created_at", "2026-12-12 18:00:00"}})};
  // The list is replaced first and the signal sent after it, so a listener that looks at the state
  // already finds the merged order there.
  orders.setState(AsyncValue<QList<OrderModel>>::data(fromBackEnd));
  emit orders.merged(fromBackEnd);
  // Set again and not relied on, since the first sale's order request was dropped.
  status.setState(ConnectionDotStatus::online);
  // The first sale used "ZT-0002" and the merged order of 12 December holds "ZT-0003", so the next
  // free number is "ZT-0004".
  EXPECT_EQ(completeOnce().number, QStringLiteral("ZT-0004"));
  QCoreApplication::processEvents();
  EXPECT_EQ(SnackBar::current(nav.get()), nullptr);
}

TEST_F(ReceiptBottomSheetTest, ChoosingWalletLooksThePhoneUpAndTheCardShowsTheBalance) {
  auto& wallets = container->read(walletProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !wallets.state().isLoading(); }));
  const auto holder = [](const char* phone, double balance) {
    WalletCustomer w;
    // The last digit of the phone serves as the id, so "9000000001" gives 1 and the two holders
    // stay apart.
    w.id = QString::fromLatin1(phone).right(1).toInt();
    w.customerName = QStringLiteral("Student");
    w.customerPhone = QString::fromLatin1(phone);
    w.availableBalance = balance;
    return w;
  };
  // The bill is 987.50: one holder has exactly that, one a rupee less.
  wallets.setState(AsyncValue<QList<WalletCustomer>>::data({holder("9000000001", 987.5), holder("9000000002", 986.5)}));
  // One row for each side of the limit. A balance equal to the bill leaves 0.00 and counts as
  // enough; 986.50 against 987.50 is a shortage of 1.00 and asks for a refill.
  struct Case {
    const char* phone;
    const char* colour;
    const char* tail;
    bool refill;
  } cases[] = {
      {"9000000001", "#2e7d32", "Balance after bill: \u20B90.00", false},
      {"9000000002", "#c62828", "Shortage: \u20B91.00", true},
  };
  for (const Case& c : cases) {
    ReceiptBottomSheet& s = open();
    // The phone is entered before Wallet is chosen, because choosing the mode is what copies it
    // into the wallet field and starts the lookup.
    s.phoneField()->setText(QString::fromLatin1(c.phone));
    QTest::mouseClick(s.modeChip(QStringLiteral("Wallet")), Qt::LeftButton);
    EXPECT_EQ(s.walletField()->text(), QString::fromLatin1(c.phone)) << c.phone;
    ASSERT_TRUE(test::waitUntil([&] { return s.selectedWallet().has_value(); })) << c.phone;
    const QString card = s.walletCard()->text();
    EXPECT_TRUE(card.contains(QString::fromUtf8(c.tail))) << card.toStdString();
    // Comparing with the flag tests both directions: the warning must be there for the short
    // balance and missing for the exact one.
    EXPECT_EQ(card.contains(QStringLiteral("Insufficient balance! Refill required")), c.refill) << c.phone;
    EXPECT_TRUE(s.walletCard()->styleSheet().contains(QString::fromLatin1(c.colour))) << c.phone;
    // Closes without billing, so the cart still holds the cake for the next row.
    s.finish({});
    ASSERT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
  }
}

// On a window as short as 1024x600 the sheet stops at nine tenths of it:
// the form scrolls, and Complete Payment stays whole under it and takes a
// click, as does every note chip once scrolled to.
TEST_F(ReceiptBottomSheetTest, OnAShortWindowTheFormScrollsAndCompletePaymentStaysWhole) {
  nav->resize(1024, 600);
  QCoreApplication::processEvents();
  ReceiptBottomSheet& s = open();
  test::waitUntil([] { return false; }, 400);  // risen
  QSignalSpy completed(&s, &ReceiptBottomSheet::billCompleted);
  ASSERT_EQ(s.paymentMode(), QStringLiteral("Cash"));
  // Nine tenths of 600 is 540.
  EXPECT_LE(s.height(), 540);
  QPushButton* complete = s.completeButton();
  EXPECT_EQ(test::seenRect(complete).size(), complete->size()) << "Complete Payment is cut";
  auto* scroll = s.findChild<QScrollArea*>(QStringLiteral("CheckoutScroll"));
  ASSERT_TRUE(scroll);
  auto* clear = s.findChild<QPushButton*>(QStringLiteral("ClearCash"));
  // Clear is the last of the note chips, so if it can be brought fully into view, the form scrolls
  // far enough for those before it.
  scroll->ensureWidgetVisible(clear);
  QCoreApplication::processEvents();
  EXPECT_EQ(test::seenRect(clear).size(), clear->size()) << "the last note chip cannot be scrolled to";
  test::saveShot(*nav, QStringLiteral("checkout-1024x600"));
  // The cash field is still empty here, and a cash bill completes without an amount in it. The
  // form has also been scrolled, which must not have moved the button away.
  QTest::mouseClick(complete, Qt::LeftButton);
  EXPECT_TRUE(test::waitUntil([&] { return completed.count() == 1; }));
}

// What a choice shows or re-words (a note under the phone, the customer's
// status, the change to return, the address, the rest of a split) never
// moves a control the pointer may be on its way to.
TEST_F(ReceiptBottomSheetTest, NothingMovesUnderThePointerAsTheSheetChanges) {
  offerModes(QStringLiteral("Cash, Split Pay, Credit, UPI"));
  ReceiptBottomSheet& s = open();
  test::waitUntil([] { return false; }, 400);
  // Looks the chip up at the time of the call, so each step acts on the chip as it is then.
  const auto chip = [&](const char* mode) { return s.modeChip(QString::fromLatin1(mode)); };
  struct Change {
    const char* what;
    std::function<void()> act;
  };
  // The steps build on one another, so their order matters. The number has to be typed before it
  // can be cleared, and 2000 against 987.50 leaves change that the next step takes away. The "5O"
  // step makes the field's error message appear, and the split part exists to be typed in once
  // Split Pay is picked.
  const Change changes[] = {
      {"Credit picked, the phone asked for", [&] { QTest::mouseClick(chip("Credit"), Qt::LeftButton); }},
      {"a mobile number typed", [&] { QTest::keyClicks(s.phoneField(), QStringLiteral("9876543210")); }},
      {"the number cleared", [&] { s.phoneField()->clear(); }},
      {"Cash picked again", [&] { QTest::mouseClick(chip("Cash"), Qt::LeftButton); }},
      {"a note that leaves change", [&] { QTest::mouseClick(s.findChild<QPushButton*>("Note2000"), Qt::LeftButton); }},
      {"the change gone", [&] { QTest::mouseClick(s.findChild<QPushButton*>("ClearCash"), Qt::LeftButton); }},
      {"a refused key in the cash", [&] { QTest::keyClicks(s.cashField(), QStringLiteral("5O")); }},
      {"Delivery picked", [&] { QTest::mouseClick(s.findChild<QPushButton*>("DeliveryChip"), Qt::LeftButton); }},
      {"Pickup again", [&] { QTest::mouseClick(s.findChild<QPushButton*>("PickupChip"), Qt::LeftButton); }},
      {"Split Pay picked", [&] { QTest::mouseClick(chip("Split Pay"), Qt::LeftButton); }},
      {"part of a split typed", [&] {
         auto* part = s.findChild<FormField*>(QStringLiteral("SplitCash"))->lineEdit();
         part->clear();
         QTest::keyClicks(part, QStringLiteral("500"));
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    QCoreApplication::processEvents();
    // Places are noted anew before every step, so a failure names the one change that moved
    // something and not the sum of earlier ones.
    const auto before = test::controlPlaces(&s);
    c.act();
    test::waitUntil([] { return false; }, 300);  // a focus moved later, suggestions placed
    EXPECT_EQ(test::movedControls(before, &s), QStringList());
  }
}

// A split short of the bill is refused; the sheet says what is left and
// offers it in the second part as soon as that part is entered.
TEST_F(ReceiptBottomSheetTest, ASplitSaysWhatIsLeftAndOffersItInTheSecondPart) {
  offerModes(QStringLiteral("Cash, Split Pay"));
  ReceiptBottomSheet& s = open();
  QTest::mouseClick(s.modeChip(QStringLiteral("Split Pay")), Qt::LeftButton);
  auto* cash = s.findChild<FormField*>(QStringLiteral("SplitCash"))->lineEdit();
  auto* upi = s.findChild<FormField*>(QStringLiteral("SplitUpi"))->lineEdit();
  auto* rest = s.findChild<QLabel*>(QStringLiteral("SplitRest"));
  ASSERT_TRUE(rest);
  cash->setFocus();
  // 987.50 - 500 leaves 487.50.
  QTest::keyClicks(cash, QStringLiteral("500"));
  EXPECT_TRUE(rest->isVisible());
  EXPECT_TRUE(rest->text().contains(QStringLiteral("487.50"))) << rest->text().toStdString();
  // Gaining focus is what fills an empty second part with the rest, written as 487.5 without the
  // closing zero. The two parts then make up the bill, so the line about the rest hides.
  upi->setFocus();
  EXPECT_EQ(upi->text(), QStringLiteral("487.5"));
  EXPECT_FALSE(rest->isVisible()) << "nothing left";
  // A part typed by hand is never overwritten.
  upi->clear();
  // Focus has to leave the second part first, or giving it focus again below would change nothing
  // and the check would prove nothing. The keys still reach the second part, because keyClicks
  // sends them to the widget it is given.
  cash->setFocus();
  QTest::keyClicks(upi, QStringLiteral("100"));
  upi->setFocus();
  EXPECT_EQ(upi->text(), QStringLiteral("100"));
  // 987.50 - 500 - 100 = 387.50, so the typed 100 was kept and the rest was worked out from it.
  EXPECT_TRUE(rest->text().contains(QStringLiteral("387.50"))) << rest->text().toStdString();
}

}  // namespace
}  // namespace tallimor
