// The counter as a cashier serving tables uses it: Hold and Table buttons,
// the table bar and held bills over the cart, online orders asked for and
// announced, and the party-hall banner.
#include "features/counter/screens/counter_screen.h"
#include "features/party_hall/screens/party_hall_booking_screen.h"
#include "features/party_hall/widgets/booking_popup_dialog.h"

#include "core/network/api_client.h"
#include "core/platform/clock.h"
#include "core/platform/host_resolver.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/utils/image_processing.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/modal_progress.h"
#include "core/widgets/placeholder_page.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/logic/online_orders.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/widgets/cart_line_card.h"
#include "features/counter/widgets/counter_hold_buttons.h"
#include "features/counter/widgets/hold_items_widget.h"
#include "features/counter/widgets/hold_order_card.h"
#include "features/counter/widgets/party_hall_banner.h"
#include "features/counter/widgets/table_selection_bar.h"
#include "features/counter/widgets/table_selection_sheet.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/orders_provider.h"
#include "features/table_management/providers/table_provider.h"
#include "support/log_capture.h"
#include "support/recording_click_sound.h"
#include "support/scripted_host_resolver.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Put in place of orderStockEffectsProvider by SetUp. Both hooks do nothing, so accepting,
// rejecting or being refused an order in these tests needs no stock behind it.
class NoStock : public OrderStockEffects {
 public:
  void putBack(const OrderModel&) override {}
  void takeAgain(const OrderModel&) override {}
};

// The name doubles as the id, so two lines with the same name also share an id. The category is
// set only when one is given. The party-hall test passes "Party Hall" so that its lines can be
// told from plain goods.
CartItem line(const QString& name, double price, qint64 quantity = 1, const QString& category = {}) {
  CartItem l;
  l.id = name;
  l.name = name;
  l.price = price;
  l.quantity = quantity;
  if (!category.isEmpty()) l.category = category;
  return l;
}

// Builds an order in the state the counter asks about, pending_acceptance. With empty instructions
// the field is left untouched rather than set to an empty text.
OrderModel pending(qint64 id, const QString& name, const QString& phone, const QString& instructions) {
  OrderModel o;
  o.id = id;
  o.status = "pending_acceptance";
  o.customerName = name;
  o.customerId = "Walk-in";
  o.customerPhone = phone;
  if (!instructions.isEmpty()) o.specialInstructions = instructions;
  o.total = 250;
  // The items travel as compact JSON text inside the order. One cake at 250 agrees with the total
  // of 250 set above.
  o.itemsJson = QString::fromUtf8(
      QJsonDocument(QJsonArray{QJsonObject{{"product_id", 3}, {"name", "Truffle Cake"}, {"price", 250}, {"quantity", 1}}})
          .toJson(QJsonDocument::Compact));
  return o;
}

QJsonObject hall(qint64 id, const QString& name) {
  return {{"id", id}, {"name", name}, {"capacity", 100}, {"price_per_hour", 500}, {"image_url", ""}};
}

// Builds one counter on a scripted back end, a fixed clock and a recorded click sound, with two
// tables saved in one space. Tests act through the counter's widgets or by setting provider state
// directly, then check widgets, providers and the snack bar. Everything the counter reads is
// prepared in SetUp before the screen is created.
class CounterServiceAreaTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The record of orders already asked about lives outside the fixture. Orders 41 and 42 are
    // used by more than one test, so without this reset a later test could wait for a dialog that
    // is not shown again.
    online::resetAskedForTesting();
    // Time moves only when a test calls advanceSecs, which keeps the times on held bills the same
    // on each run.
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    Clock::setInstance(clock);
    sound = std::make_shared<test::RecordingClickSound>();
    ClickSound::setInstance(sound);
    backend.on("GET", "/api/products", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/categories", ScriptedResponse::json(QJsonArray{}));
    backend.on("POST", "/api/sync-log", ScriptedResponse::json(QJsonObject{}));
    // By default a status change for either order succeeds. The refusal test lays a single 422
    // reply over this one.
    for (const char* id : {"41", "42"})
      backend.on("PUT", QString("/api/orders/%1/status").arg(id), ScriptedResponse::json(QJsonObject{}));
    // Hall 2 is the only hall known here, and the booking below belongs to it: 2025-12-25 at
    // 10:00:00. The edited-text test depends on the name, date and start time agreeing with these
    // two replies.
    backend.on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{hall(2, "Hall A")}));
    backend.on("GET", "/api/party-halls/all-bookings",
               ScriptedResponse::json(QJsonArray{QJsonObject{
                   {"id", 8}, {"hall_id", 2}, {"booking_date", "2025-12-25"}, {"start_time", "10:00:00"}}}));
    ref->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<test::ScriptedHostResolver>());
    ref->overrideWithValue<OrderStockEffects>(orderStockEffectsProvider, std::make_shared<NoStock>());

    // Space and tables are written to the preferences before tableManagementProvider is first read
    // in this function, and the wait below lets the load finish. Space name and table name
    // together give the full name the tests expect: "Main Space" and "Table-01" become "Main Space
    // Table-01".
    prefs().setStringList(TableManagementNotifier::kSpacesKey, {SpaceModel{"s1", "Main Space", "M", false}.toJson()});
    prefs().setStringList(TableManagementNotifier::kTablesKey,
                          {TableModel{"a", "Table-01", "4", "Square", "s1", ""}.toJson(),
                           TableModel{"b", "Table-02", "4", "Square", "s1", ""}.toJson()});
    // A fatal failure here leaves SetUp early with counter still null. GoogleTest then skips the
    // test body, so nothing dereferences it.
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(tableManagementProvider).loadFinished(); }));
    // The builder hands the new screen to the navigator and also keeps the raw pointer, which is
    // how the tests reach the counter's parts.
    nav->setRoot([this](Navigator& n) { return counter = new CounterScreen(*ref, n); });
    nav->resize(760, 1000);
  }
  // Sound and clock are process-wide, so they are reset here to keep this fixture's objects out of
  // the next test.
  void TearDown() override {
    ClickSound::setInstance(nullptr);
    Clock::setInstance(nullptr);
    ScreenTest::TearDown();
  }

  AppButton* holdButton() const { return counter->holdButtons()->holdButton(); }
  AppButton* tableButton() const { return counter->holdButtons()->tableButton(); }
  // Runs the event loop until a dialog of that object name is visible. The wait's own result is
  // dropped and the pointer returned instead, null when none was found, so callers assert on it
  // before use.
  AppDialog* waitForDialog(const char* name) const {
    AppDialog* d = nullptr;
    test::waitUntil([&] { return (d = nav->findChild<AppDialog*>(name)) && d->isVisible(); });
    return d;
  }
  // Clicks the first button whose text matches exactly. A missing button is recorded as a
  // non-fatal failure, so the test goes on and later checks may fail as a consequence.
  static void press(QDialog* d, const QString& text) {
    for (auto* b : d->findChildren<QPushButton*>()) {
      if (b->text() == text) return QTest::mouseClick(b, Qt::LeftButton);
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // Matches on the end of the chip's text, so whatever stands before the short name does not
  // matter. Tests look the chip up afresh each time instead of keeping the pointer across changes
  // of state. Gives null when no chip matches.
  QToolButton* chip(const QString& shortName) const {
    for (auto* c : counter->tableBar()->chips()) {
      if (c->text().endsWith(shortName)) return c;
    }
    return nullptr;
  }
  // Adds to whatever is in the cart already; it does not empty it first.
  void fill(const QList<CartItem>& lines) {
    for (const CartItem& l : lines) ref->read(cartProvider).addItem(l);
  }

  std::shared_ptr<FixedClock> clock;
  std::shared_ptr<test::RecordingClickSound> sound;
  CounterScreen* counter = nullptr;
};

// Follows a short click, a click on an empty cart and a long press on the same button, since the
// three must stay distinct.
TEST_F(CounterServiceAreaTest, HoldParksTheCartAndALongPressDeletesEverything) {
  auto& cart = ref->read(cartProvider);
  auto& holds = ref->read(holdOrderProvider);
  HoldItemsWidget* strip = counter->holdStrip();
  EXPECT_FALSE(strip->isVisible());  // nothing held: no room taken

  fill({line("Tea", 20, 2)});
  QTest::mouseClick(holdButton(), Qt::LeftButton);
  // With no table served the bill is parked under "Walk-in".
  EXPECT_EQ(snackText(), "Order for Walk-in put on hold!");
  EXPECT_TRUE(cart.state().isEmpty());
  EXPECT_TRUE(strip->isVisible());
  EXPECT_EQ(strip->headerText(), "🕒 Hold Items (1)");

  // An empty cart parks nothing.
  QTest::mouseClick(holdButton(), Qt::LeftButton);
  // Still the one bill from the tea; a second would mean the empty cart had been parked.
  EXPECT_EQ(holds.state().size(), 1);

  // Held down: the delete-all question, and no hold from the release.
  fill({line("Bun", 15)});
  // Only the press is sent. waitForDialog then runs the event loop, which gives the button time to
  // see that it is being held down.
  QTest::mousePress(holdButton(), Qt::LeftButton);
  AppDialog* dialog = waitForDialog("deleteAllHoldsDialog");
  ASSERT_TRUE(dialog);
  // The release comes after the question is already open. The cart holds a bun at this point, so a
  // release taken as a click would park it and make two bills.
  QTest::mouseRelease(holdButton(), Qt::LeftButton);
  EXPECT_EQ(holds.state().size(), 1);
  EXPECT_EQ(dialog->text(), "Are you sure you want to delete all hold items and clear your current cart?");
  press(dialog, "Yes, Delete");
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "All hold items and cart deleted."; }));
  // The deletion went through, yet it is announced in the Error kind on purpose of the expected
  // look, unlike the Success kind used for assigned tables.
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_TRUE(holds.state().isEmpty());
  EXPECT_TRUE(cart.state().isEmpty());
  EXPECT_FALSE(strip->isVisible());
}

// Runs as one story, and later steps count on earlier ones: the tea held for Table-01 and the
// three lines held for Table-02 are the two bills counted near the end.
TEST_F(CounterServiceAreaTest, TablesAreServedFromTheBarAndThePicker) {
  auto& served = ref->read(activeTableProvider);
  EXPECT_TRUE(counter->tableBar()->isVisible());
  EXPECT_EQ(tableButton()->text(), "Table");

  // A chip serves its full name; the button names it.
  QTest::mouseClick(chip("Table-01"), Qt::LeftButton);
  EXPECT_EQ(served.state(), "Main Space Table-01");
  EXPECT_EQ(tableButton()->text(), "Main Space Table-01");

  // Hold while served: the bill takes the table's name and the table is let go.
  fill({line("Tea", 20)});
  QTest::mouseClick(holdButton(), Qt::LeftButton);
  EXPECT_EQ(snackText(), "Order for Main Space Table-01 put on hold!");
  // Holding lets the table go, so the next cart does not land on it by accident.
  EXPECT_EQ(served.state(), std::nullopt);
  EXPECT_EQ(tableButton()->text(), "Table");
  // Here and in the gallery test, the table whose bill was held first shows orange and the one
  // held second shows green.
  EXPECT_EQ(chip("Table-01")->property("tone").toString(), "orange");

  // Serving that table again opens the strip and shows all of its bill.
  counter->holdStrip()->setExpanded(false);
  // The strip was folded just before, so finding it expanded afterwards shows that the chip click
  // opened it.
  QTest::mouseClick(chip("Table-01"), Qt::LeftButton);
  EXPECT_TRUE(counter->holdStrip()->isExpanded());
  EXPECT_TRUE(counter->holdStrip()->cards().value(0)->showsAllItems());
  // Clears the served table by hand, so the picker starts with none and the name on the next bill
  // can come only from the tile chosen.
  served.setState(std::nullopt);

  // The picker: three lines in the cart go on hold for the chosen table.
  fill({line("Tea", 20), line("Bun", 15), line("Milk", 60)});
  QTest::mouseClick(tableButton(), Qt::LeftButton);
  // The cast gives null both when no sheet is open and when a different one is, and the assertion
  // stops the test before it is used.
  auto* sheet = qobject_cast<TableSelectionSheet*>(AppBottomSheet::current(counter));
  ASSERT_TRUE(sheet);
  // Tile 1 is Table-02, the second table saved in SetUp.
  QTest::mouseClick(sheet->findChildren<QToolButton*>("tableTile").value(1), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Items assigned to Main Space Table-02 and put on hold!"; }));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  EXPECT_TRUE(ref->read(cartProvider).state().isEmpty());
  EXPECT_EQ(served.state(), std::nullopt);
  // The newest bill stands last in the list, after the tea held for Table-01.
  EXPECT_EQ(ref->read(holdOrderProvider).state().last().items.size(), 3);
  EXPECT_EQ(chip("Table-02")->property("tone").toString(), "green");

  // With an empty cart the picker only serves the table.
  QTest::mouseClick(tableButton(), Qt::LeftButton);
  // Fetched again because the second click opens a new sheet; the earlier pointer must not be
  // reused.
  sheet = qobject_cast<TableSelectionSheet*>(AppBottomSheet::current(counter));
  ASSERT_TRUE(sheet);
  QTest::mouseClick(sheet->findChildren<QToolButton*>("tableTile").value(0), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return served.state() == "Main Space Table-01"; }));
  EXPECT_EQ(snackText(), "Selected Main Space Table-01. Table is now fixed for this order.");
  // The tea and the three-line bill remain the only two. Choosing a table with nothing in the cart
  // must not add an empty third.
  EXPECT_EQ(ref->read(holdOrderProvider).state().size(), 2);

  // Tables switched off: no bar, no Table button.
  LayoutSettingsModel layout = ref->read(layoutSettingsProvider).state();
  // Changes a copy and sets it back as a whole, so that the provider publishes the change and the
  // screen can follow it.
  layout.enableTables = false;
  ref->read(layoutSettingsProvider).setState(layout);
  EXPECT_FALSE(counter->tableBar()->isVisible());
  EXPECT_FALSE(tableButton()->isVisible());
}

TEST_F(CounterServiceAreaTest, GalleryThreeHeldBillsUnderTheTableBar) {
  auto& holds = ref->read(holdOrderProvider);
  // Bills are parked straight through the provider, which takes the total from the caller: 450 + 2
  // × 10 = 470. Keep it in step with the lines.
  holds.holdCart({line("Truffle Cake", 450), line("Candle ()", 10, 2)}, "Main Space Table-01", "", 470);
  // One minute passes after each bill, so at the time of the picture they are 180, 120 and 60
  // seconds old.
  clock->advanceSecs(60);
  // The customer's name and phone follow the table here, and the chip of Table-02 must still
  // recognise the bill as its own.
  holds.holdCart({line("Tea", 20, 2)}, "Main Space Table-02 • Ann (9876543210)", "", 40);
  clock->advanceSecs(60);
  holds.holdCart({line("Bun", 15)}, "Walk-in", "", 15);
  clock->advanceSecs(60);
  fill({line("Milk", 60)});
  counter->holdStrip()->setExpanded(true);
  // Asserted before the picture is taken, so that a gallery image never shows fewer bills than
  // intended.
  ASSERT_EQ(counter->holdStrip()->cards().size(), 3);
  EXPECT_EQ(chip("Table-01")->property("tone").toString(), "orange");
  EXPECT_EQ(chip("Table-02")->property("tone").toString(), "green");
  shot("pos-counter-held_bills_and_tables");
}

TEST_F(CounterServiceAreaTest, OnlineOrdersAreAskedOnceThenAcceptedOrRejected) {
  auto& orders = ref->read(ordersProvider);
  const OrderModel five = pending(41, "Ann", "9876543210", "Online Order - Table: 5");
  // Setting the state directly plays the part of a finished fetch; the counter reacts to the
  // change and opens the dialog.
  orders.setState(OrdersState::data({five}));
  AppDialog* dialog = waitForDialog("onlineOrderDialog");
  ASSERT_TRUE(dialog);
  QStringList texts;
  for (auto* l : dialog->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Online Order - Table: 5"));
  EXPECT_TRUE(texts.contains("Customer: Ann (9876543210)"));
  // The dialog gives the total with one decimal, 250.0, whereas the announcement of a held online
  // bill uses two.
  EXPECT_TRUE(texts.contains("Order Total: " + ref->read(generalSettingsProvider).state().currency + "250.0"));

  // Escape does not make the decision.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());

  // A refresh delivering the same order asks nothing more, and a new one is asked.
  orders.setState(OrdersState::data({five, pending(42, "Walk-in", "", "")}));
  QApplication::processEvents();
  // The dialog for 41 is still open and 42 adds its own. Asking about 41 again would make three.
  EXPECT_EQ(nav->findChildren<AppDialog*>("onlineOrderDialog").size(), 2);

  // The latest is on top: reject it.
  AppDialog* top = nav->findChildren<AppDialog*>("onlineOrderDialog").last();
  press(top, "Reject");
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Order rejected."; }));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);  // the rejection was taken
  EXPECT_TRUE(ref->read(holdOrderProvider).state().isEmpty());
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("PUT", "/api/orders/42/status").isEmpty(); }));

  // The first dialog stayed open underneath and can still be answered after the one above it.
  press(dialog, "Accept & Put on Hold");
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Order accepted and put on hold for 5!"; }));
  const auto& held = ref->read(holdOrderProvider).state();
  ASSERT_EQ(held.size(), 1);
  // The "5" is taken from "Table: 5" in the instructions, with the customer and phone put after
  // it. The order id is kept on the bill, which ties it to online order 41.
  EXPECT_EQ(held[0].customerName, "5 • Ann (9876543210)");
  EXPECT_EQ(held[0].onlineOrderId, 41);
}

// The back end refusing the new status is said in red in its own words,
// for an accept (which then parks nothing) and for a reject; the order keeps
// waiting for the shop.
TEST_F(CounterServiceAreaTest, AnOnlineOrderTheBackEndRefusesIsSaidInRedAndKeepsWaiting) {
  auto& orders = ref->read(ordersProvider);
  // Each button gets its own order, 41 for the accept and 42 for the reject, so the two rounds do
  // not share an id.
  for (const char* button : {"Accept & Put on Hold", "Reject"}) {
    SCOPED_TRACE(button);
    // The wait further down accepts any non-empty message, so one left from the previous round
    // would end it too early.
    SnackBar::hideCurrent(nav);
    const qint64 id = QString(button) == "Reject" ? 42 : 41;
    online::resetAskedForTesting();
    const OrderModel order = pending(id, "Ann", "9876543210", "Online Order - Table: 5");
    // The list read again after the refusal: the back end still has the order waiting.
    backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{order.toJson()}));
    orders.setState(OrdersState::data({order}));
    AppDialog* dialog = waitForDialog("onlineOrderDialog");
    ASSERT_TRUE(dialog);
    // Answers one request only and is expected to come before the standing success reply from
    // SetUp.
    backend.once("PUT", QString("/api/orders/%1/status").arg(id),
                 ScriptedResponse::json(422, QJsonObject{{"error", "Order already taken"}}));
    // The counter's first read of the list ends first: a read still on its
    // way when the change is refused may show the change again.
    ASSERT_TRUE(test::waitUntil([&] { return !orders.isFetching(); }));
    press(dialog, button);
    ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
    // Looks for the back end's words within the message, leaving room for other text around them.
    EXPECT_TRUE(snackText().contains("Order already taken")) << snackText().toStdString();
    EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
    EXPECT_TRUE(ref->read(holdOrderProvider).state().isEmpty());
    test::waitUntil([&] { return !orders.isFetching(); });
    // Stays empty if the order has vanished from the list, so the comparison below fails for a
    // lost order as well as for a changed status.
    QString status;
    for (const OrderModel& o : orders.state().value())
      if (o.id == id) status = o.status;
    EXPECT_EQ(status, "pending_acceptance");
    // Qt keeps deleteLater() requests until such events are delivered. Delivering them here
    // removes a closed dialog that is waiting for deletion, so the next round's search by the same
    // object name does not find it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(CounterServiceAreaTest, AnOnlineHeldBillIsAnnouncedLineByLine) {
  test::LogCapture log;
  // Makes the sound report a failure. The message must appear all the same, the attempt is still
  // counted as one play, and the error ends up in the log captured from the start of the test.
  sound->error = QString("no audio device");
  HoldOrder hold;
  hold.id = "H007";
  hold.customerName = "5 • Ann";
  hold.items = {line("Truffle Cake", 450, 2), line("Candle", 10, 1)};
  // Agrees with the lines above: 2 × 450 + 1 × 10 = 910.
  hold.totalAmount = 910;
  auto& note = ref->read(onlineOrderNotificationProvider);
  note.setState(hold);
  // The counter clears the notification once it has dealt with it, so an empty state is the sign
  // that the message can be checked.
  ASSERT_TRUE(test::waitUntil([&] { return !note.state().has_value(); }));
  const QString currency = ref->read(generalSettingsProvider).state().currency;
  EXPECT_EQ(snackText(), "New Online Order: 5 • Ann\n2x Truffle Cake\n1x Candle\nTotal: " + currency + "910.00");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  EXPECT_EQ(sound->plays, 1);
  EXPECT_TRUE(log.contains("Error playing beep: no audio device"));
}

TEST_F(CounterServiceAreaTest, PartyHallBanners) {
  PartyHallBanner* banner = counter->hallBanner();
  EXPECT_FALSE(banner->isVisible());
  auto& cart = ref->read(cartProvider);
  // Both hall lines carry the category "Party Hall", but only one is named exactly like the hall.
  // Cancelling must take out both and leave the tea.
  fill({line("Tea", 20), line("Hall A", 5000, 1, "Party Hall"), line("Hall A decor", 800, 1, "Party Hall")});

  PartyHallCartModel booking;
  booking.hallId = 2;
  booking.hallName = "Hall A";
  booking.customerName = "Ann";
  booking.date = "2025-12-25";
  booking.startTime = "10:00";
  booking.endTime = "12:00";
  booking.advance = 1500;
  ref->read(partyHallCartProvider).setState(booking);
  EXPECT_TRUE(banner->isVisible());
  // Compares the whole list, so the order of the banner's lines counts too. The advance is shown
  // as a deduction without decimals.
  EXPECT_EQ(banner->texts(), (QStringList{"🏛 Party Hall Linked: Hall A", "📅 2025-12-25 (10:00 - 12:00) | 👤 Ann",
                                          "Advance Paid: -" + activeCurrencySymbol + "1500 (Deducted from Total)"}));

  // Party halls switched off: no banner even with a booking linked.
  LayoutSettingsModel layout = ref->read(layoutSettingsProvider).state();
  // Only the setting changes while the booking stays linked, which is why the banner can be used
  // again once the setting is back on.
  layout.enablePartyHall = false;
  ref->read(layoutSettingsProvider).setState(layout);
  EXPECT_FALSE(banner->isVisible());
  layout.enablePartyHall = true;
  ref->read(layoutSettingsProvider).setState(layout);

  // Editing a booking whose hall is not known to the bill: the hall comes
  // from the hall service and the quick booking opens on it.
  QTest::mouseClick(banner->editButton(), Qt::LeftButton);
  BookingPopupDialog* popup = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (popup = nav->findChild<BookingPopupDialog*>()) && popup->isVisible(); }));
  // Closes the popup without booking, so the cancel step below still starts from the linked
  // booking.
  popup->reject();

  // Cancel: the hall lines and the booking go, the tea stays.
  QTest::mouseClick(banner->cancelButton(), Qt::LeftButton);
  // The cart is checked only after the booking has gone, because the cancel may finish later than
  // the click.
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(partyHallCartProvider).state().has_value(); }));
  ASSERT_EQ(cart.state().size(), 1);
  EXPECT_EQ(cart.state()[0].name, "Tea");
  EXPECT_FALSE(banner->isVisible());
}

TEST_F(CounterServiceAreaTest, EditingABilledHallTextFindsItsBookingOrSaysItCannot) {
  PartyHallBanner* banner = counter->hallBanner();
  auto& edited = ref->read(editedPartyHallDetailsProvider);
  struct Case {
    QString text;
    bool opens;
  };
  // Hall Z is not among the halls, and the second text has no date, so neither can be traced to a
  // booking. The third fits on all counts: Hall A is hall 2, 25-12-2025 is the stored 2025-12-25,
  // and 10:00 is the stored 10:00:00. Keep the opening case last, since its screen stays on top of
  // the counter and later cases expect the counter there.
  for (const Case& c : {Case{"Party Hall : Hall Z 25-12-2025 ( 10:00 to 12:00 pm )", false},
                        Case{"Party Hall : Hall A ( 10:00 to 12:00 pm )", false},
                        Case{"Party Hall : Hall A 25-12-2025 ( 10:00 to 12:00 pm )", true}}) {
    SCOPED_TRACE(c.text.toStdString());
    SnackBar::hideCurrent(nav);  // the last case's message must not pass for this one's
    edited.setState(c.text);
    ASSERT_EQ(banner->mode(), PartyHallBanner::Mode::Edited);
    EXPECT_EQ(banner->texts(), QStringList{"🏢 " + c.text});
    QTest::mouseClick(banner->editButton(), Qt::LeftButton);
    if (c.opens) {
      // The booking is looked up after the click, so the test waits for another screen to reach
      // the top before checking its type.
      ASSERT_TRUE(test::waitUntil([&] { return nav->top() != counter; }));
      EXPECT_TRUE(qobject_cast<PartyHallBookingScreen*>(nav->top()));
    } else {
      ASSERT_TRUE(test::waitUntil(
          [&] { return snackText() == "Unable to edit this booking. Please cancel and re-book."; }));
      EXPECT_EQ(nav->top(), counter);
    }
    // The spinner is gone either way, and the counter is still there.
    EXPECT_FALSE(nav->findChild<ModalProgress*>() && nav->findChild<ModalProgress*>()->isVisible());
  }
}

TEST_F(CounterServiceAreaTest, AReferencePictureTooLargeToDecodeIsMarkedNotDecoded) {
  // Online orders carry their pictures as text: one beyond the cap is refused
  // before decoding, a small one is shown.
  QImage small(40, 30, QImage::Format_RGB32);
  small.fill(Qt::magenta);
  QByteArray jpeg;
  // The buffer writes into jpeg itself, so the encoded bytes are there to be used once the picture
  // is saved.
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "JPEG");
  struct Case {
    QString image;
    bool broken;
  };
  // The padding alone is as long as the cap, so the second picture exceeds it by exactly the
  // length of the small JPEG, however well that one compresses.
  for (const Case& c : {Case{QString::fromLatin1(jpeg.toBase64()), false},
                        // The same picture padded past the cap: a decoder would still show it.
                        Case{QString::fromLatin1((jpeg + QByteArray(kMaxReceiptImageBytes, '\0')).toBase64()), true}}) {
    CartItem cake = line("Cake", 450, 1, "Cakes");
    cake.referenceImageBase64 = c.image;
    ref->read(cartProvider).restoreCart({cake});
    // The card may still be open from the first case, so the name is clicked only when the card is
    // not expanded. The thumbnail is looked up inside it.
    if (!counter->isExpanded("Cake"))
      QTest::mouseClick(counter->findChild<QPushButton*>("cart_name_Cake"), Qt::LeftButton);
    auto* thumbnail = counter->card("Cake")->findChild<QLabel*>("ReferenceThumbnail");
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->property("broken").toBool(), c.broken) << c.image.size();
  }
}

}  // namespace
}  // namespace tallimor
