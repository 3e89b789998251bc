/*
 * Checks how the receipt screen prints, against a fake network printer on loopback that records
 * the jobs it receives. A test opens a receipt, presses Enter or holds the print icon for the
 * printer dialog, and then compares what the printer got with what the user sees: snack bar, log
 * dialog, preview and the icon's own text. Jobs pass through a shared queue, so holding the
 * printer with a large relayed job keeps a bill or test page waiting long enough to press again.
 * Waits come before the checks that nothing happened, because printing runs on the event loop.
 */
#include "core/platform/printer_transport.h"
#include "core/widgets/app_button.h"
#include "core/widgets/long_press.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/printing/print_job_queue.h"
#include "features/receipts/dialogs/active_printer_dialog.h"
#include "features/receipts/dialogs/thermal_receipt_preview_dialog.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "features/settings/providers/printer_provider.h"
#include "features/settings/screens/printer_settings_screen.h"
#include "features/settings/widgets/test_print.h"
#include "support/escpos_notation.h"
#include "support/fake_network_printer.h"

#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QToolButton>
#include <algorithm>

namespace tallimor {
namespace {

using test::waitUntil;

// The receipt screen over a counter, printing to a network printer on loopback.
class ReceiptPrintingTest : public test::ScreenTest {
 protected:
  // The transport override and the saved printer go in before this method first reads the printer
  // provider, which then has to start with them.
  void SetUp() override {
    ScreenTest::SetUp();
    PrinterTransportSettings s;
    s.networkPort = printer->port();
    s.connectTimeoutMs = 1000;
    s.stallTimeoutMs = 1000;
    // The settings are captured by value, since the provider may call this after SetUp has
    // returned and its local is gone.
    ref->overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
    prefs().setInt(QStringLiteral("saved_printer_type"), 2);
    prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    ASSERT_TRUE(waitUntil([this] { return notifier().isStarted(); }));
  }

  PrinterNotifier& notifier() { return ref->read(printerProvider); }

  // Both totals are fixed at 50, so items passed in should add up to that, as the default 2 x 25
  // does. With fromHistory false, opening the screen prints by itself when autoPrintOnSale is on.
  ReceiptScreen* open(QList<CartItem> items = {}, bool fromHistory = true) {
    ReceiptArgs a;
    if (items.isEmpty()) {
      CartItem puff;
      puff.id = puff.name = QStringLiteral("Veg Puff");
      puff.price = 25;
      puff.quantity = 2;
      items << puff;
    }
    a.items = items;
    a.subtotal = a.grandTotal = 50;
    a.orderNumber = QStringLiteral("ZT-0077");
    a.isFromHistory = fromHistory;  // from history: no print of its own on opening
    nav->push([this, a](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, a); });
    return top<ReceiptScreen>();
  }

  // Holds the print icon down past the long press, as a finger would.
  ActivePrinterDialog* holdPrint(ReceiptScreen* s) {
    // Released only once the hold has shown its dialog: a fixed wait loses to
    // a late timer on a loaded machine and the release becomes a tap.
    QTest::mousePress(s->printButton(), Qt::LeftButton);
    // Set inside the wait, so it holds the dialog once that is visible. An earlier dialog still
    // hanging under the screen is hidden and keeps the wait going until the new one is found.
    ActivePrinterDialog* d = nullptr;
    waitUntil([&] { return (d = s->findChild<ActivePrinterDialog*>()) && d->isVisible(); });
    QTest::mouseRelease(s->printButton(), Qt::LeftButton);
    return d;
  }
  // The assertion ends only this helper, not the test that called it, and needs the void return
  // type. Later checks in the test still run after a failure here.
  void choose(ReceiptScreen* s, ActivePrinterDialog::Action action) {
    ActivePrinterDialog* d = holdPrint(s);
    ASSERT_TRUE(d);
    QTest::mouseClick(d->button(action), Qt::LeftButton);
  }
  // Finds a hidden dialog as well as a visible one, so a null result means that it has really been
  // deleted.
  AppDialog* logDialog() const { return nav->window()->findChild<AppDialog*>(QStringLiteral("PrintDebugLogs")); }
  ThermalReceiptPreviewDialog* preview() const { return nav->findChild<ThermalReceiptPreviewDialog*>(); }
  // Copies the current settings and changes one field, which leaves the others as they were.
  void setPreview(bool on) {
    auto& settings = ref->read(devicePrintSettingsProvider);
    DevicePrintSettingsModel m = settings.state();
    m.webShowPreviewModal = on;
    settings.setState(m);
  }

  // Made with the fixture, so its port is known by the time SetUp runs. Held by pointer so that a
  // test can destroy it to switch the printer off.
  std::unique_ptr<test::FakeNetworkPrinter> printer = std::make_unique<test::FakeNetworkPrinter>();
};

TEST_F(ReceiptPrintingTest, HoldingThePrintIconShowsThePrinterAsItWasThenAndPrintsNothing) {
  ReceiptScreen* s = open();
  PrinterState st = notifier().state();
  st.connectionType = AppPrinterType::remote;
  st.ipAddress.clear();
  st.connectedDevice.reset();
  st.isConnected = false;
  // Set straight on the notifier, in place of the network printer from SetUp, so the dialog has a
  // remote printer with no address and no connection to describe.
  notifier().setState(st);

  ActivePrinterDialog* d = holdPrint(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->lines(), QStringList({"Configured (Remote)", "Connection Mode: Remote",
                                     "Printer Name: Desktop Print Server", "Address / Info: Localhost : 8090"}));
  EXPECT_FALSE(d->statusBox()->property("connected").toBool());
  QStringList actions;
  for (AppButton* b : d->findChildren<AppButton*>()) actions << b->text();
  EXPECT_EQ(actions, QStringList({"Settings", "\U0001F5A8 Test Print", "\U0001F310 Web Printer", "Print Receipt"}));
  // A later change of the printer does not reach the open dialog.
  st.connectionType = AppPrinterType::usb;
  // The USB state set here is also the one that the second hold below shows.
  notifier().setState(st);
  EXPECT_EQ(d->lines().at(1), "Connection Mode: Remote");
  test::saveShot(*d, QStringLiteral("pos-receipt_screen-active_printer"));
  EXPECT_NE(snackText(), "Generating receipt (Remote)...");  // the release after the hold is no tap
  d->reject();

  // USB with nothing connected: orange, no address line.
  d = holdPrint(s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->lines(), QStringList({"Configured (USB)", "Connection Mode: USB", "Printer Name: No device selected"}));
  d->reject();

  // Settings opens the printer settings over the receipt.
  choose(s, ActivePrinterDialog::Settings);
  EXPECT_TRUE(waitForTop<PrinterSettingsScreen>() != nullptr);
}

TEST_F(ReceiptPrintingTest, TestPrintReportsWhileTheScreenIsOpen) {
  ReceiptScreen* s = open();
  choose(s, ActivePrinterDialog::TestPrint);
  ASSERT_TRUE(waitUntil([&] { return logDialog() != nullptr; }, 8000));
  EXPECT_EQ(snackText(), "Test Print sent successfully!");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  ASSERT_TRUE(printer->waitForBytes(1));
  EXPECT_TRUE(test::printedTexts(printer->received()).contains("PRINTER DIAGNOSTIC TEST"));
  EXPECT_FALSE(logDialog()->findChildren<QLabel*>(QStringLiteral("LogLine")).isEmpty());
  logDialog()->reject();
  // The old log must be gone before the next test print, or the next wait would find it and pass
  // at once.
  ASSERT_TRUE(waitUntil([&] { return logDialog() == nullptr; }));

  // The printer is switched off: red, and the log still opens.
  printer.reset();
  // With the fake printer destroyed nothing listens on its port any more, so the connection is
  // refused.
  choose(s, ActivePrinterDialog::TestPrint);
  ASSERT_TRUE(waitUntil([&] { return logDialog() != nullptr; }, 10000));
  // What the printer said is the message, not a guess at the cause.
  EXPECT_TRUE(snackText().startsWith("Not printed. ") && snackText().contains("refused the connection"))
      << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
}

TEST_F(ReceiptPrintingTest, ATestPrintOutlivingItsScreenShowsNothing) {
  ReceiptScreen* s = open();
  choose(s, ActivePrinterDialog::TestPrint);
  // The screen is closed right after the choice, while the test print is still under way.
  nav->popToRoot();
  // The page still reaches the printer: closing the screen does not cancel the job.
  ASSERT_TRUE(printer->waitForBytes(1, 8000));
  // The log belongs to the notifier, which outlives the screen, so it can tell when the sending is
  // over. The short wait after it gives a late dialog or message time to appear before the checks
  // that there is none.
  ASSERT_TRUE(waitUntil([&] { return !notifier().state().debugLogs.filter("Bytes sent successfully").isEmpty(); }));
  QTest::qWait(50);
  EXPECT_EQ(logDialog(), nullptr);
  EXPECT_NE(snackText(), "Test Print sent successfully!");
}

TEST_F(ReceiptPrintingTest, WebPrinterPreviewsOrFallsBackToTheEscPosPrint) {
  ReceiptScreen* s = open();
  choose(s, ActivePrinterDialog::WebPrinter);
  ASSERT_TRUE(waitUntil([&] { return preview() && preview()->isVisible(); }));
  EXPECT_TRUE(preview()->textView()->toPlainText().contains("Veg Puff"));
  // The preview is made without a single connection to the printer.
  EXPECT_EQ(printer->connectionCount(), 0);
  preview()->closeButton()->click();
  ASSERT_TRUE(waitUntil([&] { return preview() == nullptr; }));

  setPreview(false);
  // Created before the choice, so that the signal cannot slip by. Its first argument is whether
  // the print succeeded.
  QSignalSpy done(s, &ReceiptScreen::printFinished);
  choose(s, ActivePrinterDialog::WebPrinter);
  ASSERT_TRUE(done.wait(10000));
  EXPECT_EQ(done.first().first().toBool(), true);
  EXPECT_EQ(preview(), nullptr);
  EXPECT_TRUE(printer->received().contains("ZT-0077"));
  EXPECT_EQ(snackText(), "Printed successfully via Network!");

  // "Print Receipt" goes straight to the ESC/POS print.
  const auto receipts = [&] {
    // Kept in a local list so that begin and end belong to the same one. Jobs are told apart by
    // the order number in their bytes.
    const QList<QByteArray> jobs = printer->jobs();
    return std::count_if(jobs.begin(), jobs.end(), [](const QByteArray& j) { return j.contains("ZT-0077"); });
  };
  // One bill so far, from the fallback; the preview before it sent none. Print Receipt then makes
  // it 2.
  ASSERT_EQ(receipts(), 1);
  choose(s, ActivePrinterDialog::PrintReceipt);
  ASSERT_TRUE(done.wait(10000));
  EXPECT_EQ(receipts(), 2);
  EXPECT_EQ(preview(), nullptr);
}

// The printer is held by a relayed job it does not read yet; a second press
// while the bill waits behind it adds nothing, after a press or an auto-print,
// and the print icon says so until the outcome shows.
TEST_F(ReceiptPrintingTest, ASecondPressWhileTheBillWaitsAddsNothing) {
  struct Case {
    const char* what;
    bool autoPrint;
  };
  auto& device = ref->read(devicePrintSettingsProvider);
  const auto bills = [&] {
    const QList<QByteArray> jobs = printer->jobs();
    return std::count_if(jobs.begin(), jobs.end(), [](const QByteArray& j) { return j.contains("ZT-0077"); });
  };
  for (const Case& c : {Case{"Enter, then Enter", false}, Case{"auto-print, then Enter", true}}) {
    SCOPED_TRACE(c.what);
    // The printer keeps its jobs from one case to the next, so each case counts only what it adds.
    const auto before = bills();
    DevicePrintSettingsModel m = device.state();
    m.autoPrintOnSale = c.autoPrint;
    // Must be set before the screen opens, as the auto-print happens on opening.
    device.setState(m);
    // The printer stops reading first, and then gets a job of 8 << 20 = 8388608 bytes, far more
    // than socket buffers usually take. The job therefore stays unfinished and the bill has to
    // queue behind it.
    printer->stopReadingAfter(0);
    ref->read(printJobQueueProvider).print(QByteArray(8 << 20, 'r'), QStringLiteral("Relayed print job"),
                                           PrintJobOrigin::relayed);
    // The Enter case opens from history so that only the key prints; the other opens as a new sale
    // and prints by itself.
    ReceiptScreen* s = open({}, !c.autoPrint);
    // Attached after opening even for the auto-print, which cannot have finished yet because the
    // printer is held.
    QSignalSpy done(s, &ReceiptScreen::printFinished);
    if (!c.autoPrint) QTest::keyClick(s, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return s->printButton()->text() == QStringLiteral("Printing\u2026"); }));
    // Kept well short of the 1000 ms stall limit from SetUp, so that the held job does not fail
    // before reading resumes.
    QTest::qWait(100);
    QTest::keyClick(s, Qt::Key_Return);
    printer->resumeReading();
    printer->stopReadingAfter(-1);
    ASSERT_TRUE(done.wait(15000));
    // A second bill, had one been queued, would still be waiting when the first is done. The count
    // below means something only once the queue is empty.
    ASSERT_TRUE(waitUntil([&] { return ref->read(printJobQueueProvider).state().waiting.isEmpty(); }, 15000));
    EXPECT_EQ(bills() - before, 1);
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(s->printButton()->text(), QStringLiteral("Print"));
    // Closes this case's receipt, so the next one starts from the blank root again.
    nav->popToRoot();
  }
}

// Test Print pressed again while its page waits behind a relayed job adds nothing.
TEST_F(ReceiptPrintingTest, ASecondTestPrintWhileTheFirstWaitsAddsNothing) {
  ReceiptScreen* s = open();
  printer->stopReadingAfter(0);
  ref->read(printJobQueueProvider).print(QByteArray(8 << 20, 'r'), QStringLiteral("Relayed print job"),
                                         PrintJobOrigin::relayed);
  // Called directly, without the printer dialog, so that both calls come while the relayed job
  // holds the printer.
  runTestPrint(s, *ref, false);
  QTest::qWait(50);
  runTestPrint(s, *ref, false);
  printer->stopReadingAfter(-1);
  printer->resumeReading();
  ASSERT_TRUE(waitUntil([&] { return snackText() == "Test Print sent successfully!"; }, 15000));
  // Lets the queue run empty, so that an extra page would show in the count below.
  ASSERT_TRUE(waitUntil([&] { return ref->read(printJobQueueProvider).state().waiting.isEmpty(); }, 15000));
  const QList<QByteArray> jobs = printer->jobs();
  EXPECT_EQ(std::count_if(jobs.begin(), jobs.end(), [](const QByteArray& j) { return j.contains("PRINTER DIAGNOSTIC TEST"); }),
            1);
}

TEST_F(ReceiptPrintingTest, PreviewShowsTheTextAsPrintedInOneWideFace) {
  CartItem cake;
  cake.id = cake.name = QStringLiteral("Truffle Cake");
  cake.price = 50;
  cake.quantity = 1;
  // The < and & would come out as &lt; and &amp; if the preview showed escaped markup in place of
  // the text.
  cake.customText = QStringLiteral("Happy <3 Birthday & more");
  cake.note = QStringLiteral("Pack separately: ") + QString(37, QLatin1Char('x'));  // a 60-column line
  ReceiptScreen* s = open({cake});
  s->performWebThermalPrint();
  ASSERT_TRUE(waitUntil([&] { return preview() && preview()->isVisible(); }));
  ThermalReceiptPreviewDialog* d = preview();
  QPlainTextEdit* view = d->textView();
  const QString shown = view->toPlainText();
  // The plain text must hold neither style tags nor escaped characters.
  EXPECT_FALSE(shown.contains("<span") || shown.contains("</span>") || shown.contains("&amp;") || shown.contains("&lt;"));
  EXPECT_TRUE(shown.contains("Msg: Happy <3 Birthday & more"));
  const QString note = QStringLiteral("Note: Pack separately: ") + QString(37, QLatin1Char('x'));
  // 6 for "Note: ", 17 for "Pack separately: " and 37 x's make 60. The check guards the test's own
  // text, as the wrapping checks need a line this long.
  ASSERT_EQ(note.size(), 60);
  // Nothing wrapped: each line of the text is one block, the long one whole.
  EXPECT_EQ(view->blockCount(), shown.count(QLatin1Char('\n')) + 1);
  bool found = false;
  for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) found = found || b.text() == note;
  EXPECT_TRUE(found) << shown.toStdString();
  EXPECT_EQ(view->lineWrapMode(), QPlainTextEdit::NoWrap);
  // A maximum above 0 means that the text is wider than the view, so the long line is reached by
  // scrolling and not by wrapping.
  EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
  EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
  view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
  // QFontInfo tells which font is really in use, so a silent fallback to another family fails
  // here, where the requested name would still match.
  EXPECT_EQ(QFontInfo(view->font()).family(), "Roboto Mono");
  EXPECT_TRUE(QFontInfo(view->font()).fixedPitch());
  EXPECT_EQ(d->width(), 420);
  EXPECT_LE(d->height(), 650);
  // Scrolled back to the left so that the picture shows the start of the lines.
  view->horizontalScrollBar()->setValue(0);
  test::saveShot(*d, QStringLiteral("pos-receipt_screen-thermal_preview"));

  // Ctrl+P reaches the hook; the desktop one prints nothing and the preview stays.
  QSignalSpy printed(d, &ThermalReceiptPreviewDialog::printAttempted);
  QApplication::setActiveWindow(d);
  // Shortcuts work only in the active window, so the key must wait for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(d));
  // Sent to the text view and not to the dialog, so the shortcut has to work from inside the text.
  QTest::keyClick(view, Qt::Key_P, Qt::ControlModifier);
  // The signal may come during the key click itself, and wait() sees only later ones, so the count
  // is looked at first.
  ASSERT_TRUE(printed.count() == 1 || printed.wait(2000));
  EXPECT_FALSE(printed.first().first().toBool());
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(printer->connectionCount(), 0);
  QTest::mouseClick(d->closeIcon(), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return preview() == nullptr; }));
}

}  // namespace
}  // namespace tallimor
