/*
 * Draws the hall availability screen and keeps its tables in step with one loaded set of halls and
 * bookings. fetchData() reads both into halls_ and all_, then rebuildActions() renews the app bar
 * buttons and rebuild() derives grouped_ for selected_ and replaces the two tables. Tapping a day,
 * changing the slot or turning the calendar page goes through rebuild() without a new read; a
 * cancelled booking, the hall dialog's callback and the return from the booking form lead to
 * fetchData(). Those flows are coroutines that may outlast the screen, so they hold a QPointer to
 * it and test it after waiting.
 */
#include "features/party_hall/screens/party_hall_list_screen.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/utils/json_read.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/navigator.h"
#include "core/widgets/not_delivered_panel.h"
#include "features/party_hall/data/party_hall_service.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/party_hall/dialogs/booking_details_dialog.h"
#include "features/party_hall/dialogs/create_party_hall_dialog.h"
#include "features/party_hall/logic/hall_bookings_changed.h"
#include "features/party_hall/models/hall_booking_view.h"
#include "features/party_hall/screens/party_hall_booking_details_screen.h"
#include "features/party_hall/screens/party_hall_booking_screen.h"
#include "features/party_hall/widgets/booking_badge.h"
#include "features/party_hall/widgets/hall_form_parts.h"
#include "features/party_hall/widgets/hall_month_calendar.h"
#include "features/shell/providers/navigation_providers.h"

#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

using namespace hall_overview;
using namespace hall_booking_view;

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: #263238; margin-top: 8px;"));
  return l;
}

}  // namespace

// Starts on today by the app's Clock. The widgets come first and the calls to rebuildActions() and
// fetchData() last, because those two use bar_ and body_ straight away.
PartyHallListScreen::PartyHallListScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), selected_(Clock::instance().now().date()) {
  setObjectName(QStringLiteral("PartyHallListScreen"));
  const ScreenFrame frame = screenFrame(this, QStringLiteral("Check Availability"), [this] { nav_.pop(); });
  bar_ = frame.bar;
  body_ = loadingStack(this);
  errorLabel_ = new QLabel(body_);
  errorLabel_->setObjectName(QStringLiteral("overviewError"));
  errorLabel_->setAlignment(Qt::AlignCenter);
  errorLabel_->setWordWrap(true);
  errorLabel_->setStyleSheet(QStringLiteral("color: #D32F2F;"));
  auto* scroll = new QScrollArea(body_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  scroll->setWidget(page);
  auto* content = new QVBoxLayout(page);
  content->setContentsMargins(16, 8, 16, 16);
  content->addWidget(heading(QStringLiteral("Select Date"), page));
  calendar_ = new HallMonthCalendar(page);
  calendar_->setSelectedDate(selected_);
  content->addWidget(calendar_);
  connect(calendar_, &QCalendarWidget::clicked, this, &PartyHallListScreen::tapDay);
  // Turning the page leaves selected_ alone, so the tables stay on the day already chosen while
  // the counts are set again.
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { rebuild(); });
  content->addWidget(heading(QStringLiteral("Select Time Slot"), page));
  slot_ = new QComboBox(page);
  slot_->setObjectName(QStringLiteral("slotFilter"));
  // Shown in the cashier's language; the choice is matched in the table's English.
  for (const QString& option : slotOptions()) slot_->addItem(shownText(option), option);
  content->addWidget(slot_);
  // Connected after the loop on purpose: the first addItem() on an empty list makes that entry
  // current and emits this signal. slotChoice_ therefore keeps its initial kAnySlot until another
  // entry is picked.
  connect(slot_, &QComboBox::currentIndexChanged, this, [this] {
    slotChoice_ = slot_->currentData().toString();
    rebuild();
  });
  dayHeading_ = heading(QString(), page);
  dayHeading_->setObjectName(QStringLiteral("dayHeading"));
  content->addWidget(dayHeading_);
  // A layout of its own holds the place of the two tables between the day heading and the legend,
  // so rebuild() can delete and append them without knowing their position on the page.
  tables_ = new QVBoxLayout;
  content->addLayout(tables_);
  auto* legend = new QHBoxLayout;
  // The colours come from the same function that bookingBadge() uses, so legend and badges cannot
  // drift apart. "Free" has no case of its own there and takes the blue that is returned for other
  // names.
  for (const QString& b : {QStringLiteral("Paid"), QStringLiteral("Decorations"), QStringLiteral("Free")}) {
    auto* dot = new QLabel(QStringLiteral("\u25CF ") + b, page);
    dot->setStyleSheet(QStringLiteral("color: %1;").arg(bookingBadgeColour(b)));
    legend->addWidget(dot);
  }
  legend->addStretch(1);
  content->addSpacing(8);
  content->addLayout(legend);
  content->addStretch(1);
  // The order of these two calls matters, since pages are also chosen by number: fetchData() shows
  // page 0 for loading and rebuild() shows page 2 for the scrolled tables. A page inserted before
  // the scroll area would shift that number.
  body_->addWidget(errorLabel_);
  body_->addWidget(scroll);
  // Bookings (and cancellations) the back end refused for good, with its words.
  auto* notDelivered = new NotDeliveredPanel({QStringLiteral("hall_bookings")},
                                             NotDeliveredPanel::intoQueue(PartyHallService::kPendingBookingsKey), this);
  // Placed outside body_, so the panel keeps its place above the page while body_ switches between
  // loading and tables.
  frame.column->addWidget(notDelivered);
  frame.column->addWidget(body_, 1);
  // No halls are loaded yet, so the bar begins with the single "+ Add Hall" button; fetchData()
  // calls this again when the real list is in.
  rebuildActions();
  fetchData();
}

void PartyHallListScreen::paintEvent(QPaintEvent* e) {
  QWidget::paintEvent(e);
  // A booking deleted on the all-bookings screen shows here once drawn again.
  if (hallBookingsChanged) {
    // Cleared before the read is queued, so further paints that come before the timer fires do not
    // queue a second read for the same change.
    hallBookingsChanged = false;
    // Deferred to the event loop because fetchData() switches the page of body_ at once, and
    // widgets should not be changed in the middle of painting. With this as context the call is
    // dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { fetchData(); });
  }
}

// Reads may overlap, for instance when a dialog reports a change during a load. Each call takes a
// number from loads_, and the answer is used only if that number is still the newest. With reads 1
// and 2 under way loads_ is 2, so answer 1 is dropped and loading_ stays true until answer 2
// arrives.
QCoro::Task<void> PartyHallListScreen::fetchData() {
  QPointer<PartyHallListScreen> self(this);
  const int load = ++loads_;
  loading_ = true;
  error_.clear();
  body_->setCurrentIndex(0);
  auto [halls, bookings] = co_await service_.getHallsAndBookings();
  // self has to be tested first: if the screen is gone, reading loads_ would touch freed memory.
  if (!self || self->loads_ != load) co_return;
  halls_ = halls;
  all_ = bookings;
  // Must be cleared before rebuild(), which returns at once while loading_ is set and would leave
  // the loading page showing.
  loading_ = false;
  rebuildActions();
  rebuild();
}

// Returns a pointer into halls_, good only until the next load replaces the list, so use it at
// once or copy the hall. Only a JSON true marks the default; a number 1 or the text "true" does
// not match. The result is null when there are no halls.
const PartyHall* PartyHallListScreen::defaultHall() const {
  for (const auto& h : halls_)
    if (h.settings.value(QLatin1String("isDefault")) == QJsonValue(true)) return &h;
  return halls_.isEmpty() ? nullptr : &halls_.first();
}

// The buttons depend on how many halls are loaded: none gives only "+ Add Hall", one gives an edit
// button that opens that hall directly, and more give an edit button with a menu. It has to run
// again whenever halls_ is replaced.
void PartyHallListScreen::rebuildActions() {
  // Deleting the edit button also deletes its menu, which is its child. The list is cleared right
  // after, so no dangling pointer is deleted again on the next run.
  qDeleteAll(barActions_);
  barActions_.clear();
  auto add = [this](QToolButton* b) {
    bar_->addAction(b);
    barActions_.append(b);
  };
  if (halls_.isEmpty()) {
    auto* addHall = new QToolButton(bar_);
    addHall->setObjectName(QStringLiteral("addHall"));
    addHall->setText(QStringLiteral("+ Add Hall"));
    connect(addHall, &QToolButton::clicked, this, [this] { openHallDialog(std::nullopt); });
    add(addHall);
    return;
  }
  auto* edit = new QToolButton(bar_);
  edit->setObjectName(QStringLiteral("editHall"));
  edit->setText(QStringLiteral("\u270E"));
  edit->setToolTip(QStringLiteral("Edit Party Hall"));
  if (halls_.size() == 1) {
    // Reads halls_ at the moment of the click, which works because this button exists only while
    // exactly one hall is loaded.
    connect(edit, &QToolButton::clicked, this, [this] { openHallDialog(halls_.first()); });
  } else {
    auto* menu = new QMenu(edit);
    for (const auto& h : halls_) {
      // The menu action keeps its own copy of the hall, as a later load replaces halls_ and would
      // leave a reference to the element dangling.
      const PartyHall hall = h;
      menu->addAction(QStringLiteral("Edit ") + h.name, this, [this, hall] { openHallDialog(hall); });
    }
    edit->setMenu(menu);
    edit->setPopupMode(QToolButton::InstantPopup);
  }
  add(edit);
  auto* another = new QToolButton(bar_);
  another->setObjectName(QStringLiteral("addAnotherHall"));
  another->setText(QStringLiteral("+"));
  another->setToolTip(QStringLiteral("Add Another Hall"));
  connect(another, &QToolButton::clicked, this, [this] { openHallDialog(std::nullopt); });
  add(another);
  auto* book = new QToolButton(bar_);
  book->setObjectName(QStringLiteral("newBooking"));
  book->setText(QStringLiteral("\U0001F4C5+"));
  book->setToolTip(QStringLiteral("New Booking"));
  connect(book, &QToolButton::clicked, this, [this] {
    // The day is read when the button is clicked, so the form opens for the day selected then, not
    // the one selected when the bar was built.
    if (const PartyHall* h = defaultHall()) openBookingForm(*h, std::nullopt, selected_);
  });
  add(book);
}

// Derives what is shown from all_, halls_, selected_ and slotChoice_, and reads nothing from the
// service. Change those members first, then call this.
void PartyHallListScreen::rebuild() {
  // A day or slot chosen during a load is not lost: it is already stored in its member, and the
  // rebuild() at the end of fetchData() picks it up.
  if (loading_) return;
  if (!error_.isEmpty()) {
    errorLabel_->setText(error_);
    body_->setCurrentWidget(errorLabel_);
    return;
  }
  grouped_ = groupBookings(all_, halls_, selected_);
  calendar_->setCounts(grouped_.counts);
  // Compared afresh on each rebuild, so after midnight the old day loses its "Today" heading at
  // the next redraw although selected_ has not changed.
  const bool today = selected_ == Clock::instance().now().date();
  dayHeading_->setText(today ? QStringLiteral("Today Hall/Table Booked")
                             : shown_dates::longDay(selected_) + QStringLiteral(" Bookings"));
  // Both pointers start as null, which delete accepts, and both are assigned again below. Deleting
  // a widget also takes it out of its layout, so the new tables do not pile up under old ones.
  delete dayTable_;
  delete upcomingTable_;
  dayTable_ = bookingsTable(grouped_.day, today ? QStringLiteral("View All Today's Bookings") : QStringLiteral("View All Bookings"),
                            false, &dayRows_);
  dayTable_->setObjectName(QStringLiteral("dayTable"));
  // Heading and table share one wrapper, so deleting upcomingTable_ on the next rebuild removes
  // both together.
  upcomingTable_ = new QWidget(this);
  auto* up = new QVBoxLayout(upcomingTable_);
  up->setContentsMargins(0, 0, 0, 0);
  up->addWidget(heading(QStringLiteral("Upcoming Bookings"), upcomingTable_));
  QWidget* upcoming = bookingsTable(grouped_.upcoming, QStringLiteral("View All Upcoming Bookings"), true, &upcomingRows_);
  upcoming->setObjectName(QStringLiteral("upcomingTable"));
  up->addWidget(upcoming);
  tables_->addWidget(dayTable_);
  tables_->addWidget(upcomingTable_);
  body_->setCurrentIndex(2);
}

// Builds a fresh table of the bookings that pass the slot filter and records their event names in
// rows. The caller owns the replacement: rebuild() deletes the former table. withDate adds a
// leading date column, needed where the rows span several days.
QWidget* PartyHallListScreen::bookingsTable(const QList<QJsonObject>& bookings, const QString& link, bool withDate,
                                            QStringList* rows) {
  // Cleared before the early return below, so an empty table does not keep reporting the names of
  // the previous one.
  rows->clear();
  auto* w = new QWidget(this);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 4, 0, 4);
  QList<QJsonObject> shown;
  for (const auto& b : bookings)
    if (inSlot(b, slotChoice_)) shown.append(b);
  if (shown.isEmpty()) {
    auto* none = new QLabel(QStringLiteral("No bookings for selected criteria."), w);
    none->setObjectName(QStringLiteral("noBookings"));
    none->setStyleSheet(QStringLiteral("color: #616161; padding: 8px;"));
    column->addWidget(none);
    return w;
  }
  auto* frame = new QFrame(w);
  frame->setStyleSheet(QStringLiteral("QFrame#bookingGrid { border: 1px solid #E0E0E0; border-radius: 8px; background: white; }"));
  frame->setObjectName(QStringLiteral("bookingGrid"));
  auto* grid = new QGridLayout(frame);
  grid->setHorizontalSpacing(12);
  QStringList titles;
  if (withDate) titles << QStringLiteral("Date");
  titles << QStringLiteral("Time Slot") << QStringLiteral("Event") << QStringLiteral("Hall") << QStringLiteral("Status")
         << QStringLiteral("Type") << QStringLiteral("Action");
  for (int c = 0; c < titles.size(); ++c) {
    auto* h = new QLabel(titles[c], frame);
    h->setStyleSheet(QStringLiteral("font-weight: 700; color: #546E7A;"));
    grid->addWidget(h, 0, c);
  }
  // Grid row 0 holds the titles, so bookings start at 1.
  int r = 1;
  const bool hours24 = hall_form::twentyFourHourTimes(ref_);
  for (const QJsonObject& b : shown) {
    int c = 0;
    // Each call places its button in the next free column of the current row, because r and c are
    // captured by reference. The calls must therefore follow the order of titles: the time slot
    // lands in column 1 with a date and in column 0 without.
    auto cell = [&](const QString& text) {
      auto* b2 = new QPushButton(text, frame);
      b2->setFlat(true);
      b2->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: #212121; border: none; padding: 2px;"
                                      " background: transparent; }"));
      b2->setMinimumHeight(40);  // the whole row opens the booking: a finger's target, not a line of text
      grid->addWidget(b2, r, c++);
      return b2;
    };
    QList<QPushButton*> cells;
    if (withDate)
      cells << cell(shown_dates::longDay(QDate::fromString(b.value(QLatin1String("parsed_date")).toString(), Qt::ISODate)));
    cells << cell(shownTime(timeValue(b, "start_time", "startTime"), hours24) + QStringLiteral(" - ") +
                  shownTime(timeValue(b, "end_time", "endTime"), hours24));
    const QString event = json::readText(b.value(QLatin1String("customer_name"))).value_or(QStringLiteral("Event"));
    // The full name is recorded before the cell's text is shortened, so dayRows() and
    // upcomingRows() report names without an ellipsis.
    rows->append(event);
    QPushButton* eventCell = cell(event);
    // The text is cut to 170 pixels, a little inside the 180 pixel cap, so the ellipsis itself
    // still fits in the cell.
    eventCell->setMaximumWidth(180);
    eventCell->setText(eventCell->fontMetrics().elidedText(event, Qt::ElideRight, 170));
    cells << eventCell;
    cells << cell(json::readText(b.value(QLatin1String("hall_name"))).value_or(QString()));
    cells << cell(json::readText(b.value(QLatin1String("status"))).value_or(QStringLiteral("Booked")));
    // The handlers hold the booking by value, since shown is a local list that is gone by the time
    // a cell is clicked. The badge and menu cells are not in cells, so a click there does not open
    // the details.
    for (auto* x : cells) connect(x, &QPushButton::clicked, this, [this, b] { openDetails(b); });
    auto* type = new QWidget(frame);
    auto* typeRow = new QHBoxLayout(type);
    typeRow->setContentsMargins(0, 0, 0, 0);
    for (const QString& badge : badges(b)) typeRow->addWidget(bookingBadge(badge, type));
    typeRow->addStretch(1);
    grid->addWidget(type, r, c++);
    auto* more = new QToolButton(frame);
    more->setObjectName(QStringLiteral("bookingMenu"));
    more->setText(QStringLiteral("\u22EE"));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setAutoRaise(true);  // a dark sign on the row, not the palette's white
    more->setFixedSize(40, 40);
    nameIconButton(more, QStringLiteral("Booking actions"));
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("View Details"), this, [this, b] { openDetails(b); })->setData("view");
    menu->addAction(QStringLiteral("Edit Booking"), this, [this, b] { editBooking(b); })->setData("edit");
    menu->addAction(QStringLiteral("Delete Booking"), this, [this, b] { deleteBooking(b); })->setData("delete");
    more->setMenu(menu);
    grid->addWidget(more, r, c++);
    ++r;
  }
  column->addWidget(frame);
  // The arrow is no word: the link's words are looked up without it.
  auto* linkButton = new QPushButton(shownText(link) + QStringLiteral("  \u203A"), w);
  linkButton->setObjectName(QStringLiteral("viewAllLink"));
  linkButton->setFlat(true);
  linkButton->setMinimumHeight(40);
  linkButton->setStyleSheet(
      QStringLiteral("QPushButton { color: #1565C0; text-align: right; border: none; background: transparent; }"));
  connect(linkButton, &QPushButton::clicked, this, &PartyHallListScreen::openAllBookings);
  column->addWidget(linkButton, 0, Qt::AlignRight);
  return w;
}

QStringList PartyHallListScreen::dayRows() const { return dayRows_; }
QStringList PartyHallListScreen::upcomingRows() const { return upcomingRows_; }

// Selects the day, then continues according to its bookings: a day that has some opens their list,
// and an empty one goes straight to the booking form. The redraw comes first because the choice
// below depends on grouped_, which rebuild() refills once loading is over.
void PartyHallListScreen::tapDay(QDate day) {
  selected_ = day;
  rebuild();
  if (halls_.isEmpty()) {
    SnackBar::show(this, QStringLiteral("Please add a Party Hall first"), SnackBar::Kind::Warning, 4000);
    return;
  }
  // Looks at the whole day, not at the filtered rows. A booking hidden by the slot filter still
  // opens the list, so the day is not mistaken for a free one.
  if (!grouped_.day.isEmpty()) {
    showBookedDetailsDialog();
  } else {
    openBookingForm(halls_.first(), std::nullopt, day);
  }
}

// Opens the list of the selected day and returns the dialog while it is still open. It shows
// grouped_.day as it stands now; a later rebuild() does not update an open dialog.
AppDialog* PartyHallListScreen::showBookedDetailsDialog() {
  auto* d = new AppDialog(this, QStringLiteral("\U0001F4C5 ") + shown_dates::longDay(selected_));
  d->setObjectName(QStringLiteral("dayBookingsDialog"));
  auto* body = new QWidget(d);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  for (const QJsonObject& b : grouped_.day) {
    const bool paid = isPaid(b);
    auto* entry = new QFrame(body);
    entry->setObjectName(QStringLiteral("dayEntry"));
    entry->setStyleSheet(QStringLiteral("QFrame#dayEntry { border-left: 4px solid %1; background: #FAFAFA; }")
                             .arg(paid ? "#2E7D32" : "#1565C0"));
    auto* row = new QHBoxLayout(entry);
    auto* text = new QVBoxLayout;
    const bool hours24 = hall_form::twentyFourHourTimes(ref_);
    auto* time = new QLabel(entry);
    setShownText(time, paid ? QStringLiteral("%1 - %2   Paid") : QStringLiteral("%1 - %2   Confirmed"),
                 {shownTime(timeValue(b, "start_time", "startTime"), hours24),
                  shownTime(timeValue(b, "end_time", "endTime"), hours24)});
    time->setStyleSheet(QStringLiteral("font-weight: 600;"));
    const QString note = shownNote(b);
    // The note wins over the customer's name, and only its first line is used: a note of
    // "Birthday" followed by a line "Call first" gives the title "Birthday". Without a note the
    // name is shown, and "Event" if there is none.
    const QString title =
        note.isEmpty() ? json::readText(b.value(QLatin1String("customer_name"))).value_or(QStringLiteral("Event")) : note;
    auto* titleLabel = new QLabel(entry);
    titleLabel->setObjectName(QStringLiteral("entryTitle"));
    titleLabel->setText(titleLabel->fontMetrics().elidedText(title.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, 260));
    const QString hall = json::readText(b.value(QLatin1String("hall_name"))).value_or(QStringLiteral("Mini Hall"));
    auto* hallLine = new QLabel(entry);
    setShownText(hallLine, paid ? QStringLiteral("Hall: %1  |  Type: Paid") : QStringLiteral("Hall: %1  |  Type: Free"),
                 {hall});
    hallLine->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    text->addWidget(time);
    text->addWidget(titleLabel);
    text->addWidget(hallLine);
    row->addLayout(text, 1);
    auto* move = new QToolButton(entry);
    move->setObjectName(QStringLiteral("moveToCounter"));
    move->setText(QStringLiteral("\U0001F9FE"));
    move->setToolTip(QStringLiteral("Move to Counter"));
    // d is captured as a plain pointer, which holds because the button lives inside d and cannot
    // be clicked after d is destroyed.
    connect(move, &QToolButton::clicked, this, [this, b, d] { moveToCounter(b, d); });
    row->addWidget(move);
    column->addWidget(entry);
  }
  auto* newBooking = new QPushButton(QStringLiteral("+ New Booking"), body);
  newBooking->setObjectName(QStringLiteral("dayNewBooking"));
  connect(newBooking, &QPushButton::clicked, this, [this, d] {
    // The day list is closed before the form is pushed, so it does not stay open over the new
    // page.
    d->reject();
    if (!halls_.isEmpty()) openBookingForm(halls_.first(), std::nullopt, selected_);
  });
  auto* viewAll = new QPushButton(QStringLiteral("\U0001F441 View All Bookings  \u203A"), body);
  viewAll->setObjectName(QStringLiteral("dayViewAll"));
  connect(viewAll, &QPushButton::clicked, this, &PartyHallListScreen::openAllBookings);
  column->addWidget(newBooking);
  column->addWidget(viewAll);
  d->setBody(body);
  d->addButton(QStringLiteral("\u2715"), QDialog::Rejected);
  // Runs detached so that this method can return at once. The dialog is passed as an argument
  // because arguments are kept in the coroutine's own frame, while captures would vanish with the
  // temporary lambda.
  [](AppDialog* dialog) -> QCoro::Task<void> { co_await openAndWait(dialog); }(d);
  return d;
}

// Hands the booking to the counter through the shared cart provider. dayDialog may be null when
// the move does not start from the day list.
void PartyHallListScreen::moveToCounter(const QJsonObject& booking, AppDialog* dayDialog) {
  PartyHallCartModel model = cartModelOf(booking, selected_);
  // Taken before the model is moved into the provider, as the message at the end still needs the
  // name.
  const QString hall = model.hallName;
  ref_.read(partyHallCartProvider).setState(std::move(model));
  if (dayDialog) dayDialog->reject();
  ref_.read(bottomNavIndexProvider).setState(kCounterPage);  // the counter, where the booking is paid
  SnackBar::show(this, QStringLiteral("\U0001F389 Party Hall booking (") + hall + QStringLiteral(") moved to Counter!"),
                 SnackBar::Kind::Info, 3000);
}

// Prefers the name of the loaded hall with the booking's hall_id, so a renamed hall appears under
// its present name. A missing or non-numeric id, or one that matches no loaded hall, falls back to
// the name stored in the booking, then to "Unknown".
QString PartyHallListScreen::hallNameForDetails(const QJsonObject& booking) const {
  const QJsonValue id = booking.value(QLatin1String("hall_id"));
  if (id.isDouble()) {
    for (const auto& h : halls_)
      if (double(h.id) == id.toDouble()) return h.name;
  }
  return json::readText(booking.value(QLatin1String("hall_name"))).value_or(QStringLiteral("Unknown"));
}

void PartyHallListScreen::openDetails(const QJsonObject& booking) {
  showBookingDetailsDialog(this, booking, hallNameForDetails(booking));
}

// Takes the booking by value because the coroutine can run longer than the table row whose handler
// called it. If no loaded hall has the booking's id, no form opens.
QCoro::Task<void> PartyHallListScreen::editBooking(QJsonObject booking) {
  const QJsonValue id = booking.value(QLatin1String("hall_id"));
  for (const auto& h : halls_) {
    if (id.isDouble() && double(h.id) == id.toDouble()) {
      // Returning right after this wait is essential: openBookingForm() ends with a load that
      // replaces halls_, so neither h nor the loop may be used again.
      co_await openBookingForm(h, booking, selected_);
      co_return;
    }
  }
}

QCoro::Task<void> PartyHallListScreen::deleteBooking(QJsonObject booking) {
  QPointer<PartyHallListScreen> self(this);
  const bool cancelled = co_await askAndCancelBooking(this, &service_, std::move(booking));
  // Reads again only after a confirmed cancellation; a declined one leaves the tables as they are.
  if (self && cancelled) co_await fetchData();
}

QCoro::Task<void> PartyHallListScreen::openHallDialog(std::optional<PartyHall> hall) {
  QPointer<PartyHallListScreen> self(this);
  // The callback may be called at any point of the dialog's life, so it checks that the screen
  // still exists before starting a read.
  auto* d = new CreatePartyHallDialog([self] {
    if (self) self->fetchData();
  }, std::move(hall), this);
  co_await openAndWait(d);
}

namespace {

// Built outside the coroutine: a capturing lambda turned into the builder
// inside a co_await expression is destroyed twice by this compiler.
ScreenBuilder bookingFormBuilder(ProviderContainer& ref, const PartyHall& hall,
                                 const std::optional<QJsonObject>& booking, QDate day) {
  // The hall, booking and day are copied into the builder, which may run after the caller's
  // objects have changed. Only ref is held by reference and has to outlive the page.
  return [&ref, hall, booking, day](Navigator& n) -> QWidget* {
    return new PartyHallBookingScreen(ref, n, hall, booking, day);
  };
}

}  // namespace

// The hall is taken by value, since callers pass elements of halls_ and a load can replace that
// list while the form is open. The result of the form is not looked at: the bookings are read
// again however it was left.
QCoro::Task<void> PartyHallListScreen::openBookingForm(PartyHall hall, std::optional<QJsonObject> booking, QDate day) {
  QPointer<PartyHallListScreen> self(this);
  ScreenBuilder page = bookingFormBuilder(ref_, hall, booking, day);
  co_await nav_.pushForResult(std::move(page));
  if (self) co_await self->fetchData();
}

void PartyHallListScreen::openAllBookings() {
  // Capturing this local by reference refers to the container itself, not to the local name, so
  // the builder stays valid after this method returns and does not depend on the screen.
  ProviderContainer& ref = ref_;
  nav_.push([&ref](Navigator& n) -> QWidget* { return new PartyHallBookingDetailsScreen(ref, n); });
}

}  // namespace tallimor
