#include "features/counter/screens/counter_screen.h"

#include "core/platform/clock.h"
#include "core/platform/ui/image_picker.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/cash/dialogs/daily_session_dialog.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/dialogs/item_note_popup.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/providers/scan_providers.h"
#include "features/counter/widgets/cart_line_card.h"
#include "features/counter/widgets/inline_quantity_editor.h"
#include "features/counter/widgets/inline_scanner_panel.h"
#include "features/counter/widgets/totals_panel.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/products_provider.h"
#include "support/screen_rules.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/fake_barcode_scanner.h"
#include "support/log_capture.h"
#include "support/recording_click_sound.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace tallimor {
namespace {

// The barcode goes into the row exactly as given, so a caller can serve one with spaces around it.
QJsonObject product(int id, const char* name, double price, const char* barcode, int categoryId) {
  return QJsonObject{{"id", id}, {"name", name}, {"price", price}, {"barcode", barcode}, {"category_id", categoryId}};
}

// A picture source that answers what the test says.
class ScriptedPicker : public ImagePicker {
 public:
  // Left unset, it stands for a pick that was cancelled.
  std::optional<QByteArray> bytes;
  // Source and parent are ignored. There is nothing to await in here, so the answer is ready as
  // soon as the task is started.
  QCoro::Task<std::optional<QByteArray>> pick(Source, QWidget*) override {
    std::optional<QByteArray> b = bytes;
    co_return b;
  }
};

// Makes a real, decodable JPEG in memory. The buffer writes straight into the returned array, so
// no file is touched.
QByteArray jpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG");
  return out;
}

// Each test gets its own backend, container and screen, so carts and debounce times do not leak
// from one test to the next.
class CounterScreenTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // The spaces around this barcode are deliberate: the camera test reads "890123" and must still
    // find Milk.
    QJsonObject milk = product(1, "Milk", 60, " 890123 ", 4);
    // This figure reaches the cart line as its offer: scanning Milk gives an itemOffer of 10.
    milk.insert("compare_price", 10);
    backend.on("GET", "/api/products",
               test::ScriptedResponse::json(QJsonArray{milk, product(2, "Bun", 15, "BUN1", 3),
                                                       product(3, "Truffle Cake", 450, "CAKE1", 1)}));
    backend.on("GET", "/api/categories",
               test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Cakes"}},
                                                       QJsonObject{{"id", 3}, {"name", "Daily Products"}},
                                                       QJsonObject{{"id", 4}, {"name", "Bakery"}}}));
    // Several expectations hang on this moment: 10:00 makes Morning the suggested session, and the
    // date is the first day the pickup calendar allows.
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);
    sound = std::make_shared<test::RecordingClickSound>();
    ClickSound::setInstance(sound);
    picker = std::make_shared<ScriptedPicker>();
    ImagePicker::setInstance(picker);
    test::FakeBarcodeScanner::install(true);

    container = std::make_unique<ProviderContainer>();
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new CounterScreen(*container, n); });
    nav->resize(760, 900);
    nav->show();
    nav->activateWindow();
    // Focus and key presses only arrive reliably in an active window, and many tests below check
    // which widget has the focus.
    EXPECT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    // Both lists must have arrived before a test starts, because tests scan codes and ask for a
    // line's category without waiting again.
    EXPECT_TRUE(test::waitUntil([&] {
      return c().read(productsProvider).state().hasData() && c().read(categoriesProvider).state().hasData();
    }));
    // Well past the counter's start, so no scan guard or debounce is running.
    clock->advanceMs(5000);
  }
  void TearDown() override {
    closeSheet();
    nav.reset();
    container.reset();
    ClickSound::setInstance(nullptr);
    ImagePicker::setInstance(nullptr);
    test::FakeBarcodeScanner::reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  ProviderContainer& c() { return *container; }
  // The counter is the navigator's root and stays widget 0 when another screen is pushed on top,
  // so this still works while the party hall overview is showing.
  CounterScreen& counter() { return *qobject_cast<CounterScreen*>(nav->widget(0)); }
  CartNotifier& cart() { return c().read(cartProvider); }
  // Reads the cart's state anew on each call and returns a list of its own. A list kept from
  // before a change does not show that change.
  QList<CartItem> lines() { return cart().state(); }
  // Gives an empty string when no snack bar is up, so a comparison with an expected message fails
  // instead of crashing.
  QString snack() {
    SnackBar* s = SnackBar::current(nav.get());
    return s ? s->text() : QString();
  }
  bool sheetOpen() { return AppBottomSheet::current(nav.get()) != nullptr; }
  // Ends the sheet with an empty result and then runs the pending events, so that whatever waits
  // on the sheet has finished before the next key press. Without a navigator or an open sheet it
  // does no harm, which lets TearDown call it after any test.
  void closeSheet() {
    if (!nav) return;
    if (auto* s = AppBottomSheet::current(nav.get())) s->finish({});
    QCoreApplication::processEvents();
  }
  // The id doubles as the name, so tests can find a line and its widgets by one word. The quantity
  // keeps its default of 1. The category is text and may hold an id such as "1" or a name such as
  // "cakes".
  CartItem item(const QString& id, double price, std::optional<QString> category = std::nullopt) {
    CartItem l;
    l.id = id;
    l.name = id;
    l.price = price;
    l.category = std::move(category);
    return l;
  }
  CartItem line(const QString& id) {
    for (const CartItem& l : lines())
      if (l.id == id) return l;
    // A missing line is recorded as a failure, and the blank item returned lets the test run on
    // instead of reading past the list.
    ADD_FAILURE() << "no line " << id.toStdString();
    return {};
  }
  CartLineCard* card(const QString& id) { return counter().card(id); }
  // A press lands where the widget is on screen: scroll it into view first.
  void tap(QWidget* w) {
    ASSERT_TRUE(w);
    // Only widgets inside the cart list are scrolled, with a margin of 10 pixels. Others, such as
    // those of the scanner panel, are clicked where they are.
    if (auto* list = counter().findChild<QScrollArea*>(QStringLiteral("CartList")); list && list->isAncestorOf(w))
      list->ensureWidgetVisible(w, 10, 10);
    // The scroll has to take effect first, or the click would go to the widget's old position.
    QCoreApplication::processEvents();
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // Opens a line's editing panel as a person does: a tap on its name.
  CartLineCard* openPanel(const QString& id) {
    // Line widgets carry the line's id in their object name, so an id that changes, as it does
    // with a session, also changes the name to look for.
    tap(counter().findChild<QPushButton*>(QStringLiteral("cart_name_") + id));
    EXPECT_TRUE(card(id)->panel() && card(id)->panel()->isVisible());
    return card(id);
  }
  template <typename T>
  T* child(const QString& name) {
    return counter().findChild<T*>(name);
  }
  void enter() {
    // The focus may be in a line's field, which would take the Return for itself. Moving it to the
    // counter makes the key reach the counter's own handling.
    counter().setFocus();
    QTest::keyClick(&counter(), Qt::Key_Return);
  }
  void scan(const QString& code) {
    // The scanner need not be running yet when the panel appears, so this waits for it. A code
    // read before then would have nobody listening.
    ASSERT_TRUE(test::waitUntil([] { return test::FakeBarcodeScanner::last && test::FakeBarcodeScanner::last->running; }));
    test::FakeBarcodeScanner::last->read(code);
  }
  template <typename D>
  D* openDialog() {
    // Looks through all widgets of the application, since a dialog may be a window of its own or a
    // child of another. Subclasses of D match too, and if several are visible the last one found
    // is returned. It stays null when none appears in time, so callers assert on the result.
    D* found = nullptr;
    test::waitUntil([&] {
      // A window of its own, or drawn inside the window it was opened over.
      for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) found = d;
      return found != nullptr;
    });
    return found;
  }

  // Members are destroyed in reverse order, so the navigator declared last goes first, then the
  // container, and the backend they talk to goes after both.
  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::shared_ptr<test::RecordingClickSound> sound;
  std::shared_ptr<ScriptedPicker> picker;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
};

TEST_F(CounterScreenTest, EnterAndReceiptGoThroughTheGates) {
  // Counts each opening of the checkout over the whole test. The expected numbers therefore run on
  // from 1 to 6 rather than starting again per step.
  QSignalSpy opened(&counter(), &CounterScreen::checkoutOpened);
  auto* receipt = counter().totals()->receiptButton();
  EXPECT_FALSE(receipt->isEnabled()) << "empty cart";
  // The event is built and sent by hand because the test needs to ask it afterwards whether it was
  // accepted, which a simulated key click does not tell.
  QKeyEvent empty(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&counter(), &empty);
  EXPECT_FALSE(empty.isAccepted()) << "an empty cart leaves Enter to the screen around the counter";

  cart().addItem(item(QStringLiteral("Tea"), 10));
  // A scanner often ends a code with Enter, so the counter ignores Enter for 800 ms after a scan.
  // Setting the scan time to now and stepping 799 ms, then 1 ms, tests both sides of that limit.
  c().read(lastBarcodeScanTimeProvider).setState(clock->monotonicMs());
  clock->advanceMs(799);
  enter();
  EXPECT_EQ(opened.count(), 0) << "the Enter that ends a scanned code";
  clock->advanceMs(1);
  enter();
  EXPECT_EQ(opened.count(), 1);
  EXPECT_TRUE(sheetOpen());
  closeSheet();

  // A cake with its writing: Enter and the Receipt button each warn once.
  CartItem cake = item(QStringLiteral("Truffle Cake"), 450, QStringLiteral("1"));
  // Category "1" is Cakes in the served list, and the writing on such a line is what calls for a
  // review before the bill.
  cake.customText = QStringLiteral("Happy Birthday");
  cart().addItem(cake);
  enter();
  EXPECT_EQ(snack(), QStringLiteral("Please review cake writing text. Hit Enter again to proceed."));
  EXPECT_EQ(opened.count(), 1);
  enter();
  EXPECT_EQ(opened.count(), 2);
  closeSheet();
  // The review done with Enter was used up when the checkout opened, so the next attempt warns
  // again, this time with the Receipt wording.
  QTest::mouseClick(receipt, Qt::LeftButton);
  EXPECT_EQ(snack(), QStringLiteral("Please review cake writing text. Tap Receipt again to proceed."));
  EXPECT_EQ(opened.count(), 2);
  QTest::mouseClick(receipt, Qt::LeftButton);
  EXPECT_EQ(opened.count(), 3);
  closeSheet();

  // Writing of spaces only is no writing: nothing to read, one press sells it.
  cart().updateCustomText(QStringLiteral("Truffle Cake"), QStringLiteral("   "));
  QTest::mouseClick(receipt, Qt::LeftButton);
  EXPECT_EQ(opened.count(), 4);
  closeSheet();

  // A reference alone, on no cake: neither key warns.
  cart().clearCart();
  CartItem referenced = item(QStringLiteral("Bread"), 40);
  referenced.reference = QStringLiteral("WhatsApp");
  cart().addItem(referenced);
  QTest::mouseClick(receipt, Qt::LeftButton);
  EXPECT_EQ(opened.count(), 5);
  closeSheet();
  enter();
  EXPECT_EQ(opened.count(), 6);
  // None of the presses since the last opening warned, so no review may be left standing that
  // would let a later cake through unread.
  EXPECT_FALSE(counter().cakeTextReviewed());
}

TEST_F(CounterScreenTest, CheckoutRequestFromAnotherScreen) {
  QSignalSpy opened(&counter(), &CounterScreen::checkoutOpened);
  auto& trigger = c().read(triggerReceiptProvider);
  // Sets the shared flag as another screen would and waits until the counter puts it back to
  // false. That happens even when the request is refused, otherwise a stale request could open the
  // checkout later. The events run afterwards let an opening be counted before the check.
  const auto request = [&] {
    trigger.setState(true);
    EXPECT_TRUE(test::waitUntil([&] { return !trigger.state(); })) << "the request is always taken back";
    QCoreApplication::processEvents();
  };

  request();
  EXPECT_EQ(opened.count(), 0) << "nothing to bill: the request opens nothing";

  cart().addItem(item(QStringLiteral("Cake"), 450, QStringLiteral("1")));  // no writing: no review on this path
  request();
  EXPECT_EQ(opened.count(), 1);
  closeSheet();

  // This path keeps the same 800 ms guard as Enter: 500 ms after a scan the request is taken back
  // but nothing opens.
  c().read(lastBarcodeScanTimeProvider).setState(clock->monotonicMs());
  clock->advanceMs(500);
  request();
  EXPECT_EQ(opened.count(), 1) << "right after a scan";
}

TEST_F(CounterScreenTest, CameraPanelScansWithItsDebounceAndAsksForTheSession) {
  QTest::mouseClick(counter().scannerButton(), Qt::LeftButton);
  ASSERT_TRUE(counter().scannerPanel());
  EXPECT_EQ(counter().scannerPanel()->height(), InlineScannerPanel::kHeight);

  // The scans below form one timeline in ms. 0: Milk is taken. 1500: the same code is ignored.
  // 2100: the unknown code is taken. 2500: Milk comes only 400 after that and is ignored. 2700:
  // Milk comes 600 after it and is taken, for a quantity of 2. A repeat of the same code needs a
  // longer gap than a different code.
  scan(QStringLiteral("890123"));
  ASSERT_EQ(lines().size(), 1);
  EXPECT_EQ(lines()[0].name, QStringLiteral("Milk"));
  EXPECT_EQ(lines()[0].itemOffer, 10);
  EXPECT_EQ(snack(), QStringLiteral("Milk added to cart!"));
  EXPECT_EQ(sound->plays, 1);
  // Every accepted scan must leave its time here, because the Enter guard reads this provider to
  // tell a scanner's Enter from a person's.
  EXPECT_EQ(c().read(lastBarcodeScanTimeProvider).state(), clock->monotonicMs());

  clock->advanceMs(1500);
  scan(QStringLiteral("890123"));
  EXPECT_EQ(lines()[0].quantity, 1) << "the same code 1.5 s later is the same read";
  clock->advanceMs(600);
  scan(QStringLiteral(" nope "));
  EXPECT_EQ(snack(), QStringLiteral("Barcode not found:  nope ")) << "the code as it was read";
  clock->advanceMs(400);
  scan(QStringLiteral("890123"));
  EXPECT_EQ(lines()[0].quantity, 1) << "another code 0.4 s after the last one taken";
  clock->advanceMs(200);
  scan(QStringLiteral("890123"));
  EXPECT_EQ(lines()[0].quantity, 2) << "0.6 s after";

  // A daily product already on the bill for the morning only: the question.
  cart().clearCart();
  // Still morning at 11:00, and the 2 s added below carry the next scan past the debounce.
  clock->set(QDateTime(QDate(2026, 12, 14), QTime(11, 0)));
  clock->advanceMs(2000);
  scan(QStringLiteral("BUN1"));
  ASSERT_EQ(lines().size(), 1);
  // With nothing of this product on the bill, the scan takes the session from the clock without
  // asking. The session becomes part of the line's id.
  EXPECT_EQ(lines()[0].id, QStringLiteral("Bun__Morning"));
  // One button of the session dialog and the whole bill expected after pressing it, as ids and
  // quantities in cart order.
  struct Answer {
    const char* button;
    QStringList ids;
    QList<qint64> quantities;
  };
  // The rows build on each other, since the bill is not cleared between them: Cancel leaves 1,
  // Morning raises that line to 2, and Evening adds a second line while the morning one stays at
  // 2. Reordering them changes the expected numbers.
  const Answer answers[] = {
      {"SessionCancel", {QStringLiteral("Bun__Morning")}, {1}},
      {"SessionMorning", {QStringLiteral("Bun__Morning")}, {2}},
      {"SessionEvening", {QStringLiteral("Bun__Evening"), QStringLiteral("Bun__Morning")}, {1, 2}},  // new lines go first
  };
  for (const Answer& a : answers) {
    // The same code is read three times in a row, so each round first steps past the same-code
    // debounce.
    clock->advanceMs(3000);
    scan(QStringLiteral("BUN1"));
    auto* dialog = openDialog<DailySessionDialog>();
    ASSERT_TRUE(dialog) << a.button;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("\u2753 Daily Product: Bun"));
    dialog->findChild<QPushButton*>(QString::fromLatin1(a.button))->click();
    // Lets the code waiting for the dialog's answer carry on, so that the cart is already changed
    // when it is read below.
    QCoreApplication::processEvents();
    QStringList ids;
    QList<qint64> quantities;
    for (const CartItem& l : lines()) {
      ids << l.id;
      quantities << l.quantity;
    }
    EXPECT_EQ(ids, a.ids) << a.button;
    EXPECT_EQ(quantities, a.quantities) << a.button;
  }
  QTest::mouseClick(counter().scannerPanel()->findChild<QToolButton*>(QStringLiteral("InlineScannerClose")),
                    Qt::LeftButton);
  // The panel is not required to vanish within the click itself, so the test waits until the
  // counter no longer reports one.
  EXPECT_TRUE(test::waitUntil([&] { return counter().scannerPanel() == nullptr; }));
}

TEST_F(CounterScreenTest, NoCameraSaysSoAndAFailingClickIsLogged) {
  // Replaces the working camera from SetUp. This must come before the panel is opened, because the
  // panel looks for a camera then.
  test::FakeBarcodeScanner::install(false);
  QTest::mouseClick(counter().scannerButton(), Qt::LeftButton);
  ASSERT_TRUE(counter().scannerPanel());
  EXPECT_EQ(counter().scannerPanel()->status(), QStringLiteral("No camera found"));

  // The capture has to exist before the scan, or the message logged during it would be missed.
  test::LogCapture log;
  sound->error = QStringLiteral("no audio device");
  // Hands the code to the counter directly, since there is no camera here to read it.
  counter().handleBarcodeScanned(QStringLiteral("890123"));
  EXPECT_EQ(lines().size(), 1) << "the sound never stops the scan";
  EXPECT_TRUE(log.contains(QStringLiteral("Error playing beep: no audio device")));
}

TEST_F(CounterScreenTest, LineCardSummaryAndQuantityBox) {
  // The price at the end of this name is dropped on the card, as the price is shown on its own.
  // "Cake 2 kg" below also ends in a figure and unit but is no price, so it must stay whole.
  CartItem cake = item(QString::fromUtf8("Chocolate Cake \u20B9450"), 450, QStringLiteral("1"));
  // The modifier is charged per piece and the designing charge once per line: 2 x (450 + 50) + 100
  // = 1100. The 10% offer only appears as a label and is not taken off this amount.
  cake.quantity = 2;
  cake.modifierPrice = 50;
  cake.designingCharge = 100;
  cake.itemOffer = 10;
  cart().restoreCart({cake, item(QStringLiteral("Cake 2 kg"), 300), item(QStringLiteral("Tea"), 10)});
  auto* first = card(cake.id);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->findChild<QPushButton*>(QStringLiteral("cart_name_") + cake.id)->text(),
            QStringLiteral("Chocolate Cake"));
  EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("CartLineDetails"))->text(),
            QString::fromUtf8("2 x \u20B9500 + \u20B9100"));
  EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("CartLineAmount"))->text(), QString::fromUtf8("\u20B91100"));
  EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("CartLineOffer"))->text(), QStringLiteral("10% OFF"));
  EXPECT_EQ(counter().findChild<QPushButton*>(QStringLiteral("cart_name_Cake 2 kg"))->text(), QStringLiteral("Cake 2 kg"));

  auto* box = child<InlineQuantityEditor>(QStringLiteral("cart_qty_Tea"));
  ASSERT_TRUE(box);
  // A change made elsewhere must reach the box as long as nobody is typing in it.
  cart().updateItemQuantity(QStringLiteral("Tea"), 5);
  EXPECT_EQ(box->text(), QStringLiteral("5"));
  tap(box);
  QCoreApplication::processEvents();
  EXPECT_EQ(box->selectedText(), QStringLiteral("5")) << "a tap selects the whole quantity";
  // The tap selected the old 5, so the first digit replaces it. Each digit goes to the cart at
  // once: 1, then 12.
  QTest::keyClick(box, Qt::Key_1);
  EXPECT_EQ(lines()[2].quantity, 1);
  QTest::keyClick(box, Qt::Key_2);
  EXPECT_EQ(lines()[2].quantity, 12);
  QTest::keyClicks(box, QStringLiteral("x-"));
  EXPECT_EQ(box->text(), QStringLiteral("12")) << "only digits enter";

  // An empty box is no quantity. Leaving it brings back the last one that counted, 12, and the
  // line is untouched.
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  counter().setFocus();  // leaving the empty box
  EXPECT_EQ(box->text(), QStringLiteral("12"));
  EXPECT_EQ(lines()[2].quantity, 12);

  cart().updateItemQuantity(QStringLiteral("Tea"), 3);
  EXPECT_EQ(box->text(), QStringLiteral("3"));
  // Without this check, each confirmed but unchanged quantity would cost the cashier one useless
  // undo step.
  const int depth = cart().undoDepth();
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_3);
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(cart().undoDepth(), depth) << "the same quantity again changes nothing";

  box->setFocus();
  box->selectAll();
  // Zero would remove the line, so unlike other digits it is not applied while typing. Only
  // Return, or another way of committing, makes the line go.
  QTest::keyClick(box, Qt::Key_0);
  EXPECT_EQ(lines().size(), 3) << "0 waits for the commit";
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_EQ(lines().size(), 2);
  // The card is hidden and not destroyed, because an undo may bring the line back.
  EXPECT_TRUE(test::waitUntil([&] { return !card(QStringLiteral("Tea"))->isVisible(); }));
  EXPECT_EQ(QApplication::focusWidget(), &counter()) << "the counter takes the keyboard back";
}

// A line shows its price and amount with their paise, the same figures the
// subtotal adds: 3 x 12.75 is 38.25 on the card as in the totals.
TEST_F(CounterScreenTest, ALineShowsThePaiseTheSubtotalAdds) {
  CartItem bun = item(QStringLiteral("Bun"), 12.75);
  bun.quantity = 3;
  // Chosen to show that an offer keeps its decimal where it has one, while a whole one reads "10%"
  // without any.
  bun.itemOffer = 2.5;
  cart().restoreCart({bun});
  auto* c = card(bun.id);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("CartLineDetails"))->text(), QString::fromUtf8("3 x \u20B912.75"));
  EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("CartLineAmount"))->text(), QString::fromUtf8("\u20B938.25"));
  EXPECT_EQ(c->findChild<QLabel*>(QStringLiteral("CartLineOffer"))->text(), QStringLiteral("2.5% OFF"));
  // Collects the text of every label on the counter. The comparison is with whole texts, so "₹38"
  // is found only if some label rounds the amount to the rupee, and "₹38.25" does not count as a
  // match for it.
  QStringList shown;
  for (QLabel* l : counter().findChildren<QLabel*>()) shown << l->text();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("\u20B938.25"))) << shown.join(" | ").toStdString();
  EXPECT_FALSE(shown.contains(QString::fromUtf8("\u20B938"))) << shown.join(" | ").toStdString();
}

TEST_F(CounterScreenTest, CakePanelWritingReferenceAndCharge) {
  // One cake is known by its category id and the other by the category's name. Tea stands before
  // them, so the hall button has to go by the first cake line and not by the first line.
  CartItem cake = item(QStringLiteral("Truffle Cake"), 450, QStringLiteral("1"));
  cake.customText = QStringLiteral("Happy ");
  cake.designingCharge = 150;
  CartItem second = item(QStringLiteral("Fruit Cake"), 300, QStringLiteral("cakes"));
  cart().restoreCart({item(QStringLiteral("Tea"), 10), cake, second});

  CartLineCard* c1 = openPanel(QStringLiteral("Truffle Cake"));
  CartLineCard* c2 = openPanel(QStringLiteral("Fruit Cake"));
  EXPECT_TRUE(c1->findChild<QPushButton*>(QStringLiteral("cart_hall_Truffle Cake"))->isVisible());
  EXPECT_FALSE(c2->findChild<QPushButton*>(QStringLiteral("cart_hall_Fruit Cake"))->isVisible())
      << "only the first cake line books a hall";
  EXPECT_EQ(c1->chargeField()->text(), QStringLiteral("150.00"));
  EXPECT_EQ(c2->chargeField()->text(), QString()) << "no charge shows nothing";
  QTest::keyClicks(c2->chargeField(), QStringLiteral("abc"));
  EXPECT_EQ(line(QStringLiteral("Fruit Cake")).designingCharge, 0.0) << "a charge that is no number";
  // A charge typed in shows on the line at once, as the subtotal takes it.
  c2->chargeField()->selectAll();
  // Goes in key by key, as a person types it, and the amount becomes 300 + 75.50 = 375.50.
  QTest::keyClicks(c2->chargeField(), QStringLiteral("75.50"));
  EXPECT_EQ(line(QStringLiteral("Fruit Cake")).designingCharge, 75.5);
  EXPECT_EQ(c2->findChild<QLabel*>(QStringLiteral("CartLineAmount"))->text(), QString::fromUtf8("\u20B9375.50"));

  // Quick text: at the caret, then over a selection.
  QLineEdit* writing = c1->writingField();
  writing->setFocus();
  writing->setCursorPosition(int(writing->text().size()));
  // The phrase is put in with a space behind it: 6 characters of "Happy " and 12 of "Best Wishes "
  // leave the caret at 18, ready for more typing.
  tap(c1->findChild<QPushButton*>(QStringLiteral("quick_Best Wishes")));
  EXPECT_EQ(writing->text(), QStringLiteral("Happy Best Wishes "));
  EXPECT_EQ(writing->cursorPosition(), 18);
  EXPECT_EQ(line(QStringLiteral("Truffle Cake")).customText, QStringLiteral("Happy Best Wishes "));
  writing->setText(QStringLiteral("Dear Ana"));
  // Selects "Ana". The phrase replaces it, and the caret ends at 5 + 16 = 21.
  writing->setSelection(5, 3);
  tap(c1->findChild<QPushButton*>(QStringLiteral("quick_Congratulations")));
  EXPECT_EQ(writing->text(), QStringLiteral("Dear Congratulations "));
  EXPECT_EQ(writing->cursorPosition(), 21);

  // The writing field keeps what is typed while the cart changes around it.
  writing->setFocus();
  writing->setCursorPosition(4);
  // A new line makes the counter lay its list out again. The card must be reused, since a rebuilt
  // one would lose the field's focus and caret in the middle of typing.
  cart().addItem(item(QStringLiteral("Coffee"), 20));
  EXPECT_EQ(card(QStringLiteral("Truffle Cake"))->writingField(), writing);
  EXPECT_TRUE(writing->hasFocus());
  EXPECT_EQ(writing->cursorPosition(), 4);

  // Reference: "Catalogue" asks for the number; a dismissed dialog keeps the bare word.
  auto* reference = c1->findChild<QComboBox*>(QStringLiteral("cart_reference_Truffle Cake"));
  // Setting the index from code does not emit activated, which Qt sends only for a user's choice,
  // so the signal is emitted by hand to reach the handler.
  const auto chooseCatalogue = [&] {
    reference->setCurrentIndex(reference->findText(QStringLiteral("Catalogue")));
    emit reference->activated(reference->currentIndex());
    return openDialog<AppDialog>();
  };
  AppDialog* d = chooseCatalogue();
  ASSERT_TRUE(d);
  QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("CatalogueNumber")), QStringLiteral("123"));
  // The confirming button is the last one in the dialog. Adding a button after it would make this
  // press the wrong one.
  d->findChildren<AppButton*>().last()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(line(QStringLiteral("Truffle Cake")).reference, QStringLiteral("Catalogue - 123"));
  EXPECT_EQ(reference->count(), 5);
  EXPECT_EQ(reference->currentText(), QStringLiteral("Catalogue - 123"));
  // Choosing the word again starts over: dismissing this dialog leaves "Catalogue" alone, and the
  // earlier number 123 is not kept.
  d = chooseCatalogue();
  ASSERT_TRUE(d);
  QTest::keyClick(d, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_EQ(line(QStringLiteral("Truffle Cake")).reference, QStringLiteral("Catalogue"));

  // Cancelling the writing clears it with the note and the charge, and closes.
  cart().updateNote(QStringLiteral("Truffle Cake"), QStringLiteral("less sugar"));
  tap(c1->findChild<QToolButton*>(QStringLiteral("cart_text_cancel_Truffle Cake")));
  EXPECT_EQ(line(QStringLiteral("Truffle Cake")).customText, QString());
  EXPECT_EQ(line(QStringLiteral("Truffle Cake")).note, QString());
  EXPECT_EQ(line(QStringLiteral("Truffle Cake")).designingCharge, 0.0);
  EXPECT_EQ(line(QStringLiteral("Truffle Cake")).reference, QStringLiteral("Catalogue")) << "the reference stays";
  EXPECT_FALSE(counter().isExpanded(QStringLiteral("Truffle Cake")));
  EXPECT_FALSE(c1->panel()->isVisible());

  // The hall button opens the party hall overview.
  openPanel(QStringLiteral("Truffle Cake"));
  tap(c1->findChild<QPushButton*>(QStringLiteral("cart_hall_Truffle Cake")));
  EXPECT_EQ(nav->top()->objectName(), QStringLiteral("PartyHallListScreen"));
  // Returns to the counter, so the test ends with it on top again.
  nav->pop();
}

TEST_F(CounterScreenTest, PickupTimeDateModifiersAndSession) {
  CartItem cake = item(QStringLiteral("Truffle Cake"), 450, QStringLiteral("1"));
  // The pickup time is kept as text on a 12-hour clock. The dialog has to read it back as 16:30,
  // and 17:15 must be stored as "5:15 PM".
  cake.pickupTime = QStringLiteral("4:30 PM");
  // Written in capitals to show that the category's name is matched whatever its case.
  CartItem byName = item(QStringLiteral("Fruit Cake"), 300, QStringLiteral("CAKES"));
  CartItem bun = item(QStringLiteral("Bun"), 15, QStringLiteral("3"));
  cart().restoreCart({cake, byName, bun});
  // The table's own load publishes first; the shop's modifiers come after.
  ASSERT_TRUE(test::waitUntil([&] { return !c().read(modifiersProvider).state().isLoading(); }));
  c().read(modifiersProvider)
      .setState(RowsState::data({QVariantMap{{"name", "Extra Cream"}, {"price", "50"}, {"category_id", 1}},
                                 QVariantMap{{"name", "Jam"}, {"price", "10"}, {"category_id", 4}}}));

  CartLineCard* c1 = openPanel(QStringLiteral("Truffle Cake"));
  // The line's panel and its dialogs keep their controls in place as a time,
  // a day and another month are picked: the words on a button change, the
  // buttons stay.
  QStringList moved;
  // The condition never holds, so this simply spends 100 ms. Positions looked at before the layout
  // has settled would make buttons seem to move later.
  test::waitUntil([] { return false; }, 100);  // the open panel laid out
  test::KeptPlaces linePlaces(c1);
  tap(c1->findChild<QPushButton*>(QStringLiteral("cart_time_Truffle Cake")));
  auto* timeDialog = openDialog<AppDialog>();
  ASSERT_TRUE(timeDialog);
  auto* timeEdit = timeDialog->findChild<QTimeEdit*>();
  EXPECT_EQ(timeEdit->time(), QTime(16, 30));
  {
    // The inner scope ends this watch before the dialog it looks at is closed.
    test::KeptPlaces places(timeDialog);
    timeEdit->setTime(QTime(17, 15));
    places.look(QStringLiteral("time dialog: another time"));
    moved << places.moved();
  }
  timeDialog->findChildren<AppButton*>().last()->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(lines()[0].pickupTime, QStringLiteral("5:15 PM"));
  linePlaces.look(QStringLiteral("line: a time set"));

  tap(c1->findChild<QPushButton*>(QStringLiteral("cart_date_Truffle Cake")));
  auto* dateDialog = openDialog<AppDialog>();
  ASSERT_TRUE(dateDialog);
  auto* calendar = dateDialog->findChild<QCalendarWidget*>();
  // The calendar runs from the fixed clock's today to the same day one year on.
  EXPECT_EQ(calendar->minimumDate(), QDate(2026, 12, 14));
  EXPECT_EQ(calendar->maximumDate(), QDate(2027, 12, 14));
  {
    test::KeptPlaces places(dateDialog);
    // This is the name Qt itself gives the calendar's next-month button. There is no public
    // accessor for it.
    QTest::mouseClick(dateDialog->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")), Qt::LeftButton);
    places.look(QStringLiteral("date dialog: the next month"));
    calendar->setSelectedDate(QDate(2026, 12, 20));
    places.look(QStringLiteral("date dialog: a day picked"));
    moved << places.moved();
  }
  test::saveShot(*dateDialog, QStringLiteral("counter-line-date-dialog"));
  dateDialog->findChildren<AppButton*>().last()->click();
  QCoreApplication::processEvents();
  // A day is stored as its midnight. The time of day lives separately in pickupTime.
  EXPECT_EQ(lines()[0].pickupDate, QDateTime(QDate(2026, 12, 20), QTime(0, 0)));
  EXPECT_TRUE(c1->findChild<QPushButton*>(QStringLiteral("cart_date_Truffle Cake"))->text().endsWith(
      QStringLiteral("20 Dec 2026")));
  linePlaces.look(QStringLiteral("line: a day set"));
  moved << linePlaces.moved();
  // Everything that moved is gathered up to here, so one failure names all the places at once.
  EXPECT_EQ(moved, QStringList());

  // The same modifiers by category id and by name; "None" clears.
  auto* m1 = c1->findChild<QComboBox*>(QStringLiteral("cart_modifier_Truffle Cake"));
  CartLineCard* c2 = openPanel(QStringLiteral("Fruit Cake"));
  auto* m2 = c2->findChild<QComboBox*>(QStringLiteral("cart_modifier_Fruit Cake"));
  ASSERT_EQ(m1->count(), 2);
  EXPECT_EQ(m1->itemText(1), QString::fromUtf8("Extra Cream (+\u20B950)"));
  EXPECT_EQ(m2->count(), 2);
  m1->setCurrentIndex(1);
  emit m1->activated(1);
  EXPECT_EQ(lines()[0].selectedModifier, QStringLiteral("Extra Cream"));
  EXPECT_EQ(lines()[0].modifierPrice, 50.0);
  EXPECT_EQ(c1->findChild<QLabel*>(QStringLiteral("CartLineDetails"))->text(), QString::fromUtf8("1 x \u20B9500"));
  // Sends entry 0 without moving the box, so the handler must go by the index it receives. "None"
  // leaves the modifier unset, not an empty text.
  emit m1->activated(0);
  EXPECT_EQ(lines()[0].selectedModifier, std::nullopt);

  // A daily product without a session shows the suggested one; tapping it
  // keeps the line as it is, tapping the other moves the line and its panel.
  CartLineCard* b = openPanel(QStringLiteral("Bun"));
  EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("SessionSelected"))->text(), QStringLiteral("Selected: Morning"));
  tap(b->findChild<QPushButton*>(QStringLiteral("session_morning")));
  // The suggestion is only shown. Accepting it must not write a session into the line or change
  // its id.
  EXPECT_EQ(lines()[2].dailySession, std::nullopt);
  tap(b->findChild<QPushButton*>(QStringLiteral("session_evening")));
  // The session is part of the id, so this line is now known by a new one. The open panel has to
  // follow the id, or it would close under the cashier's finger.
  ASSERT_EQ(lines()[2].id, QStringLiteral("Bun__Evening"));
  EXPECT_TRUE(counter().isExpanded(QStringLiteral("Bun__Evening")));
  ASSERT_TRUE(card(QStringLiteral("Bun__Evening")));
  EXPECT_TRUE(card(QStringLiteral("Bun__Evening"))->panel()->isVisible());
}

TEST_F(CounterScreenTest, ReferencePicture) {
  cart().restoreCart({item(QStringLiteral("Truffle Cake"), 450, QStringLiteral("1"))});
  CartLineCard* c1 = openPanel(QStringLiteral("Truffle Cake"));
  // Goes the whole way of one pick: sets the answer, taps the image button and chooses the gallery
  // in the source dialog.
  const auto pick = [&](std::optional<QByteArray> bytes) {
    picker->bytes = std::move(bytes);
    tap(c1->findChild<QPushButton*>(QStringLiteral("cart_image_Truffle Cake")));
    auto* source = openDialog<AppDialog>();
    ASSERT_TRUE(source);
    source->findChild<QPushButton*>(QStringLiteral("SourceGallery"))->click();
    // The dialog's answer, the picker and the storing follow one another, and each may need its
    // own round of events. Five rounds let the chain run to its end.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  };

  // Twice the allowed width, so both sides are halved and the 4:3 shape is kept.
  pick(jpeg(1600, 1200));
  const QString stored = lines()[0].referenceImageBase64.value_or(QString());
  const QImage kept = QImage::fromData(QByteArray::fromBase64(stored.toLatin1()), "JPEG");
  EXPECT_EQ(kept.size(), QSize(800, 600)) << "at most 800 px wide, as JPEG";
  EXPECT_EQ(c1->findChild<QPushButton*>(QStringLiteral("cart_image_Truffle Cake"))->text(),
            QStringLiteral("\U0001F4F7 Change Image"));

  pick(QByteArray("not a picture"));
  EXPECT_TRUE(snack().startsWith(QStringLiteral("Could not access camera/gallery: "))) << snack().toStdString();
  EXPECT_TRUE(snack().endsWith(QStringLiteral(". Try again.")));
  EXPECT_EQ(lines()[0].referenceImageBase64, stored) << "the line keeps its picture";

  pick(std::nullopt);  // cancelled
  EXPECT_EQ(lines()[0].referenceImageBase64, stored);

  // Puts unreadable text straight into the cart, past the picker. The card must mark the thumbnail
  // as broken and still let the picture be removed.
  cart().updateReferenceImageBase64(QStringLiteral("Truffle Cake"), QStringLiteral("%%%not base64"));
  EXPECT_TRUE(c1->findChild<QLabel*>(QStringLiteral("ReferenceThumbnail"))->property("broken").toBool());
  tap(c1->findChild<QToolButton*>(QStringLiteral("cart_image_remove_Truffle Cake")));
  EXPECT_EQ(lines()[0].referenceImageBase64.value_or(QString()), QString());
}

TEST_F(CounterScreenTest, NotePopupReportsEveryChangeAndKeepsTheVoiceNote) {
  CartItem cake = item(QStringLiteral("Truffle Cake"), 450, QStringLiteral("1"));
  // The voice note stays on the line beside the written one, so each update of the text has to
  // leave it alone.
  cake.voiceNoteUrl = QStringLiteral("/uploads/v1.m4a");
  cart().restoreCart({cake});
  CartLineCard* c1 = openPanel(QStringLiteral("Truffle Cake"));
  auto* noteBox = c1->findChild<QPushButton*>(QStringLiteral("cart_note_Truffle Cake"));
  EXPECT_TRUE(noteBox->text().contains(QStringLiteral("Note (e.g. No nuts)")));
  tap(noteBox);
  auto* popup = openDialog<ItemNotePopup>();
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->field()->toPlainText(), QString());
  // Ready-made notes are joined with a comma and a space. The first goes in bare, and pressing the
  // same one twice adds it twice.
  popup->findChild<QPushButton*>(QStringLiteral("note_Eggless"))->click();
  EXPECT_EQ(lines()[0].note, QStringLiteral("Eggless"));
  popup->findChild<QPushButton*>(QStringLiteral("note_No nuts"))->click();
  popup->findChild<QPushButton*>(QStringLiteral("note_No nuts"))->click();
  EXPECT_EQ(lines()[0].note, QStringLiteral("Eggless, No nuts, No nuts"));
  QTest::keyClicks(popup->field(), QStringLiteral("!"));
  EXPECT_EQ(lines()[0].note, QStringLiteral("Eggless, No nuts, No nuts!"));
  EXPECT_EQ(lines()[0].voiceNoteUrl, QStringLiteral("/uploads/v1.m4a")) << "typing never drops the voice note";
  // The pointer turns null when the popup is destroyed, which shows that Done gets rid of the
  // dialog and does not merely hide it.
  QPointer<ItemNotePopup> guard(popup);
  popup->findChild<QPushButton*>(QStringLiteral("NoteDone"))->click();
  EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
  EXPECT_TRUE(noteBox->text().contains(QStringLiteral("Eggless, No nuts, No nuts!")));
}

// A line's card outlives the line only while an undo can bring it back: a day
// of bills would otherwise keep every card the counter ever showed.
TEST_F(CounterScreenTest, ACardOutlivesItsLineOnlyWhileAnUndoCanBringItBack) {
  cart().addItem(item("Old", 10));
  // Tells apart a card that is merely no longer listed from one that is really destroyed, which
  // the last check relies on.
  QPointer<CartLineCard> old(counter().card("Old"));
  ASSERT_TRUE(old);
  cart().clearCart();
  cart().undo();
  EXPECT_EQ(counter().card("Old"), old.data()) << "undone back, the line keeps its card";
  cart().clearCart();
  // Runs one round more than the undo history can hold. Each round adds and clears a bill, which
  // pushes the step that could bring "Old" back out of the history.
  for (int i = 0; i <= CartNotifier::kMaxUndo; ++i) {
    cart().addItem(item("New", 5));
    cart().clearCart();
  }
  EXPECT_EQ(counter().card("Old"), nullptr);
  EXPECT_NE(counter().card("New"), nullptr) << "the last bill's line can still come back";
  // Dropped cards are deleted by a deferred delete, which ordinary event processing here would not
  // carry out. Sending those events explicitly makes the deletion happen now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
}

TEST_F(CounterScreenTest, CustomerDetailsHandedOn) {
  auto& draft = c().read(draftCustomerProvider);
  draft.setState(DraftCustomerInfo{QStringLiteral("Ana"), QStringLiteral("98450"), QStringLiteral("12 Hill Road"),
                                   std::nullopt, QStringLiteral("Cash")});
  EXPECT_EQ(counter().customerFields().address, QStringLiteral("12 Hill Road"));
  // Only the name is filled in. Empty texts do not overwrite, so phone and address keep what the
  // first draft set.
  draft.setState(DraftCustomerInfo{QStringLiteral("Bea"), QString(), QString(), std::nullopt, QString()});
  EXPECT_EQ(counter().customerFields().name, QStringLiteral("Bea"));
  EXPECT_EQ(counter().customerFields().phone, QStringLiteral("98450"));
  EXPECT_EQ(counter().customerFields().address, QStringLiteral("12 Hill Road"));
}

TEST_F(CounterScreenTest, HeldCustomerFillsTheFieldsOnceAndIsTakenBack) {
  auto& name = c().read(holdCustomerNameProvider);
  auto& phone = c().read(holdCustomerPhoneProvider);
  // Text already in the field gives way to the held bill's name.
  counter().customerFields().name = QStringLiteral("Walk-in Ana");
  name.setState(QStringLiteral("Ravi"));
  phone.setState(QStringLiteral("98450 12345"));
  EXPECT_EQ(counter().customerFields().name, QStringLiteral("Ravi"));
  EXPECT_EQ(counter().customerFields().phone, QStringLiteral("98450 12345"));
  EXPECT_EQ(name.state(), std::nullopt) << "each value is taken once";
  EXPECT_EQ(phone.state(), std::nullopt);

  // A held bill resumed without a customer leaves the fields as they were.
  name.setState(QString());
  // An empty name differs from an unset one: it was sent, but it carries nothing to fill in.
  EXPECT_EQ(counter().customerFields().name, QStringLiteral("Ravi"));

  // What another screen leaves there when the checkout opens is taken too.
  cart().addItem(item(QStringLiteral("Tea"), 10));
  name.setState(std::nullopt);
  {
    // With the provider's signals blocked the counter is not told of the new name. It can only
    // find it by looking when the checkout opens, which is the path tested here.
    const QSignalBlocker quiet(&name);
    name.setState(QStringLiteral("Meera"));
  }
  counter().showReceiptDialog();
  EXPECT_EQ(counter().customerFields().name, QStringLiteral("Meera"));
  EXPECT_TRUE(sheetOpen());
}

TEST_F(CounterScreenTest, LinkedHallAdvanceComesOffTheShownTotal) {
  cart().addItem(item(QStringLiteral("Hall rent"), 1200));
  PartyHallCartModel booking;
  booking.hallName = QStringLiteral("Rose Hall");
  booking.advance = 500;
  c().read(partyHallCartProvider).setState(booking);
  // The last row is the grand total: 1200 less the advance of 500.
  EXPECT_EQ(counter().totals()->rows().last().second, QString::fromUtf8("₹700.00"));
  EXPECT_DOUBLE_EQ(cart().grandTotal(), 1200) << "the cart's own total is left alone";
}

TEST_F(CounterScreenTest, CakeLineOpenGalleryShot) {
  CartItem cake = item(QStringLiteral("Truffle Cake"), 450, QStringLiteral("1"));
  // Fills in the writing, reference, pickup time, charge and offer, so the picture shows the open
  // panel with its fields in use. The test compares no values itself; it saves the shot.
  cake.customText = QStringLiteral("Happy Birthday Ana");
  cake.quantity = 2;
  cake.reference = QStringLiteral("WhatsApp");
  cake.pickupTime = QStringLiteral("4:30 PM");
  cake.designingCharge = 150;
  cake.itemOffer = 10;
  cart().restoreCart({cake, item(QStringLiteral("Milk"), 60, QStringLiteral("4"))});
  openPanel(QStringLiteral("Truffle Cake"));
  QCoreApplication::processEvents();
  test::saveShot(*nav, QStringLiteral("pos-counter-cake-line-open"));
}

// The totals as the panel shows them, label and value per row.
TEST(TotalsPanelTest, Rows) {
  using Rows = QList<QPair<QString, QString>>;
  // Reads both texts as UTF-8, since the expected rows contain the rupee sign.
  const auto p = [](const char* a, const char* b) { return qMakePair(QString::fromUtf8(a), QString::fromUtf8(b)); };
  // The amounts are written with this shared symbol. No screen sets it up here, so it has to be
  // set before the first display.
  activeCurrencySymbol = QString::fromUtf8("\u20B9");
  TotalsPanel panel;

  // With an empty cart only the three basic rows appear. Tax, offer, delivery and hall rows are
  // left out rather than shown as zero.
  panel.display({}, CartTotals{}, BusinessSettingsModel{}, std::nullopt);
  EXPECT_EQ(panel.rows(), (Rows{p("Total Items:", "0"), p("Subtotal:", "₹0.00"), p("Grand Total:", "₹0.00")}));
  EXPECT_FALSE(panel.receiptButton()->isEnabled());

  CartItem tea;
  tea.id = tea.name = QStringLiteral("Tea");
  tea.price = 600;
  tea.quantity = 2;
  CartTotals t;
  // The totals are given, not worked out by the panel. The tax of 36 is split evenly into 18 and
  // 18, and the 18% in the settings text into 9% and 9%. The two are independent: 36 is not 18% of
  // 1200.
  t.subtotal = 1200;
  t.gst = t.exclusiveGst = 36;
  t.discount = 120;
  t.appliedOfferName = QStringLiteral("Happy Hour");
  t.deliveryFee = 50;
  t.grandTotal = 1166;  // 1200 + 36 − 120 + 50
  BusinessSettingsModel s;
  s.enableGst = true;
  s.taxSettings = QStringLiteral("CGST & SGST 18%");
  // The advance comes off only in the last row: 1166 - 500 = 666.
  panel.display({tea}, t, s, LinkedHall{QStringLiteral("Rose Hall"), 500});
  EXPECT_EQ(panel.rows(), (Rows{p("Total Items:", "2"), p("Subtotal:", "₹1200.00"), p("CGST (9%)", "₹18.00"),
                                p("SGST (9%)", "₹18.00"), p("Happy Hour", "-₹120.00"), p("Delivery Fee:", "₹50.00"),
                                p("Party Hall : Rose Hall", ""), p("Party Hall Advance Paid:", "-₹500.00"),
                                p("Grand Total:", "₹666.00")}));
  EXPECT_TRUE(panel.receiptButton()->isEnabled());

  // The advance now exceeds the total: 300 - 500 would be -200, and the row stops at zero.
  t.grandTotal = 300;
  s.enableGst = false;
  panel.display({tea}, t, s, LinkedHall{QStringLiteral("Rose Hall"), 500});
  EXPECT_EQ(panel.rows().last(), p("Grand Total:", "₹0.00"));
  // Without the two tax rows the offer moves up to third place, right after the subtotal, although
  // the totals still hold a tax amount.
  EXPECT_EQ(panel.rows()[2], p("Happy Hour", "-₹120.00")) << "no tax rows with tax off";
}

}  // namespace
}  // namespace tallimor
