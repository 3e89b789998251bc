/*
 * Lists a member's days for a period, newest first, with a tally on top and a tick on full days.
 * The constructor builds the widgets and then starts loadHistory(), which sets the days, waits for
 * the attendance records and shows the page. From then on a change of period replaces days_ alone,
 * and rebuild() draws the label, tally and cards again from days_ and records_. Since days_ runs
 * backwards, its last entry is the start of the period and its first entry the end.
 */
#include "features/staff/screens/attendance_details_screen.h"
#include "features/staff/screens/payroll_details_screen.h"

#include "features/staff/providers/daily_attendance.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/app_dialog.h"
#include "core/platform/clock.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/card.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "features/staff/widgets/staff_ui.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

using staff_ui::label;

QString shown(const QDate& d) { return shown_dates::longDay(d); }
// Text under which a day is looked up in records_, such as 2024-03-05. The C locale keeps the
// digits the same whatever language the user has set; localised digits would find no record.
QString key(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("yyyy-MM-dd")); }

}  // namespace

// Takes the date part of both ends and prepends, so 1 March 22:00 to 3 March 08:00 gives 3, 2, 1
// March. A start after the end, or an invalid date at either end, gives an empty list.
QList<QDate> AttendanceDetailsScreen::daysBetween(const QDateTime& start, const QDateTime& end) {
  // Calendar days, not 24-hour steps: a clock change must neither drop nor
  // double a day.
  QList<QDate> out;
  for (QDate d = start.date(); d.isValid() && d <= end.date(); d = d.addDays(1)) out.prepend(d);
  return out;
}

AttendanceDetailsScreen::AttendanceDetailsScreen(ProviderContainer& ref, Navigator& nav, Staff member, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), member_(std::move(member)) {
  setObjectName(QStringLiteral("AttendanceDetailsScreen"));
  QVBoxLayout* column = screenFrame(this, member_.name.toUpper(), [this] { nav_.pop(); }).column;
  stack_ = loadingStack(this, 36);
  auto* content = new QWidget(stack_);
  auto* box = new QVBoxLayout(content);
  box->setContentsMargins(16, 10, 16, 10);
  auto* periodButton = new TappableLabel(content);
  periodButton->setObjectName(QStringLiteral("periodLabel"));
  periodButton->setAlignment(Qt::AlignCenter);
  periodButton->setStyleSheet(QStringLiteral("font-weight:600;"));
  sizeForFinger(periodButton);
  period_ = periodButton;
  connect(periodButton, &TappableLabel::tapped, this, staff_ui::detached([this]() -> QCoro::Task<void> {
    // A range is picked as its two ends, one after the other.
    QPointer<AttendanceDetailsScreen> self(this);
    // The pickers open on the period now listed, or on the last 30 days when nothing is listed.
    const QDate today = Clock::instance().now().date();
    const QDate first0 = days_.isEmpty() ? today.addDays(-30) : days_.last();
    const QDate last0 = days_.isEmpty() ? today : days_.first();
    const auto first = co_await pickCalendarDate(this, first0, QDate(2000, 1, 1), today);
    // The screen may be closed while the picker is open, so self is tested before any member is
    // touched again. Leaving either picker without a date keeps the old period.
    if (!self || !first) co_return;
    // The end can't lie before the chosen start. With 1 to 10 March listed and 15 March picked as
    // start, this picker opens on the 15th, not on the 10th, which would be outside its range.
    const auto last = co_await pickCalendarDate(this, std::max(last0, *first), *first, today);
    if (self && last) setPeriod(*first, *last);
  }));
  box->addWidget(periodButton);
  summary_ = new QWidget(content);
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setStyleSheet(QStringLiteral("#summary{background:#F3E5F5;border-radius:10px;}"));
  new QHBoxLayout(summary_);
  box->addWidget(summary_);
  auto* scroll = new QScrollArea(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  list_ = new QVBoxLayout(page);
  list_->setSpacing(6);
  scroll->setWidget(page);
  box->addWidget(scroll, 1);
  auto* settle = new QPushButton(QStringLiteral("GENERATE SETTLEMENT"), content);
  settle->setObjectName(QStringLiteral("settlementButton"));
  settle->setMinimumHeight(46);
  settle->setStyleSheet(QStringLiteral("QPushButton{background:#2E7D32;color:white;font-weight:700;border-radius:8px;}"));
  box->addWidget(settle);
  // The settlement is the member's payroll, opened on the period's newest month.
  connect(settle, &QPushButton::clicked, this, [this] {
    const QDate newest = days_.isEmpty() ? Clock::instance().now().date() : days_.first();
    nav_.push([this, newest](Navigator& n) -> QWidget* {
      return new PayrollDetailsScreen(ref_, n, member_, QDateTime(newest, QTime(9, 0)));
    });
  });
  stack_->addWidget(content);
  column->addWidget(stack_, 1);
  loadHistory();
}

// Sets days_ before the wait and records_ after it. It runs last in the constructor because
// rebuild() needs the label, summary and list to exist.
QCoro::Task<void> AttendanceDetailsScreen::loadHistory() {
  QPointer<AttendanceDetailsScreen> self(this);
  const QDateTime now = Clock::instance().now();
  // 2592000 seconds are 30 days: from 30 June 10:00 this goes back to 31 May, and with both ends
  // included 31 days are listed.
  QDateTime start = now.addSecs(-2592000);
  const QDate joined = QDate::fromString(member_.joiningDate, QStringLiteral("yyyy-MM-dd"));
  // A joining date that is empty or not in this format leaves the 30-day start in place.
  if (!member_.joiningDate.isEmpty() && joined.isValid()) start = joined.startOfDay();
  days_ = daysBetween(start, now);
  // Named first: GCC 12 has ended a task made among a co_await's call arguments too early.
  auto history = attendance::historyOf(member_.idNumber());
  auto records = co_await staff_ui::loadOrLog(std::move(history), QStringLiteral("Error loading attendance history: "));
  if (!self) co_return;
  if (records) records_ = std::move(*records);
  loading_ = false;
  rebuild();
  stack_->setCurrentIndex(1);
}

// Nothing is loaded here: the new days are matched against the records loadHistory() stored.
void AttendanceDetailsScreen::setPeriod(const QDate& first, const QDate& last) {
  days_ = daysBetween(first.startOfDay(), last.startOfDay());
  rebuild();
}

void AttendanceDetailsScreen::rebuild() {
  // first() and last() must not be called on an empty list, which a joining date after today
  // produces.
  if (days_.isEmpty())
    period_->setText(QString());
  else
    setShownText(period_, QStringLiteral("\U0001F4C5 %1 to %2"), {shown(days_.last()), shown(days_.first())});
  int full = 0, absent = 0;
  double under = 0, over = 0;
  // A day without a record counts as absent, and a status other than full day or absent adds to
  // neither count, though its hours are still summed. A full day with 1.5 hours overtime, a leave
  // day and a day without a record give full 1, absent 1, overtime 1.5.
  for (const QDate& d : days_) {
    const auto it = records_.constFind(key(d));
    if (it == records_.constEnd()) {
      ++absent;
      continue;
    }
    if (it->status == Attendance::kFullDay) ++full;
    if (it->status == Attendance::kAbsent) ++absent;
    under += it->undertimeHours;
    over += it->overtimeHours;
  }
  staff_ui::showTally(summary_, full, absent, under, over);
  // The old cards go first, or each change of period would add its days below the earlier ones.
  staff_ui::clearLayout(list_);
  for (const QDate& d : days_) {
    auto* card = new Card;
    card->setObjectName(QStringLiteral("dayCard"));
    auto* r = new QHBoxLayout(card);
    r->setContentsMargins(10, 6, 10, 6);
    const auto it = records_.constFind(key(d));
    const bool isFull = it != records_.constEnd() && it->status == Attendance::kFullDay;
    auto* tick = label(isFull ? QStringLiteral("\u2714") : QString(),
                       QStringLiteral("color:#5E35B1;font-size:22px;border:2px solid #BDBDBD;border-radius:6px;"), card);
    tick->setFixedSize(48, 48);
    tick->setAlignment(Qt::AlignCenter);
    r->addWidget(tick);
    r->addWidget(label(shown(d), QStringLiteral("font-weight:700;"), card), 1);
    list_->addWidget(card);
  }
  list_->addStretch();
}

}  // namespace tallimor
