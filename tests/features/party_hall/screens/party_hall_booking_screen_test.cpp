// The booking form driven as a cashier would: picking times against the
// hall's other bookings, saving (also offline), and moving to the counter.
#include "features/party_hall/screens/party_hall_booking_screen.h"

#include "core/providers/language_provider.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/switch_tile.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/party_hall/screens/party_hall_booking_details_screen.h"
#include "features/party_hall/widgets/custom_calendar_dialog.h"
#include "features/shell/providers/navigation_providers.h"
#include "hall_screen_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;
using test::waitUntil;

// Drives the booking form through its widgets against a scripted back end, then checks the
// requests sent, the stored preferences and the cart. A test scripts the answers it needs, opens
// the form and fills it in; results arrive through the event loop, so they are waited for. Saving
// a new booking posts it, while saving an edit first reads the stored bookings from the full list
// and lays the form's changes over the matching one. A test that saves an edit must therefore
// script that list before it presses Book.
class PartyHallBookingScreenTest : public test::HallScreenTest {
 protected:
  // With no booking the form starts a new one; with one it edits that booking. 14 June 2025 is the
  // day a new form stands on, and the day an edit falls back to when its stored times cannot be
  // read. Waiting for the halls keeps a test from touching a form that is still loading.
  PartyHallBookingScreen* open(std::optional<QJsonObject> booking = std::nullopt) {
    nav->push([this, booking](Navigator& n) -> QWidget* {
      return new PartyHallBookingScreen(*ref, n, hall(), booking, QDate(2025, 6, 14));
    });
    auto* form = top<PartyHallBookingScreen>();
    waitUntil([form] { return form->hallsLoaded(); });
    return form;
  }
  // The bookings the back end lists when a save reads them.
  void listed(const QJsonArray& bookings) {
    backend.on("GET", "/api/party-halls/all-bookings", ScriptedResponse::json(bookings));
  }
  template <typename T>
  static T* field(QWidget* form, const char* name) {
    return form->findChild<T*>(QString::fromLatin1(name));
  }
  // Picks a time through the time picker, as typed into it.
  void pickTime(PartyHallBookingScreen* form, const char* button, QTime t) {
    field<QPushButton>(form, button)->click();
    auto* picker = waitForDialog<TimePickerDialog>("TimePickerDialog");
    // A fatal assertion needs a function returning void and leaves only this helper; the test that
    // called it runs on.
    ASSERT_TRUE(picker);
    picker->timeEdit()->setTime(t);
    press(picker, "OK");
    waitUntil([&] { return !picker || !picker->isVisible(); });
    QApplication::processEvents();
  }
  // Returns the error's text, or an empty string when none is showing. The search takes in nested
  // children of the column, so it tells fields apart only while each has a parent widget of its
  // own. Hidden labels do not count.
  QString visibleError(QWidget* form, const char* fieldName) {
    // The error line sits right under its field in the same column.
    QWidget* column = field<QWidget>(form, fieldName)->parentWidget();
    for (auto* l : column->findChildren<QLabel*>())
      if (l->isVisible() && l->text() == "Required") return l->text();
    return {};
  }
};

TEST_F(PartyHallBookingScreenTest, AnOfflineBookingIsQueuedAndMovesToTheCounter) {
  // A dropped request gets no answer at all, which makes the form keep the booking for later. An
  // answer that refuses it, such as a 400, is reported instead.
  backend.on("POST", "/api/party-halls/book", ScriptedResponse::dropped());
  auto* form = open();
  field<QLineEdit>(form, "customerName")->setText("  Meena ");
  field<QLineEdit>(form, "customerPhone")->setText("9876543210");
  field<QPlainTextEdit>(form, "notes")->setPlainText("Cake at 7");
  pickTime(form, "startTime", QTime(15, 0));
  EXPECT_EQ(form->endTime(), QTime(17, 0));  // two hours after the start
  EXPECT_EQ(field<QLabel>(form, "durationChip")->text(), "Duration: 2 hrs");
  EXPECT_TRUE(form->conflictText().isEmpty());
  form->findChild<SwitchTile*>("decorationsSwitch")->switchBox()->click();
  field<QCheckBox>(form, "balloons")->click();
  field<QCheckBox>(form, "hangingPhotos")->click();
  field<QLineEdit>(form, "photoCount")->setText("3");
  EXPECT_EQ(field<QCheckBox>(form, "balloons")->text(), QString::fromUtf8("Balloons (\u20B9300)"));
  field<QLineEdit>(form, "advance")->setText("500");
  // 60 billable minutes, balloons and three photos.
  EXPECT_EQ(field<QLabel>(form, "totalPrice")->text(), QString::fromUtf8("\u20B91450.00"));
  // The two hours cost 1000 after the free hour; with 300 for balloons and 3 x 50 for photos that
  // is 1450, and the advance of 500 leaves 950.
  EXPECT_EQ(field<QLabel>(form, "remainingBalance")->text(), QString::fromUtf8("\u20B9950.00"));
  shot("party_hall-booking_form-filled");

  field<QPushButton>(form, "bookButton")->click();
  auto* saved = waitForDialog("bookingSavedDialog");
  ASSERT_TRUE(saved);
  // Kept on this device, not booked yet: it says so.
  EXPECT_EQ(saved->findChild<QLabel*>("AppDialogTitle")->text(), "Saved on this device; will sync when online.");
  test::saveShot(*saved, "party_hall-booking_form-saved_dialog");
  const QJsonArray pending = QJsonDocument::fromJson(prefs().getString("pending_bookings", "[]").toUtf8()).array();
  ASSERT_EQ(pending.size(), 1);
  const QJsonObject sent = pending[0].toObject();
  // The spaces typed around the name are trimmed, and times go out on the 24-hour clock with
  // seconds.
  EXPECT_EQ(sent.value("customer_name").toString(), "Meena");
  EXPECT_EQ(sent.value("start_time").toString(), "15:00:00");
  EXPECT_EQ(sent.value("end_time").toString(), "17:00:00");
  // The notes hold three parts: the text typed, a readable decorations line, and after the mark
  // the choices as data, from which an edit refills the form.
  EXPECT_TRUE(sent.value("notes").toString().startsWith("Cake at 7\n| Decorations: Balloons, Hanging Photos|||JSON|||"));

  press(saved, "Move to Counter");
  waitUntil([this] { return top<PartyHallBookingScreen>() == nullptr; });
  const auto& linked = ref->read(partyHallCartProvider).state();
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->hallId, 2);
  EXPECT_EQ(linked->customerName, "Meena");
  EXPECT_EQ(linked->date, "2025-06-14");
  EXPECT_EQ(linked->startTime, "15:00:00");
  EXPECT_EQ(linked->advance, 500);
  EXPECT_EQ(linked->notes, "Cake at 7");
  QStringList lines;
  for (const CartItem& i : ref->read(cartProvider).state())
    lines << QStringLiteral("%1 x%2 @%3").arg(i.name).arg(i.quantity).arg(i.price);
  EXPECT_EQ(lines, QStringList({"Hanging Photos x3 @50", "Balloons x1 @300", "Extra Time Hall Charge(min) x1 @1000"}));
  EXPECT_EQ(ref->read(bottomNavIndexProvider).state(), kCounterPage);
  EXPECT_EQ(snackText(), QString::fromUtf8("\U0001F389 Moved to Counter! Advance \u20B9500 applied."));
}

// The span between the picked times reads in the shown language, its units
// agreeing with the count: an English unit in a French sentence is no French.
TEST_F(PartyHallBookingScreenTest, TheDurationReadsInTheShownLanguage) {
  shown_texts::follow(*ref, nav);
  struct Case {
    const char* language;
    QTime end;  // the start is 3 PM
    const char* shown;
  };
  // Each language gets two hours, one hour, less than an hour, and hours with minutes, because
  // each of these is worded in its own way. English changes from hr to hrs with the count, while
  // French keeps h.
  const Case cases[] = {
      {"English", QTime(17, 0), "Duration: 2 hrs"},      {"English", QTime(16, 0), "Duration: 1 hr"},
      {"English", QTime(15, 45), "Duration: 45 mins"},   {"English", QTime(16, 30), "Duration: 1h 30m"},
      {"Française", QTime(17, 0), "Durée : 2 h"},        {"Française", QTime(16, 0), "Durée : 1 h"},
      {"Française", QTime(15, 45), "Durée : 45 min"},    {"Française", QTime(16, 30), "Durée : 1 h 30 min"},
  };
  auto* form = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 until %2").arg(QString::fromUtf8(c.language), c.end.toString()).toStdString());
    ref->read(languageProvider).changeLanguage(QString::fromUtf8(c.language));
    // The start goes first because picking it can set the end itself: 3 PM gives 5 PM. The end
    // picked afterwards then decides the span, such as 45 minutes for 3:45 PM.
    form->pickStart(QTime(15, 0));
    form->pickEnd(c.end);
    EXPECT_EQ(field<QLabel>(form, "durationChip")->text(), QString::fromUtf8(c.shown));
  }
}

TEST_F(PartyHallBookingScreenTest, AClashingTimeIsShownAndBlocksTheSaveUntilMoved) {
  backend.on("POST", "/api/party-halls/book", ScriptedResponse::json(201, QJsonObject{{"id", 3}}));
  auto* form = open();
  field<QLineEdit>(form, "customerName")->setText("Meena");
  field<QLineEdit>(form, "customerPhone")->setText("98");
  // From 7 PM the end becomes 9 PM, which overlaps Asha's 6 PM to 8 PM by an hour. The clash is
  // found as soon as the time is picked, before Book is pressed.
  pickTime(form, "startTime", QTime(19, 0));
  auto* clash = waitForDialog("alreadyBookedDialog");
  ASSERT_TRUE(clash);
  EXPECT_EQ(clash->text(),
            "This timing is already booked by Asha (6:00 PM - 8:00 PM). You have to select another timing.");
  shot("party_hall-booking_form-clash");
  test::saveShot(*clash, "party_hall-booking_form-clash_dialog");
  press(clash, "OK");
  EXPECT_EQ(form->conflictText(), "Conflict with Asha (6:00 PM - 8:00 PM)");
  // Closing the dialog does not lift the conflict. Book repeats it in a snack bar and posts
  // nothing, although the back end is scripted to accept the booking.
  field<QPushButton>(form, "bookButton")->click();
  EXPECT_TRUE(waitUntil([this] { return snackText() == "Conflict with Asha (6:00 PM - 8:00 PM)"; }));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/party-halls/book").isEmpty());

  // Starting when Asha's ends touches it without clashing.
  pickTime(form, "startTime", QTime(20, 0));
  EXPECT_TRUE(waitUntil([form] { return form->conflictText().isEmpty(); }));
  field<QPushButton>(form, "bookButton")->click();
  ASSERT_TRUE(waitForDialog("bookingSavedDialog"));
  EXPECT_EQ(backend.requestsTo("POST", "/api/party-halls/book").size(), 1);
}

// Book pressed before a slow check answered books nothing over Asha: the
// press waits for a check of the times shown.
TEST_F(PartyHallBookingScreenTest, BookDuringASlowCheckWaitsForIt) {
  backend.on("POST", "/api/party-halls/book", ScriptedResponse::json(201, QJsonObject{{"id", 3}}));
  auto* form = open();
  field<QLineEdit>(form, "customerName")->setText("Meena");
  field<QLineEdit>(form, "customerPhone")->setText("98");
  // The slow answer is scripted after the form has opened, so that it delays the check made for
  // the picked time and leaves 1.5 seconds in which to press Book.
  ScriptedResponse slow = ScriptedResponse::json(QJsonArray{ashaBooking()});
  slow.delayMs = 1500;
  backend.on("GET", "/api/party-halls/2/availability", slow);
  pickTime(form, "startTime", QTime(18, 30));
  field<QPushButton>(form, "bookButton")->click();
  // 6:30 PM runs to 8:30 PM and so overlaps Asha by an hour and a half. The limit of 10 seconds
  // leaves room for the delayed check.
  EXPECT_TRUE(waitUntil([this] { return snackText() == "Conflict with Asha (6:00 PM - 8:00 PM)"; }, 10000));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/party-halls/book").isEmpty());
}

// Book pressed while the check of a free hall is slow, then another hall
// chosen where Asha has the slot: the free hall's answer books nothing there.
TEST_F(PartyHallBookingScreenTest, ACheckOfTheHallLeftIsNoLeaveToBookTheHallChosen) {
  // Lily Hall is a copy of the usual hall under id 3, and Asha's booking is moved there. Hall 2 is
  // thus free at 6:30 PM while hall 3 is taken, so the two checks give opposite answers.
  QJsonObject lily = hallJson();
  lily.insert("id", 3);
  lily.insert("name", "Lily Hall");
  QJsonObject ashaInLily = ashaBooking();
  ashaInLily.insert("hall_id", 3);
  backend.on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{hallJson(), lily}));
  backend.on("GET", "/api/party-halls/2/availability", ScriptedResponse::json(QJsonArray{}));
  backend.on("GET", "/api/party-halls/3/availability", ScriptedResponse::json(QJsonArray{ashaInLily}));
  backend.on("POST", "/api/party-halls/book", ScriptedResponse::json(201, QJsonObject{{"id", 4}}));
  auto* form = open();
  field<QLineEdit>(form, "customerName")->setText("Meena");
  field<QLineEdit>(form, "customerPhone")->setText("98");
  pickTime(form, "startTime", QTime(18, 30));
  // These earlier checks must be out of the way first. An answer set with once serves a single
  // request, and one of them could use up the slow answer meant for the press of Book.
  ASSERT_TRUE(waitUntil([this] { return backend.requestsTo("GET", "/api/party-halls/2/availability").size() == 3; }));

  ScriptedResponse slow = ScriptedResponse::json(QJsonArray{});
  slow.delayMs = 1500;
  backend.once("GET", "/api/party-halls/2/availability", slow);
  field<QPushButton>(form, "bookButton")->click();
  // A fourth check means the press is now waiting on hall 2's slow answer. Changing the hall
  // before this point would test a plain booking of Lily Hall instead.
  ASSERT_TRUE(waitUntil([this] { return backend.requestsTo("GET", "/api/party-halls/2/availability").size() == 4; }));
  auto* halls = field<QComboBox>(form, "hallList");
  halls->setFocus();
  QTest::keyClick(halls, Qt::Key_Down);
  ASSERT_EQ(halls->currentIndex(), 1);

  // Hall 2 answers that it is free, but that no longer fits the form, so the held press is given
  // up and the cashier is asked to press again.
  EXPECT_TRUE(waitUntil([this] { return snackText() == "The timing changed; please press Book again."; }, 10000));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/party-halls/book").isEmpty());
  auto* clash = waitForDialog("alreadyBookedDialog", 10000);  // Lily's own check finds Asha
  ASSERT_TRUE(clash);
  press(clash, "OK");
  EXPECT_EQ(form->conflictText(), "Conflict with Asha (6:00 PM - 8:00 PM)");
}

// A booking stored with 12-hour times opens on its own day and times, so
// Update does not move it to the day the form was opened on.
TEST_F(PartyHallBookingScreenTest, ABookingWithTwelveHourTimesKeepsItsDayWhenEdited) {
  QJsonObject booking = ashaBooking();
  booking.insert("booking_date", "2025-06-20");
  booking.insert("start_time", "6:00 PM");
  booking.insert("end_time", "8:30 PM");
  booking.insert("customer_phone", "9000000001");
  backend.on("PUT", "/api/party-halls/bookings/11", ScriptedResponse::json(200, QJsonObject{}));
  listed({booking});
  auto* form = open(booking);
  EXPECT_EQ(field<QLineEdit>(form, "bookingDate")->text(), "20/06/2025");
  EXPECT_EQ(form->startTime(), QTime(18, 0));
  EXPECT_EQ(form->endTime(), QTime(20, 30));
  // A changed end gives the save something to send, since an edit left untouched sends no PUT.
  pickTime(form, "endTime", QTime(21, 0));
  field<QPushButton>(form, "bookButton")->click();
  ASSERT_TRUE(waitForDialog("bookingSavedDialog"));
  // The date was not edited, yet the body carries it, as 20 June and not the 14th for which the
  // form was opened. The new end goes out in 24-hour form though the stored one was 8:30 PM.
  const QJsonObject body = backend.requestsTo("PUT", "/api/party-halls/bookings/11").value(0).json().toObject();
  EXPECT_EQ(body.value("booking_date"), QJsonValue("2025-06-20"));
  EXPECT_EQ(body.value("end_time"), QJsonValue("21:00:00"));
}

TEST_F(PartyHallBookingScreenTest, EmptyFieldsAreRequiredAndNothingIsSent) {
  auto* form = open();
  field<QLineEdit>(form, "customerName")->setText("   ");
  field<QPushButton>(form, "bookButton")->click();
  QApplication::processEvents();
  EXPECT_EQ(visibleError(form, "customerName"), "Required");
  EXPECT_EQ(visibleError(form, "customerPhone"), "Required");
  EXPECT_EQ(visibleError(form, "startTime"), "Required");
  EXPECT_TRUE(visibleError(form, "bookingDate").isEmpty());  // the day given on opening
  shot("party_hall-booking_form-required");
  EXPECT_TRUE(backend.requestsTo("POST", "/api/party-halls/book").isEmpty());
}

TEST_F(PartyHallBookingScreenTest, AnEditedBookingReopensWithItsChoicesAndSendsNoHall) {
  QJsonObject booking = ashaBooking();
  booking.insert("customer_phone", "9000000001");
  booking.insert("advance_payment", "500.00");
  // Only the part from the mark on is cut from the notes shown; the decorations line before it
  // stays in the text. The stored grand total of 3180 differs from the 2180 expected below, which
  // shows that the form works the total out again.
  booking.insert("notes", "Anniversary\n| Decorations: Stage Arch|||JSON|||{\"grand_total\":3180,"
                          "\"is_decoration_enabled\":true,\"has_balloons\":false,\"has_hanging_photos\":true,"
                          "\"hanging_photos_count\":0,\"custom_decorations\":[\"Stage Arch\"]}");
  backend.on("PUT", "/api/party-halls/bookings/11", ScriptedResponse::json(200, QJsonObject{}));
  auto* form = open(booking);
  EXPECT_EQ(field<QLineEdit>(form, "customerName")->text(), "Asha");
  EXPECT_EQ(field<QLineEdit>(form, "advance")->text(), "500.00");
  EXPECT_EQ(field<QPlainTextEdit>(form, "notes")->toPlainText(), "Anniversary\n| Decorations: Stage Arch");
  EXPECT_TRUE(field<QCheckBox>(form, "hangingPhotos")->isChecked());
  EXPECT_TRUE(field<QLineEdit>(form, "photoCount")->text().isEmpty());
  // The arch comes back from the stored data as a custom decoration. It costs 1000 plus 18
  // percent, 1180, which with 1000 for the billable hour gives the 2180 below. The photos, ticked
  // with a count of zero, add nothing.
  EXPECT_EQ(form->chargeInputs().decorations.custom, QStringList{"Stage Arch"});
  EXPECT_EQ(form->startTime(), QTime(18, 0));
  // 60 billable minutes and the taxed arch.
  EXPECT_EQ(field<QLabel>(form, "totalPrice")->text(), QString::fromUtf8("\u20B92180.00"));
  EXPECT_TRUE(form->conflictText().isEmpty());  // its own slot is no clash
  shot("party_hall-booking_form-edit");

  // Saved untouched, the booking is as stored: its notes are not rebuilt
  // from the form (that appended a second decorations line each time).
  listed({booking});
  field<QPushButton>(form, "bookButton")->click();
  auto* saved = waitForDialog("bookingSavedDialog");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->findChild<QLabel*>("AppDialogTitle")->text(), "Booking Updated!");
  // The dialog reports an update although nothing was sent: with no field changed, there is
  // nothing to write.
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/party-halls/bookings/11").isEmpty());
  press(saved, "Maybe Later");
  EXPECT_TRUE(waitUntil([this] { return top<PartyHallBookingScreen>() == nullptr; }));
}

TEST_F(PartyHallBookingScreenTest, TheDateIsPickedFromTheHallsCalendar) {
  auto* form = open();
  field<QPushButton>(form, "dateButton")->click();
  auto* calendar = waitForDialog<CustomCalendarDialog>("CustomCalendarDialog");
  ASSERT_TRUE(calendar);
  waitUntil([calendar] { return !calendar->isLoading(); });
  EXPECT_EQ(calendar->selectedDate(), QDate(2025, 6, 14));
  calendar->dayButton(20)->click();
  press(calendar, "OK");
  EXPECT_TRUE(waitUntil([form] { return form->bookingDate() == QDate(2025, 6, 20); }));
  EXPECT_EQ(field<QLineEdit>(form, "bookingDate")->text(), "20/06/2025");
}

// An unreadable time leaves the form on the day it was opened for, times empty.
TEST_F(PartyHallBookingScreenTest, AnUnreadableTimeLeavesTheDayAtTheFallback) {
  QJsonObject booking = ashaBooking();
  booking.insert("booking_date", "2025-07-01");
  // One unreadable start drops the whole stored slot: the end is left empty and 1 July is not
  // taken over, so the form does not pair a stored day with times it could not read.
  booking.insert("start_time", "noon");
  auto* form = open(booking);
  EXPECT_EQ(form->bookingDate(), QDate(2025, 6, 14));
  EXPECT_EQ(form->startTime(), std::nullopt);
  EXPECT_EQ(form->endTime(), std::nullopt);
}

TEST_F(PartyHallBookingScreenTest, RefusalsOfTheBackEndAreToldApart) {
  struct Case {
    ScriptedResponse answer;
    QString dialog;  // empty: a red snack bar with `text`
    QString text;
  };
  // The answer's content picks the wording. A conflicting booking in the 400 names its customer,
  // the overlap without one gets the general text, and the 500 shows its raw body.
  const QList<Case> cases{
      {ScriptedResponse::json(400, QJsonObject{{"error", "Overlap"}, {"conflictingBooking", QJsonObject{{"customer_name", "Lata"}}}}),
       "alreadyBookedDialog", "This timing is already booked by Lata. You have to select another timing."},
      {ScriptedResponse::json(409, QJsonObject{{"error", "Slot overlaps"}}), "timingUnavailableDialog",
       "This timing is already booked. You have to select another timing."},
      {ScriptedResponse::json(500, QJsonObject{{"error", "down"}}), "", "Failed to update booking: {\"error\":\"down\"}"},
  };
  for (const auto& c : cases) {
    backend.on("PUT", "/api/party-halls/bookings/11", c.answer);
    if (c.dialog == "alreadyBookedDialog") {
      // The clash reported on creation.
      backend.on("POST", "/api/party-halls/book", c.answer);
    }
    listed({ashaBooking()});
    // The first case runs as a new booking through POST, the other two as edits of Asha's through
    // PUT. The changed name below gives those edits something to send.
    auto* form = open(c.dialog == "alreadyBookedDialog" ? std::nullopt : std::optional(ashaBooking()));
    field<QLineEdit>(form, "customerName")->setText("Meena");
    field<QLineEdit>(form, "customerPhone")->setText("98");
    // 9 to 11 AM lies clear of Asha's evening, so the form's own check passes and the refusal can
    // come from the back end.
    if (!form->startTime()) pickTime(form, "startTime", QTime(9, 0));
    field<QPushButton>(form, "bookButton")->click();
    if (c.dialog.isEmpty()) {
      EXPECT_TRUE(waitUntil([&] { return snackText() == c.text; })) << snackText().toStdString();
    } else {
      auto* d = waitForDialog(c.dialog);
      ASSERT_TRUE(d) << c.dialog.toStdString();
      EXPECT_EQ(d->text(), c.text);
      press(d, "OK");
    }
    EXPECT_EQ(top<PartyHallBookingScreen>(), form);  // the form stays with its values
    nav->pop();
  }
}

// Till A has Asha's booking open; till B meanwhile takes an advance of 800
// and writes a note. A changes only the phone: B's advance and note stand.
TEST_F(PartyHallBookingScreenTest, AnEditSendsOnlyItsChangesOverWhatAnotherTillSavedSinceTheFormOpened) {
  backend.on("PUT", "/api/party-halls/bookings/11", ScriptedResponse::json(200, QJsonObject{}));
  auto* form = open(ashaBooking());
  // The form was opened on the old copy, and the list now gives a newer one. The save has to
  // compare its fields with what the form was opened on, or the old advance would look like a
  // change and overwrite the 800.
  QJsonObject meanwhile = ashaBooking();
  meanwhile.insert("advance_payment", "800.00");
  meanwhile.insert("notes", "Cake at 7|||JSON|||{\"grand_total\":2000,\"is_decoration_enabled\":false}");
  listed({meanwhile});
  field<QLineEdit>(form, "customerPhone")->setText("9000000002");
  field<QPushButton>(form, "bookButton")->click();
  ASSERT_TRUE(waitForDialog("bookingSavedDialog"));
  const auto puts = backend.requestsTo("PUT", "/api/party-halls/bookings/11");
  ASSERT_EQ(puts.size(), 1);
  // The body carries unchanged fields as well, taken from the listed copy, with the new phone laid
  // over them.
  const QJsonObject body = puts.value(0).json().toObject();
  EXPECT_EQ(body.value("customer_phone"), QJsonValue("9000000002"));
  EXPECT_EQ(body.value("advance_payment"), QJsonValue("800.00"));
  EXPECT_EQ(body.value("notes"), meanwhile.value("notes"));
  EXPECT_EQ(body.value("customer_name"), QJsonValue("Asha"));
  EXPECT_TRUE(backend.requestsTo("POST", "/api/party-halls/book").isEmpty());
}

TEST_F(PartyHallBookingScreenTest, AnEditWhoseBookingCannotBeReadOrIsGoneIsRefusedAndSendsNothing) {
  backend.on("PUT", "/api/party-halls/bookings/11", ScriptedResponse::json(200, QJsonObject{}));
  QJsonObject other = ashaBooking();
  // The second list can be read but holds only booking 12, so a booking that is gone is told apart
  // from a list that failed to load.
  other.insert("id", 12);
  const QList<std::pair<ScriptedResponse, QString>> cases{
      {ScriptedResponse::json(500, QJsonObject{{"error", "down"}}),
       "Could not read the booking as saved (status 500); nothing was changed."},
      {ScriptedResponse::json(QJsonArray{other}), "This booking is no longer listed; nothing was changed."},
  };
  for (const auto& [read, words] : cases) {
    backend.on("GET", "/api/party-halls/all-bookings", read);
    auto* form = open(ashaBooking());
    field<QLineEdit>(form, "customerPhone")->setText("9000000002");
    field<QPushButton>(form, "bookButton")->click();
    EXPECT_TRUE(waitUntil([&] { return snackText() == words; })) << snackText().toStdString();
    EXPECT_EQ(top<PartyHallBookingScreen>(), form);
    EXPECT_EQ(field<QLineEdit>(form, "customerPhone")->text(), "9000000002");
    // A PUT would be accepted if it were sent, so the empty log shows that the save stopped at the
    // read. The form keeps the typed phone for another try.
    EXPECT_TRUE(backend.requestsTo("PUT", "/api/party-halls/bookings/11").isEmpty());
    nav->pop();
  }
}

TEST_F(PartyHallBookingScreenTest, ClearingABookingDeletesItAtOnce) {
  backend.on("DELETE", "/api/party-halls/bookings/11", ScriptedResponse::json(200, QJsonObject{}));
  auto* form = open(ashaBooking());
  // No confirmation stands between the press and the DELETE. The snack bar is read after the form
  // has closed, so it must outlast the form.
  field<QPushButton>(form, "clearBooking")->click();
  EXPECT_TRUE(waitUntil([this] { return top<PartyHallBookingScreen>() == nullptr; }));
  EXPECT_EQ(snackText(), "Booking Cleared");
  EXPECT_EQ(backend.requestsTo("DELETE", "/api/party-halls/bookings/11").size(), 1);
}

// A booking made, changed or cleared is listed so on the all-bookings screen
// and after a new start, also when the back end took the write and then stops
// answering the list. A new booking is listed under the id the back end gave
// it; an answer without one adds nothing this device would have to make up.
TEST_F(PartyHallBookingScreenTest, ABookingMadeChangedOrClearedIsListedSoAndAfterARestart) {
  enum class Act { Book, Change, Clear };
  using Case = ListedCase<Act>;
  // The first flag says whether the list can still be read after the write, the second whether the
  // answer to a booking carries the stored record and its id. With neither, Meena's id is unknown,
  // so Asha alone is expected.
  const QList<Case> cases{
      {"booked, the list read again", Act::Book, true, true, {"Asha", "Meena"}},
      {"booked, the list read fails after", Act::Book, false, true, {"Asha", "Meena"}},
      {"booked, answered without its id, the list read fails after", Act::Book, false, false, {"Asha"}},
      {"changed, the list read again", Act::Change, true, true, {"Asha Rao"}},
      {"changed, the list read fails after", Act::Change, false, true, {"Asha Rao"}},
      {"cleared, the list read again", Act::Clear, true, true, {}},
      {"cleared, the list read fails after", Act::Clear, false, true, {}},
  };
  auto held = keepList("/api/party-halls/all-bookings", "/api/party-halls/book", "/api/party-halls/bookings/", 21,
                       [](const QJsonObject& stored, bool withId) {
                         QJsonObject answer{{"message", "Booking successful"}};
                         if (withId) answer.insert("booking", stored);
                         return answer;
                       });
  // The customers the all-bookings screen lists, in name order.
  const auto listedNames = [this] {
    nav->setRoot([this](Navigator& n) -> QWidget* { return new PartyHallBookingDetailsScreen(*ref, n); });
    auto* s = top<PartyHallBookingDetailsScreen>();
    EXPECT_TRUE(waitUntil([s] { return !s->isLoading(); }));
    QStringList names;
    for (int row = 0; row < s->table()->rowCount(); ++row) names << s->table()->item(row, 2)->text();
    names.sort();
    return names;
  };

  QJsonObject asha = ashaBooking();
  // The change edits the name alone, so the phone the form requires has to come with the stored
  // booking.
  asha.insert("customer_phone", "9000000001");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase(*held, QJsonArray{asha}, c);
    // Every case must start from Asha alone, or the names found after the write would prove
    // nothing.
    ASSERT_EQ(listedNames(), QStringList{"Asha"});
    if (c.act == Act::Book) {
      auto* form = open();
      field<QLineEdit>(form, "customerName")->setText("Meena");
      field<QLineEdit>(form, "customerPhone")->setText("9876543210");
      pickTime(form, "startTime", QTime(15, 0));
      field<QPushButton>(form, "bookButton")->click();
    } else {
      auto* form = open(asha);
      if (c.act == Act::Change) {
        field<QLineEdit>(form, "customerName")->setText("Asha Rao");
        field<QPushButton>(form, "bookButton")->click();
      } else {
        field<QPushButton>(form, "clearBooking")->click();
      }
    }
    if (c.act != Act::Clear) {
      auto* done = waitForDialog("bookingSavedDialog");
      ASSERT_TRUE(done);
      EXPECT_NE(done->findChild<QLabel*>("AppDialogTitle")->text(), PartyHallService::kQueuedText);
      press(done, "Maybe Later");
    }
    ASSERT_TRUE(waitUntil([this] { return top<PartyHallBookingScreen>() == nullptr; }));
    ASSERT_TRUE(held->taken);
    EXPECT_EQ(listedNames(), c.shown);

    // From here the list cannot be read in any case, so after the restart the names have to come
    // from the copy kept on the device.
    held->listedAfterTheWrite = false;
    newStart();
    EXPECT_EQ(listedNames(), c.shown) << "after a restart";
    // One request shows that the restarted screen did ask the back end, and listed its rows
    // although that read failed.
    EXPECT_EQ(backend.requestsTo("GET", "/api/party-halls/all-bookings").size(), 1);
    // isDouble holds for any JSON number, so a missing id or one made up as text fails here. After
    // a clear the list is empty and the loop checks nothing.
    for (const QJsonValue& b : QJsonDocument::fromJson(prefs().getString("cache_all_bookings", "[]").toUtf8()).array())
      EXPECT_TRUE(b.toObject().value("id").isDouble()) << "a booking kept without the back end's id";
  }
}

}  // namespace
}  // namespace tallimor
