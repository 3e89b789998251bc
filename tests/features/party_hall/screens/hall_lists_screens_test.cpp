// The all-bookings table and the hall overview, over a back end on loopback.
#include "core/platform/clock.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/language_provider.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/app_bar.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/party_hall/logic/hall_bookings_changed.h"
#include "features/party_hall/screens/party_hall_booking_details_screen.h"
#include "features/party_hall/screens/party_hall_booking_screen.h"
#include "features/party_hall/screens/party_hall_list_screen.h"
#include "features/party_hall/widgets/hall_month_calendar.h"
#include "features/shell/providers/navigation_providers.h"
#include "hall_screen_fixture.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QRegularExpression>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;
using test::waitUntil;

// Both screens read "today" from the clock, so it stands still at 14 June 2025, 10:00, the day of
// the bookings most of these tests call today's.
class HallListsTest : public test::HallScreenTest {
 protected:
  void SetUp() override {
    HallScreenTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2025, 6, 14), QTime(10, 0))));
    // The flag is a global that outlives a test; left set by an earlier one, it could make an
    // overview reload unasked.
    hallBookingsChanged = false;
  }
  // The clock is global too: without this, tests that run later would still see June 2025.
  void TearDown() override {
    Clock::setInstance(nullptr);
    HallScreenTest::TearDown();
  }
  // Sets what reads of the list get from now on. A test calls it again before an action to decide
  // what the reload after that action finds.
  void serveBookings(const QJsonArray& list) { backend.on("GET", "/api/party-halls/all-bookings", ScriptedResponse::json(list)); }
  // Pushes a screen of type T and returns it once its first load has ended, so the caller can
  // check rows at once. The navigator owns the place on the stack; a test that opens several
  // screens in turn pops them itself.
  template <typename T>
  T* openScreen() {
    nav->push([this](Navigator& n) -> QWidget* { return new T(*ref, n); });
    auto* s = top<T>();
    waitUntil([s] { return !s->isLoading(); });
    QApplication::processEvents();
    return s;
  }
  static QStringList detailLines(QDialog* d) {
    QStringList out;
    for (auto* l : d->findChildren<QLabel*>("detailLine")) out << l->text();
    return out;
  }
  // Column 5 holds a widget with one label per badge, not an item text, so the badges are
  // collected from the widget's children.
  static QStringList rowBadges(QTableWidget* t, int row) {
    QStringList out;
    for (auto* l : t->cellWidget(row, 5)->findChildren<QLabel*>("badge")) out << l->text();
    return out;
  }
};

TEST_F(HallListsTest, AllBookingsAreListedNewestFirstWithTheirBadges) {
  serveBookings(QJsonArray{
      QJsonObject{{"id", 1}, {"booking_date", "2025-03-01"}, {"customer_name", "Asha"}, {"advance_payment", "500.00"},
                  {"notes", "Birthday party"}, {"start_time", "18:30:00"}},
      QJsonObject{{"id", 2}, {"booking_date", "2025-04-15"}, {"advance_payment", 0},
                  {"notes", "Anniversary dinner"}, {"start_time", "6:30 PM"}, {"end_time", "9:00 PM"}},
      QJsonObject{{"id", 3}, {"booking_date", "2025-02-10"}, {"customer_name", "Ravi"}, {"advance_payment", 1500},
                  {"hall_id", 2}, {"notes", "|||JSON|||{\"grand_total\":5000,\"is_decoration_enabled\":false}"}},
  });
  auto* s = openScreen<PartyHallBookingDetailsScreen>();
  QTableWidget* t = s->table();
  ASSERT_EQ(t->rowCount(), 3);
  QStringList dates, timeSlots, events, halls, statuses;
  for (int r = 0; r < 3; ++r) {
    dates << t->item(r, 0)->text();
    timeSlots << t->item(r, 1)->text();
    events << t->item(r, 2)->text();
    halls << t->item(r, 3)->text();
    statuses << t->item(r, 4)->text();
  }
  // The bookings were sent as March, April, February, so the rows are booking 2, then 1, then 3.
  // The checks below follow that order.
  EXPECT_EQ(dates, QStringList({"15 Apr 2025", "01 Mar 2025", "10 Feb 2025"}));
  // "18:30:00" and "6:30 PM" read alike. Without an end only the start is shown, and without a
  // start the cell stays empty.
  EXPECT_EQ(timeSlots, QStringList({"6:30 PM - 9:00 PM", "6:30 PM", ""}));
  // Booking 2 has no customer name, so the column falls back to "Event".
  EXPECT_EQ(events, QStringList({"Event", "Asha", "Ravi"}));
  // A booking names its hall by id: the column shows the hall's name.
  EXPECT_EQ(halls, QStringList({"Unknown", "Unknown", "Rose Hall"}));
  EXPECT_EQ(statuses, QStringList({"Booked", "Booked", "Booked"}));
  // An advance of 0 gives "Free", and one above 0 gives "Paid", be it the text "500.00" or the
  // number 1500.
  EXPECT_EQ(rowBadges(t, 0), QStringList{"Free"});
  // These notes carry no payload, so their words decide: "Birthday party" counts as decorated,
  // "Anniversary dinner" in the row above does not.
  EXPECT_EQ(rowBadges(t, 1), QStringList({"Paid", "Decorations"}));
  EXPECT_EQ(rowBadges(t, 2), QStringList{"Paid"});  // the form stored no decorations
  shot("party_hall-all_bookings-table");

  // A tap on the row's customer opens its details.
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(2, 2)).center());
  auto* details = waitForDialog("bookingDetailsDialog");
  ASSERT_TRUE(details);
  // The total comes from the payload in the notes and the advance from its own field: 5000 - 1500
  // = 3500 due. The notes read "None" because nothing stands before the mark.
  EXPECT_EQ(detailLines(details),
            QStringList({"Customer: Ravi", "Phone: N/A", "Date: 10 Feb 2025", "Time: N/A", "Hall: Rose Hall",
                         "Status: Confirmed", QString::fromUtf8("Grand Total: \u20B95000.00"),
                         QString::fromUtf8("Advance Payment: \u20B91500.00"),
                         QString::fromUtf8("Balance Due: \u20B93500.00"), "Notes: None"}));
  test::saveShot(*details, "party_hall-all_bookings-details");
  press(details, "Close");
  // The bookings other than Ravi's store neither a total nor a hall. With no total there is
  // nothing to take the advance from, so the balance line is left out altogether.
  s->openDetails(1);
  details = waitForDialog("bookingDetailsDialog");
  ASSERT_TRUE(details);
  const QStringList plain = detailLines(details);
  EXPECT_TRUE(plain.contains("Grand Total: (Edit & Save to calculate)"));
  EXPECT_TRUE(plain.contains("Hall: Unknown"));
  EXPECT_FALSE(plain.join('|').contains("Balance Due"));
  press(details, "Close");
}

TEST_F(HallListsTest, DeletingTheLastBookingEmptiesTheListAndTellsTheOverview) {
  serveBookings(QJsonArray{QJsonObject{{"id", 5}, {"booking_date", "2025-06-14"}, {"customer_name", "Asha"}}});
  backend.on("DELETE", "/api/party-halls/bookings/5", ScriptedResponse::json(200, QJsonObject{}));
  auto* s = openScreen<PartyHallBookingDetailsScreen>();
  ASSERT_EQ(s->table()->rowCount(), 1);
  // Set before the click, so that the reload after the delete finds no booking.
  serveBookings(QJsonArray{});
  // Column 6 of a row holds its delete button.
  qobject_cast<QToolButton*>(s->table()->cellWidget(0, 6))->click();
  auto* ask = waitForDialog("deleteBookingDialog");
  ASSERT_TRUE(ask);
  press(ask, "Yes");
  EXPECT_TRUE(waitUntil([s] { return s->message() == "No bookings found."; }));
  // The overview may lie under this screen with a list of its own; the flag is how it learns that
  // the list is out of date.
  EXPECT_TRUE(hallBookingsChanged);
  shot("party_hall-all_bookings-empty");
}

TEST_F(HallListsTest, TheOverviewDeletesABookingOnlyOnYesAndKeepsItWhenTheBackEndRefuses) {
  serveBookings(QJsonArray{QJsonObject{{"id", 1}, {"hall_id", 2}, {"booking_date", "2025-06-14"}, {"customer_name", "Asha"}}});
  auto* s = openScreen<PartyHallListScreen>();
  ASSERT_EQ(s->dayRows(), QStringList{"Asha"});
  // Both counts are taken from the recorded requests at the moment of the call, so the same lambda
  // serves before and after an action.
  const auto loads = [this] { return backend.requestsTo("GET", "/api/party-halls/all-bookings").size(); };
  const auto deletes = [this] { return backend.requestsTo("DELETE", "/api/party-halls/bookings/1").size(); };
  // Picks the delete entry by its data, not by its text, and returns the question it opens, or
  // null. The button is looked up again on each call, so no pointer to it is kept over a reload of
  // the list.
  const auto askToDelete = [&] {
    auto* menu = s->findChild<QToolButton*>("bookingMenu");
    if (!menu || !menu->menu()) return static_cast<AppDialog*>(nullptr);
    for (QAction* a : menu->menu()->actions())
      if (a->data() == "delete") a->trigger();
    return waitForDialog("deleteBookingDialog");
  };

  // "No" sends nothing.
  auto* ask = askToDelete();
  ASSERT_TRUE(ask);
  press(ask, "No");
  // Lets pending events run, so that a request wrongly queued by "No" has a chance to go out
  // before the count.
  QApplication::processEvents();
  EXPECT_EQ(deletes(), 0);

  // A refusal is told, and the list is not reloaded.
  backend.on("DELETE", "/api/party-halls/bookings/1", ScriptedResponse::json(409, QJsonObject{{"error", "locked"}}));
  const auto loadsBefore = loads();
  ask = askToDelete();
  ASSERT_TRUE(ask);
  press(ask, "Yes");
  EXPECT_TRUE(waitUntil([&] { return snackText().startsWith("Error: Failed to cancel booking: "); }))
      << snackText().toStdString();
  EXPECT_TRUE(snackText().contains("locked"));
  EXPECT_EQ(deletes(), 1);
  // The list on screen would look the same after a reload, as the back end still serves Asha; only
  // the count of reads tells the two apart.
  EXPECT_EQ(loads(), loadsBefore);
  EXPECT_EQ(s->dayRows(), QStringList{"Asha"});

  // Accepted: the booking goes and the overview reloads without it.
  backend.on("DELETE", "/api/party-halls/bookings/1", ScriptedResponse::json(200, QJsonObject{}));
  serveBookings(QJsonArray{});
  ask = askToDelete();
  ASSERT_TRUE(ask);
  press(ask, "Yes");
  EXPECT_TRUE(waitUntil([s] { return s->dayRows().isEmpty(); }));
  // The refused delete and the accepted one: each "Yes" sends one request.
  EXPECT_EQ(deletes(), 2);
}

// A menu is a popup of its own, outside the widgets the language follows:
// its entries must read in the shown language, and each must take a finger.
TEST_F(HallListsTest, ABookingsMenuReadsInTheShownLanguageAndEachEntryTakesAFinger) {
  serveBookings(QJsonArray{QJsonObject{{"id", 1}, {"hall_id", 2}, {"booking_date", "2025-06-14"}, {"customer_name", "Asha"}}});
  // Has the texts under the navigator follow the language; it is set up before the screen opens,
  // so the first texts are covered as well.
  shown_texts::follow(*ref, nav);
  ref->read(languageProvider).changeLanguage(QStringLiteral("Française"));
  auto* s = openScreen<PartyHallListScreen>();
  auto* more = s->findChild<QToolButton*>("bookingMenu");
  ASSERT_TRUE(more && more->menu());
  QMenu* menu = more->menu();
  // popup() returns at once, where exec() would block the test until the menu closed. The wait
  // matters for the heights below, which are measured on the menu as shown.
  menu->popup(more->mapToGlobal(QPoint(0, more->height())));
  ASSERT_TRUE(waitUntil([menu] { return menu->isVisible(); }));
  QStringList texts;
  for (QAction* a : menu->actions()) {
    texts << a->text();
    EXPECT_GE(menu->actionGeometry(a).height(), 40) << a->text().toStdString();
  }
  EXPECT_EQ(texts, QStringList({QString::fromUtf8("Voir les détails"), "Modifier la réservation",
                                QString::fromUtf8("Supprimer la réservation")}));
  menu->close();
  // Back in English, the entries read as written.
  ref->read(languageProvider).changeLanguage(QStringLiteral("English"));
  // The same menu object is opened again, so its entries have to change back without the screen
  // being built anew.
  menu->popup(more->mapToGlobal(QPoint(0, more->height())));
  ASSERT_TRUE(waitUntil([menu] { return menu->isVisible(); }));
  texts.clear();
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_EQ(texts, QStringList({"View Details", "Edit Booking", "Delete Booking"}));
  menu->close();
}

// A read answering after a later one (say the reload after a cancel) is not
// shown over it: the booking the later read left out does not come back.
TEST_F(HallListsTest, AnEarlierReadAnsweringLateIsNotShownOverALaterOne) {
  const QJsonObject asha{{"id", 7},           {"hall_id", 2},         {"booking_date", "2025-06-14"},
                         {"customer_name", "Asha"}, {"start_time", "18:00:00"}, {"end_time", "20:00:00"}};
  // Lata's booking is Asha's with another id, name and time, on the same day and in the same hall,
  // so both would be listed together.
  QJsonObject lata = asha;
  lata.insert("id", 8);
  lata.insert("customer_name", "Lata");
  lata.insert("start_time", "09:00:00");
  lata.insert("end_time", "11:00:00");
  // Starts a read that is answered after 1.5 seconds with both bookings, then a second one
  // answered at once with Asha alone. It takes any screen that has fetchData(). An ASSERT inside
  // leaves only this lambda, not the test.
  const auto staleAnswerComesLast = [&](auto* s) {
    ScriptedResponse slow = ScriptedResponse::json(QJsonArray{asha, lata});
    slow.delayMs = 1500;
    // Holds for one request only; the read after it gets the standing answer.
    backend.once("GET", "/api/party-halls/all-bookings", slow);
    const qsizetype before = backend.requestsTo("GET", "/api/party-halls/all-bookings").size();
    auto first = s->fetchData();
    // The first request must have reached the back end before the second read starts, or the
    // second could be given the slow answer and the order would be turned round.
    ASSERT_TRUE(waitUntil(
        [&] { return backend.requestsTo("GET", "/api/party-halls/all-bookings").size() == before + 1; }));
    serveBookings(QJsonArray{asha});
    test::runTask(s->fetchData());
    // Waits for the late answer to arrive and be handled; without this the checks would run before
    // it could do any harm.
    test::runTask(std::move(first));
    QApplication::processEvents();
  };

  serveBookings(QJsonArray{asha, lata});
  auto* overview = openScreen<PartyHallListScreen>();
  ASSERT_EQ(overview->dayRows().size(), 2);
  staleAnswerComesLast(overview);
  EXPECT_EQ(overview->dayRows(), QStringList{"Asha"});
  // The read that was passed over must not leave the screen loading either.
  EXPECT_FALSE(overview->isLoading());

  serveBookings(QJsonArray{asha, lata});
  auto* all = openScreen<PartyHallBookingDetailsScreen>();
  ASSERT_EQ(all->bookings().size(), 2);
  staleAnswerComesLast(all);
  ASSERT_EQ(all->bookings().size(), 1);
  EXPECT_EQ(all->bookings().at(0).value("customer_name"), QJsonValue("Asha"));
  EXPECT_FALSE(all->isLoading());
}

TEST_F(HallListsTest, ABookingDateThatIsNoDateLeavesOnlyThatRowOut) {
  // Starts before the screen opens, as the line about the bad date is logged during the load.
  test::LogCapture log;
  serveBookings(QJsonArray{QJsonObject{{"id", 1}, {"booking_date", "2025-06-14"}, {"customer_name", "Asha"}},
                           QJsonObject{{"id", 2}, {"booking_date", "soon"}, {"customer_name", "Ravi"}},
                           QJsonObject{{"id", 3}, {"booking_date", "2025-06-20T10:00:00"}, {"customer_name", "Meena"}}});
  auto* s = openScreen<PartyHallBookingDetailsScreen>();
  EXPECT_EQ(s->message(), "");
  auto* table = s->findChild<QTableWidget*>("bookingsTable");
  ASSERT_NE(table, nullptr);
  // Three records give two rows: "soon" is dropped, while "2025-06-20T10:00:00" still reads as a
  // day although it carries a time.
  EXPECT_EQ(table->rowCount(), 2);
  // The log names the value that could not be read, so the missing row can be traced.
  EXPECT_TRUE(log.contains("soon"));
}

TEST_F(HallListsTest, WithoutHallsTheOverviewOffersOnlyToAddOne) {
  // Takes the place of the answer with Rose Hall that the base fixture set up.
  backend.on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{}));
  serveBookings(QJsonArray{});
  auto* s = openScreen<PartyHallListScreen>();
  EXPECT_TRUE(s->appBar()->findChild<QToolButton*>("addHall"));
  EXPECT_FALSE(s->appBar()->findChild<QToolButton*>("newBooking"));
  s->tapDay(QDate(2025, 6, 20));
  EXPECT_EQ(snackText(), "Please add a Party Hall first");
  // The tap told the user what to do and opened no booking form over the overview.
  EXPECT_EQ(top<PartyHallListScreen>(), s);
  shot("party_hall-overview-no_halls");
}

TEST_F(HallListsTest, TheOverviewCountsListsFiltersAndMovesABookingToTheCounter) {
  QJsonArray list;
  for (int i = 0; i < 5; ++i)
    list.append(QJsonObject{{"id", 100 + i}, {"hall_id", 2}, {"booking_date", "2025-06-20"},
                            {"customer_name", QStringLiteral("Guest %1").arg(i)}, {"start_time", "10:00:00"}});
  // The hall id is text here and a number in the other records; both must find hall 2. This is
  // also the booking that is moved to the counter below.
  list.append(QJsonObject{{"id", 7}, {"hall_id", "2"}, {"booking_date", "2025-06-14"}, {"customer_name", "Asha"},
                          {"start_time", "18:00:00"}, {"end_time", "20:00:00"}, {"advance_payment", 700},
                          {"notes", "Birthday|||JSON|||{\"grand_total\":5000}"}});
  list.append(QJsonObject{{"id", 8}, {"hall_id", 2}, {"booking_date", "2025-06-14"}, {"customer_name", "Lata"},
                          {"start_time", "09:00:00"}, {"end_time", "11:00:00"}, {"status", "Cancelled"}});
  list.append(QJsonObject{{"id", 9}, {"hall_id", 2}, {"booking_date", "2025-06-16"}, {"customer_name", "Ravi"},
                          {"start_time", "12:00:00"}, {"end_time", "13:00:00"}});
  serveBookings(list);
  auto* s = openScreen<PartyHallListScreen>();
  EXPECT_EQ(s->calendar()->countOf(QDate(2025, 6, 20)), 5);
  EXPECT_EQ(s->calendar()->countOf(QDate(2025, 6, 14)), 1);  // the cancelled one is left out
  EXPECT_EQ(s->dayRows(), QStringList{"Asha"});
  // A booking six days ahead is upcoming as well as one two days ahead.
  EXPECT_EQ(s->upcomingRows(), (QStringList{"Ravi", "Guest 0", "Guest 1", "Guest 2", "Guest 3", "Guest 4"}));
  EXPECT_EQ(s->findChild<QLabel*>("dayHeading")->text(), "Today Hall/Table Booked");
  // The served record has only "hall_id", as the text "2"; the name is added by looking up the
  // hall.
  EXPECT_EQ(s->grouped().day[0].value("hall_name").toString(), "Rose Hall");
  EXPECT_TRUE(s->appBar()->findChild<QToolButton*>("newBooking"));
  shot("party_hall-overview-today");

  // A morning filter leaves Asha's evening and Ravi's noon bookings out.
  s->slotList()->setCurrentText("Morning (8 AM - 12 PM)");
  // Ravi's booking starts at 12:00 sharp, so the end of a slot is not part of it: from 8:00 up to,
  // but not at, 12:00. The guests' 10:00 falls inside.
  EXPECT_TRUE(s->dayRows().isEmpty());
  EXPECT_EQ(s->upcomingRows(), (QStringList{"Guest 0", "Guest 1", "Guest 2", "Guest 3", "Guest 4"}));
  // One of the two lists is empty and the other is not, hence exactly one such label.
  EXPECT_EQ(s->findChildren<QLabel*>("noBookings").size(), 1);
  // Takes the morning filter off again before a day is tapped.
  s->slotList()->setCurrentIndex(0);

  // What a tap on a day does depends on its bookings: a day that has one opens this dialog, a free
  // day opens the form, as further down.
  s->tapDay(QDate(2025, 6, 14));
  auto* day = waitForDialog("dayBookingsDialog");
  ASSERT_TRUE(day);
  // The title is the typed part of the notes, "Birthday", without the mark and the payload behind
  // it.
  EXPECT_EQ(day->findChild<QLabel*>("entryTitle")->text(), "Birthday");
  test::saveShot(*day, "party_hall-overview-day_dialog");
  day->findChild<QToolButton*>("moveToCounter")->click();
  const auto& linked = ref->read(partyHallCartProvider).state();
  ASSERT_TRUE(linked);
  // The text "2" has become a number, and the stored "18:00:00" is handed over as "6:00 PM".
  EXPECT_EQ(linked->hallId, 2);
  EXPECT_EQ(linked->hallName, "Rose Hall");
  EXPECT_EQ(linked->startTime, "6:00 PM");
  EXPECT_EQ(linked->advance, 700);
  EXPECT_EQ(ref->read(bottomNavIndexProvider).state(), kCounterPage);
  EXPECT_EQ(snackText(), QString::fromUtf8("\U0001F389 Party Hall booking (Rose Hall) moved to Counter!"));
  // The move changes the page index of the shell and leaves the overview open on this navigator.
  EXPECT_EQ(top<PartyHallListScreen>(), s);

  // A free day opens the booking form for it.
  s->tapDay(QDate(2025, 6, 18));
  auto* form = waitForTop<PartyHallBookingScreen>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->bookingDate(), QDate(2025, 6, 18));
  // The heading follows the tapped day; it read "Today Hall/Table Booked" while the day was 14
  // June.
  EXPECT_EQ(s->findChild<QLabel*>("dayHeading")->text(), "18 Jun 2025 Bookings");
  nav->pop();
}

// A booking's times read on the shop's clock in the cashier's language: on
// the 12-hour clock in English unless the shop chose 24 hours, on the 24-hour
// clock in French whatever the choice (French readers do not read AM and PM).
// A time stored with AM/PM is read on the same clock as one stored "HH:mm".
TEST_F(HallListsTest, BookingTimesReadOnTheShopsClockInTheShownLanguage) {
  serveBookings(QJsonArray{
      QJsonObject{{"id", 7}, {"hall_id", 2}, {"booking_date", "2025-06-14"}, {"customer_name", "Asha"},
                  {"start_time", "18:00:00"}, {"end_time", "20:00:00"}},
      QJsonObject{{"id", 9}, {"hall_id", 2}, {"booking_date", "2025-06-16"}, {"customer_name", "Ravi"},
                  {"start_time", "9:30 AM"}, {"end_time", "1:00 PM"}},
  });
  shown_texts::follow(*ref, nav);
  struct Case {
    const char* language;
    bool shop24;
    QStringList times;  // today's, then the one ahead
  };
  const Case cases[] = {
      {"English", false, {"6:00 PM - 8:00 PM", "9:30 AM - 1:00 PM"}},
      {"English", true, {"18:00 - 20:00", "09:30 - 13:00"}},
      {"Française", false, {"18:00 - 20:00", "09:30 - 13:00"}},
      {"Française", true, {"18:00 - 20:00", "09:30 - 13:00"}},
  };
  // Keeps the texts that begin like a time, one or more digits, a colon and two digits, and cuts
  // each at the first run of three spaces. What follows the times in a row is thus dropped, and a
  // text without such a run is kept whole.
  const auto timesIn = [](const QStringList& texts) {
    static const QRegularExpression time(QStringLiteral("^\\d+:\\d\\d"));
    QStringList out;
    for (const QString& t : texts)
      if (time.match(t).hasMatch()) out << t.section(QStringLiteral("   "), 0, 0);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1, shop on 24 hours: %2").arg(QString::fromUtf8(c.language)).arg(c.shop24).toStdString());
    // Language and clock choice stay as the previous case left them, so each case sets both, and
    // does so before a screen is opened.
    ref->read(languageProvider).changeLanguage(QString::fromUtf8(c.language));
    GeneralSettingsNotifier& general = ref->read(generalSettingsProvider);
    test::runTask(general.saveSettings(general.state().copyWith({.is24HourFormat = c.shop24}), false));
    // Without the saved choice in force, the times below would say nothing about the case.
    ASSERT_EQ(general.state().is24HourFormat, c.shop24);

    // The overview's lists under the calendar: today's booking, then the upcoming one.
    auto* s = openScreen<PartyHallListScreen>();
    QStringList listed;
    for (auto* b : s->findChildren<QAbstractButton*>()) listed << b->text();
    // The rows of both lists are buttons, so their texts are gathered from every button on the
    // screen; timesIn() sorts out the others. Today's list comes first, which matches the order in
    // Case::times.
    EXPECT_EQ(timesIn(listed), (QStringList{c.times[0], c.times[1]}));
    // The day picked on the calendar lists its bookings with their times.
    s->tapDay(QDate(2025, 6, 14));
    auto* day = waitForDialog("dayBookingsDialog");
    ASSERT_TRUE(day);
    QStringList dayTexts;
    for (auto* l : day->findChildren<QLabel*>()) dayTexts << l->text();
    // Only the one booking of 14 June may appear, so a single time is expected.
    EXPECT_EQ(timesIn(dayTexts), QStringList{c.times[0]});
    // The dialog is closed before its screen is popped, so that neither is left over for the table
    // check or the next case.
    day->reject();
    nav->pop();

    // The all-bookings table, newest first.
    auto* all = openScreen<PartyHallBookingDetailsScreen>();
    ASSERT_EQ(all->table()->rowCount(), 2);
    // The table runs the other way round: 16 June is the newer booking, so times[1] is in the
    // first row.
    EXPECT_EQ((QStringList{all->table()->item(0, 1)->text(), all->table()->item(1, 1)->text()}),
              (QStringList{c.times[1], c.times[0]}));
    nav->pop();
  }
}

TEST_F(HallListsTest, ADeleteElsewhereReloadsTheOverviewWhenItIsDrawnAgain) {
  serveBookings(QJsonArray{QJsonObject{{"id", 1}, {"hall_id", 2}, {"booking_date", "2025-06-14"}, {"customer_name", "Asha"}}});
  auto* s = openScreen<PartyHallListScreen>();
  ASSERT_EQ(s->dayRows(), QStringList{"Asha"});
  serveBookings(QJsonArray{});
  // Plays the part of a delete made on another screen, with the back end already serving the
  // shorter list.
  hallBookingsChanged = true;
  // Only asks for a repaint; the test calls no fetchData(), so the reload has to come from the
  // overview noticing the flag as it is drawn.
  s->update();
  EXPECT_TRUE(waitUntil([s] { return !s->isLoading() && s->dayRows().isEmpty(); }));
  // The overview takes the flag back itself; left set, it would still call for a reload at the
  // next drawing.
  EXPECT_FALSE(hallBookingsChanged);
}

}  // namespace
}  // namespace tallimor
