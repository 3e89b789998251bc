/*
 * Shows the staff's attendance for one day and lets it be marked, given hours or notes, and saved.
 * loadData() fills day_ for the selected day, the card buttons and dialogs change day_ in memory,
 * and rebuild() draws the whole page again from it. Nothing is sent until saveAllAndSync() merges
 * the changes over a fresh reading of the day, stores them and loads the day again. Both of these
 * wait on the network, so the screen can be closed or, in a load, moved to another day in between,
 * and they test for that before touching it.
 */
#include "features/staff/screens/attendance_management_screen.h"
#include "core/widgets/shown_texts.h"

#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/utils/pref_queue.h"
#include "core/utils/shown_dates.h"
#include "core/utils/typed_amount.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/snack_bar.h"
#include "core/network/not_delivered.h"
#include "core/widgets/not_delivered_panel.h"
#include "features/staff/providers/staff_sync_steps.h"
#include "features/staff/screens/add_staff_screen.h"
#include "features/staff/screens/attendance_details_screen.h"
#include "features/staff/widgets/staff_ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

using staff_ui::label;

QString dayLabel(const QDate& d) { return shown_dates::longDay(d); }

}  // namespace

// The order matters at the end: loadData() uses the stack, save button and busy ring at once and
// the label, summary and list once it has its answer, so all of them must exist before it is
// called.
AttendanceManagementScreen::AttendanceManagementScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), selected_(Clock::instance().now().date()) {
  setObjectName(QStringLiteral("AttendanceManagementScreen"));
  const auto [column, bar] = screenFrame(this, QStringLiteral("ATTENDANCE MANAGEMENT"), [this] { nav_.pop(); });
  bar->titleLabel()->setAlignment(Qt::AlignCenter);
  save_ = new QPushButton(QStringLiteral("\U0001F4BE Save"), bar);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;font-weight:700;font-size:15px;color:#5E35B1;}"));
  // The returned task is dropped on purpose: a QCoro task starts when called and runs on to its
  // end without being awaited.
  connect(save_, &QPushButton::clicked, this, [this] { saveAllAndSync(); });
  busy_ = new BusyRing(20, bar);
  bar->addAction(save_);
  bar->addAction(busy_);

  notDelivered_ = new NotDeliveredPanel({QStringLiteral("attendance")}, &sendStaffChangeAgain, this);
  // Once a refused change has been sent again from the panel, the attendance step of the sync is
  // run, without waiting for a press of Save.
  connect(notDelivered_, &NotDeliveredPanel::sentAgain, this,
          [this] { ref_.read(syncServiceProvider).runStep(attendance::kPendingAttendance); });
  column->addWidget(notDelivered_);

  stack_ = loadingStack(this, 36);
  auto* content = new QWidget(stack_);
  auto* contentBox = new QVBoxLayout(content);
  contentBox->setContentsMargins(16, 10, 16, 0);
  contentBox->setSpacing(10);

  auto* dayButton = new TappableLabel(content);
  dayButton->setObjectName(QStringLiteral("dayLabel"));
  dayButton->setStyleSheet(QStringLiteral("font-weight:700;font-size:15px;"));
  dayLabel_ = dayButton;
  // The stepper gets callbacks, not a fixed day, so it can ask for selected_ as it is at that
  // moment. A new day goes through setSelectedDate() and is therefore loaded too.
  contentBox->addLayout(staff_ui::dayStepper(
      content, dayButton, [this] { return selected_; }, [this](QDate day) { setSelectedDate(day); }));

  summary_ = new QWidget(content);
  summary_->setObjectName(QStringLiteral("summary"));
  summary_->setStyleSheet(QStringLiteral("#summary{background:#F3E5F5;border-radius:10px;}"));
  new QHBoxLayout(summary_);
  contentBox->addWidget(summary_);

  list_ = new QVBoxLayout(addScrollPage(contentBox, content));
  list_->setContentsMargins(0, 0, 0, 16);
  list_->setSpacing(8);
  stack_->addWidget(content);
  column->addWidget(stack_, 1);

  loadData();
}

// selected_ has to change before the load starts, because loadData() copies it and uses the copy
// to recognise a late answer.
void AttendanceManagementScreen::setSelectedDate(const QDate& day) {
  selected_ = day;
  loadData();
}

void AttendanceManagementScreen::moveDay(int days) { setSelectedDate(selected_.addDays(days)); }

// Loads the selected day and shows it. Several calls can be under way when the user steps quickly
// through the days; the copy of the day taken before the wait lets an answer for a day no longer
// selected be dropped.
QCoro::Task<void> AttendanceManagementScreen::loadData() {
  QPointer<AttendanceManagementScreen> self(this);
  loading_ = true;
  stack_->setCurrentIndex(0);
  // Save stays hidden until the load ends, so the sheet can't be saved while it is about to be
  // replaced.
  save_->hide();
  busy_->show();
  const QDate day = selected_;
  try {
    // The history is asked for until one load has brought it; after that a change of day pulls
    // just that day.
    const DailyAttendance::Pull pull = historyPulled_ ? DailyAttendance::Pull::DayOnly : DailyAttendance::Pull::History;
    const DailyAttendance::Loaded loaded = co_await DailyAttendance::load(ref_.readShared(apiClientProvider), day, pull);
    // Noted before the check for a late answer: the history has arrived even if the user has moved
    // on to another day, and needn't be pulled again.
    if (self && pull == DailyAttendance::Pull::History && loaded.pulled) self->historyPulled_ = true;
    // A day stepped past meanwhile: its own load shows it, not this older answer.
    if (!self || self->selected_ != day) co_return;
    // A failed pull is no failed load: the dialog tells of it, and the records that came with the
    // answer are still put on the sheet.
    if (loaded.pullError) {
      qDebug().noquote() << QStringLiteral("Failed to fetch attendance from server: ") + *loaded.pullError;
      showSyncError(*loaded.pullError);
    }
    day_.reset(day, loaded);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Error loading attendance: ") + QString::fromUtf8(e.what());
    // The same test as above, since an error can also arrive late. Without it, a failed load of
    // Monday would take away the busy ring while Tuesday is still loading, or touch a deleted
    // screen.
    if (!self || self->selected_ != day) co_return;
  }
  loading_ = false;
  busy_->hide();
  save_->show();
  // Drawn before the stack is switched, so the page doesn't appear with the previous contents.
  rebuild();
  stack_->setCurrentIndex(1);
}

// open() returns at once, so loadData() goes on and fills the page behind the dialog. The dialog
// deletes itself when closed.
void AttendanceManagementScreen::showSyncError(const QString& error) {
  auto* dialog = new AppDialog(this, QStringLiteral("Sync Error"));
  dialog->setObjectName(QStringLiteral("syncErrorDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* text = new QPlainTextEdit(QStringLiteral("Error: ") + error + QStringLiteral("\nStack: "), dialog);
  text->setReadOnly(true);
  text->setMinimumSize(360, 140);
  dialog->setBody(text);
  dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  dialog->open();
}

void AttendanceManagementScreen::rebuild() {
  const QDate today = Clock::instance().now().date();
  // Today is named and dated: "Today" alone does not say which day is marked.
  dayLabel_->setText(selected_ == today ? shownText(QStringLiteral("\U0001F4C5 Today, %1"), {dayLabel(selected_)})
                                        : dayLabel(selected_));
  const DailyAttendance::Summary s = day_.summary();
  staff_ui::showTally(summary_, s.fullDay, s.absent, s.undertime, s.overtime);
  // These two figures are added after the shared tally, so they stand to the right of it in a
  // left-to-right layout. Hours are shown with one decimal: 8 becomes 8.0.
  summary_->layout()->addWidget(staff_ui::figure(QStringLiteral("Not marked"), QString::number(s.notMarked), summary_,
                                                 QStringLiteral("notMarkedCount")));
  summary_->layout()->addWidget(
      staff_ui::figure(QStringLiteral("Hours"), QString::number(s.hours, 'f', 1), summary_, QStringLiteral("hoursTotal")));

  // rebuild() is also reached from the mark box and the arrow of a card, so the cards cleared here
  // can include the one whose click is still being handled.
  staff_ui::clearLayout(list_, true);
  for (const Staff& m : day_.members()) list_->addWidget(buildCard(m));
  list_->addStretch();
}

// Builds one card as a picture of day_ at this moment; a later change shows only after rebuild().
// The button handlers hold their own copy of the member, because they run long after the loop that
// passed the reference. The card has no parent yet and gets one when rebuild() adds it to the
// list.
QWidget* AttendanceManagementScreen::buildCard(const Staff& member) {
  const std::optional<Attendance> record = day_.record(member);
  // No record and any status other than full day both leave the box empty.
  const bool full = record && record->status == Attendance::kFullDay;
  auto* card = new Card;
  card->setObjectName(QStringLiteral("attendanceCard"));
  card->setProperty("staffName", member.name);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(12, 10, 12, 10);
  auto* row = new QHBoxLayout;
  auto* box = new QPushButton(full ? QStringLiteral("\u2714") : QString(), card);
  box->setObjectName(QStringLiteral("markBox"));
  box->setFixedSize(48, 48);
  box->setStyleSheet(full ? QStringLiteral("QPushButton{background:#5E35B1;color:white;border:2px solid #5E35B1;"
                                           "border-radius:6px;font-size:22px;}")
                          : QStringLiteral("QPushButton{background:white;border:2px solid #BDBDBD;border-radius:6px;}"));
  connect(box, &QPushButton::clicked, this, [this, member] { toggle(member); });
  row->addWidget(box);
  auto* text = new QVBoxLayout;
  text->addWidget(label(member.name + QStringLiteral(" - ") + (member.email.isEmpty() ? member.phone : member.email),
                        QStringLiteral("font-weight:700;"), card, QStringLiteral("memberLine")));
  text->addWidget(label(day_.stateText(member), QStringLiteral("color:#9E9E9E;font-size:11px;"), card,
                        QStringLiteral("recordState")));
  // A holiday or leave shows an empty box just like an unmarked day, so this line tells them
  // apart.
  if (record && (record->status == Attendance::kHoliday || record->status == Attendance::kLeave)) {
    text->addWidget(label(QStringLiteral("marked by admin (") +
                              (record->status == Attendance::kHoliday ? QStringLiteral("Holiday") : QStringLiteral("Leave")) +
                              QStringLiteral(")"),
                          QStringLiteral("color:#757575;font-size:12px;"), card, QStringLiteral("adminMark")));
  }
  row->addLayout(text, 1);
  const bool open = expanded_.contains(member.id);
  auto* arrow = new QToolButton(card);
  arrow->setObjectName(QStringLiteral("expandButton"));
  arrow->setText(open ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"));
  // The open state is fixed when the card is built. That holds because setExpanded() rebuilds the
  // cards, giving the next arrow the new state.
  connect(arrow, &QToolButton::clicked, this, [this, member, open] { setExpanded(member, !open); });
  row->addWidget(arrow);
  col->addLayout(row);
  if (open) {
    auto* line = new QFrame(card);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#EEEEEE;"));
    col->addWidget(line);
    auto* buttons = new QHBoxLayout;
    auto* under = staff_ui::smallButton(QStringLiteral("\u2191 Undertime"), QStringLiteral("#EF6C00"), true, card,
                                        QStringLiteral("undertimeButton"));
    auto* over = staff_ui::smallButton(QStringLiteral("\u2191 Overtime"), QStringLiteral("#2E7D32"), true, card,
                                       QStringLiteral("overtimeButton"));
    auto* details = staff_ui::smallButton(QStringLiteral("Details"), QStringLiteral("#5E35B1"), true, card,
                                          QStringLiteral("detailsButton"));
    auto* notes = staff_ui::smallButton(QStringLiteral("Notes"), QStringLiteral("#00ACC1"), true, card,
                                        QStringLiteral("notesButton"));
    connect(under, &QPushButton::clicked, this,
            [this, member] { showHoursDialog(member, DailyAttendance::HoursKind::Undertime); });
    connect(over, &QPushButton::clicked, this,
            [this, member] { showHoursDialog(member, DailyAttendance::HoursKind::Overtime); });
    connect(details, &QPushButton::clicked, this, [this, member] {
      nav_.push([this, member](Navigator& n) -> QWidget* { return new AttendanceDetailsScreen(ref_, n, member); });
    });
    connect(notes, &QPushButton::clicked, this, [this, member] { showNotesDialog(member); });
    for (QPushButton* b : {under, over, details, notes}) buttons->addWidget(b);
    col->addLayout(buttons);
  }
  return card;
}

// Changes the sheet in memory; the mark is stored and sent by saveAllAndSync().
void AttendanceManagementScreen::toggle(const Staff& member) {
  day_.toggle(member);
  rebuild();
}

// Open cards are remembered by member id, apart from the day's records, so they stay open through
// a rebuild and a change of day.
void AttendanceManagementScreen::setExpanded(const Staff& member, bool expanded) {
  if (expanded) expanded_.insert(member.id);
  else expanded_.remove(member.id);
  rebuild();
}

// Returns a dialog that is already open, and which one depends on the member: the hours entry, or
// a notice leading to the staff form when salary or shift is missing.
AppDialog* AttendanceManagementScreen::showHoursDialog(const Staff& member, DailyAttendance::HoursKind kind) {
  const QString kindText =
      kind == DailyAttendance::HoursKind::Undertime ? QStringLiteral("Undertime") : QStringLiteral("Overtime");
  // Both values must be above 0. A salary of 9000 with a shift of 0 leads to the notice. Written
  // as "not above 0", the test also catches a value that is not a number.
  if (!(member.salaryAmount > 0) || !(member.shiftHours > 0)) {
    auto* dialog = new AppDialog(this, QStringLiteral("\u2639 Staff salary and day shift missing"),
                                 QStringLiteral("We need day salary and shift details to calculate over time and under time."));
    dialog->setObjectName(QStringLiteral("missingDetailsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    AppButton* enter = dialog->addButton(QStringLiteral("Enter Details"), QDialog::Accepted, true);
    enter->setObjectName(QStringLiteral("enterDetails"));
    connect(dialog, &QDialog::accepted, this, staff_ui::detached([this, member]() -> QCoro::Task<void> {
      QPointer<AttendanceManagementScreen> self(this);
      // Built outside the awaited expression: GCC 12 destroys a temporary there twice.
      ScreenBuilder form = [this, member](Navigator& n) -> QWidget* { return new AddStaffScreen(ref_, n, member); };
      co_await nav_.pushForResult(std::move(form));
      // Loaded again whatever the form returned, so that the cards carry the salary and shift as
      // now stored; their handlers hold copies of the old member. The screen may have been closed
      // while the form was open.
      if (self) loadData();
    }));
    dialog->open();
    return dialog;
  }
  auto* dialog = new AppDialog(this, QStringLiteral("Enter ") + kindText + QStringLiteral(" Hours"));
  dialog->setObjectName(QStringLiteral("hoursDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* body = new QWidget(dialog);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* field = new QLineEdit(body);
  field->setObjectName(QStringLiteral("hoursField"));
  field->setPlaceholderText(QStringLiteral("Hours"));
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  column->addWidget(field);
  auto* error = FieldChecks::errorLine(body);
  column->addWidget(error);
  dialog->setBody(body);
  // Hours that are no number above 0 would leave the day unchanged while the
  // dialog closed as if they were taken.
  auto* checks = new FieldChecks(dialog);
  // An empty text means the field is accepted. The order gives the closest message: nothing typed
  // asks for the hours, unreadable text shows the reader's own error, and 0 asks for hours above
  // 0.
  checks->add(field, error, [field] {
    const TypedAmount typed = readTypedAmount(field->text(), QStringLiteral("the hours"));
    if (typed.empty) return QStringLiteral("Enter the hours");
    if (!typed.ok()) return typed.error;
    return typed.value() > 0 ? QString() : QStringLiteral("Enter the hours above 0");
  });
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* save = dialog->addCheckedButton(QStringLiteral("Save"), true);
  connect(save, &QPushButton::clicked, this, [this, dialog, checks, member, kind, field] {
    // setHours() is reached only when the field has passed its check. If either says no, the
    // dialog stays open with what was typed.
    if (!checks->check() || !day_.setHours(member, kind, field->text().trimmed())) return;
    dialog->accept();
    rebuild();
  });
  dialog->open();
  return dialog;
}

// Edits the notes and the holiday or leave mark together. The fields start from the member's
// record, or empty and unticked without one, and reach day_ only on Save.
AppDialog* AttendanceManagementScreen::showNotesDialog(const Staff& member) {
  const std::optional<Attendance> record = day_.record(member);
  auto* dialog = new AppDialog(this, QStringLiteral("Notes"));
  dialog->setObjectName(QStringLiteral("notesDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* body = new QWidget(dialog);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  auto* notes = new QLineEdit(record ? record->notes : QString(), body);
  notes->setObjectName(QStringLiteral("notesField"));
  notes->setPlaceholderText(QStringLiteral("Notes"));
  auto* holiday = new QCheckBox(QStringLiteral("Holiday"), body);
  holiday->setObjectName(QStringLiteral("holidayBox"));
  holiday->setChecked(record && record->status == Attendance::kHoliday);
  auto* leave = new QCheckBox(QStringLiteral("Leave"), body);
  leave->setObjectName(QStringLiteral("leaveBox"));
  leave->setChecked(record && record->status == Attendance::kLeave);
  // Ticking one box clears the other, while both may be off. With Leave ticked, ticking Holiday
  // unticks Leave; that sends toggled(false) to the second handler, which ignores it, so the two
  // don't call each other in a circle.
  connect(holiday, &QCheckBox::toggled, leave, [leave](bool on) {
    if (on) leave->setChecked(false);
  });
  connect(leave, &QCheckBox::toggled, holiday, [holiday](bool on) {
    if (on) holiday->setChecked(false);
  });
  col->addWidget(notes);
  col->addWidget(holiday);
  col->addWidget(leave);
  dialog->setBody(body);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Save"), QDialog::Accepted, true);
  // The fields can still be read here, because a dialog that deletes itself on close is deleted
  // later, from the event loop.
  connect(dialog, &QDialog::accepted, this, [this, member, notes, holiday, leave] {
    day_.saveNotes(member, notes->text(), holiday->isChecked(), leave->isChecked());
    rebuild();
  });
  dialog->open();
  return dialog;
}

// Reads the day again, puts the changes over it, stores and sends them, then reports how it went
// and reloads. After the first wait the work goes on even if the screen is closed, using the local
// copies; just the panel, the messages and the reload need the screen.
QCoro::Task<void> AttendanceManagementScreen::saveAllAndSync() {
  QPointer<AttendanceManagementScreen> self(this);
  loading_ = true;
  stack_->setCurrentIndex(0);
  save_->hide();
  busy_->show();
  // The sheet as it stands at the press: the screen may be gone after a wait.
  const DailyAttendance sheet = day_;
  // Both are fetched before the first wait, because ref_ is a member and can't be used once the
  // screen is deleted.
  SyncService* sync = &ref_.read(syncServiceProvider);
  const auto api = ref_.readShared(apiClientProvider);
  try {
    // The day read again, so only what was changed here goes over what another
    // till saved since the load; without the back end, over this till's copy.
    const DailyAttendance::Loaded now = co_await DailyAttendance::load(api, sheet.day(), DailyAttendance::Pull::DayOnly);
    const QList<Attendance> saved = sheet.changesOver(now.records);
    // Not read, the day is this till's copy: each mark carries what was
    // changed here and goes over the back end's day once that can be read.
    // Named first: GCC 12 destroys the result of a ?: in a co_await's statement twice.
    const QHash<qint64, QStringList> overUnread = now.pulled ? QHash<qint64, QStringList>{} : sheet.changedFields();
    co_await DailyAttendance::save(saved, sync, overUnread);
    // Synced only when the back end took every mark; else they wait here, or
    // were refused with its words.
    const bool waiting = !pref_queue::read(attendance::kPendingAttendance).value_or(QJsonArray{}).isEmpty();
    QString refused;
    // Finds out whether a refusal belongs to this save. The write key is taken out of a copy of
    // the refused body, which is then compared with the marks as merged and as they stood on the
    // sheet. Refusals that match neither are left to the panel, and with several matches the last
    // reason is shown.
    for (const NotDelivered& e : not_delivered::all(QStringLiteral("attendance"))) {
      QJsonObject mark = e.body;
      write_key::take(mark);
      for (const QList<Attendance>& marks : {saved, sheet.records()})
        for (const Attendance& a : marks)
          if (mark == a.toJson()) refused = e.reason;
    }
    if (self) notDelivered_->refresh();
    // One message at most, the most serious first: a refusal hides the fact that other marks are
    // waiting. If the day couldn't be read but nothing was changed here, the waiting queue holds
    // other marks, and the plain "will sync when online" is shown.
    if (self && !refused.isEmpty())
      SnackBar::show(this, QStringLiteral("Not saved by the server: ") + refused, SnackBar::Kind::Error, 5000);
    else if (self && waiting && !now.pulled && !saved.isEmpty())
      SnackBar::show(this, QStringLiteral("Saved on this device. The day could not be read: your changes go once it can be."),
                     SnackBar::Kind::Info, 4000);
    else if (self && waiting)
      SnackBar::show(this, QStringLiteral("Saved on this device; will sync when online."), SnackBar::Kind::Info, 4000);
    else if (self)
      SnackBar::show(this, QStringLiteral("Attendance saved and synced successfully!"), SnackBar::Kind::Success, 4000);
  } catch (const std::exception& e) {
    if (self)
      SnackBar::show(this, QStringLiteral("Error saving: ") + QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
  }
  // Runs after an error as well: the busy ring and hidden Save button set above are put back by
  // loadData(), not here.
  if (self) loadData();
}

}  // namespace tallimor
