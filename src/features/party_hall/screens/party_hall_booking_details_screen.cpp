/*
 * Shows the bookings of the halls in a table, newest day first, with a details dialog and a delete
 * button per row. Loading runs as a coroutine: it fetches halls and bookings together, drops
 * undated bookings, sorts the rest and then has the table rebuilt. The link between screen and
 * data is the row number, which indexes the stored booking list, so list and table must change
 * together. Deleting goes through a confirming helper, then reloads and raises a flag about the
 * change.
 */
#include "features/party_hall/screens/party_hall_booking_details_screen.h"

#include "core/widgets/shown_texts.h"

#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/party_hall/dialogs/booking_details_dialog.h"
#include "features/party_hall/logic/hall_bookings_changed.h"
#include "features/party_hall/models/hall_booking_view.h"
#include "features/party_hall/widgets/booking_badge.h"
#include "features/party_hall/widgets/hall_form_parts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tallimor {
namespace {

// The booking's day; an invalid date when its `booking_date` names none.
QDate dateOf(const QJsonObject& b) {
  const QString text = b.value(QLatin1String("booking_date")).toString();
  QDate d = QDate::fromString(text, Qt::ISODate);
  // A text refused as a plain date gets a second try as date and time. Its day is kept as written,
  // without conversion to local time.
  if (!d.isValid()) d = QDateTime::fromString(text, Qt::ISODate).date();
  return d;
}

QWidget* badgeRow(const QStringList& badges, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(4);
  for (const QString& b : badges) {
    row->addWidget(bookingBadge(b, w));
  }
  row->addStretch(1);
  return w;
}

}  // namespace

PartyHallBookingDetailsScreen::PartyHallBookingDetailsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("PartyHallBookingDetailsScreen"));
  QVBoxLayout* column = screenFrame(this, QStringLiteral("Booking Details"), [this] { nav_.pop(); }).column;
  body_ = loadingStack(this);
  message_ = new QLabel(body_);
  message_->setObjectName(QStringLiteral("bookingsMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  table_ = new QTableWidget(body_);
  table_->setObjectName(QStringLiteral("bookingsTable"));
  table_->setColumnCount(7);
  // Column titles are no widget's text: the language hook does not see them.
  QStringList titles;
  for (const char* t : {"Date", "Time Slot", "Event", "Hall", "Status", "Type", "Action"})
    titles << shownText(QString::fromLatin1(t));
  table_->setHorizontalHeaderLabels(titles);
  table_->verticalHeader()->hide();
  // Each row holds a delete button a finger can hit.
  table_->verticalHeader()->setMinimumSectionSize(44);
  table_->verticalHeader()->setDefaultSectionSize(44);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->setAlternatingRowColors(true);
  connect(table_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    // Column 6 holds the delete button; a click that lands beside the button must not open the
    // details.
    if (column != 6) openDetails(row);
  });
  body_->addWidget(message_);
  body_->addWidget(table_);
  column->addWidget(body_, 1);
  // Started last and not awaited: it switches pages in `body_` and later fills the table, so these
  // widgets must exist first.
  fetchData();
}

// Empty while the table or the loading page is in front, even if the label still holds an older
// text.
QString PartyHallBookingDetailsScreen::message() const { return body_->currentWidget() == message_ ? message_->text() : QString(); }

// Ids are compared as text, so a `hall_id` of 3 or "3" finds hall 3. The loaded hall's name wins
// over the `hall_name` stored in the booking, which serves only when no hall matches.
QString PartyHallBookingDetailsScreen::hallNameOf(const QJsonObject& booking) const {
  const QString id = json::readText(booking.value(QLatin1String("hall_id"))).value_or(QString());
  for (const auto& h : halls_)
    if (QString::number(h.id) == id) return h.name;
  return json::readText(booking.value(QLatin1String("hall_name"))).value_or(QStringLiteral("Unknown"));
}

QCoro::Task<void> PartyHallBookingDetailsScreen::fetchData() {
  // The screen can be closed while the request is under way; the guarded pointer shows this after
  // the wait.
  QPointer<PartyHallBookingDetailsScreen> self(this);
  // Numbers this load so that a late answer can be recognised. If load 2 starts while load 1 is
  // waiting, load 1 resumes, finds 2 in `loads_` and leaves without overwriting newer data.
  const int load = ++loads_;
  loading_ = true;
  error_.clear();
  body_->setCurrentIndex(0);
  auto [halls, bookings] = co_await service_.getHallsAndBookings();
  // `self` must be tested first, because reading `loads_` of a destroyed screen would be invalid.
  if (!self || self->loads_ != load) co_return;
  // One booking whose day cannot be read is left out with a log line; the
  // others are still the shop's bookings and stay listed.
  QList<QPair<QDate, QJsonObject>> dated;
  // The parsed day is kept beside its booking, so sorting compares dates without parsing the texts
  // again.
  for (const auto& b : bookings) {
    const QDate d = dateOf(b);
    if (d.isValid()) {
      dated.append({d, b});
      continue;
    }
    qCWarning(lcUi).noquote() << "Booking" << json::readText(b.value(QLatin1String("id"))).value_or(QStringLiteral("?"))
                              << "left out: its date is not a date:" << b.value(QLatin1String("booking_date")).toVariant().toString();
  }
  // Later days come first. The sort is stable and ignores the start time, so bookings of one day
  // keep the order in which the service sent them.
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  bookings.clear();
  for (const auto& [d, b] : dated) bookings.append(b);
  halls_ = halls;
  bookings_ = bookings;
  loading_ = false;
  showTable();
}

// Row r always stands for `bookings_[r]`, which the click and delete handlers rely on. Letting the
// table sort itself would break that link.
void PartyHallBookingDetailsScreen::showTable() {
  using namespace hall_booking_view;
  if (!error_.isEmpty()) {
    message_->setText(QStringLiteral("Error: ") + error_);
    message_->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    body_->setCurrentWidget(message_);
    return;
  }
  if (bookings_.isEmpty()) {
    message_->setText(QStringLiteral("No bookings found."));
    message_->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    body_->setCurrentWidget(message_);
    return;
  }
  // Rows beyond the new count are removed. In the remaining rows the table owns the items and cell
  // widgets, and setting new ones replaces the old.
  table_->setRowCount(int(bookings_.size()));
  const bool hours24 = hall_form::twentyFourHourTimes(ref_);
  for (int r = 0; r < bookings_.size(); ++r) {
    const QJsonObject& b = bookings_[r];
    const auto text = [&b](const char* key, const QString& fallback) {
      return json::readText(b.value(QLatin1String(key))).value_or(fallback);
    };
    // These five texts fill columns 0 to 4 in header order; the badges and the delete button
    // follow as widgets in columns 5 and 6.
    const QStringList cells{listDate(b), timeSlot(b, hours24), text("customer_name", QStringLiteral("Event")), hallNameOf(b),
                            shownText(text("status", QStringLiteral("Booked")))};
    for (int c = 0; c < cells.size(); ++c) table_->setItem(r, c, new QTableWidgetItem(cells[c]));
    table_->setCellWidget(r, 5, badgeRow(badges(b), table_));
    auto* del = new QToolButton(table_);
    del->setObjectName(QStringLiteral("deleteBooking"));
    del->setText(QStringLiteral("\U0001F5D1"));
    nameIconButton(del, QStringLiteral("Delete Booking"));
    del->setStyleSheet(QStringLiteral("color: #D32F2F; border: none;"));
    del->setMinimumSize(40, 40);
    // The row is captured by value. That holds because the buttons are made anew whenever the
    // table is refilled.
    connect(del, &QToolButton::clicked, this, [this, r] { deleteBooking(r); });
    table_->setCellWidget(r, 6, del);
  }
  table_->resizeColumnsToContents();
  // Keeps room for the badges: a width of 120 is raised to 170, while 200 stays.
  table_->setColumnWidth(5, std::max(table_->columnWidth(5), 170));
  body_->setCurrentWidget(table_);
}

void PartyHallBookingDetailsScreen::openDetails(int row) {
  if (row < 0 || row >= bookings_.size()) return;
  showBookingDetailsDialog(this, bookings_[row], hallNameOf(bookings_[row]));
}

QCoro::Task<void> PartyHallBookingDetailsScreen::deleteBooking(int row) {
  // An empty list leaves the old rows in the hidden table, so the row number is checked against
  // the data, not the table.
  if (row < 0 || row >= bookings_.size()) co_return;
  QPointer<PartyHallBookingDetailsScreen> self(this);
  const bool cancelled = co_await askAndCancelBooking(this, &service_, bookings_[row]);
  // The screen may have gone while the question was open, and a booking that was not cancelled
  // needs no reload.
  if (!self || !cancelled) co_return;
  co_await fetchData();
  // Set only after a cancelled booking. No member is touched after the reload, so `self` needs no
  // second check.
  hallBookingsChanged = true;
}

}  // namespace tallimor
