/*
 * Shows one staff member's payroll for one month: day counts, a coloured calendar, the payslip
 * lines, and dialogs that change a day, add or clear adjustments, mark days for all staff or make
 * a salary slip. The data flows one way: fetchData loads the month of focused_ into month_, and
 * rebuild draws the header, counts, calendar and salary box from it. The dialogs do not touch
 * month_; they store through the payroll functions and then call fetchData, so the page shows what
 * was stored. Much of the work runs in coroutines that can outlive the screen or its dialogs, so
 * they hold QPointers and test them after a wait before using members. loading_ and the signal
 * loaded tie the loads to generateSlip, which waits for the figures to be in.
 */
#include "features/staff/screens/payroll_details_screen.h"

#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/json_read.h"
#include "core/utils/paise.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/card.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/staff/widgets/attendance_calendar.h"
#include "features/staff/widgets/staff_ui.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextCharFormat>
#include <QToolButton>
#include <QCoro/QCoroSignal>
#include <QVBoxLayout>

namespace tallimor {
namespace {

using staff_ui::label;

// The order here is the order of the chips in the day popup. The list also decides whether a
// stored status has a chip of its own; one that is not in it opens the popup on "present".
const QStringList kDayStatuses{QStringLiteral("present"), QStringLiteral("absent"), QStringLiteral("week_off"),
                               QStringLiteral("leave"), QStringLiteral("holiday")};

// Chips and count cards both take their words from here, so a status reads the same in the popup
// and on the page.
QString chipLabel(const QString& status) { return Attendance::styleOf(status).label; }

// A row of checkable chips; `chosen` follows the checked one.
QWidget* chips(const QStringList& statuses, QString* chosen, QWidget* parent) {
  // `chosen` is written on later clicks, so it must live as long as the row. Callers keep it on
  // the heap and delete it when their dialog is destroyed.
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  auto* group = new QButtonGroup(w);
  for (const QString& s : statuses) {
    auto* chip = new QPushButton(chipLabel(s), w);
    chip->setObjectName(QStringLiteral("chip_") + s);
    chip->setCheckable(true);
    // If *chosen names none of the statuses, no chip starts out checked; callers pass a value that
    // is in the list.
    chip->setChecked(s == *chosen);
    chip->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#424242;border:1px solid #BDBDBD;border-radius:14px;padding:4px 10px;}"
                                       "QPushButton:checked{background:#EDE7F6;border-color:#5E35B1;color:#5E35B1;"
                                       "font-weight:700;}"));
    group->addButton(chip);
    // clicked comes from a press and not from setChecked, so building the row never writes to
    // *chosen.
    QObject::connect(chip, &QPushButton::clicked, w, [chosen, s] { *chosen = s; });
    row->addWidget(chip);
  }
  // In an exclusive group a press on the checked chip cannot uncheck it, so one choice stays in
  // place once it is made.
  group->setExclusive(true);
  return w;
}

// Blanks around the typed text are cut first, then it goes through the JSON number reader as a
// string value.
double parsed(const QString& text) { return json::readReal(QJsonValue(text.trimmed()), 0.0); }

}  // namespace

// Builds the parts that stay for the life of the screen; rebuild fills the header, counts and
// salary box again and again. `ref` and `nav` are kept as references and must outlive the screen.
// Of `month` only the date is kept.
PayrollDetailsScreen::PayrollDetailsScreen(ProviderContainer& ref, Navigator& nav, Staff staff, QDateTime month,
                                           QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), staff_(std::move(staff)), focused_(month.date()) {
  setObjectName(QStringLiteral("PayrollDetailsScreen"));
  QVBoxLayout* column = screenFrame(this, shownText(QStringLiteral("%1 - Payroll"), {staff_.name}), [this] { nav_.pop(); }).column;

  // fetchData switches this stack by index: 0 while loading, 1 for the scrolling page added
  // further down. Adding another page before that one would shift the numbers.
  stack_ = loadingStack(this, 36);
  auto* scroll = new QScrollArea(stack_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(16, 12, 16, 16);
  box->setSpacing(12);
  scroll->setWidget(page);

  auto* headerCard = new Card(page);
  auto* headerRow = new QHBoxLayout(headerCard);
  headerRow->setContentsMargins(14, 12, 14, 12);
  auto* avatar = label(QStringLiteral("\U0001F464"), QStringLiteral("font-size:28px;"), headerCard);
  headerRow->addWidget(avatar);
  header_ = label({}, QString(), headerCard, QStringLiteral("header"));
  // The text is HTML put together in rebuild, which escapes the name, ID and designation. Without
  // that a "<" in a name would be read as the start of a tag.
  header_->setTextFormat(Qt::RichText);
  headerRow->addWidget(header_, 1);
  box->addWidget(headerCard);

  auto* overview = new QHBoxLayout;
  overview->addWidget(label(QStringLiteral("Attendance Overview"), QStringLiteral("font-weight:700;font-size:15px;"), page));
  overview->addStretch();
  auto* settings = new QToolButton(page);
  settings->setObjectName(QStringLiteral("calendarSettings"));
  settings->setText(QStringLiteral("\u2699"));
  settings->setStyleSheet(QStringLiteral("font-size:20px;border:none;"));
  settings->setAutoRaise(true);
  sizeForFinger(settings);
  connect(settings, &QToolButton::clicked, this, [this] { showGlobalSettings(); });
  overview->addWidget(settings);
  box->addLayout(overview);

  counts_ = new QWidget(page);
  // The layout installs itself on counts_, which then owns it. rebuild casts counts_->layout()
  // back to QHBoxLayout without a check, so the type here must not change alone.
  new QHBoxLayout(counts_);
  counts_->layout()->setContentsMargins(0, 0, 0, 0);
  box->addWidget(counts_);

  calendar_ = new AttendanceCalendar(page);
  calendar_->setObjectName(QStringLiteral("payrollCalendar"));
  calendar_->setToday(Clock::instance().now().date());
  calendar_->setSelectedDate(focused_);
  // The guard stops a loop: rebuild turns the page itself, and that emits this signal again, but
  // focused_ already names the month by then. A real turn of the page from 15 March to April sets
  // focused_ to 1 April and starts a load.
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this](int year, int m) {
    if (year == focused_.year() && m == focused_.month()) return;
    setFocusedMonth(QDate(year, m, 1));
  });
  // A pressed day becomes focused_ without a load; the popup reads what month_ already holds for
  // it.
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate day) {
    focused_ = day;
    showDayPopup(day);
  });
  box->addWidget(calendar_);

  auto* salaryCard = new Card(page);
  salaryCard->setObjectName(QStringLiteral("salaryCard"));
  salary_ = new QVBoxLayout(salaryCard);
  salary_->setContentsMargins(14, 12, 14, 12);
  box->addWidget(salaryCard);
  box->addStretch();

  stack_->addWidget(scroll);
  column->addWidget(stack_, 1);
  // The currency is written into the labels when they are made, so a changed setting needs new
  // labels but no new load.
  connect(&ref_.read(generalSettingsProvider), &GeneralSettingsNotifier::changed, this, [this] { rebuild(); });
  // This first pass runs with month_ still empty, so the header and the count cards exist before
  // the load started next has an answer.
  rebuild();
  fetchData();
}

// The currency is read on each call and stands directly before the amount. Callers put "+ " or "-
// " in front of the whole, so the sign comes before the currency.
QString PayrollDetailsScreen::money(double v) const {
  return ref_.read(generalSettingsProvider).state().currency + moneyText(v);
}

// focused_ must be set first, because fetchData reads it as it starts. The task is not awaited;
// the load shows its own result.
void PayrollDetailsScreen::setFocusedMonth(const QDate& day) {
  focused_ = day;
  fetchData();
}

// Loads the focused month and shows it, with the busy page up meanwhile. Calls may overlap: each
// takes a number from loads_, and only the one holding the latest number may change the page.
QCoro::Task<void> PayrollDetailsScreen::fetchData() {
  // Turns null if the screen is deleted during the wait. The coroutine still resumes then, so no
  // member may be touched before this is tested.
  QPointer<PayrollDetailsScreen> self(this);
  loading_ = true;
  stack_->setCurrentIndex(0);
  // Another month chosen meanwhile starts its own load, which shows it.
  const int load = ++loads_;
  try {
    PayrollMonth m = co_await payroll::loadMonth(staff_, focused_);
    // With March loading as number 1 and April then started as number 2, March's answer finds
    // loads_ at 2 and is dropped, whichever comes in first. `self` is tested first because reading
    // loads_ needs a living screen.
    if (!self || self->loads_ != load) co_return;
    // Copied before the move below, which leaves `m` with nothing to rely on. The header is drawn
    // from staff_, so it follows the freshly loaded member.
    staff_ = m.staff;
    month_ = std::move(m);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Error loading payroll data: ") + QString::fromUtf8(e.what());
    if (!self || self->loads_ != load) co_return;
    month_.reset();  // an earlier month's figures are not this month's
  }
  // A failed load comes through here too, so the busy page goes away and the screen shows zero
  // counts without payslip lines.
  loading_ = false;
  rebuild();
  stack_->setCurrentIndex(1);
  // Emitted last, when loading_ is false and month_ is settled, because generateSlip resumes on it
  // and reads both. It follows failed loads as well, so it does not promise a month.
  emit loaded();
}

// Draws everything that depends on month_, staff_, focused_ or the currency. It runs after each
// load that counts and after a change of settings, so it must clear its earlier widgets before
// adding new ones.
void PayrollDetailsScreen::rebuild() {
  // With no month loaded, a default PayrollMonth stands in, so the count cards need no case of
  // their own. The salary box tests month_ itself.
  const PayrollMonth shown = month_.value_or(PayrollMonth{});
  // Only exactly 1 takes the singular form: 1 gives "%1 Day", while 0.5 and 0 give "%1 Days".
  const double working = shown.present;
  // One text of several lines: each line's words are looked up on their own.
  header_->setText(QStringLiteral("<b style='font-size:16px'>%1</b><br><span style='color:#616161'>%2"
                                  "</span><br><span style='color:#616161'>%3</span>"
                                  "<div align='right'>%4<br><b style='font-size:20px'>%5</b><br>"
                                  "<span style='color:#616161'>%6 - %7</span></div>")
                       .arg(staff_.name.toHtmlEscaped(),
                            shownText(QStringLiteral("Employee ID: %1"), {staff_.id}).toHtmlEscaped(),
                            shownText(QStringLiteral("Designation: %1"), {staff_.role}).toHtmlEscaped(),
                            shownText(QStringLiteral("Working Days")),
                            shownText(working == 1 ? QStringLiteral("%1 Day") : QStringLiteral("%1 Days"),
                                      {QString::number(working)}),
                            shown_dates::shortDay(QDate(focused_.year(), focused_.month(), 1)),
                            shown_dates::longDay(QDate(focused_.year(), focused_.month(), focused_.daysInMonth()))));

  auto* countRow = static_cast<QHBoxLayout*>(counts_->layout());
  // Without this, each rebuild would put five more cards beside the old ones.
  staff_ui::clearLayout(countRow);
  // All counts go in as double so that one loop serves them. The whole-number ones are converted;
  // present and absent can carry fractions.
  const QList<QPair<QString, double>> counts{{QStringLiteral("present"), shown.present},
                                             {QStringLiteral("absent"), shown.absent},
                                             {QStringLiteral("week_off"), double(shown.weekOff)},
                                             {QStringLiteral("leave"), double(shown.leave)},
                                             {QStringLiteral("holiday"), double(shown.holiday)}};
  for (const auto& [status, n] : counts) {
    const QString colour = AttendanceCalendar::statusColour(status).name();
    auto* card = new QFrame(counts_);
    card->setObjectName(QStringLiteral("count_") + status);
    // The rule names the card's object, such as #count_present, because labels inside it would
    // otherwise take on the same border and background.
    card->setStyleSheet(QStringLiteral("#count_%1{border:1px solid %2;border-radius:8px;background:white;}").arg(status, colour));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(6, 6, 6, 6);
    // The dot keys the card to the calendar's colour; the word is read in the
    // page's text colour, as some marks' colours are too light to read on white.
    auto* name = new QHBoxLayout;
    name->setSpacing(4);
    name->addStretch();
    name->addWidget(label(QStringLiteral("\u25CF"), QStringLiteral("color:%1;font-size:12px;").arg(colour), card));
    name->addWidget(label(chipLabel(status), QStringLiteral("color:#424242;font-size:12px;"), card));
    name->addStretch();
    col->addLayout(name);
    col->addWidget(label(QString::number(n), QStringLiteral("font-weight:700;font-size:18px;"), card, QStringLiteral("count")),
                   0, Qt::AlignCenter);
    col->addWidget(label(QStringLiteral("Days"), QStringLiteral("color:#757575;font-size:11px;"), card), 0, Qt::AlignCenter);
    countRow->addWidget(card, 1);
  }
  // Unmarked days and missing hours are said on the card, never shown as absence.
  QStringList gaps;
  if (shown.notMarked > 0) gaps << shownText(QStringLiteral("Not marked %1"), {QString::number(shown.notMarked)});
  // Missing hours matter only for a month paid by the hour; for others the note stays away even if
  // no hours are recorded.
  if (shown.hourly && !(shown.hoursRecorded > 0)) gaps << shownText(QStringLiteral("No hours recorded"));
  // Both notes share one label, a line each, so the row grows by one cell at most.
  if (!gaps.isEmpty())
    countRow->addWidget(label(gaps.join(QLatin1Char('\n')), QStringLiteral("color:#B84A00;font-weight:700;"), counts_,
                              QStringLiteral("payGaps")),
                        1);

  // The days are handed over before the page is turned, so the month turned to already has its
  // marks.
  calendar_->setDays(shown.days);
  if (calendar_->yearShown() != focused_.year() || calendar_->monthShown() != focused_.month())
    calendar_->setCurrentPage(focused_.year(), focused_.month());

  // takeAt hands each item to this loop, which must delete it. The widgets belong to the card and
  // not to the layout, so they are removed separately: hidden at once, since deleteLater leaves
  // them on the card until the event loop runs again.
  while (QLayoutItem* item = salary_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (item->layout()) {
      // Goes one level deep, which is enough for the rows built below: they hold widgets and
      // stretches directly. A layout nested inside a row would leave its widgets behind on the
      // card.
      while (QLayoutItem* inner = item->layout()->takeAt(0)) {
        if (QWidget* w = inner->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete inner;
      }
    }
    // For a row the item is the layout itself, so this deletes the row, by now empty.
    delete item;
  }
  // The card the layout was installed on; it becomes the parent of the new widgets.
  QWidget* card = salary_->parentWidget();
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(label(QStringLiteral("Salary Calculation"), QStringLiteral("font-weight:700;font-size:15px;"), card));
  titleRow->addStretch();
  auto* clear = staff_ui::smallButton(QStringLiteral("Clear Data"), QStringLiteral("#D32F2F"), true, card,
                                      QStringLiteral("clearData"));
  connect(clear, &QPushButton::clicked, this, [this] { askToClearData(); });
  titleRow->addWidget(clear);
  salary_->addLayout(titleRow);
  // Adds one row with the name on the left and the amount on the right. The object name goes to
  // the amount label, so several labels can share a name such as "earning".
  const auto line = [&](const QString& name, const QString& amount, const QString& style, const QString& objectName) {
    auto* row = new QHBoxLayout;
    row->addWidget(label(name, style, card));
    row->addStretch();
    row->addWidget(label(amount, style, card, objectName));
    salary_->addLayout(row);
  };
  const auto divider = [&] {
    auto* f = new QFrame(card);
    f->setFrameShape(QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color:#E0E0E0;"));
    salary_->addWidget(f);
  };
  // Without a month the box keeps its title, the adjustment links and the slip button, but shows
  // no amounts at all, not zeros.
  if (month_) {
    const PayslipResult& p = month_->payslip;
    for (const PayslipLine& l : p.earnings)
      line(l.name, QStringLiteral("+ ") + money(l.amount), QStringLiteral("color:#2E7D32;"), QStringLiteral("earning"));
    line(QStringLiteral("GROSS PAY"), money(p.grossPay), QStringLiteral("font-weight:700;"), QStringLiteral("grossPay"));
    divider();
    for (const PayslipLine& l : p.deductions)
      line(l.name, QStringLiteral("- ") + money(l.amount), QStringLiteral("color:#D32F2F;"), QStringLiteral("deduction"));
    divider();
    line(QStringLiteral("NET SALARY"), money(p.netPay), QStringLiteral("color:#1565C0;font-weight:700;font-size:16px;"),
         QStringLiteral("netSalary"));
    // The box appears only when the employer pays more than the gross. A gross of 20000 with a
    // cost of 22400 shows it; 20000 with 20000 does not.
    if (p.employerCost > p.grossPay) {
      auto* box = new QFrame(card);
      box->setObjectName(QStringLiteral("employerCosts"));
      box->setStyleSheet(QStringLiteral("#employerCosts{background:#F5F5F5;border-radius:8px;}"));
      auto* col = new QVBoxLayout(box);
      col->addWidget(label(QStringLiteral("EMPLOYER COSTS"), QStringLiteral("color:#616161;font-weight:700;"), box));
      // Like `line`, but its labels are children of `box`, so they go when the box is deleted on
      // the next rebuild.
      const auto boxLine = [&](const QString& name, const QString& amount) {
        auto* row = new QHBoxLayout;
        row->addWidget(label(name, QString(), box));
        row->addStretch();
        row->addWidget(label(amount, QString(), box));
        col->addLayout(row);
      };
      for (const PayslipLine& l : p.employerContributions) boxLine(l.name, money(l.amount));
      auto* f = new QFrame(box);
      f->setFrameShape(QFrame::HLine);
      col->addWidget(f);
      boxLine(QStringLiteral("Total Employer Cost"), money(p.employerCost));
      salary_->addWidget(box);
    }
  }
  auto* links = new QHBoxLayout;
  auto* add = new QPushButton(QStringLiteral("+ MANUAL ADDITION"), card);
  add->setObjectName(QStringLiteral("manualAddition"));
  add->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#2E7D32;font-weight:700;}"));
  auto* deduct = new QPushButton(QStringLiteral("- MANUAL DEDUCTION"), card);
  deduct->setObjectName(QStringLiteral("manualDeduction"));
  deduct->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#D32F2F;font-weight:700;}"));
  sizeForFinger(add);
  sizeForFinger(deduct);
  connect(add, &QPushButton::clicked, this, [this] { showAdjustmentDialog(payroll::kAddition); });
  connect(deduct, &QPushButton::clicked, this, [this] { showAdjustmentDialog(payroll::kDeduction); });
  links->addWidget(add);
  links->addStretch();
  links->addWidget(deduct);
  salary_->addLayout(links);
  auto* generate = new QPushButton(QStringLiteral("GENERATE SALARY SLIP"), card);
  generate->setObjectName(QStringLiteral("generateSlip"));
  generate->setMinimumHeight(44);
  generate->setStyleSheet(QStringLiteral("QPushButton{background:#2E7D32;color:white;font-weight:700;border-radius:8px;}"));
  connect(generate, &QPushButton::clicked, this, [this] { generateSlip(); });
  salary_->addWidget(generate);
}

// Opens the popup for one day and returns at once. Save compares the fields with what they showed
// at opening and passes the day as opened and as changed to payroll::changeDay.
AppDialog* PayrollDetailsScreen::showDayPopup(const QDate& day) {
  // The C locale keeps the digits plain whatever language is set, so the key matches those in
  // month_->days: 5 March 2024 becomes "2024-03-05".
  const QString key = QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
  // A day without a record starts from the defaults plus member and date; a stored one replaces
  // the whole record, notes included.
  Attendance record;
  record.staffId = staff_.idNumber();
  record.date = key;
  // Also false when no month is loaded, in which case the day is treated as unmarked.
  const bool stored = month_ && month_->days.contains(key);
  if (stored) record = month_->days.value(key);
  // On the heap because the chips write to it and Save reads it after this function has returned.
  // It is deleted with the dialog.
  auto* chosen = new QString(record.status.toLower());
  if (!kDayStatuses.contains(*chosen)) *chosen = QStringLiteral("present");
  // A status the chips do not name (a full or half day) shows as "Present",
  // and stays what it is unless another chip is chosen.
  const QString openedChip = *chosen;

  auto* dialog = new AppDialog(this, shown_dates::longDay(day));
  dialog->setObjectName(QStringLiteral("dayPopup"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QObject::destroyed, [chosen] { delete chosen; });
  auto* body = new QWidget(dialog);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(label(QStringLiteral("Status"), QStringLiteral("font-weight:700;"), body));
  col->addWidget(chips(kDayStatuses, chosen, body));
  // A value of 0 opens as an empty field rather than as "0".
  const auto hoursField = [&](const QString& caption, double value, const QString& name) {
    col->addWidget(label(caption, QString(), body));
    auto* e = new QLineEdit(value > 0 ? staff_ui::plainNumber(value) : QString(), body);
    e->setObjectName(name);
    e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    col->addWidget(e);
    return e;
  };
  QLineEdit* overtime = hoursField(QStringLiteral("Overtime (Hours)"), record.overtimeHours, QStringLiteral("overtimeField"));
  QLineEdit* permission =
      hoursField(QStringLiteral("Permission (Hours)"), record.undertimeHours, QStringLiteral("permissionField"));
  dialog->setBody(body);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  // Save does not end the popup by itself: guard->accept() does, after the change has gone
  // through.
  AppButton* save = dialog->addCheckedButton(QStringLiteral("Save"), true);
  QPointer<AppDialog> guard(dialog);
  // The texts as first shown. Save parses a field only if its text differs, so an untouched value
  // keeps its stored number and is not read back from its display form.
  const QString overShown = overtime->text(), underShown = permission->text();
  connect(save, &QPushButton::clicked, this, staff_ui::detached([=, this]() -> QCoro::Task<void> {
    QPointer<PayrollDetailsScreen> self(this);
    // What the popup shows of the day, with what was changed in it; the notes
    // it does not show stay as stored.
    Attendance shown = record;
    // Pressing the chip that was checked at opening counts as no change. A half day opened on
    // "Present" therefore stays a half day even if "Present" is pressed.
    if (*chosen != openedChip) shown.status = *chosen;
    if (overtime->text() != overShown) shown.overtimeHours = parsed(overtime->text());
    if (permission->text() != underShown) shown.undertimeHours = parsed(permission->text());
    // A day with no mark was opened on none: its Save marks it, whatever it shows.
    Attendance opened = record;
    if (!stored) opened.status.clear();
    // False means the stored day could not be read, and the message below then says the change
    // waits on this device. It is no failure: the popup closes and the page reloads as usual.
    bool read = true;
    try {
      read = co_await payroll::changeDay(ref_.readShared(apiClientProvider), opened, shown,
                                         &ref_.read(syncServiceProvider));
    } catch (const std::exception& e) {
      qDebug().noquote() << QStringLiteral("Saving the day failed: ") + QString::fromUtf8(e.what());
      co_return;  // the popup stays open
    }
    // Null if the popup was closed and deleted during the wait.
    if (!guard) co_return;
    guard->accept();
    if (self && !read)
      SnackBar::show(this, QStringLiteral("Saved on this device. The day could not be read: your change goes once it can be."),
                     SnackBar::Kind::Info, 4000);
    // A changed day can move the counts and the pay, so the whole month is loaded again rather
    // than patched here.
    if (self) fetchData();
  }));
  dialog->open();
  return dialog;
}

// `type` is payroll::kAddition or payroll::kDeduction. It is both the word in the title and the
// kind handed to addAdjustment.
AppDialog* PayrollDetailsScreen::showAdjustmentDialog(const QString& type) {
  auto* dialog = new AppDialog(this, QStringLiteral("Add ") + type);
  dialog->setObjectName(QStringLiteral("adjustmentDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* body = new QWidget(dialog);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLineEdit(body);
  title->setObjectName(QStringLiteral("titleField"));
  title->setPlaceholderText(QStringLiteral("Title*"));
  auto* amount = new QLineEdit(body);
  amount->setObjectName(QStringLiteral("amountField"));
  amount->setPlaceholderText(QStringLiteral("Amount*"));
  amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  col->addWidget(title);
  col->addWidget(amount);
  dialog->setBody(body);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* save = dialog->addCheckedButton(QStringLiteral("Save"), true);
  QPointer<AppDialog> guard(dialog);
  const qint64 staffId = staff_.idNumber();
  connect(save, &QPushButton::clicked, this, staff_ui::detached([this, guard, title, amount, type, staffId]() -> QCoro::Task<void> {
    QPointer<PayrollDetailsScreen> self(this);
    // Both fields are checked before anything is stored. An error leaves the dialog open with the
    // typed text in place.
    if (const auto error = payroll::adjustmentError(title->text(), amount->text())) {
      SnackBar::show(this, *error, SnackBar::Kind::Error, 3000);
      co_return;
    }
    // Copied before the wait, because the fields are deleted with the dialog.
    const QString t = title->text(), a = amount->text();
    try {
      co_await payroll::addAdjustment(staffId, focused_, type, t, a);
    } catch (const std::exception& e) {
      if (self) SnackBar::show(this, QString::fromUtf8(e.what()), SnackBar::Kind::Error, 3000);
      co_return;
    }
    if (!guard) co_return;
    guard->accept();
    if (self) fetchData();
  }));
  dialog->open();
  return dialog;
}

// Clearing takes away every addition and deduction of the month at once.
AppDialog* PayrollDetailsScreen::askToClearData() {
  auto* ask = new AppDialog(this, QStringLiteral("Clear Data"),
                            QStringLiteral("Remove every addition and deduction of this month?"));
  ask->setObjectName(QStringLiteral("clearDataQuestion"));
  ask->setAttribute(Qt::WA_DeleteOnClose);
  ask->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  ask->addButton(QStringLiteral("Clear"), QDialog::Accepted, true);
  // Tied to accepted, so Cancel, Escape and the window's close button leave the adjustments alone.
  connect(ask, &QDialog::accepted, this, [this] { clearData(); });
  ask->open();
  return ask;
}

QCoro::Task<void> PayrollDetailsScreen::clearData() {
  QPointer<PayrollDetailsScreen> self(this);
  try {
    co_await payroll::clearAdjustments(staff_.idNumber(), focused_);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Clearing adjustments failed: ") + QString::fromUtf8(e.what());
  }
  // Loads again after a failure too, so the page shows the adjustments that are really stored.
  if (self) fetchData();
}

// Makes the slip in one or two passes. If payroll::generateQuestion has something to ask, the
// first pass stores nothing and returns the question dialog, whose "Generate" calls this again
// with `confirmed` set. Otherwise it stores the slip and returns the dialog showing it. The result
// is null if the screen is gone, no month is loaded or storing failed.
QCoro::Task<AppDialog*> PayrollDetailsScreen::generateSlip(bool confirmed) {
  QPointer<PayrollDetailsScreen> self(this);
  // The slip is of the month shown once its figures are in, never of the one before.
  while (self && loading_) co_await qCoro(this, &PayrollDetailsScreen::loaded);
  // Tested after the wait, since a failed load also ends it and leaves month_ empty.
  if (!self || !month_) co_return nullptr;
  if (const std::optional<QString> question = payroll::generateQuestion(*month_); question && !confirmed) {
    auto* ask = new AppDialog(this, QStringLiteral("Generate Salary Slip"));
    ask->setObjectName(QStringLiteral("generateQuestion"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setBody(label(*question, QString(), ask, QStringLiteral("questionText")));
    ask->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
    ask->addButton(QStringLiteral("Generate"), QDialog::Accepted, true);
    // Starts from the top, so it waits for a running load again and uses the month held at that
    // time.
    connect(ask, &QDialog::accepted, this, [this] { generateSlip(true); });
    ask->open();
    co_return ask;
  }
  // A copy, because a load finishing during the wait can replace or reset month_. The dialog below
  // must show the same figures that were stored.
  const PayslipResult p = month_->payslip;
  try {
    co_await payroll::generateSlip(staff_, focused_, p, Clock::instance().now());
  } catch (const std::exception& e) {
    if (self) SnackBar::show(this, QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
    co_return nullptr;
  }
  if (!self) co_return nullptr;
  auto* dialog = new AppDialog(this, QStringLiteral("Salary Slip"));
  dialog->setObjectName(QStringLiteral("salarySlipDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* body = new QWidget(dialog);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  auto* gross = new QHBoxLayout;
  gross->addWidget(label(QStringLiteral("Gross Pay:"), QString(), body));
  gross->addStretch();
  gross->addWidget(label(money(p.grossPay), QString(), body, QStringLiteral("slipGross")));
  col->addLayout(gross);
  auto* f = new QFrame(body);
  f->setFrameShape(QFrame::HLine);
  col->addWidget(f);
  auto* net = new QHBoxLayout;
  net->addWidget(label(QStringLiteral("Net Salary:"), QStringLiteral("font-weight:700;"), body));
  net->addStretch();
  net->addWidget(label(money(p.netPay), QStringLiteral("font-weight:700;"), body, QStringLiteral("slipNet")));
  col->addLayout(net);
  dialog->setBody(body);
  dialog->addButton(QStringLiteral("Close"), QDialog::Accepted, true);
  dialog->open();
  co_return dialog;
}

// Offers the two ways to mark days for all staff. Each entry closes this dialog and opens the next
// one, whose parent is the screen, so it does not go away with this one.
AppDialog* PayrollDetailsScreen::showGlobalSettings() {
  auto* dialog = new AppDialog(this, QStringLiteral("Global Calendar Settings"));
  dialog->setObjectName(QStringLiteral("globalSettingsDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* body = new QWidget(dialog);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  const auto entry = [&](const QString& title, const QString& subtitle, const QString& name) {
    auto* b = new QPushButton(title + QStringLiteral("\n") + subtitle, body);
    b->setObjectName(name);
    b->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#212121;text-align:left;padding:10px;border:1px solid #EEEEEE;border-radius:8px;}"));
    col->addWidget(b);
    return b;
  };
  auto* custom = entry(QStringLiteral("Customized (Apply to All Staff)"),
                       QStringLiteral("Select dates to mark holidays/leaves for all staff."), QStringLiteral("customizedEntry"));
  auto* weekends = entry(QStringLiteral("Weekends as Holiday (All Staff)"),
                         QStringLiteral("Mark all weekends in this month as paid holiday for all staff."),
                         QStringLiteral("weekendsEntry"));
  connect(custom, &QPushButton::clicked, this, [this, dialog] {
    dialog->close();
    showCustomDates();
  });
  connect(weekends, &QPushButton::clicked, this, [this, dialog] {
    dialog->close();
    showWeekendConfirmation();
  });
  dialog->setBody(body);
  dialog->open();
  return dialog;
}

AppDialog* PayrollDetailsScreen::showWeekendConfirmation() {
  auto* dialog = new AppDialog(this, QStringLiteral("Confirm"),
                               QStringLiteral("Are you sure you want to mark all Saturdays and Sundays in this month "
                                              "as Holiday for ALL staff members?"));
  dialog->setObjectName(QStringLiteral("weekendConfirmation"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Apply"), QDialog::Accepted, true);
  // Runs only on "Apply".
  connect(dialog, &QDialog::accepted, this, staff_ui::detached([this]() -> QCoro::Task<void> {
    QPointer<PayrollDetailsScreen> self(this);
    // The busy page goes up before storing starts, and a slip asked for meanwhile waits on
    // loading_ until the load that follows is done.
    loading_ = true;
    stack_->setCurrentIndex(0);
    bool ok = true;
    try {
      co_await payroll::markWeekendsAsHoliday(focused_, &ref_.read(syncServiceProvider));
    } catch (const std::exception& e) {
      ok = false;
      if (self) SnackBar::show(this, QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
    }
    if (!self) co_return;
    // Runs after a failure as well: only a finished load clears loading_ and brings the page back,
    // so leaving it out would keep the busy page up.
    fetchData();
    if (ok) SnackBar::show(this, QStringLiteral("Weekends marked as holiday for all staff"), SnackBar::Kind::Success, 3000);
  }));
  dialog->open();
  return dialog;
}

// Lets the user pick several days on a calendar of its own and store one status on them for all
// staff. The picked days are kept in a list here, as QCalendarWidget itself selects only one date.
AppDialog* PayrollDetailsScreen::showCustomDates() {
  auto* dialog = new AppDialog(this, QStringLiteral("Global Custom Calendar"), QStringLiteral("Select dates to apply to ALL staff:"));
  dialog->setObjectName(QStringLiteral("customDatesDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Both values are used by handlers long after this function returns, and are deleted with the
  // dialog.
  auto* chosenDates = new QList<QDate>;
  auto* status = new QString(QStringLiteral("holiday"));
  connect(dialog, &QObject::destroyed, [chosenDates, status] {
    delete chosenDates;
    delete status;
  });
  auto* body = new QWidget(dialog);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  auto* calendar = new QCalendarWidget(body);
  calendar->setObjectName(QStringLiteral("customCalendar"));
  calendar->setDateRange(QDate(2020, 1, 1), QDate(2030, 12, 31));
  calendar->setCurrentPage(focused_.year(), focused_.month());
  calendar->setSelectedDate(QDate());
  steadyCalendar(calendar);
  connect(calendar, &QCalendarWidget::clicked, body, [calendar, chosenDates](QDate day) {
    QTextCharFormat mark;
    // Each press toggles the day. The first press on the 5th removes nothing, so the day is added
    // and coloured; the second removes it, and the empty format takes the colour off again. The
    // list thus holds no day twice.
    if (chosenDates->removeAll(day) == 0) {
      chosenDates->append(day);
      mark.setBackground(QColor("#EDE7F6"));
      mark.setForeground(QColor("#5E35B1"));
      mark.setFontWeight(QFont::Bold);
    }
    calendar->setDateTextFormat(day, mark);
  });
  col->addWidget(calendar);
  col->addWidget(label(QStringLiteral("Mark selected dates as:"), QStringLiteral("font-weight:700;"), body));
  col->addWidget(chips({QStringLiteral("holiday"), QStringLiteral("leave"), QStringLiteral("week_off")}, status, body));
  dialog->setBody(body);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* apply = dialog->addCheckedButton(QStringLiteral("Apply to All Staff"), true);
  apply->setObjectName(QStringLiteral("applyToAll"));
  QPointer<AppDialog> guard(dialog);
  connect(apply, &QPushButton::clicked, this, staff_ui::detached([this, guard, chosenDates, status]() -> QCoro::Task<void> {
    // With no day picked the press does nothing and the dialog stays open.
    if (chosenDates->isEmpty()) co_return;
    // Days and status must be copied before accept() below: closing deletes the dialog, and with
    // it the two values behind these pointers.
    const QList<QDate> days = *chosenDates;
    const QString s = *status;
    guard->accept();
    QPointer<PayrollDetailsScreen> self(this);
    loading_ = true;
    stack_->setCurrentIndex(0);
    bool ok = true;
    try {
      co_await payroll::markDaysForAll(days, s, &ref_.read(syncServiceProvider));
    } catch (const std::exception& e) {
      ok = false;
      if (self) SnackBar::show(this, QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
    }
    if (!self) co_return;
    // As with the weekends, the load runs after success and failure alike, because it is what ends
    // the busy page set above.
    fetchData();
    if (ok) SnackBar::show(this, QStringLiteral("Applied to all staff successfully"), SnackBar::Kind::Success, 3000);
  }));
  dialog->open();
  return dialog;
}

}  // namespace tallimor
