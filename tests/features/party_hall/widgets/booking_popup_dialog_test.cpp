// The counter's quick booking dialog, opened from the bill's hall card.
#include "features/party_hall/widgets/booking_popup_dialog.h"

#include "core/widgets/switch_tile.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/party_hall/screens/hall_screen_fixture.h"
#include "features/shell/providers/navigation_providers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;
using test::waitUntil;

// Drives the counter's booking popup through its own widgets: it is opened on a hall, a day and
// the bill's linked booking, confirmed against a scripted back end, and then moved to the cart.
// Moving it or asking for a reminder comes after the booking has been taken, so the tests wait for
// isBooked first. Messages shown while the popup is open are read from its own snack bar through
// snackSays; the one after the move is read through snackText. A counter in the fixture records
// the popup's callback on a booking.
class BookingPopupDialogTest : public test::HallScreenTest {
 protected:
  BookingPopupDialog* open(PartyHallCartModel model) {
    auto* d = new BookingPopupDialog(*ref, QDate(2025, 6, 14), hall(), [this] { ++booked; }, model, nav);
    // QDialog::open shows the dialog without blocking, unlike exec, so the test can go on to press
    // its buttons.
    d->open();
    waitUntil([d] { return d->hallsLoaded(); });
    return d;
  }
  // Ravi's hour from six, filled in and ready to confirm.
  BookingPopupDialog* openRavisHour() {
    // The hour falls wholly within the 60 free minutes, and the name and contact the popup
    // requires are set. Times may come on the 24-hour clock, as here, or as 10:30 AM in the test
    // below.
    PartyHallCartModel model;
    model.customerName = "Ravi";
    model.customerPhone = "98";
    model.startTime = "18:00";
    model.endTime = "19:00";
    return open(model);
  }
  static bool snackSays(QWidget* d, const QString& text) {
    SnackBar* s = SnackBar::current(d);
    return s && s->text() == text;
  }
  template <typename T>
  static T* field(QWidget* d, const char* name) {
    return d->findChild<T*>(QString::fromLatin1(name));
  }
  int booked = 0;
};

TEST_F(BookingPopupDialogTest, TheBillsBookingPrefillsTheDialog) {
  PartyHallCartModel model;
  model.hallId = 2;
  model.customerName = "Meena";
  model.customerPhone = "98765 43210";
  model.startTime = "10:30 AM";
  model.endTime = "2:05 PM";
  model.advance = 499.6;
  model.notes = "Cake";
  // A line may name a decoration with or without its price. Balloons ticks its own box, while
  // Stage Arch becomes a custom decoration once the price in brackets is dropped.
  model.lineItems = QJsonArray{QJsonObject{{"name", "Balloons"}, {"price", 300}},
                               QJsonObject{{"name", QString::fromUtf8("Stage Arch (\u20B91000)")}, {"price", 1000}}};
  auto* d = open(model);
  EXPECT_EQ(d->startTime(), QTime(10, 30));
  EXPECT_EQ(d->endTime(), QTime(14, 5));
  EXPECT_EQ(field<QLineEdit>(d, "advance")->text(), "499.6") << "the advance is not rounded";
  EXPECT_TRUE(field<QCheckBox>(d, "balloons")->isChecked());
  EXPECT_EQ(d->chargeInputs().decorations.custom, QStringList{"Stage Arch"});
  // 165 billable minutes at 1000, balloons, and the arch at its plain price.
  EXPECT_EQ(field<QLabel>(d, "extraChargeLine")->text(), QString::fromUtf8("Party hall extra 165min charge is \u20B92750"));
  // 10:30 AM to 2:05 PM is 215 minutes, 155 after the free hour, and 165 is the next full quarter
  // hour. 165 / 60 x 1000 gives 2750; with 300 and 1000 the total is 4050.
  EXPECT_EQ(field<QLabel>(d, "grandTotal")->text(), QString::fromUtf8("Grand Total: \u20B94050.00"));
  EXPECT_EQ(field<QLabel>(d, "freeTimeLine")->text(), "60min party hall free...!");
  d->resize(560, 760);
  test::saveShot(*d, "party_hall-booking_popup-prefilled");
  d->reject();
}

TEST_F(BookingPopupDialogTest, ABookedHallMovesToTheCounterWithNamedLines) {
  backend.on("POST", "/api/party-halls/book", ScriptedResponse::json(201, QJsonObject{{"id", 5}}));
  auto* d = open(PartyHallCartModel{});
  field<QPushButton>(d, "confirmBooking")->click();
  QApplication::processEvents();
  EXPECT_TRUE(backend.requestsTo("POST", "/api/party-halls/book").isEmpty());  // name and contact are required

  field<QLineEdit>(d, "customerName")->setText("Ravi");
  field<QLineEdit>(d, "contactNumber")->setText("98");
  // The end is set first so that the start can be seen to replace it: 11:30 PM plus two hours
  // wraps past midnight to 1:30 AM. The booking keeps the 14th, the day it starts on.
  d->pickEnd(QTime(9, 0));
  d->pickStart(QTime(23, 30));
  EXPECT_EQ(d->endTime(), QTime(1, 30));  // a start always moves the end
  d->findChild<SwitchTile*>("decorationsSwitch")->switchBox()->click();
  field<QCheckBox>(d, "balloons")->click();
  field<QLineEdit>(d, "advance")->setText("200");
  field<QPushButton>(d, "confirmBooking")->click();
  ASSERT_TRUE(waitUntil([d] { return d->isBooked(); }));
  EXPECT_EQ(booked, 1);
  const QJsonObject sent = backend.requestsTo("POST", "/api/party-halls/book").value(0).json().toObject();
  EXPECT_EQ(sent.value("start_time").toString(), "23:30:00");
  EXPECT_EQ(sent.value("end_time").toString(), "01:30:00");
  // With no custom decoration chosen, the key is left out of the notes altogether.
  EXPECT_FALSE(sent.value("notes").toString().contains("custom_decorations"));
  EXPECT_FALSE(field<QLineEdit>(d, "customerName")->isEnabled());
  test::saveShot(*d, "party_hall-booking_popup-booked");

  field<QPushButton>(d, "moveToCounter")->click();
  const auto& linked = ref->read(partyHallCartProvider).state();
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->startTime, "11:30 PM");
  EXPECT_EQ(linked->endTime, "1:30 AM");
  EXPECT_EQ(linked->date, "2025-06-14");
  QStringList lines;
  for (const CartItem& i : ref->read(cartProvider).state())
    lines << QStringLiteral("%1 @%2 %3").arg(i.name).arg(i.price).arg(i.category.value_or(""));
  // The span across midnight still counts as 120 minutes, 60 of them free, so the hall line is 60
  // minutes at 1000.
  EXPECT_EQ(lines, QStringList({QString::fromUtf8("Balloons (\u20B9300) @300 Party Hall"),
                                "Extra Time Hall Charge(60min) @1000 Party Hall"}));
  EXPECT_EQ(ref->read(bottomNavIndexProvider).state(), kCounterPage);
  EXPECT_EQ(snackText(), QString::fromUtf8("\U0001F389 Party Hall booking (Rose Hall) moved to Counter! Advance \u20B9200 deducted."));
}

TEST_F(BookingPopupDialogTest, AClashIsShownAndTheDialogStaysEditable) {
  backend.on("POST", "/api/party-halls/book",
             ScriptedResponse::json(400, QJsonObject{{"error", "overlap"},
                                                     {"conflictingBooking", QJsonObject{{"customer_name", "Asha"}}}}));
  auto* d = openRavisHour();
  field<QPushButton>(d, "confirmBooking")->click();
  EXPECT_TRUE(waitUntil(
      [d] { return snackSays(d, "This timing is already booked by Asha. You have to select another timing."); }));
  EXPECT_FALSE(d->isBooked());
  EXPECT_TRUE(field<QLineEdit>(d, "customerName")->isEnabled());
  // A refusal is an answer, so the booking is not kept for sending later as one that got no answer
  // would be.
  EXPECT_FALSE(QJsonDocument::fromJson(prefs().getString("pending_bookings", "[]").toUtf8()).array().size());
  d->reject();
}

// A hall list that cannot be read (nothing cached either) takes nothing from
// defaults: the popup books the hall it was opened on, at that hall's prices,
// exactly as when the list was read.
TEST_F(BookingPopupDialogTest, AnUnreadHallListBooksTheHallItWasOpenedOnAsAReadOneWould) {
  backend.on("POST", "/api/party-halls/book", ScriptedResponse::json(201, QJsonObject{{"id", 5}}));
  QList<QJsonObject> sent;
  for (const bool read : {true, false}) {
    SCOPED_TRACE(read ? "read" : "unread");
    // A hall list kept from the first pass would let the second read that copy, and the case of
    // nothing cached would go untested.
    prefs().remove(PartyHallService::kHallsCacheKey);
    backend.on("GET", "/api/party-halls",
               read ? ScriptedResponse::json(QJsonArray{hallJson()}) : ScriptedResponse::json(500, QJsonObject{}));
    auto* d = openRavisHour();
    EXPECT_EQ(field<QComboBox>(d, "hallList")->currentText(), "Rose Hall (Capacity: 120)");
    // Two hours make one billable hour, so the hall's price enters the total: 1000. Ravi's plain
    // hour would be free and hide a wrong price.
    d->pickEnd(QTime(20, 0));
    field<QPushButton>(d, "confirmBooking")->click();
    ASSERT_TRUE(waitUntil([d] { return d->isBooked(); }));
    // The request log grows over both passes, so the last entry is this pass's booking.
    sent << backend.requestsTo("POST", "/api/party-halls/book").last().json().toObject();
    d->reject();
  }
  EXPECT_EQ(sent.value(1).value("hall_id"), QJsonValue(2));
  EXPECT_TRUE(sent.value(1).value("notes").toString().contains("\"grand_total\":1000"))
      << sent.value(1).value("notes").toString().toStdString();
  EXPECT_EQ(sent.value(0), sent.value(1));
}

// This system shows no notifications: the reminder says so instead of
// reporting one sent.
TEST_F(BookingPopupDialogTest, AReminderThatCannotBeShownSaysSo) {
  backend.on("POST", "/api/party-halls/book", ScriptedResponse::json(201, QJsonObject{{"id", 5}}));
  auto* d = openRavisHour();
  field<QPushButton>(d, "confirmBooking")->click();
  ASSERT_TRUE(waitUntil([d] { return d->isBooked(); }));
  // The booking itself has succeeded by now, so the message concerns the reminder alone.
  field<QToolButton>(d, "Reminder")->click();
  EXPECT_TRUE(waitUntil([d] { return snackSays(d, "Notifications are not available on this system."); }));
  d->reject();
}

}  // namespace
}  // namespace tallimor
