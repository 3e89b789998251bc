/*
 * Shows one hall booking as a form, for a new booking or an edit, and sends it to the back end.
 * The members for hall, date and times are the truth: the pick methods change them, refresh()
 * writes them to the widgets, and validateTiming() asks the back end whether the slot is taken. A
 * save goes through bookHall(), which checks the fields, checks the slot once more, then books or
 * sends the changed fields and offers a move to the counter. The waiting steps are coroutines that
 * may outlast the page, so those that go on to use it hold a QPointer and test it after each wait.
 * saving_ keeps a save and a clearing from running at the same time.
 */
#include "features/party_hall/screens/party_hall_booking_screen.h"

#include "core/utils/paise.h"
#include "core/utils/number_text.h"
#include "features/party_hall/logic/booking_clash.h"

#include "core/platform/clock.h"
#include "features/party_hall/logic/edit_changes.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/utils/json_read.h"
#include "core/utils/shown_dates.h"
#include "core/utils/typed_amount.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/card.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/party_hall/logic/booking_clash.h"
#include "features/party_hall/logic/move_to_counter.h"
#include "features/party_hall/screens/party_hall_booking_details_screen.h"
#include "features/party_hall/widgets/custom_calendar_dialog.h"
#include "features/party_hall/widgets/decorations_panel.h"
#include "features/party_hall/widgets/hall_form_parts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

using namespace hall_booking;

const QString kRequired = QStringLiteral("Required");

QString money(double v, int decimals) { return activeCurrencySymbol + fixedText(v, decimals); }

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: #37474F; margin-top: 8px;"));
  return l;
}

QLabel* errorLabel(QWidget* parent) { return FieldChecks::errorLine(parent); }

// A field with its label above and its error line below.
QWidget* labelled(const QString& label, QWidget* field, QLabel* error, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* l = new QLabel(label, w);
  l->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
  column->addWidget(l);
  column->addWidget(field);
  // Null for a field that has no rule, such as the hall list or the notes.
  if (error) column->addWidget(error);
  return w;
}

// The rule of a field that must be there.
FieldChecks::Rule required(std::function<bool()> missing) {
  // The test runs each time the rule is asked, so it sees the form as it stands then. An empty
  // text means the field passes.
  return [missing = std::move(missing)] { return missing() ? kRequired : QString(); };
}

// Takes a plain ISO date, or else a date with a time, of which only the day is kept. Text that is
// neither gives nullopt, which the caller treats as no date stored.
std::optional<QDate> readDate(const QString& text) {
  QDate d = QDate::fromString(text, Qt::ISODate);
  if (!d.isValid()) d = QDateTime::fromString(text, Qt::ISODate).date();
  return d.isValid() ? std::optional(d) : std::nullopt;
}

// Minutes since midnight, so 09:30 is 570. Seconds are dropped.
int minutesOf(QTime t) { return t.hour() * 60 + t.minute(); }

// The booking's id as the update and delete routes take it.
std::optional<qint64> bookingId(const QJsonObject& booking) {
  // Only a JSON number counts: an id stored as text gives nullopt, and both the update and the
  // clearing then report that the booking has no usable id instead of sending a request.
  const QJsonValue id = booking.value(QLatin1String("id"));
  return id.isDouble() ? json::readWhole(id) : std::nullopt;
}

}  // namespace

// The order here matters. Widgets are built first, then filled from the booking being edited, and
// only then connected to refresh(), so that filling does not set off half-finished updates. The
// rules, the first refresh() and the snapshot for the edit follow, and the halls are fetched last.
// Whether existingBooking is given decides the title, the main button's text and whether there is
// a button to clear the booking.
PartyHallBookingScreen::PartyHallBookingScreen(ProviderContainer& ref, Navigator& nav, PartyHall hall,
                                               std::optional<QJsonObject> existingBooking,
                                               std::optional<QDate> initialDate, QWidget* parent)
    : QWidget(parent),
      ref_(ref),
      nav_(nav),
      selectedHall_(std::move(hall)),
      existing_(std::move(existingBooking)),
      initialDate_(initialDate) {
  setObjectName(QStringLiteral("PartyHallBookingScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new AppBar(this);
  bar->setTitle(existing_ ? QStringLiteral("Booking Details") : QStringLiteral("Book Party Hall"));
  connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  outer->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll, 1);
  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  auto* pageColumn = new QVBoxLayout(page);
  pageColumn->setContentsMargins(16, 16, 16, 16);
  auto* card = new Card(page);
  pageColumn->addWidget(card);
  pageColumn->addStretch(1);
  auto* form = new QVBoxLayout(card);
  form->setContentsMargins(18, 18, 18, 18);
  form->setSpacing(8);

  // Hall
  auto* hallRow = new QHBoxLayout;
  auto* partyIcon = new QLabel(QStringLiteral("\U0001F389"), card);
  partyIcon->setStyleSheet(QStringLiteral("font-size: 22px;"));
  hallRow->addWidget(partyIcon);
  // Stands in for the list until fetchHalls() has its answer, then the two swap places.
  hallsLoading_ = new QLabel(QStringLiteral("Loading halls\u2026"), card);
  hallList_ = new QComboBox(card);
  hallList_->setObjectName(QStringLiteral("hallList"));
  hallList_->hide();
  hallRow->addWidget(hallsLoading_);
  hallRow->addWidget(labelled(QStringLiteral("Select Party Hall"), hallList_, nullptr, card), 1);
  form->addLayout(hallRow);
  // activated comes only from the user's own choice. Filling the list or setting its row in code
  // does not emit it, so fetchHalls() cannot trigger chooseHall() this way.
  connect(hallList_, &QComboBox::activated, this, &PartyHallBookingScreen::chooseHall);

  // Timing
  auto* timingRow = new QHBoxLayout;
  timingRow->addWidget(heading(QStringLiteral("Event Timing"), card));
  timingRow->addStretch(1);
  durationChip_ = new QLabel(card);
  durationChip_->setObjectName(QStringLiteral("durationChip"));
  durationChip_->setStyleSheet(QStringLiteral(
      "background: #EDE7F6; color: #4527A0; border-radius: 10px; padding: 3px 10px; font-weight: 600;"));
  timingRow->addWidget(durationChip_);
  form->addLayout(timingRow);

  dateField_ = new QLineEdit(card);
  dateField_->setObjectName(QStringLiteral("bookingDate"));
  // The text is written by refresh() from date_ and never read back, so typing here would change
  // nothing that is saved.
  dateField_->setReadOnly(true);
  sizeForFinger(dateField_);
  dateError_ = errorLabel(card);
  // The one way to the calendar: a glyph drawn inside the field was a second,
  // a finger's quarter in size and drawn with no colour at all.
  auto* dateButton = new QPushButton(QStringLiteral("\U0001F4C5"), card);
  dateButton->setObjectName(QStringLiteral("dateButton"));
  dateButton->setFixedWidth(44);
  sizeForFinger(dateButton);
  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(labelled(QStringLiteral("Booking Date"), dateField_, dateError_, card), 1);
  dateRow->addWidget(dateButton, 0, Qt::AlignBottom);
  form->addLayout(dateRow);
  // The returned task is dropped on purpose here and in the other click handlers: a QCoro
  // coroutine runs on to its end without anyone holding its task.
  connect(dateButton, &QPushButton::clicked, this, [this] { selectDate(); });

  startButton_ = new QPushButton(card);
  startButton_->setObjectName(QStringLiteral("startTime"));
  endButton_ = new QPushButton(card);
  endButton_->setObjectName(QStringLiteral("endTime"));
  // Buttons instead of text fields, so a time can only come from the picker and is a valid QTime
  // or not set at all.
  for (auto* b : {startButton_, endButton_}) {
    sizeForFinger(b);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px; border: 1px solid #BDBDBD; border-radius: 6px; color: #212121;"
                                    " background: white;"));
  }
  startError_ = errorLabel(card);
  endError_ = errorLabel(card);
  auto* times = new QHBoxLayout;
  times->addWidget(labelled(QStringLiteral("Start Time"), startButton_, startError_, card), 1);
  times->addWidget(labelled(QStringLiteral("End Time"), endButton_, endError_, card), 1);
  form->addLayout(times);
  connect(startButton_, &QPushButton::clicked, this, [this] { selectTime(true); });
  connect(endButton_, &QPushButton::clicked, this, [this] { selectTime(false); });
  // Shows conflict_. refresh() hides it while that text is empty.
  conflictBox_ = new QLabel(card);
  conflictBox_->setObjectName(QStringLiteral("conflictBox"));
  conflictBox_->setWordWrap(true);
  conflictBox_->setStyleSheet(QStringLiteral(
      "background: #FFEBEE; color: #C62828; border: 1px solid #EF9A9A; border-radius: 6px; padding: 8px;"));
  form->addWidget(conflictBox_);

  // Customer
  form->addWidget(heading(QStringLiteral("Customer Details"), card));
  nameField_ = new QLineEdit(card);
  // A new booking starts with who books (the day is picked, not typed); a
  // stored one opens for whichever field is to change.
  if (!existing_) focusWhenShown(this, nameField_);
  nameField_->setObjectName(QStringLiteral("customerName"));
  nameError_ = errorLabel(card);
  form->addWidget(labelled(QStringLiteral("Customer Name"), nameField_, nameError_, card));
  phoneField_ = new QLineEdit(card);
  phoneField_->setObjectName(QStringLiteral("customerPhone"));
  phoneField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  phoneError_ = errorLabel(card);
  form->addWidget(labelled(QStringLiteral("Phone Number"), phoneField_, phoneError_, card));
  notesField_ = new QPlainTextEdit(card);
  notesField_->setObjectName(QStringLiteral("notes"));
  notesField_->setFixedHeight(notesField_->fontMetrics().lineSpacing() * 3 + 16);
  form->addWidget(labelled(QStringLiteral("Special Requirements / Notes"), notesField_, nullptr, card));

  // Decorations
  decorationsPanel_ = new DecorationsPanel(DecorationsPanel::FoilPrice::WhenSet, card);
  form->addWidget(decorationsPanel_);

  // Totals
  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(heading(QStringLiteral("Total Calculated Price:"), card));
  totalLabel_ = new QLabel(card);
  totalLabel_->setObjectName(QStringLiteral("totalPrice"));
  totalLabel_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: #4527A0;"));
  totalRow->addStretch(1);
  totalRow->addWidget(totalLabel_);
  form->addLayout(totalRow);
  advanceField_ = new QLineEdit(card);
  advanceField_->setObjectName(QStringLiteral("advance"));
  advanceField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  auto* advanceError = errorLabel(card);
  form->addWidget(labelled(shownText(QStringLiteral("Advance Payment Received (%1)"), {activeCurrencySymbol}),
                           advanceField_, advanceError, card));
  auto* remainingRow = new QHBoxLayout;
  remainingRow->addWidget(heading(QStringLiteral("Remaining Balance:"), card));
  remainingRow->addStretch(1);
  remainingLabel_ = new QLabel(card);
  remainingLabel_->setObjectName(QStringLiteral("remainingBalance"));
  remainingLabel_->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: #D32F2F;"));
  remainingRow->addWidget(remainingLabel_);
  form->addLayout(remainingRow);

  mainButton_ = new AppButton(existing_ ? QStringLiteral("Update Details") : QStringLiteral("Book Party Hall"),
                              AppButton::Variant::Primary, card);
  mainButton_->setObjectName(QStringLiteral("bookButton"));
  mainButton_->setMinimumHeight(44);
  form->addWidget(mainButton_);
  connect(mainButton_, &QPushButton::clicked, this, [this] { bookHall(); });
  // For a new booking clearButton_ stays null, which is why refresh() tests it before use.
  if (existing_) {
    clearButton_ = new QPushButton(QStringLiteral("Checkout / Clear Booking"), card);
    clearButton_->setObjectName(QStringLiteral("clearBooking"));
    clearButton_->setMinimumHeight(40);
    clearButton_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #D32F2F; border: 1px solid #D32F2F; border-radius: 6px; background: white; }"
        "QPushButton:disabled { color: #BDBDBD; border-color: #BDBDBD; }"));
    form->addWidget(clearButton_);
    connect(clearButton_, &QPushButton::clicked, this, [this] { cancelBooking(); });
  }

  // Filling from the booking being edited.
  Decorations decorations;
  if (existing_) {
    nameField_->setText(json::readText(existing_->value(QLatin1String("customer_name"))).value_or(QString()));
    phoneField_->setText(json::readText(existing_->value(QLatin1String("customer_phone"))).value_or(QString()));
    // One stored notes text holds both what the user wrote and the decorations chosen. Here it is
    // split over the two controls, and notesText() joins them again for a save.
    const ReadNotes read = readNotes(*existing_);
    notesField_->setPlainText(read.visible);
    decorations = read.choices;
    advanceField_->setText(json::readText(existing_->value(QLatin1String("advance_payment"))).value_or(QString()));
    // The second key is tried only when the first is absent or null. An empty text under the first
    // key is taken as it is and does not fall through.
    const auto timeOf = [this](const char* key, const char* fallback) {
      QJsonValue v = existing_->value(QLatin1String(key));
      if (v.isUndefined() || v.isNull()) v = existing_->value(QLatin1String(fallback));
      return readTime(v.toString());
    };
    // Read in order; what fails leaves the date at the fallback and later times empty.
    date_ = readDate(existing_->value(QLatin1String("booking_date")).toString());
    if (date_) start_ = timeOf("start_time", "startTime");
    if (date_ && start_) end_ = timeOf("end_time", "endTime");
    // One missing part is enough to replace the date. A booking with a good date and start but an
    // unreadable end opens on initialDate_, or today without one, with its start kept and its end
    // empty, so the end must be picked before a save.
    if (!date_ || !start_ || !end_) date_ = initialDate_.value_or(Clock::instance().now().date());
  } else {
    // A new booking has a day from the outset but no times, so the duration stays hidden and no
    // clash check runs until a start is picked. pickStart() then fills in the end as well.
    date_ = initialDate_.value_or(Clock::instance().now().date());
  }
  decorationsPanel_->setDecorations(decorations);
  connect(decorationsPanel_, &DecorationsPanel::changed, this, &PartyHallBookingScreen::refresh);
  connect(advanceField_, &QLineEdit::textChanged, this, [this] { refresh(); });

  // Each rule joins a field, its error line and a test. The hall needs none, because the form is
  // opened with one and chooseHall() can only replace it with another.
  checks_ = new FieldChecks(this);
  checks_->add(dateField_, dateError_, required([this] { return !date_; }));
  checks_->add(startButton_, startError_, required([this] { return !start_; }));
  checks_->add(endButton_, endError_, required([this] { return !end_; }));
  checks_->add(nameField_, nameError_, required([this] { return nameField_->text().trimmed().isEmpty(); }));
  checks_->add(phoneField_, phoneError_, required([this] { return phoneField_->text().trimmed().isEmpty(); }));
  // An advance that is no amount would be booked as nothing paid.
  checks_->add(advanceField_, advanceError, [this] {
    return readTypedAmount(advanceField_->text(), QStringLiteral("the advance payment")).error;
  });

  // Until this point refresh() returned at once. From here every widget and rule it uses exists.
  building_ = false;
  decorationsPanel_->setSettings(selectedHall_.settings);
  refresh();
  // Must come after the fields, decorations and settings are in place. bookHall() compares the
  // form with this snapshot to find what was edited, so one taken too early would make untouched
  // fields count as changes.
  if (existing_) opened_ = shownBooking();
  fetchHalls();
}

// For the screen only, in the 12 or 24 hour style of the settings. What goes to the service is
// written by timeText() and does not depend on that setting.
QString PartyHallBookingScreen::formatTime(QTime t) const {
  return shown_dates::timeOfDay(t, hall_form::twentyFourHourTimes(ref_));
}

// In the shown language's units: a French "Durée" reads "2 h", not "2 hrs".
QString PartyHallBookingScreen::durationText() const {
  if (!start_ || !end_) return {};
  const int span = hall_charges::spanMinutes(start_, end_);
  // A span of 150 minutes gives h = 2 and m = 30, shown as "2h 30m". 120 gives "2 hrs", 60 "1 hr",
  // 45 "45 mins", and a span of 0 falls in the minutes case as "0 mins".
  const int h = span / 60, m = span % 60;
  const QString hours = QString::number(h), minutes = QString::number(m);
  if (h > 0 && m > 0) return shownText(QStringLiteral("%1h %2m"), {hours, minutes});
  if (h == 0) return shownText(m == 1 ? QStringLiteral("%1 min") : QStringLiteral("%1 mins"), {minutes});
  return shownText(h == 1 ? QStringLiteral("%1 hr") : QStringLiteral("%1 hrs"), {hours});
}

// Worked out anew at each call from the current state, with nothing cached, so the labels, the
// notes and the counter's bill rest on the same figures. Times not yet picked are passed on unset,
// since totals are shown before the form is complete.
hall_charges::Inputs PartyHallBookingScreen::chargeInputs() const {
  return hall_form::chargeInputs(selectedHall_, start_, end_, decorationsPanel_->decorations(), advanceField_->text(),
                                 hall_charges::Style::Form);
}

// The total goes into the notes along with the decorations, so a new time or hall may alter this
// text even when the user has not touched the note itself.
QString PartyHallBookingScreen::notesText() const {
  return buildNotes(notesField_->toPlainText(), decorationsPanel_->decorations(), hall_charges::totalPrice(chargeInputs()), true);
}

// Serves both as the snapshot at opening and as the state at the press, so the two are built alike
// and differ only by what changed in between. Values not set go in as empty texts.
QJsonObject PartyHallBookingScreen::shownBooking() const {
  return updateBody(nameField_->text().trimmed(), phoneField_->text().trimmed(), notesText(),
                    readTypedAmount(advanceField_->text(), {}).value(), date_ ? dateText(*date_) : QString(),
                    start_ ? timeText(*start_) : QString(), end_ ? timeText(*end_) : QString());
}

// The one place that brings the widgets in line with the members: change the state first, then
// call this. It asks the back end nothing, so a change of date or time must go through
// timingChanged() to get a clash check too.
void PartyHallBookingScreen::refresh() {
  if (building_) return;
  dateField_->setText(date_ ? date_->toString(QStringLiteral("dd/MM/yyyy")) : QString());
  startButton_->setText(start_ ? formatTime(*start_) : QString());
  endButton_->setText(end_ ? formatTime(*end_) : QString());
  setShownText(durationChip_, QStringLiteral("Duration: %1"), {durationText()});
  durationChip_->setVisible(start_ && end_);
  conflictBox_->setText(QStringLiteral("\u26A0 ") + conflict_);
  conflictBox_->setVisible(!conflict_.isEmpty());
  const auto in = chargeInputs();
  totalLabel_->setText(money(hall_charges::totalPrice(in), 2));
  remainingLabel_->setText(money(hall_charges::remainingBalance(in), 2));
  // Shows the save as running. The buttons alone are not relied on, as bookHall() and
  // cancelBooking() test saving_ themselves.
  mainButton_->setBusy(saving_);
  if (clearButton_) clearButton_->setEnabled(!saving_);
  if (checks_) checks_->recheck();  // a picked time clears its mark
}

QCoro::Task<void> PartyHallBookingScreen::fetchHalls() {
  // Turns null when the page is deleted during the wait. Without the test after it, the code below
  // would write to members that are gone.
  QPointer<PartyHallBookingScreen> self(this);
  QList<PartyHall> halls = co_await service_.getPartyHalls();
  if (!self) co_return;
  hall_form::fillHallList(hallList_, halls, selectedHall_);
  // chooseHall() uses the row picked as an index into halls_, so the list and halls_ must come
  // from the same answer and keep the same order.
  halls_ = halls;
  loadingHalls_ = false;
  hallsLoading_->hide();
  hallList_->show();
  decorationsPanel_->setSettings(selectedHall_.settings);
}

void PartyHallBookingScreen::chooseHall(int index) {
  // halls_ is empty until the fetch has answered, so any index is ignored before then, as is the
  // -1 of a list with no row chosen.
  if (index < 0 || index >= halls_.size()) return;
  selectedHall_ = halls_[index];
  decorationsPanel_->changeHall(selectedHall_.settings);
  validateTiming();
}

// The date, the hall or a time changed: new totals, and a new check against
// the day's other bookings.
void PartyHallBookingScreen::timingChanged() {
  refresh();
  validateTiming();
}

void PartyHallBookingScreen::pickDate(QDate d) {
  date_ = d;
  timingChanged();
}

void PartyHallBookingScreen::pickStart(QTime t) {
  start_ = t;
  // Compared by time of day. Picking 18:30 with an end of 18:00 gives 20:30, and a start of 23:00
  // wraps to 01:00. An end already past midnight counts as not later, so 22:30 with an end of
  // 01:00 gives 00:30. An end equal to the start is moved too.
  if (!end_ || minutesOf(*end_) <= minutesOf(t)) end_ = QTime((t.hour() + 2) % 24, t.minute());
  timingChanged();
}

void PartyHallBookingScreen::pickEnd(QTime t) {
  // Taken as picked, even when earlier than the start: a party may run past midnight, and
  // checkShownTiming() reads the next day for that reason.
  end_ = t;
  timingChanged();
}

QCoro::Task<void> PartyHallBookingScreen::selectDate() {
  QPointer<PartyHallBookingScreen> self(this);
  // Opens for the chosen hall on the shown day, or today when there is none. Closing it without a
  // choice gives nothing back and leaves the date alone.
  const auto picked = co_await CustomCalendarDialog::pick(this, selectedHall_.id,
                                                          date_.value_or(Clock::instance().now().date()));
  if (self && picked) pickDate(*picked);
}

QCoro::Task<void> PartyHallBookingScreen::selectTime(bool start) {
  QPointer<PartyHallBookingScreen> self(this);
  QTime initial(9, 0);
  // The picker opens on the time already shown. Without one, a start opens at 09:00 and an end two
  // hours after the start, so 11:30 offers 13:30, or at 13:00 when there is no start either.
  if (!start) initial = end_ ? *end_ : (start_ ? QTime((start_->hour() + 2) % 24, start_->minute()) : QTime(13, 0));
  else if (start_) initial = *start_;
  const std::optional<QTime> chosen = co_await hall_form::pickTime(this, start, initial, hall_form::twentyFourHourTimes(ref_));
  if (!self || !chosen) co_return;
  if (start) pickStart(*chosen);
  else pickEnd(*chosen);
}

// Answers with current still false when a part of the timing is missing or has changed during the
// wait. Callers must look at current first: an empty clash means a free slot only when current is
// true.
QCoro::Task<PartyHallBookingScreen::ClashCheck> PartyHallBookingScreen::checkShownTiming() {
  QPointer<PartyHallBookingScreen> self(this);
  ClashCheck check;
  if (!date_ || !start_ || !end_) co_return check;
  // Copies taken before the first wait. They are what is asked about, and afterwards what the
  // shown values are compared with.
  const QDate day = *date_;
  const QTime start = *start_, end = *end_;
  const qint64 hallId = selectedHall_.id;
  // Lives in the coroutine's own frame and not in the page, because the loop waits three times and
  // the page, with its service_, may be deleted in between.
  PartyHallService service;
  // The day before may run past midnight into this one, and this one into the next.
  QList<QJsonObject> around;
  // Nothing in this loop may touch a member, as self is tested only after it. For 2 May it asks
  // for 1, 2 and 3 May.
  for (const int step : {-1, 0, 1}) {
    const QString text = dateText(day.addDays(step));
    for (QJsonObject b : co_await service.getAvailability(hallId, text)) {
      // The three days end up in one list, so a booking that names no date is given the day it was
      // asked for. Without that, nothing would tell yesterday's bookings from today's.
      if (!b.contains(QLatin1String("booking_date")) && !b.contains(QLatin1String("bookingDate")))
        b.insert(QLatin1String("booking_date"), text);
      around.append(b);
    }
  }
  // An answer for values no longer shown says nothing about the shown ones:
  // another hall's free slot is no leave to book this one.
  if (!self || date_ != day || start_ != start || end_ != end || selectedHall_.id != hallId) co_return check;
  check.current = true;
  // When editing, the stored booking is itself among the day's bookings. Its id goes along so that
  // it can be told apart from a real clash; a new booking passes Undefined.
  const QJsonValue editedId = existing_ ? existing_->value(QLatin1String("id")) : QJsonValue(QJsonValue::Undefined);
  check.clash = hall_clash::firstClash(day, timeText(start), timeText(end), around, hallId, editedId);
  co_return check;
}

QString PartyHallBookingScreen::clashSlot(const QJsonObject& b) const {
  const auto text = [this, &b](const char* snake, const char* camel) {
    // A stored "18:30" becomes 1110 minutes, and 1110 / 60 and 1110 % 60 give back 18 and 30 for
    // formatTime(). A time that cannot be read leaves its side of the dash empty.
    const auto t = hall_clash::minutesOf(json::readText(b.value(QLatin1String(snake)))
                                             .value_or(b.value(QLatin1String(camel)).toString()));
    return t ? formatTime(QTime(*t / 60, *t % 60)) : QString();
  };
  return text("start_time", "startTime") + QStringLiteral(" - ") + text("end_time", "endTime");
}

QCoro::Task<void> PartyHallBookingScreen::validateTiming() {
  QPointer<PartyHallBookingScreen> self(this);
  // Half a timing cannot clash, so an older warning is taken away without asking the back end.
  if (!date_ || !start_ || !end_) {
    conflict_.clear();
    refresh();
    co_return;
  }
  const ClashCheck check = co_await checkShownTiming();
  // An outdated answer is dropped without touching conflict_: the pick that changed the values has
  // started a check of its own, and that one will set the text.
  if (!self || !check.current) co_return;
  if (check.clash) {
    const QString name =
        json::readText(check.clash->value(QLatin1String("customer_name"))).value_or(QStringLiteral("Unknown"));
    const QString slot = clashSlot(*check.clash);
    conflict_ = shownText(QStringLiteral("Conflict with %1 (%2)"), {name, slot});
    // Before the dialog, so the warning already stands on the form behind it and remains there
    // after OK.
    refresh();
    // Named first: GCC 12 cannot keep a braced list alive across a co_await's statement.
    const QString text =
        shownText(QStringLiteral("This timing is already booked by %1 (%2). You have to select another timing."),
                  {name, slot});
    co_await showAlreadyBooked(text, name);
    // Leaves before the clearing below, so the warning stays. No member is used after the dialog,
    // since its View button may have closed this page.
    co_return;
  }
  conflict_.clear();
  refresh();
}

// Both texts are taken by value, so they live in the coroutine's frame for as long as the dialog
// is open.
QCoro::Task<void> PartyHallBookingScreen::showAlreadyBooked(QString text, QString name) {
  QPointer<PartyHallBookingScreen> self(this);
  auto* d = new AppDialog(this, QStringLiteral("\u26A0 Already Booked"), text);
  d->setObjectName(QStringLiteral("alreadyBookedDialog"));
  d->addButton(QStringLiteral("OK"), QDialog::Rejected);
  d->addButton(shownText(QStringLiteral("View %1"), {name}), QDialog::Accepted, true);
  const int answer = co_await openAndWait(d);
  if (self && answer == QDialog::Accepted) openAllBookings();
}

// Used when the back end refuses for an overlap but does not say whose booking it is. Nothing of
// the page is touched after the wait, so no QPointer is needed.
QCoro::Task<void> PartyHallBookingScreen::showTimingUnavailable() {
  auto* d = new AppDialog(this, QStringLiteral("Timing Unavailable"),
                          QStringLiteral("This timing is already booked. You have to select another timing."));
  d->setObjectName(QStringLiteral("timingUnavailableDialog"));
  d->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  co_await openAndWait(d);
}

void PartyHallBookingScreen::openAllBookings() {
  // Copied to locals because pop() takes this page away, and nav_ and ref_ must not be read
  // through it afterwards. The lambda captures ref and not this for the same reason.
  Navigator& nav = nav_;
  ProviderContainer& ref = ref_;
  nav.pop();
  nav.push([&ref](Navigator& n) -> QWidget* { return new PartyHallBookingDetailsScreen(ref, n); });
}

bool PartyHallBookingScreen::validateFields() { return checks_->check(); }

QCoro::Task<void> PartyHallBookingScreen::bookHall() {
  // A second press while a save or a clearing runs does nothing, so one press cannot book twice.
  if (saving_) co_return;
  QPointer<PartyHallBookingScreen> self(this);
  if (!validateFields()) co_return;
  // Guards the dereferences of the three optionals further down.
  if (!date_ || !start_ || !end_) {
    SnackBar::show(this, QStringLiteral("Please select Date and Times"), SnackBar::Kind::Warning, 3000);
    co_return;
  }
  saving_ = true;
  refresh();
  // Book only what the check has seen: a press before an earlier check
  // answered waits for a check of the values shown now.
  const ClashCheck check = co_await checkShownTiming();
  if (!self) co_return;
  // A clash and an outdated check both stop the save. With a clash the warning names the other
  // booking; with an outdated check conflict_ is left as it was and the user is asked to press
  // again. Either way saving_ is released first, or the buttons would stay blocked.
  if (!check.current || check.clash) {
    if (check.clash) {
      conflict_ = shownText(
          QStringLiteral("Conflict with %1 (%2)"),
          {json::readText(check.clash->value(QLatin1String("customer_name"))).value_or(QStringLiteral("Unknown")),
           clashSlot(*check.clash)});
    }
    saving_ = false;
    refresh();
    SnackBar::show(this, check.clash ? conflict_ : QStringLiteral("The timing changed; please press Book again."),
                   SnackBar::Kind::Error, 3000);
    co_return;
  }
  conflict_.clear();
  // Read directly after the check's answer with no wait between, so these are the times the check
  // has seen. The same texts go on to the success dialog and the counter, whatever the form shows
  // by then.
  const QString day = dateText(*date_), start = timeText(*start_), end = timeText(*end_);
  const QString name = nameField_->text().trimmed(), phone = phoneField_->text().trimmed();
  const double advance = readTypedAmount(advanceField_->text(), {}).value();
  const QString notes = notesText();
  // Empty means success. Any text is a reason for failure, except kQueuedText, which is handled as
  // a save below.
  std::optional<QString> failure;
  if (!existing_) {
    failure = co_await service_.bookPartyHall(selectedHall_.id, name, phone, day, start, end, advance, notes);
  } else if (const auto id = bookingId(*existing_)) {
    // Untouched is unchanged: only what this form changed goes, over the
    // booking as saved at the press.
    const QJsonObject changes = edit_changes::since(opened_, shownBooking());
    // With nothing changed, no request is sent and failure stays empty. The success dialog opens
    // all the same, so an untouched booking can still be moved to the counter.
    if (!changes.isEmpty()) failure = co_await service_.updateBooking(*id, changes);
  } else {
    failure = QStringLiteral("This booking has no usable id.");
  }
  if (!self) co_return;
  if (!failure || *failure == PartyHallService::kQueuedText) {
    co_await showSuccess(day, start, end, failure.has_value());
  } else if (failure->contains(PartyHallService::kOverlapMark)) {
    // The other customer's name follows the last mark. If the mark stood at index 10 and were 5
    // characters long, the name would start at index 15. This case is tested before the plain
    // "overlaps" one because only it can name the customer.
    const QString other = failure->mid(failure->lastIndexOf(PartyHallService::kOverlapMark) +
                                       PartyHallService::kOverlapMark.size());
    const QString text =
        shownText(QStringLiteral("This timing is already booked by %1. You have to select another timing."), {other});
    co_await showAlreadyBooked(text, other);
  } else if (failure->toLower().contains(QLatin1String("overlaps"))) {
    co_await showTimingUnavailable();
  } else {
    SnackBar::show(this, *failure, SnackBar::Kind::Error, 4000);
  }
  // Each of the dialogs above except the plain overlap one can end with this page popped, so only
  // a page still there gets its buttons back.
  if (!self) co_return;
  saving_ = false;
  refresh();
}

QCoro::Task<void> PartyHallBookingScreen::showSuccess(QString date, QString start, QString end, bool queued) {
  QPointer<PartyHallBookingScreen> self(this);
  // Queued is tested first: a booking or an update that is still waiting to be sent must not be
  // announced as done.
  const QString title = queued     ? PartyHallService::kQueuedText
                        : existing_ ? QStringLiteral("Booking Updated!")
                                    : QStringLiteral("Hall Booked Successfully!");
  auto* d = new AppDialog(this, title,
                          QStringLiteral("Would you like to move this booking to the Counter for payment?"));
  d->setObjectName(QStringLiteral("bookingSavedDialog"));
  // Finds the title by its object name and uses it without a test, so a new name for that label in
  // AppDialog has to be carried over here.
  d->findChild<QLabel*>(QStringLiteral("AppDialogTitle"))->setStyleSheet(QStringLiteral("color: #2E7D32; font-size: 18px; font-weight: 700;"));
  d->addButton(QStringLiteral("Maybe Later"), QDialog::Rejected);
  d->addButton(QStringLiteral("Move to Counter"), QDialog::Accepted, true);
  const int answer = co_await openAndWait(d);
  if (!self) co_return;
  if (answer == QDialog::Accepted) {
    moveToCounter(date, start, end);
  } else if (nav_.top() == this) {
    // Answered after the form was left another way: nothing of it to close.
    nav_.pop();
  }
}

void PartyHallBookingScreen::moveToCounter(const QString& date, const QString& start, const QString& end) {
  // Date and times are the texts that were saved, while name, phone, advance and note are read
  // from the fields at this moment.
  PartyHallCartModel model = hall_form::cartModel(
      selectedHall_,
      {nameField_->text(), phoneField_->text(), date, start, end, advanceField_->text(), notesField_->toPlainText().trimmed()},
      chargeInputs());
  // Taken out before the model is moved away, since the message below still needs it.
  const double advance = model.advance;
  moveBookingToCounter(ref_, std::move(model));
  Navigator& nav = nav_;
  nav.pop();
  // Shown on the navigator, because this page has just been popped and could not carry a message.
  SnackBar::show(&nav, QStringLiteral("\U0001F389 Moved to Counter! Advance ") + money(advance, 0) +
                           QStringLiteral(" applied."),
                 SnackBar::Kind::Info, 3000);
}

QCoro::Task<void> PartyHallBookingScreen::cancelBooking() {
  if (saving_ || !existing_) co_return;
  QPointer<PartyHallBookingScreen> self(this);
  saving_ = true;
  refresh();
  const auto id = bookingId(*existing_);
  // Set beforehand, so a booking without a usable id ends in the error message and no request is
  // sent. With an id, the service's answer replaces it, and an empty answer means the booking is
  // cleared.
  std::optional<QString> failure = QStringLiteral("This booking has no usable id.");
  if (id) failure = co_await service_.cancelBooking(*id);
  if (!self) co_return;
  if (!failure) {
    Navigator& nav = nav_;
    nav.pop();
    SnackBar::show(&nav, QStringLiteral("Booking Cleared"), SnackBar::Kind::Success, 3000);
    co_return;
  }
  if (failure->toLower().contains(QLatin1String("overlaps"))) {
    co_await showTimingUnavailable();
  } else {
    SnackBar::show(this, *failure, SnackBar::Kind::Error, 4000);
  }
  // Reached only after a failure, as success has already returned. The page stays open and its
  // buttons work again for another try.
  if (!self) co_return;
  saving_ = false;
  refresh();
}

}  // namespace tallimor
