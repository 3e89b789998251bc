/*
 * Shows the attendance of all staff for one day and writes the same sheet to a spreadsheet file.
 * Choosing a day stores it in selected_ and starts loadData(), which replaces sheet_, calls
 * rebuild() for the rows and emits loaded(). exportToExcel() relies on that signal: pressed during
 * a load, it waits until loading_ is false and then writes sheet_. Loads can overlap when days are
 * stepped through quickly, and only one that matches selected_ may fill the sheet.
 */
#include "features/staff/screens/store_attendance_screen.h"

#include "core/network/api_client.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/utils/download_file.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/snack_bar.h"
#include "features/staff/widgets/staff_ui.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QCoro/QCoroSignal>
#include <QVBoxLayout>

namespace tallimor {
namespace {

using staff_ui::label;

// Lays out one line of the sheet, used for the headings and for each member so that both share the
// same column shares. The shares add up to 12, so a name gets 3 of 12, about a quarter of the
// width. At most five cells fit the stretch table. Styles may be fewer than cells, since value()
// gives an empty text past the end; cells from the fourth on, the hours, are centred.
QHBoxLayout* sheetRow(QWidget* parent, const QStringList& cells, const QStringList& styles) {
  auto* row = new QHBoxLayout;
  const int stretch[] = {3, 3, 2, 2, 2};
  for (int i = 0; i < cells.size(); ++i) {
    auto* l = label(cells[i], styles.value(i), parent, QStringLiteral("cell%1").arg(i));
    if (i >= 3) l->setAlignment(Qt::AlignCenter);
    row->addWidget(l, stretch[i]);
  }
  return row;
}

}  // namespace

StoreAttendanceScreen::StoreAttendanceScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), selected_(Clock::instance().now().date()) {
  setObjectName(QStringLiteral("StoreAttendanceScreen"));
  const auto [column, bar] = screenFrame(this, QStringLiteral("Store Attendance"), [this] { nav_.pop(); });
  bar->titleLabel()->setAlignment(Qt::AlignCenter);
  auto* download = new QToolButton(bar);
  download->setObjectName(QStringLiteral("exportButton"));
  download->setText(QStringLiteral("\u2B07"));
  download->setToolTip(QStringLiteral("Export to Excel"));
  download->setStyleSheet(QStringLiteral("font-size:20px;border:none;"));
  exportButton_ = download;
  connect(download, &QToolButton::clicked, this, [this] { exportToExcel(); });
  bar->addAction(download);

  stack_ = loadingStack(this, 36);
  auto* content = new QWidget(stack_);
  auto* box = new QVBoxLayout(content);
  box->setContentsMargins(16, 10, 16, 10);
  auto* dateBox = new TappableLabel(content);
  dateBox->setObjectName(QStringLiteral("dateLabel"));
  dateBox->setStyleSheet(QStringLiteral("QLabel{background:white;border:1px solid #BDBDBD;border-radius:8px;"
                                        "font-weight:600;}"));
  dateLabel_ = dateBox;
  // The stepper asks for the current day through the first function and reports a new one through
  // the second, so selected_ stays the one place that holds it.
  box->addLayout(staff_ui::dayStepper(content, dateBox, [this] { return selected_; }, [this](QDate day) {
    if (day != selected_) setSelectedDate(day);  // the same day picked again is no change
  }));
  const QString head = QStringLiteral("font-weight:700;color:#424242;");
  box->addLayout(sheetRow(content,
                          {QStringLiteral("Name"), QStringLiteral("Mobile No"), QStringLiteral("Status"),
                           QStringLiteral("Overtime (Hrs)"), QStringLiteral("Permission (Hrs)")},
                          {head, head, head, head, head}));
  rows_ = new QVBoxLayout(addScrollPage(box, content));
  rows_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(content);
  column->addWidget(stack_, 1);
  // Comes last because the load switches the stack at once and later fills dateLabel_ and rows_.
  loadData();
}

void StoreAttendanceScreen::setSelectedDate(const QDate& day) {
  selected_ = day;
  loadData();
}

// Loads the sheet of selected_ and shows it. The day and the kind of pull are fixed before the
// wait, as both members can change during it. Stepping from the 5th to the 6th in mid-load makes
// the 5th's result end early; loading_ stays true and the loading page stays up until the 6th
// arrives.
QCoro::Task<void> StoreAttendanceScreen::loadData() {
  QPointer<StoreAttendanceScreen> self(this);
  loading_ = true;
  stack_->setCurrentIndex(0);
  const QDate day = selected_;
  const DailyAttendance::Pull pull = historyPulled_ ? DailyAttendance::Pull::DayOnly : DailyAttendance::Pull::History;
  // Named first: GCC 12 has ended a task made among a co_await's call arguments too early.
  auto load = StoreAttendanceDay::load(ref_.readShared(apiClientProvider), day, pull);
  auto sheet = co_await staff_ui::loadOrLog(std::move(load), QStringLiteral("Error loading store attendance: "));
  // Noted before the check on the day: a history that came in counts even if its day has been
  // stepped past. A load that failed or did not pull leaves the flag off, so the next one asks for
  // the history again.
  if (self && pull == DailyAttendance::Pull::History && sheet && sheet->pulled) self->historyPulled_ = true;
  // A day stepped past meanwhile: its own load shows it.
  if (!self || self->selected_ != day) co_return;
  // Without a result the sheet becomes empty, so the rows of the day before cannot stand under the
  // new date.
  sheet_ = sheet ? std::move(*sheet) : StoreAttendanceDay{};
  loading_ = false;
  rebuild();
  stack_->setCurrentIndex(1);
  // Emitted last: a waiting export goes on from here and needs the new sheet_ and a cleared
  // loading_.
  emit loaded();
}

void StoreAttendanceScreen::rebuild() {
  dateLabel_->setText(QStringLiteral("\U0001F4C5 ") + shown_dates::longDay(selected_));
  staff_ui::clearLayout(rows_, true);
  for (const Staff& s : sheet_.staff) {
    const std::optional<Attendance> r = sheet_.record(s);
    const QString status = StoreAttendanceDay::statusLabel(r);
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("sheetLine"));
    line->setStyleSheet(QStringLiteral("#sheetLine{border-bottom:1px solid #EEEEEE;}"));
    // A member without a record gets the colour of an absent one. The empty styles stand for name
    // and phone; the two hours cells have none listed and fall back to empty as well.
    auto* row = sheetRow(line,
                         {s.name, s.phone.isEmpty() ? QStringLiteral("-") : s.phone, status,
                          StoreAttendanceDay::hoursCell(r, true), StoreAttendanceDay::hoursCell(r, false)},
                         {QString(), QString(), QStringLiteral("font-weight:700;color:%1;").arg(Attendance::styleOf(r ? r->status : Attendance::kAbsent).colour)});
    row->setContentsMargins(0, 8, 0, 8);
    line->setLayout(row);
    rows_->addWidget(line);
  }
  rows_->addStretch();
}

// Waits for a running load if there is one, then makes the file from sheet_ and offers it for
// download. Success and failure are both told in a snack bar.
QCoro::Task<void> StoreAttendanceScreen::exportToExcel() {
  if (exporting_) co_return;
  QPointer<StoreAttendanceScreen> self(this);
  exporting_ = true;
  exportButton_->setEnabled(false);
  // The file is of the day shown once it is loaded, never of the day before;
  // a load that takes its time says so rather than leaving the press unanswered.
  if (loading_)
    SnackBar::show(this, QStringLiteral("Waiting for the day to load before exporting..."), SnackBar::Kind::Info, 4000);
  while (self && loading_) co_await qCoro(this, &StoreAttendanceScreen::loaded);
  // The wait is a loop because another day may be chosen meanwhile and set loading_ again. Its
  // test looks at self before loading_, as the member is gone with the screen.
  if (!self) co_return;
  // Nothing below waits, so no second press can come between this release and the end of the
  // export.
  exporting_ = false;
  exportButton_->setEnabled(true);
  // The name is taken after the wait, so it carries the same day as the sheet being written.
  const QString name = StoreAttendanceDay::exportFileName(selected_);
  try {
    const QByteArray bytes = sheet_.exportXlsx();
    if (bytes.isEmpty()) {
      SnackBar::show(this, QStringLiteral("No file was made: the sheet could not be written"), SnackBar::Kind::Error,
                     4000);
      co_return;
    }
    downloadFileBytes(name, bytes);
    SnackBar::show(this, QStringLiteral("Exported ") + name + QStringLiteral(" successfully"), SnackBar::Kind::Success, 4000);
  } catch (const std::exception& e) {
    SnackBar::show(this, QStringLiteral("Error exporting: ") + QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
  }
}

}  // namespace tallimor
