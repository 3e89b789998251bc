/*
 * Drives the checkout sheet inside a real CounterScreen, with a scripted back end, an offline
 * status and a clock that moves when a test advances it. A test opens the sheet with Enter on the
 * counter, sends it mouse and key events, then reads the outcome from the billCompleted signal,
 * the pending queue in prefs or the refusal dialog. Waiting runs through test::waitUntil, because
 * saving, closing and focus changes finish later in the event loop. The one cake in the cart, at
 * 987.50, is the bill behind the amounts checked.
 */
#include "features/pos/screens/counter_screen/receipt_bottom_sheet.h"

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
#include "core/widgets/navigator.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/screens/counter_screen.h"
#include "features/wallet/providers/wallet_provider.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/scripted_host_resolver.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tallimor {
namespace {

class ReceiptBottomSheetTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    // Set before the container is built, so whatever in it reads the address finds the fake back
    // end.
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // These stores are process-wide, so what one test leaves in them would show up in the next
    // unless they are cleared here.
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
    OrderUploads::instance().resetForTesting();
    ReceiptBottomSheet::resetReusedSequenceAlertForTesting();
    // Dropped connections mean a new bill gets no server answer, so it ends in the pending queue
    // that queued() reads.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("POST", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("GET", "/api/wallet", test::ScriptedResponse::json(QJsonArray{}));
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);

    container = std::make_unique<ProviderContainer>();
    container->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<test::ScriptedHostResolver>());
    auto& status = container->read(connectionStatusProvider);
    status.dispose();
    status.setState(ConnectionDotStatus::offline);
    CartItem cake;
    cake.id = QStringLiteral("p-1");
    cake.name = QStringLiteral("Plum Cake");
    // Later amounts follow from this price: 1020 in cash leaves 32.50 change, and a wallet of 2000
    // is left with 1012.50.
    cake.price = 987.5;
    container->read(cartProvider).restoreCart({cake});

    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new CounterScreen(*container, n); });
    nav->resize(760, 1000);
    nav->show();
    nav->activateWindow();
    // Qt gives keyboard focus only inside the active window, and the hasFocus() checks depend on
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    clock->advanceMs(5000);  // well past any scan guard
  }
  // The order matters: the sheet is answered and pending events run while the screens still exist,
  // then the screens go before the container they refer to. finish() is used because a sheet that
  // is saving ignores reject().
  void TearDown() override {
    if (auto* s = sheet()) s->finish({});
    QCoreApplication::processEvents();
    nav.reset();
    container.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  CounterScreen& counter() { return *qobject_cast<CounterScreen*>(nav->widget(0)); }
  // Searched afresh on each call, so null means that no sheet exists, either before open() or
  // after it has closed and been deleted.
  ReceiptBottomSheet* sheet() { return nav ? nav->findChild<ReceiptBottomSheet*>() : nullptr; }
  // The cashier's Enter on the counter opens the sheet.
  ReceiptBottomSheet& open() {
    // Needs the counter to be the navigator's root page. The sheet is made the active window
    // afterwards so that its fields can take focus.
    QTest::keyClick(&counter(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    QApplication::setActiveWindow(sheet());
    return *sheet();
  }
  // Delivers one press, with no release, straight to the widget and returns once it is handled.
  // The clock value set just before the call is therefore the one in force while the key is
  // judged.
  void key(QWidget* to, Qt::Key k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
  }
  // Reads prefs again on each call. A missing key falls back to "[]" and unreadable text parses to
  // nothing, so both give an empty array.
  QJsonArray queued() {
    return QJsonDocument::fromJson(prefs().getString(OrdersNotifier::kPendingOrdersKey, "[]").toUtf8()).array();
  }
  // Found by object name; null once the alert is dismissed and deleted, which the tests wait for.
  AppDialog* refusal() { return nav->findChild<AppDialog*>(QStringLiteral("CheckoutRefusal")); }

  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  // Declared before nav, so member destruction also removes the screens before the container.
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
};

TEST_F(ReceiptBottomSheetTest, CashWithNotesThenEnterSavesTheBillAndHandsItOn) {
  ReceiptBottomSheet& s = open();
  EXPECT_EQ(s.paymentMode(), QStringLiteral("Cash"));
  QSignalSpy completed(&s, &ReceiptBottomSheet::billCompleted);
  // Each note adds to what the field holds: 500, then 1000, then 1020.
  for (const char* note : {"Note500", "Note500", "Note20"})
    QTest::mouseClick(s.findChild<QPushButton*>(QString::fromLatin1(note)), Qt::LeftButton);
  EXPECT_EQ(s.cashField()->text(), QStringLiteral("1020"));
  ASSERT_TRUE(s.changeLine()->isVisible());
  EXPECT_TRUE(s.changeLine()->text().endsWith(QStringLiteral("32.50"))) << s.changeLine()->text().toStdString();
  // 120.4 and a 100 note: whole money in the field.
  s.cashField()->setText(QStringLiteral("120.4"));
  QTest::mouseClick(s.findChild<QPushButton*>(QStringLiteral("Note100")), Qt::LeftButton);
  EXPECT_EQ(s.cashField()->text(), QStringLiteral("220"));
  // 220 does not cover the 987.50 bill, so there is no change to show.
  EXPECT_FALSE(s.changeLine()->isVisible());
  // Puts back an amount that covers the bill before Enter completes it.
  s.cashField()->setText(QStringLiteral("1020"));
  test::saveShot(s, QStringLiteral("checkout_sheet_cash"));

  QTest::keyClick(s.cashField(), Qt::Key_Return);
  // An ASSERT, because completed.at(0) below needs a recorded signal.
  ASSERT_TRUE(test::waitUntil([&] { return completed.count() == 1; }));
  const CompletedBill bill = completed.at(0).at(0).value<CompletedBill>();
  EXPECT_EQ(bill.number, QStringLiteral("ZT-EST001"));
  EXPECT_EQ(bill.payment.cashReceived, 1020.0);
  // The reference s must not be used after this wait, since the sheet it names is gone.
  EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; })) << "the sheet closes once the bill is saved";
  // The dropped POST leaves the bill waiting in the queue, under the same number that the signal
  // carried.
  ASSERT_EQ(queued().size(), 1);
  EXPECT_EQ(queued().at(0).toObject().value("order_number").toString(), QStringLiteral("ZT-EST001"));
  // Clearing the counter is for whoever hears the bill.
  EXPECT_EQ(container->read(cartProvider).state().size(), 1);
}

TEST_F(ReceiptBottomSheetTest, ArrowsStepThroughTheModesAndStopAtTheEnds) {
  container->read(businessSettingsProvider).setState([&] {
    // Works on a copy of the current settings, so only the list of modes changes. It is set before
    // open() so the sheet is built with it.
    BusinessSettingsModel m = container->read(businessSettingsProvider).state();
    m.paymentModeSettings = QStringLiteral("Cash, UPI, Credit");
    return m;
  }());
  ReceiptBottomSheet& s = open();
  // Wallet is offered last although the setting does not list it.
  ASSERT_EQ(s.offeredModes(), (QStringList{"Cash", "UPI", "Credit", "Wallet"}));
  struct Step {
    Qt::Key key;
    const char* mode;
  } steps[] = {{Qt::Key_Left, "Cash"},  {Qt::Key_Right, "UPI"},    {Qt::Key_Right, "Credit"},
               {Qt::Key_Right, "Wallet"}, {Qt::Key_Right, "Wallet"}, {Qt::Key_Left, "Credit"}};
  // Starting from Cash, the first Left stays on Cash and the second Right on Wallet stays on
  // Wallet, which shows that the ends do not wrap round.
  for (const Step& st : steps) {
    key(&s, st.key);
    EXPECT_EQ(s.paymentMode(), QString::fromLatin1(st.mode)) << st.mode;
    EXPECT_TRUE(s.modeChip(QString::fromLatin1(st.mode))->isChecked()) << st.mode;
  }
  // Unchecking the chosen chip brings the default back.
  QTest::mouseClick(s.modeChip(QStringLiteral("Credit")), Qt::LeftButton);
  EXPECT_EQ(s.paymentMode(), QStringLiteral("Cash"));
}

TEST_F(ReceiptBottomSheetTest, ARefusalShowsItsAlertKeepsTheSheetAndSavesNothing) {
  ReceiptBottomSheet& s = open();
  QSignalSpy completed(&s, &ReceiptBottomSheet::billCompleted);
  // The phone field is still empty, and that is what makes Credit refuse the bill.
  QTest::mouseClick(s.modeChip(QStringLiteral("Credit")), Qt::LeftButton);
  EXPECT_TRUE(s.findChild<QLabel*>(QStringLiteral("PhoneNote"))->isVisible());
  QTest::mouseClick(s.completeButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return refusal() != nullptr; }));
  EXPECT_EQ(refusal()->windowTitle(), QStringLiteral("Required Field"));
  EXPECT_EQ(refusal()->text(),
            QStringLiteral("Mobile Number is mandatory for Credit payments! Please enter the customer mobile number."));
  // Were this still true, the sheet could not be dismissed, because a saving sheet ignores that.
  EXPECT_FALSE(s.isProcessing());
  EXPECT_TRUE(queued().isEmpty());
  EXPECT_EQ(completed.count(), 0);
  QTest::keyClick(refusal(), Qt::Key_Return);  // "OK"
  ASSERT_TRUE(test::waitUntil([&] { return refusal() == nullptr; }));
  EXPECT_TRUE(test::waitUntil([&] { return s.phoneField()->hasFocus(); })) << "back to the missing phone";
  EXPECT_TRUE(sheet() != nullptr);
}

TEST_F(ReceiptBottomSheetTest, TheSheetCannotBeDismissedWhileTheBillSaves) {
  // An edit waits for the back end, which answers late: the save is in flight.
  ASSERT_TRUE(AppCacheService::saveOrders(
      QJsonArray{QJsonObject{{"id", 5}, {"order_number", "ZT-0003"}, {"created_at", "2026-12-13 10:00:00"}}}));
  auto& orders = container->read(ordersProvider);
  ASSERT_TRUE(test::waitUntil([&] { return orders.state().valueOrNull() && orders.state().value().size() == 1; }));
  test::ScriptedResponse late = test::ScriptedResponse::json(QJsonObject{{"id", 5}, {"status", "Pending"}});
  // The 400 ms delay leaves the save unfinished while reject() and Escape are tried.
  late.delayMs = 400;
  backend.on("PUT", "/api/orders/5", late);
  // With an order id set here, completing the bill sends a PUT to that order instead of creating a
  // new one.
  container->read(editingOrderIdProvider).setState(5);

  ReceiptBottomSheet& s = open();
  QSignalSpy completed(&s, &ReceiptBottomSheet::billCompleted);
  QTest::mouseClick(s.completeButton(), Qt::LeftButton);
  // Checked right after the click without waiting: the flag must be up before control returns to
  // the event loop, or a quick Escape could slip in.
  ASSERT_TRUE(s.isProcessing());
  s.reject();
  QTest::keyClick(&s, Qt::Key_Escape);
  EXPECT_FALSE(s.hasAnswered());
  EXPECT_TRUE(s.isVisible());
  ASSERT_TRUE(test::waitUntil([&] { return completed.count() == 1; }));
  // The PUT reply has no order_number, so this number comes from the cached order.
  EXPECT_EQ(completed.at(0).at(0).value<CompletedBill>().number, QStringLiteral("ZT-0003"));
  EXPECT_TRUE(test::waitUntil([&] { return sheet() == nullptr; }));
}

TEST_F(ReceiptBottomSheetTest, AReaderTypingFastIsLookedUpAndAPersonTypingIsNot) {
  auto& wallets = container->read(walletProvider);
  // The first load must end before the state is replaced, or its empty answer could arrive later
  // and wipe out the customer set below.
  ASSERT_TRUE(test::waitUntil([&] { return !wallets.state().isLoading(); }));
  WalletCustomer asha;
  asha.id = 4;
  // Differs from id, so the check for 40 cannot pass on the wrong field.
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
  // Lets focus changes still queued from choosing Wallet run first, so they cannot take focus back
  // from the button.
  QCoreApplication::processEvents();
  target->setFocus();
  ASSERT_TRUE(test::waitUntil([&] { return target->hasFocus(); }));
  // The gap comes from the fixed clock, not from real time, so a slow machine cannot turn a reader
  // into a person. Six characters at 20 ms span 100 ms from first to last; at 300 ms they span
  // 1500 ms.
  const auto typeCode = [&](int gapMs) {
    for (const QChar ch : QStringLiteral("A1B2C3")) {
      clock->advanceMs(gapMs);
      // For capital letters and digits, Qt::Key values equal the character codes, so the cast
      // holds for this code.
      key(target, Qt::Key(ch.toUpper().unicode()), QString(ch));
    }
  };

  typeCode(300);  // a person
  EXPECT_TRUE(s.walletField()->text().isEmpty());
  // Enter itself comes quickly here; the slow characters before it are what stop it counting as
  // the end of a scan.
  clock->advanceMs(50);
  key(target, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return refusal() != nullptr; })) << "Enter went on to the completion";
  EXPECT_EQ(refusal()->text().left(22), QStringLiteral("Please scan QR Code, t"));
  refusal()->accept();
  ASSERT_TRUE(test::waitUntil([&] { return refusal() == nullptr; }));

  // A long pause, so the earlier keys cannot join the scan that follows.
  clock->advanceMs(3000);
  typeCode(20);  // a reader
  // The code reaches the wallet field even though the button has the focus.
  EXPECT_EQ(s.walletField()->text(), QStringLiteral("A1B2C3"));
  clock->advanceMs(30);
  key(target, Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return s.selectedWallet().has_value(); }));
  EXPECT_EQ(s.selectedWallet()->customerId, 40);
  EXPECT_TRUE(s.walletCard()->isVisible());
  EXPECT_TRUE(s.walletCard()->text().contains(QStringLiteral("Balance after bill: \u20B91012.50")))
      << s.walletCard()->text().toStdString();
  EXPECT_EQ(s.nameField()->text(), QStringLiteral("Asha")) << "an empty name takes the holder's";
  EXPECT_FALSE(s.isProcessing()) << "the reader's Enter only looked the code up";
  test::saveShot(s, QStringLiteral("checkout_sheet_wallet"));
}

}  // namespace
}  // namespace tallimor
