/*
 * Shows one hall's month as a grid of day buttons coloured by booking count and hands back the day
 * the user accepts. The constructor and the month arrows draw the grid, then ask the service for
 * that month's counts; the answer replaces counts_ and the grid is drawn again. A tap goes through
 * tapDay, which reads counts_ to decide whether selected_ may change, and pick() returns selected_
 * once the dialog is accepted. The coroutines can outlive the dialog, so they hold a QPointer and
 * test it before using members after a wait.
 */
#include "features/party_hall/widgets/custom_calendar_dialog.h"
#include "core/utils/signal_or_gone.h"

#include "core/platform/clock.h"
#include "core/utils/logging.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "features/party_hall/logic/booking_clash.h"

#include <QCoro/QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Shared by the red colour and the refusal in tapDay, so a day that looks full is also one that
// cannot be taken.
constexpr int kFull = 5;

// The key format of counts_, also sent to the service as the day to look up. A key in another
// format would find nothing in counts_, and the day would show as having no bookings.
QString dayKey(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Reads the first key and turns to the second only when the first is missing or null; an empty
// string does not trigger the fallback. With neither present, timingText gives its "Unknown" text.
QString timeOf(const QJsonObject& b, const char* key, const char* fallback) {
  QJsonValue v = b.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) v = b.value(QLatin1String(fallback));
  return CustomCalendarDialog::timingText(v);
}

}  // namespace

// month_ is pinned to the 1st while selected_ keeps the full date: opening on 17 March gives 1
// March and 17 March. Starting from the 1st, stepping by months never has to shorten the day.
CustomCalendarDialog::CustomCalendarDialog(QWidget* parent, qint64 hallId, QDate initialDate)
    : InWindowDialog(parent), hallId_(hallId), month_(initialDate.year(), initialDate.month(), 1), selected_(initialDate) {
  setObjectName(QStringLiteral("CustomCalendarDialog"));
  setWindowTitle(QStringLiteral("Select date"));
  setFixedWidth(360);
  setStyleSheet(QStringLiteral("QDialog#CustomCalendarDialog { background: white; border-radius: 16px; }"));
  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Select date"), this);
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("calendarClose"));
  close->setText(QStringLiteral("\u2715"));
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  top->addWidget(title, 1);
  top->addWidget(close);
  column->addLayout(top);

  auto* nav = new QHBoxLayout;
  auto* prev = new QToolButton(this);
  prev->setObjectName(QStringLiteral("previousMonth"));
  prev->setText(QStringLiteral("\u2039"));
  auto* next = new QToolButton(this);
  next->setObjectName(QStringLiteral("nextMonth"));
  next->setText(QStringLiteral("\u203A"));
  monthTitle_ = new QLabel(this);
  monthTitle_->setObjectName(QStringLiteral("monthTitle"));
  monthTitle_->setAlignment(Qt::AlignCenter);
  monthTitle_->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
  connect(prev, &QToolButton::clicked, this, &CustomCalendarDialog::previousMonth);
  connect(next, &QToolButton::clicked, this, &CustomCalendarDialog::nextMonth);
  nav->addWidget(prev);
  nav->addWidget(monthTitle_, 1);
  nav->addWidget(next);
  column->addLayout(nav);

  auto* header = new QGridLayout;
  // Sunday first, each day by its letter in the shown language.
  for (int i = 0; i < 7; ++i) {
    // Qt numbers the days from Monday as 1 to Sunday as 7, so column 0 asks for 7 and columns 1 to
    // 6 ask for Monday to Saturday.
    auto* l = new QLabel(shown_dates::locale().dayName(i == 0 ? 7 : i, QLocale::NarrowFormat), this);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: #757575; font-weight: 600;"));
    header->addWidget(l, 0, i);
  }
  column->addLayout(header);

  body_ = new QStackedWidget(this);
  body_->setFixedHeight(250);
  auto* loadingPage = new QWidget(body_);
  auto* lp = new QVBoxLayout(loadingPage);
  lp->addWidget(new BusyRing(32, loadingPage), 0, Qt::AlignCenter);
  grid_ = new QWidget(body_);
  gridLayout_ = new QGridLayout(grid_);
  gridLayout_->setSpacing(4);
  gridLayout_->setContentsMargins(0, 0, 0, 0);
  // The order matters: fetchBookingCounts picks the pages by number, 0 for the ring and 1 for the
  // grid.
  body_->addWidget(loadingPage);
  body_->addWidget(grid_);
  column->addWidget(body_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);

  rebuildGrid();
  // Not awaited: a QCoro task starts at once and runs on after its handle is dropped, so the
  // constructor returns while the counts are still on their way.
  fetchBookingCounts();
}

QCoro::Task<std::optional<QDate>> CustomCalendarDialog::pick(QWidget* parent, qint64 hallId, QDate initialDate) {
  auto* dialog = new CustomCalendarDialog(parent, hallId, initialDate);
  QPointer<CustomCalendarDialog> alive(dialog);
  dialog->open();
  co_await signalOrGone(dialog, &QDialog::finished);
  // The dialog may have been destroyed during the wait, for instance along with its parent, and
  // that counts as no date chosen.
  if (!alive) co_return std::nullopt;
  const QDate chosen = alive->selected_;
  // Deletion is only queued here, so result() on the next line still reads a living dialog.
  alive->deleteLater();
  if (alive->result() != QDialog::Accepted) co_return std::nullopt;
  co_return chosen;
}

// Dark enough for the white day number on it to read (4.5:1 and more).
QColor CustomCalendarDialog::backgroundFor(int count) {
  // Tested from the highest down: 5 and more is red, 3 and 4 amber, 0 to 2 green. Days without a
  // count are looked up as 0, so they come out green.
  if (count >= kFull) return QColor(0xC62828);
  if (count >= 3) return QColor(0xB45309);
  return QColor(0x2E7D32);
}

// On the shown language's clock: French readers read "18:30", not "06:30 PM".
QString CustomCalendarDialog::timingText(const QJsonValue& value) {
  if (value.isUndefined() || value.isNull()) return shownText(QStringLiteral("Unknown"));
  const QString text = value.isString() ? value.toString() : QString::number(value.toDouble());
  // Text that cannot be read as a time is shown unchanged rather than dropped. A readable one
  // becomes minutes since midnight: 1110 splits into 18 and 30, shown as "18:30" or "06:30 PM".
  const std::optional<int> minutes = hall_clash::minutesOf(text);
  if (!minutes) return text;
  return shown_dates::locale().toString(QTime(*minutes / 60, *minutes % 60), shown_dates::timesIn24Hours(false)
                                                                                 ? QStringLiteral("HH:mm")
                                                                                 : QStringLiteral("hh:mm AP"));
}

// Qt's Sunday is 7, and the remainder turns it into 0 to suit the Sunday-first columns. A month
// starting on a Wednesday gets 3 blanks.
int CustomCalendarDialog::leadingBlanks() const { return month_.dayOfWeek() % 7; }
int CustomCalendarDialog::daysShown() const { return month_.daysInMonth(); }

// Day d sits at index d - 1 of days_. Each rebuildGrid deletes the buttons, so the pointer must
// not be kept across a month step or a selection.
QToolButton* CustomCalendarDialog::dayButton(int day) const {
  return day >= 1 && day <= days_.size() ? days_[day - 1] : nullptr;
}

// month_ has to change first, because both calls below read it. The old counts_ stay until the
// answer comes, but their keys carry year and month, so they do not colour the new month's days.
void CustomCalendarDialog::previousMonth() {
  month_ = month_.addMonths(-1);
  rebuildGrid();
  fetchBookingCounts();
}

void CustomCalendarDialog::nextMonth() {
  month_ = month_.addMonths(1);
  rebuildGrid();
  fetchBookingCounts();
}

QCoro::Task<void> CustomCalendarDialog::fetchBookingCounts() {
  QPointer<CustomCalendarDialog> self(this);
  loading_ = true;
  body_->setCurrentIndex(0);
  // Copied before the wait, since the arrows can change month_ while the request is running.
  const QDate asked = month_;
  const QString month = month_.toString(QStringLiteral("yyyy-MM"));
  QMap<QString, int> counts = co_await service_.getBookingCounts(hallId_, month);
  // A month stepped past meanwhile: its counts are not the shown month's, and
  // the shown month's own answer ends the loading.
  if (!self || month_ != asked) co_return;
  // The whole map is replaced, so only the latest month is held. The grid is rebuilt before the
  // page is switched, so it appears with its counts already in place.
  counts_ = counts;
  loading_ = false;
  rebuildGrid();
  body_->setCurrentIndex(1);
}

void CustomCalendarDialog::rebuildGrid() {
  monthTitle_->setText(shown_dates::month(month_));
  // Deleting a button also takes it out of gridLayout_; emptying days_ then drops the dead
  // pointers.
  qDeleteAll(days_);
  days_.clear();
  const QDate today = Clock::instance().now().date();
  const int blanks = leadingBlanks();
  for (int d = 1; d <= month_.daysInMonth(); ++d) {
    const QDate day(month_.year(), month_.month(), d);
    const int count = counts_.value(dayKey(day), 0);
    auto* b = new QToolButton(grid_);
    b->setObjectName(QStringLiteral("day%1").arg(d));
    b->setProperty("count", count);
    b->setFixedSize(40, 40);
    b->setText(QString::number(d));
    if (count > 0) {
      auto* badge = new QLabel(QString::number(count), b);
      badge->setObjectName(QStringLiteral("countBadge"));
      badge->setAlignment(Qt::AlignCenter);
      // A 15 pixel square starting at x 25 ends exactly at the right edge of the 40 pixel button.
      badge->setGeometry(25, 0, 15, 15);
      badge->setStyleSheet(QStringLiteral("background: black; color: white; border-radius: 7px; font-size: 8pt;"
                                          " font-weight: 700;"));
    }
    QString border = QStringLiteral("none");
    // The selected day is tested first, so when it is also today it gets the thick border.
    if (day == selected_) border = QStringLiteral("3px solid #1565C0");
    else if (day == today) border = QStringLiteral("1px solid #1565C0");
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; font-weight: 700; border-radius: 20px;"
                                    " border: %2; font-size: %3px; }")
                         .arg(backgroundFor(count).name(), border, QStringLiteral("13")));
    if (count > 0) b->setToolTip(QStringLiteral("%1 booked").arg(count));
    connect(b, &QToolButton::clicked, this, [this, day] { tapDay(day); });
    // Cells count from 0 across rows of seven. With 3 blanks, day 1 is cell 3 (row 0, column 3)
    // and day 5 is cell 7 (row 1, column 0).
    const int cell = blanks + d - 1;
    gridLayout_->addWidget(b, cell / 7, cell % 7, Qt::AlignCenter);
    days_.append(b);
  }
}

// A full day is refused, a day with 1 to 4 bookings needs "Proceed" first, and a free day is
// selected at once. This only moves the selection; the dialog's own "OK" still has to confirm it.
QCoro::Task<void> CustomCalendarDialog::tapDay(QDate day) {
  QPointer<CustomCalendarDialog> self(this);
  const QString key = dayKey(day);
  const int count = counts_.value(key, 0);
  if (count >= kFull) {
    auto* full = new AppDialog(this, QStringLiteral("Fully Booked"),
                               QStringLiteral("This party hall is fully booked for this date."));
    full->setObjectName(QStringLiteral("fullyBookedDialog"));
    full->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
    co_await openAndWait(full);
    co_return;
  }
  if (count >= 1) {
    auto* timings = new AppDialog(this, shownText(QStringLiteral("Booked Timings for %1"), {shown_dates::longDay(day)}));
    timings->setObjectName(QStringLiteral("bookedTimingsDialog"));
    auto* list = new QLabel(timings);
    list->setObjectName(QStringLiteral("bookedTimings"));
    list->setTextFormat(Qt::PlainText);
    list->setText(QStringLiteral("Loading\u2026"));
    timings->setBody(list);
    timings->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
    timings->addButton(QStringLiteral("Proceed"), QDialog::Accepted, true);
    QPointer<QLabel> shown(list);
    // Started without waiting, so the popup opens with its loading text and fills in later.
    // Everything is passed as a parameter because parameters are kept in the coroutine's frame,
    // while captures would die with the temporary lambda at the end of this statement.
    [](PartyHallService service, qint64 hallId, QString key, QPointer<QLabel> shown) -> QCoro::Task<void> {
      const QList<QJsonObject> bookings = co_await service.getAvailability(hallId, key);
      // The label may be gone by the time the bookings arrive.
      if (!shown) co_return;
      if (bookings.isEmpty()) {
        shown->setText(QStringLiteral("No active bookings found."));
        co_return;
      }
      QStringList lines;
      for (const auto& b : bookings)
        lines << shownText(QStringLiteral("- %1 to %2"),
                           {timeOf(b, "start_time", "startTime"), timeOf(b, "end_time", "endTime")});
      shown->setText(lines.join(QLatin1Char('\n')));
    }(service_, hallId_, key, shown);
    const int answer = co_await openAndWait(timings);
    // Cancelling leaves the earlier selection as it was.
    if (!self || answer != QDialog::Accepted) co_return;
  }
  selected_ = day;
  rebuildGrid();
}

}  // namespace tallimor
