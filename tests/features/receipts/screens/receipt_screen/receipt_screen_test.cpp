/*
 * Drives a real ReceiptScreen inside a navigator and checks what the user sees against what the
 * stores, the fake printer and the scripted back end hold afterwards. SetUp seeds one stored
 * order, ZT-0041 with id 41, and points the printer store at a fake network printer on this
 * machine. A test builds a bill with bill(), pushes it with open(), then works the screen through
 * click(), answer() and pin(), in the order in which the screen raises its dialogs. Outcomes
 * arrive through the event loop, so tests wait for a signal or a condition before judging them.
 */
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include "core/platform/clock.h"
#include "core/platform/printer_transport.h"
#include "core/providers/permissions_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "core/widgets/pin_dialog.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/screens/counter_screen/success_animation_overlay.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/logic/receipt_actions.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "features/settings/providers/printer_provider.h"
#include "features/shell/providers/navigation_providers.h"
#include "support/fake_network_printer.h"
#include "support/recording_click_sound.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace tallimor {
namespace {

// Lines made here share a name and a price and differ in id and message, which lets the edit test
// notice if two lines of one cake were merged.
CartItem cake(const char* id, qint64 qty, const char* message) {
  CartItem c;
  c.id = id;
  c.name = "Black Forest";
  c.price = 50;
  c.quantity = qty;
  c.customText = QString::fromUtf8(message);
  return c;
}

class ReceiptScreenTest : public test::ScreenTest {
 protected:
  // The order matters: cached orders and back-end answers are in place before the order store is
  // read below, and the transport override and the saved printer settings before the printer store
  // is.
  void SetUp() override {
    ScreenTest::SetUp();
    const QJsonArray orders{QJsonObject{{"id", 41}, {"order_number", "ZT-0041"}, {"total", 250}, {"status", "Completed"},
                                        {"payment_mode", "Cash"}, {"created_at", "2026-03-10 12:00:00"}}};
    test::startWithCachedOrders(orders);
    // The back end is out of reach: what the screen changes stays as the store shows it.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("PUT", "/api/orders/41", test::ScriptedResponse::dropped());
    backend.on("PUT", "/api/orders/41/status", test::ScriptedResponse::dropped());
    PrinterTransportSettings s;
    // The port comes from the running fake printer, so it differs between runs and cannot be a
    // constant. The two-second limits keep a dead connection from stalling a test.
    s.networkPort = printer.port();
    s.connectTimeoutMs = 2000;
    s.stallTimeoutMs = 2000;
    // The settings are captured by value because the factory may run after this local is gone.
    ref->overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
    prefs().setInt(QStringLiteral("saved_printer_type"), 2);
    prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
    nav->setRoot([](Navigator&) -> QWidget* {
      auto* w = new QWidget;
      w->setObjectName("Counter");
      return w;
    });
    auto& store = ref->read(ordersProvider);
    // Tests look bills up in the order list as soon as they open a screen, so setup does not end
    // until the cached order has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return store.state().valueOrNull().has_value() && !store.state().value().isEmpty(); }));
    auto& p = ref->read(printerProvider);
    ASSERT_TRUE(test::waitUntil([&p] { return p.isStarted(); }));
  }

  // 2 x 50 + 3 x 50 = 250, the total of the stored order. No order id is set, so these bills are
  // matched to the store by their number; passing an unknown number gives a bill the store does
  // not hold.
  static ReceiptArgs bill(bool fromHistory = false, const QString& number = "ZT-0041") {
    ReceiptArgs a;
    a.items = {cake("a", 2, "Happy Birthday Asha"), cake("b", 3, "Happy Birthday Ravi")};
    a.subtotal = a.grandTotal = 250;
    a.orderNumber = number;
    a.customerName = "Asha";
    a.customerPhone = "98765 43210";
    a.isFromHistory = fromHistory;
    return a;
  }
  ReceiptScreen* open(const ReceiptArgs& a) {
    nav->push([this, a](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, a); });
    // Lets the pushed page be laid out and shown before a test clicks on it.
    QApplication::processEvents();
    return top<ReceiptScreen>();
  }
  void autoPrint(bool on) {
    DevicePrintSettingsModel::Changes c;
    // Only the field set here is part of the change. The update yields an optional error, so a
    // value means it failed.
    c.autoPrintOnSale = on;
    ASSERT_FALSE(test::runTask(ref->read(devicePrintSettingsProvider).updateSettings(c)).has_value());
  }
  // Clicks `button` on the dialog that is open now.
  bool answer(const QString& button) {
    // Stays null if no dialog shows up in time, and the caller then gets false instead of a crash.
    // PIN prompts are skipped here because pin() answers them; without that, a prompt still on
    // screen could be taken for the dialog the test means.
    AppDialog* d = nullptr;
    test::waitUntil([&] {
      for (AppDialog* c : nav->findChildren<AppDialog*>())
        if (c->isVisible() && !qobject_cast<PinDialog*>(c)) d = c;
      return d != nullptr;
    });
    if (!d) return false;
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == button) {
        // The click may close and destroy the dialog, so the function returns at once and touches
        // neither the dialog nor its button list again.
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
      }
    return false;
  }
  // Tests pass an empty entry with confirm off to turn the prompt down, and "1234" with confirm on
  // to pass it.
  bool pin(const QString& entry, bool confirm) { return test::answerPin(nav, entry, confirm); }
  void click(ReceiptScreen* s, const QString& label) { QTest::mouseClick(s->actionButton(label), Qt::LeftButton); }

  // The fixture is built anew for each test, so received() holds nothing from an earlier test.
  test::FakeNetworkPrinter printer;
};

// Opens the bill as one from the history, so the only prints are the two asked for by click.
TEST_F(ReceiptScreenTest, PrintingShowsProgressThenTheOutcome) {
  ReceiptScreen* s = open(bill(true));
  QSignalSpy done(s, &ReceiptScreen::printFinished);
  QTest::mouseClick(s->printButton(), Qt::LeftButton);
  // Read straight after the click with no event loop in between: the progress message has to be
  // set within the click itself.
  EXPECT_EQ(snackText(), "Generating receipt (Network)...");
  ASSERT_TRUE(done.wait(10000));
  EXPECT_EQ(snackText(), "Printed successfully via Network!");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  EXPECT_TRUE(printer.received().contains("ZT-0041"));

  // A USB printer that is not there.
  test::runTask(ref->read(printerProvider).setConnectionType(AppPrinterType::usb));
  QTest::mouseClick(s->printButton(), Qt::LeftButton);  // may fail before the click returns
  // QSignalSpy::wait() sees only signals that arrive after it starts. A print that failed inside
  // the click is already in the spy, so its size is checked first; otherwise the wait would run
  // out its 15 seconds and fail.
  ASSERT_TRUE(done.size() == 2 || done.wait(15000));
  // The first argument of printFinished tells whether the print succeeded.
  EXPECT_FALSE(done.last().at(0).toBool());
  // What the printer said is the message, not a guess at the cause.
  EXPECT_EQ(snackText(), "Not printed. USB printer Network Printer not found: plug it in and switch it on");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
}

// A shop whose printer was forgotten and none chosen since: Print says so
// and where to choose one, not "check the USB printer".
TEST_F(ReceiptScreenTest, PrintWithNoPrinterChosenSaysToPickOne) {
  // Forgetting the printer comes first and choosing USB second, which leaves a connection type
  // with no printer behind it.
  auto& p = ref->read(printerProvider);
  test::runTask(p.disconnect(true));
  test::runTask(p.setConnectionType(AppPrinterType::usb));
  ReceiptScreen* s = open(bill(true));
  QSignalSpy done(s, &ReceiptScreen::printFinished);
  QTest::mouseClick(s->printButton(), Qt::LeftButton);  // may fail before the click returns
  ASSERT_TRUE(done.size() == 1 || done.wait(15000));
  EXPECT_FALSE(done.last().at(0).toBool());
  EXPECT_EQ(snackText(), "Not printed. No printer chosen: pick one in the printer settings");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  // The fake network printer is still listening, so this shows that the job did not fall back to
  // the printer used before.
  EXPECT_TRUE(printer.received().isEmpty());
}

// Closes the screen while its print is under way. The job itself must go on, which the bytes
// reaching the printer prove, but its outcome must not pop up over the page that is now on top.
TEST_F(ReceiptScreenTest, AClosedScreenShowsNoOutcome) {
  ReceiptScreen* s = open(bill(true));
  QTest::mouseClick(s->printButton(), Qt::LeftButton);
  nav->popToRoot();
  // Waits for the job to reach the printer first; checking the message earlier would pass even if
  // the job had not started.
  ASSERT_TRUE(printer.waitForBytes(10, 10000));
  QApplication::processEvents();
  EXPECT_NE(snackText(), "Printed successfully via Network!");
}

// Expected count: 1 automatic print + 0 for the auto-repeat event + 1 for keypad Enter + 1 for
// Return = 3.
TEST_F(ReceiptScreenTest, EnterPrintsOncePerPressAndANewBillPrintsItselfOnce) {
  autoPrint(true);
  ReceiptScreen* s = open(bill(false));
  QSignalSpy done(s, &ReceiptScreen::printFinished);
  ASSERT_TRUE(done.wait(10000));  // the automatic print, once
  // Here the timeout is the wanted result: a second automatic print would end the wait early.
  EXPECT_FALSE(done.wait(1000));
  ASSERT_EQ(done.size(), 1);

  // The last argument marks the event as auto-repeat, as sent while a key is held down. It must
  // not print, or resting a finger on Enter would produce a strip of receipts.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(s, &repeat);
  // Qt reports the keypad key as Key_Enter and the main one as Key_Return, so both are pressed.
  // Waiting for the first print to finish keeps the second press from landing on a running job.
  QTest::keyClick(s, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(done.wait(10000));
  QTest::keyClick(s, Qt::Key_Return);
  ASSERT_TRUE(done.wait(10000));
  // Gives a late print from the auto-repeat event time to show itself before the total is taken.
  EXPECT_FALSE(done.wait(500));
  EXPECT_EQ(done.size(), 3);

  // The same bill from the history never prints by itself.
  ReceiptScreen* old = open(bill(true));
  QSignalSpy none(old, &ReceiptScreen::printFinished);
  EXPECT_FALSE(none.wait(1500));
}

// BALANCE DUE needs a history bill with an advance below the total that is neither settled nor
// itself a balance receipt. With 100 paid of 250 it shows; with 250 of 250, with the
// BALANCE_CLEARED tag, or on a balance receipt it does not.
TEST_F(ReceiptScreenTest, TheActionBarFollowsTheBill) {
  struct Case {
    const char* what;
    bool history;
    bool balance;
    std::optional<double> advance;
    // Goes into the bill's special instructions, where the cleared mark travels as one part of a
    // text split by bars.
    std::optional<QString> tags;
    QStringList shown;
  } cases[] = {
      {"new bill", false, false, std::nullopt, std::nullopt, {"BACK TO POS", "DELETE", "EDIT"}},
      {"from history", true, false, std::nullopt, std::nullopt, {"INSTANT DISCOUNT", "RETURN", "DELETE", "EDIT"}},
      {"advance bill with a balance", true, false, 100.0, std::nullopt,
       {"INSTANT DISCOUNT", "RETURN", "DELETE", "EDIT", "BALANCE DUE"}},
      {"advance covering the total", true, false, 250.0, std::nullopt, {"INSTANT DISCOUNT", "RETURN", "DELETE", "EDIT"}},
      {"balance already cleared", true, false, 100.0, QString("ADVANCE:100|BALANCE_CLEARED"),
       {"INSTANT DISCOUNT", "RETURN", "DELETE", "EDIT"}},
      {"a balance receipt", true, true, 100.0, std::nullopt, {"INSTANT DISCOUNT", "RETURN", "DELETE", "EDIT"}},
  };
  // The buttons found are gathered in this list's order, so the expected lists above must keep to
  // it too. SAVE is in it although no case expects it, which checks that it stays hidden.
  const QStringList all = {"INSTANT DISCOUNT", "BACK TO POS", "RETURN", "SAVE", "DELETE", "EDIT", "BALANCE DUE"};
  for (const Case& c : cases) {
    ReceiptArgs a = bill(c.history);
    a.isBalanceReceipt = c.balance;
    a.advancePaid = c.advance;
    a.specialInstructions = c.tags;
    ReceiptScreen* s = open(a);
    QStringList shown;
    for (const QString& label : all)
      if (s->actionButton(label)->isVisibleTo(s)) shown << label;
    EXPECT_EQ(shown, c.shown) << c.what;
    // Takes this case's screen away so the next one opens directly on the counter page.
    nav->pop();
  }
}

// Two ways out of a new bill: BACK TO POS asks first and stays on NO, while the new sale button
// leaves at once, which is why its result is checked without a wait.
TEST_F(ReceiptScreenTest, BackAndNewSaleReturnToTheCounter) {
  ReceiptScreen* s = open(bill(false));
  click(s, "BACK TO POS");
  ASSERT_TRUE(answer("NO"));
  QApplication::processEvents();
  // Two pages, the counter and the receipt: the refusal closed the dialog but not the screen.
  EXPECT_EQ(nav->count(), 2);
  click(s, "BACK TO POS");
  ASSERT_TRUE(answer("YES, RETURN"));
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));

  s = open(bill(false));
  QTest::mouseClick(s->newSaleButton(), Qt::LeftButton);
  EXPECT_EQ(nav->count(), 1);
  EXPECT_EQ(nav->top()->objectName(), "Counter");
}

// Runs EDIT past a refused PIN, a bill the store lacks, and a stored bill. The cart and the id of
// the order being edited must stay as they were until the last of these.
TEST_F(ReceiptScreenTest, EditPutsEveryLineBackOnlyAfterThePinAndOnlyForAStoredBill) {
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  auto& editing = ref->read(editingOrderIdProvider);
  // A value other than empty or 41 makes it visible both when the id is wrongly touched and when
  // it is properly replaced.
  editing.setState(qint64(5));  // left over from an earlier edit
  auto& cart = ref->read(cartProvider);

  // Refused PIN: nothing changes.
  ReceiptScreen* s = open(bill(true));
  click(s, "EDIT");
  ASSERT_TRUE(pin("", false));
  // Gives a wrongly started edit the chance to run before the cart is checked.
  QApplication::processEvents();
  EXPECT_TRUE(cart.state().isEmpty());
  EXPECT_EQ(nav->count(), 2);

  // A bill the store does not hold offers no edit (see
  // ABillTheStoreDoesNotHoldOffersNothingThatWouldFailOnIt).
  nav->pop();
  s = open(bill(true, "ZT-9999"));
  EXPECT_FALSE(s->actionButton("EDIT")->isVisibleTo(s));
  EXPECT_TRUE(cart.state().isEmpty());
  EXPECT_EQ(editing.state(), std::optional<qint64>(5));

  // Found by its number: two lines of one cake stay two lines with their own messages.
  nav->pop();
  s = open(bill(true));
  click(s, "EDIT");
  ASSERT_TRUE(pin("1234", true));
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  // Two entries, not one of quantity 5: the lines must not be joined by name, or one of the cake
  // messages would be lost.
  ASSERT_EQ(cart.state().size(), 2);
  EXPECT_EQ(cart.state()[0].quantity, 2);
  EXPECT_EQ(cart.state()[1].customText, std::optional<QString>("Happy Birthday Ravi"));
  // The stale 5 is replaced by the id of the order found through the bill's number, so saving the
  // cart is tied to the right order.
  EXPECT_EQ(editing.state(), std::optional<qint64>(41));
  EXPECT_EQ(ref->read(bottomNavIndexProvider).state(), 2);
  EXPECT_EQ(ref->read(draftCustomerProvider).state()->customerPhone, "98765 43210");
}

// The two actions ask in a different order: RETURN wants its confirmation first and the PIN
// second, DELETE the PIN first and then the choice of what to do. The answers below must follow
// that order, since answer() skips PIN prompts.
TEST_F(ReceiptScreenTest, ReturnAndDeleteActOnlyOnTheStoredOrder) {
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  auto& store = ref->read(ordersProvider);
  // Reads the store afresh on each call. "gone" stands for a removed order, so a comparison then
  // fails with a readable value.
  const auto statusOf41 = [&] {
    for (const OrderModel& o : store.state().value())
      if (o.id == 41) return o.status;
    return QString("gone");
  };

  // Not stored: not offered, so nothing is sent.
  ReceiptScreen* s = open(bill(true, "ZT-9999"));
  EXPECT_FALSE(s->actionButton("RETURN")->isVisibleTo(s));
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/41").isEmpty());
  EXPECT_EQ(statusOf41(), "Completed");

  // A wrong PIN stops a return, and a delete.
  nav->pop();
  s = open(bill(true));
  click(s, "RETURN");
  ASSERT_TRUE(answer("YES, REFUND"));
  ASSERT_TRUE(pin("", false));
  QApplication::processEvents();
  EXPECT_EQ(statusOf41(), "Completed");
  click(s, "DELETE");
  ASSERT_TRUE(pin("", false));
  QApplication::processEvents();
  EXPECT_EQ(statusOf41(), "Completed");
  // An unchanged status alone would not show that a request was sent and then failed, so the
  // recorded requests are checked as well.
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/41").isEmpty());
  EXPECT_TRUE(backend.requestsTo("DELETE", "/api/orders/41").isEmpty());

  // Accepted.
  click(s, "RETURN");
  ASSERT_TRUE(answer("YES, REFUND"));
  ASSERT_TRUE(pin("1234", true));
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  EXPECT_EQ(snackText(), "Receipt refunded successfully.");
  // The back end drops the request, yet the store shows the new status: the change is made locally
  // and does not wait for an answer. The two status strings differ in case and are compared
  // exactly.
  EXPECT_EQ(statusOf41(), "returned");

  // Cancel through DELETE.
  s = open(bill(true));
  // The order is already returned here, so this also shows that a returned bill can still be
  // cancelled.
  click(s, "DELETE");
  ASSERT_TRUE(pin("1234", true));
  ASSERT_TRUE(answer("Cancel Bill (Recommended)"));
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  EXPECT_EQ(snackText(), "Receipt cancelled successfully.");
  EXPECT_EQ(statusOf41(), "Cancelled");
}

// A receipt opened on a bill kept only by day: the store does not hold it,
// so no action that changes a bill is offered (each would ask for the PIN and
// then fail); neither does its number, read as an id, reach bill 41.
TEST_F(ReceiptScreenTest, ABillTheStoreDoesNotHoldOffersNothingThatWouldFailOnIt) {
  // BALANCE DUE is included, and the bills below carry an advance of 100 on 250, so a balance
  // would be offered if the store held them.
  const QStringList changes = {"INSTANT DISCOUNT", "RETURN", "DELETE", "EDIT", "BALANCE DUE"};
  struct Case {
    const char* what;
    // When a bill carries an id, that id decides. 501 is not in the store, so even the number
    // ZT-0041, which belongs to stored order 41, must not lead to that order.
    std::optional<qint64> id;
    QString number;
  } cases[] = {
      {"kept only by day, its id known", 501, "ZT-0501"},
      {"its number is another bill's id", 501, "41"},
      {"its number is another bill's number", 501, "ZT-0041"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiptArgs a = bill(true, c.number);
    a.orderId = c.id;
    a.advancePaid = 100.0;
    // Checks the lookup on its own before the screen, so a failure tells whether the matching or
    // the button logic is at fault.
    EXPECT_FALSE(storedOrderFor(ref->read(ordersProvider).state().value(), a));
    ReceiptScreen* s = open(a);
    for (const QString& label : changes) EXPECT_FALSE(s->actionButton(label)->isVisibleTo(s)) << label.toStdString();
    nav->pop();
  }
  // The held bill by its own id is offered them.
  ReceiptArgs held = bill(true);
  // BALANCE DUE is left out of the list below because this bill has no advance.
  held.orderId = 41;
  ReceiptScreen* s = open(held);
  for (const QString& label : {"INSTANT DISCOUNT", "RETURN", "DELETE", "EDIT"})
    EXPECT_TRUE(s->actionButton(label)->isVisibleTo(s)) << label.toStdString();
}

// DELETE cannot be undone: it is red and stands apart from EDIT, never
// squeezed between the everyday actions; the bar's glyph-less buttons are a
// finger wide and named.
TEST_F(ReceiptScreenTest, DeleteIsRedAndApartAndTheBarsButtonsAreFingerWide) {
  ReceiptScreen* s = open(bill(true));
  // A fixed window size makes the distance measured below repeatable; the events that follow let
  // the layout settle.
  nav->resize(1366, 800);
  QApplication::processEvents();
  auto* del = s->findChild<QPushButton*>("DELETE");
  auto* edit = s->findChild<QPushButton*>("EDIT");
  ASSERT_TRUE(del && edit && del->isVisible() && edit->isVisible());
  EXPECT_EQ(del->property("variant").toString(), "primary");
  // Measured from EDIT's right edge to DELETE's left edge, so DELETE must also lie to the right.
  // With EDIT at x 500 and 120 wide, DELETE has to start beyond 720.
  EXPECT_GT(del->x() - (edit->x() + edit->width()), 100);
  for (const char* name : {"ShareButton", "SMSButton", "KitchenButton", "PrintButton"}) {
    auto* b = s->findChild<QToolButton*>(name);
    ASSERT_TRUE(b) << name;
    EXPECT_GE(b->height(), 40) << name;
    EXPECT_GE(b->width(), 40) << name;
    // These buttons carry no text that says what they do, so assistive tools depend on this name.
    EXPECT_FALSE(b->accessibleName().isEmpty()) << name;
  }
  shot("pos-receipt_screen-actions");
}

// A receipt kept for RETRY would print a bill that no longer exists: it goes
// with its bill; another bill's stays.
TEST_F(ReceiptScreenTest, APermanentlyDeletedBillsKeptReceiptIsDropped) {
  auto& p = ref->read(printerProvider);
  // Makes the printer hang up on its callers, so both jobs below fail and are kept for another
  // try.
  printer.closeAfter(0);
  test::runTask(p.printBytes("bill 41", billPrintLabel("ZT-0041")));
  test::runTask(p.printBytes("bill 42", billPrintLabel("ZT-0042")));
  ASSERT_EQ(p.state().failedJobs.size(), 2);
  backend.on("DELETE", "/api/orders/41", test::ScriptedResponse::json(QJsonObject{{"success", true}}));
  ReceiptScreen* s = open(bill(true));
  click(s, "DELETE");
  // No PIN has been set, so the first dialog is the choice. The confirming button of the second
  // differs only in case, and answer() compares texts exactly, so the two calls cannot be swapped.
  ASSERT_TRUE(answer("Permanently Delete"));
  ASSERT_TRUE(answer("PERMANENTLY DELETE"));
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }, 10000));
  EXPECT_EQ(snackText(), "Bill permanently deleted from database.");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);  // what was asked for was done
  // The kept job is found by the label built from the bill's number, so just the one for ZT-0041
  // goes.
  ASSERT_EQ(p.state().failedJobs.size(), 1);
  EXPECT_EQ(p.state().failedJobs[0].label, billPrintLabel("ZT-0042"));
}

// The counterpart of the accepted delete: a status 500 must leave the receipt open with an error,
// because the bill still exists.
TEST_F(ReceiptScreenTest, APermanentDeleteTheBackEndRefusesKeepsTheScreen) {
  backend.on("DELETE", "/api/orders/41", test::ScriptedResponse::json(500, QJsonObject{{"error", "locked"}}));
  ReceiptScreen* s = open(bill(true));
  click(s, "DELETE");  // no PIN set: no dialog
  ASSERT_TRUE(answer("Permanently Delete"));
  ASSERT_TRUE(answer("PERMANENTLY DELETE"));
  // Waits for the short prefix only, so that if the rest of the wording differs the next check
  // prints the message in full.
  ASSERT_TRUE(test::waitUntil([&] { return snackText().startsWith("Error: "); }, 10000));
  EXPECT_TRUE(snackText().startsWith("Error: Failed to permanently delete order: ")) << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_EQ(top<ReceiptScreen>(), s);
}

// The overlay is pushed first and builds the receipt later through the function it was given. The
// page count staying at 2 shows a replacement; a plain push would make it 3 and Back would uncover
// the overlay again.
TEST_F(ReceiptScreenTest, TheOverlayGivesWayToTheReceiptAfterItsPause) {
  auto sound = std::make_shared<test::RecordingClickSound>();
  sound->error = QString("no audio device");  // a machine without sound still gets there
  ClickSound::setInstance(sound);
  showSuccessOverlay(*nav, [this](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, bill(false)); });
  EXPECT_EQ(nav->count(), 2);
  EXPECT_TRUE(top<SuccessAnimationOverlay>());
  EXPECT_EQ(sound->plays, 1);
  ReceiptScreen* s = waitForTop<ReceiptScreen>(5000);
  ASSERT_TRUE(s);
  EXPECT_EQ(nav->count(), 2);  // in the overlay's place, not over it
  // The fade runs on a graphics effect that is taken off at its end. Waiting for that keeps the
  // picture from being taken half transparent.
  EXPECT_TRUE(test::waitUntil([&] { return s->graphicsEffect() == nullptr; }, 3000));  // the fade is over
  shot("pos-receipt_screen-new_bill");
  // Unlike BACK TO POS, this button leaves without asking, so the page count drops within the
  // click.
  QTest::mouseClick(s->findChild<QToolButton*>("BackButton"), Qt::LeftButton);
  EXPECT_EQ(nav->count(), 1);
  EXPECT_EQ(nav->top()->objectName(), "Counter");
  // The sound instance is shared by the whole process and would otherwise carry over into later
  // tests.
  ClickSound::setInstance(nullptr);
}

TEST_F(ReceiptScreenTest, ClosingTheOverlayEarlyOpensNoReceipt) {
  ClickSound::setInstance(std::make_shared<test::RecordingClickSound>());
  showSuccessOverlay(*nav, [this](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, bill(false)); });
  ASSERT_TRUE(top<SuccessAnimationOverlay>());
  nav->pop();
  // Running into the timeout is the success case: the overlay's pending step must die with it, or
  // a receipt would open over the counter after the user had left.
  EXPECT_FALSE(test::waitUntil([&] { return nav->count() > 1; }, 1500));
  ClickSound::setInstance(nullptr);
}

}  // namespace
}  // namespace tallimor
