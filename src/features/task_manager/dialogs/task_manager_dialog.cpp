/*
 * Shows a day's task checklist and keeps it in step with the store behind taskManagerProvider.
 * User actions go to the store, its changed signal comes back to refresh, and refresh redraws the
 * header, counters and body, rebuilding the table only when the tasks differ. A task row opens a
 * page through a TaskTargets callable, or a reminder prompt, and the app bar button draws a badge
 * from the same summary. The settings dialog edits its own copy of the task list and hands it over
 * through a save callback. Slow work runs in coroutines that hold QPointers, because a dialog may
 * be gone when the answer arrives.
 */
#include "features/task_manager/dialogs/task_manager_dialog.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/utils/shown_dates.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Counts and the percent are written in these on a faint wash of the same
// tone: each reads at 4.5:1 or more there.
const QColor kBlue(0x1D, 0x4E, 0xD8);
const QColor kGreen(0x04, 0x78, 0x57);
const QColor kAmber(0xB4, 0x53, 0x09);
const QColor kGrey(0x47, 0x55, 0x69);
const QColor kRed(0xDC, 0x26, 0x26);

// The parent owns the label. An empty style leaves the label with whatever its ancestors' style
// sheets give it.
QLabel* label(const QString& text, const QString& style, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(style);
  return l;
}

// Null stands for no parent; both dialog constructors then size themselves as if in a 1000 by 800
// window.
QWidget* windowOf(QWidget* w) { return w ? w->window() : nullptr; }

}  // namespace

// Gives a callable that turns an action and a day into a page builder. An unknown action yields an
// empty builder, which openTask takes as nothing to open. The builders capture the title by value,
// so they can run long after the lookup has returned.
TaskTargets placeholderTaskTargets() {
  return [](const QString& action, const QDate& day) -> ScreenBuilder {
    // Built once, on the first lookup, and shared by later ones.
    static const QHash<QString, QString> names{
        {"orders", "Daily Orders"},        {"stock", "Stock Report"},          {"credit", "Credit Book"},
        {"attendance", "Store Attendance"}, {"party_hall", "Party Hall"},     {"wallet", "Wallet Management"},
        {"expiry", "Inventory Management"}, {"birthdays", "Customers"},        {"tax", "Reports"},
        {"closing", "Credit Book"}};
    // Expenses are kept out of the table because their title depends on the day: 7 March 2025
    // gives "Expense Bills 2025-03-07".
    if (action == QLatin1String("expenses")) {
      const QString title = QStringLiteral("Expense Bills ") + day.toString(QStringLiteral("yyyy-MM-dd"));
      return [title](Navigator& n) { return PlaceholderPage::screen(n, title); };
    }
    const auto it = names.find(action);
    if (it == names.end()) return {};
    const QString title = it.value();
    return [title](Navigator& n) { return PlaceholderPage::screen(n, title); };
  };
}

// --- the app bar button ------------------------------------------------------

TaskManagerButton::TaskManagerButton(ProviderContainer& ref, QWidget* parent) : QToolButton(parent), ref_(ref) {
  setObjectName(QStringLiteral("TaskManagerButton"));
  setText(QStringLiteral("\U0001F4CB"));
  setToolTip(QStringLiteral("Daily Task Manager"));
  setAutoRaise(true);
  setMinimumSize(40, 36);
}

// The store is read and connected on the first showing, not in the constructor. Later showings
// return early, since a second connect would run refresh twice for each change.
void TaskManagerButton::showEvent(QShowEvent* event) {
  QToolButton::showEvent(event);
  if (store_) return;
  store_ = &ref_.read(taskManagerProvider);
  connect(store_, &StateNotifierBase::changed, this, &TaskManagerButton::refresh);
  refresh();
}

// Pending tasks win over everything else: 9 shows "9" and 10 shows "9+". With tasks but none
// pending the badge is a tick, and with no tasks at all it is cleared, which paintEvent takes as
// no badge.
void TaskManagerButton::refresh() {
  if (!store_) return;
  const auto& s = store_->state().summary;
  if (s.pending >= 1) {
    badge_ = s.pending <= 9 ? QString::number(s.pending) : QStringLiteral("9+");
    badgeColor_ = kRed;
  } else if (s.totalTasks >= 1) {
    badge_ = QStringLiteral("\u2713");
    badgeColor_ = kGreen;
  } else {
    badge_.clear();
  }
  // The badge is painted rather than held in a child widget, so a new text only appears after a
  // repaint is asked for.
  update();
}

// The button paints itself first so that the badge lies on top of it.
void TaskManagerButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (badge_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = font();
  f.setPixelSize(9);
  f.setBold(true);
  // The badge grows with its text but is never narrower than its height of 16, so a single digit
  // sits in a circle. On a button 40 wide a 16 wide badge starts at x = 23, leaving one pixel free
  // at the right edge.
  const int w = qMax(16, QFontMetrics(f).horizontalAdvance(badge_) + 6);
  const QRectF r(width() - w - 1, 1, w, 16);
  p.setPen(Qt::NoPen);
  p.setBrush(badgeColor_);
  p.drawRoundedRect(r, 8, 8);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, badge_);
}

// --- the checklist dialog -------------------------------------------------------

QColor TaskManagerDialog::chipBackground(const QString& s) {
  if (s == QLatin1String("Completed")) return QColor(0xDC, 0xFC, 0xE7);
  if (s == QLatin1String("Action") || s == QLatin1String("Urgent")) return QColor(0xFE, 0xE2, 0xE2);
  if (s == QLatin1String("Today")) return QColor(0xE0, 0xF2, 0xFE);
  // Any status not named above, "Pending" among them, falls through to this amber.
  return QColor(0xFE, 0xF3, 0xC7);
}

// Groups the statuses exactly as chipBackground does. A status added to one must be added to the
// other, or its text and background will come from different pairs.
QColor TaskManagerDialog::chipText(const QString& s) {
  if (s == QLatin1String("Completed")) return QColor(0x16, 0x65, 0x34);
  if (s == QLatin1String("Action") || s == QLatin1String("Urgent")) return QColor(0x99, 0x1B, 0x1B);
  if (s == QLatin1String("Today")) return QColor(0x03, 0x69, 0xA1);
  return QColor(0x92, 0x40, 0x0E);
}

// Builds the parts that stay for the dialog's life: header, counters, the three body pages and
// footer. The table's cells are left to rebuildTable. The store is read in the initializer list,
// and every widget refresh touches must exist before the first refresh at the end.
TaskManagerDialog::TaskManagerDialog(ProviderContainer& ref, Navigator& nav, TaskTargets targets, QWidget* parent)
    : InWindowDialog(parent), ref_(ref), nav_(nav), targets_(std::move(targets)), store_(&ref.read(taskManagerProvider)) {
  setObjectName(QStringLiteral("TaskManagerDialog"));
  setWindowTitle(QStringLiteral("Daily Task Manager"));
  setModal(true);
  QWidget* win = windowOf(parent);
  const int ww = win ? win->width() : 1000;
  const int wh = win ? win->height() : 800;
  // compact_ is decided once, from the window's width at opening. Later resizing does not change
  // it, and rebuildTable relies on the same value for its column widths.
  compact_ = ww < 700;
  // Above 900 the width is fixed at 860; from 600 to 900 it is 98% of the window, below that 94%.
  // So a window 1000 wide gives 860 and one 800 wide gives 784. The compact limit of 700 is
  // separate: a window 650 wide is compact but still uses 98%.
  const int width = ww > 900 ? 860 : (ww < 600 ? int(ww * 0.94) : int(ww * 0.98));
  resize(width, int(wh * 0.9));
  setMaximumHeight(int(wh * 0.9));
  setStyleSheet(QStringLiteral("#TaskManagerDialog{background:white;}"));

  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);

  // Header.
  auto* title = label(QStringLiteral("\U0001F4CB  Daily Task Manager"), QStringLiteral("font-size:18px;font-weight:bold;color:#0F172A;"), this);
  previous_ = new QToolButton(this);
  previous_->setText(QStringLiteral("\u25C0"));
  previous_->setToolTip(QStringLiteral("Previous Day"));
  next_ = new QToolButton(this);
  next_->setText(QStringLiteral("\u25B6"));
  next_->setToolTip(QStringLiteral("Next Day"));
  dayButton_ = new QPushButton(this);
  dayButton_->setObjectName(QStringLiteral("DayLabel"));
  dayButton_->setFlat(true);
  dayButton_->setStyleSheet(QStringLiteral("QPushButton{background:#F1F5F9;border:1px solid #E2E8F0;border-radius:8px;}"));
  dayButton_->setCursor(Qt::PointingHandCursor);
  day_ = new QLabel(dayButton_);
  day_->setStyleSheet(QStringLiteral("font-weight:bold;color:#1E293B;"));
  // The label covers part of the button, so without this it would be the label that receives the
  // mouse there and not the button.
  day_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* dayRow = new QHBoxLayout(dayButton_);
  dayRow->setContentsMargins(8, 0, 8, 0);
  dayRow->addWidget(label(QStringLiteral("\U0001F4C5"), {}, dayButton_));
  dayRow->addWidget(day_);
  // A QPushButton works out its size from its own text, which is empty here, and not from the
  // layout inside it. The minimum size is what makes room for the icon and the day.
  dayButton_->setMinimumWidth(210);
  dayButton_->setMinimumHeight(30);
  today_ = new QPushButton(QStringLiteral("Today"), this);
  today_->setObjectName(QStringLiteral("TodayButton"));
  settings_ = new QToolButton(this);
  settings_->setText(QStringLiteral("\u2699"));
  settings_->setToolTip(QStringLiteral("Customize Tasks"));
  auto* close = new QToolButton(this);
  close->setText(QStringLiteral("\u2715"));
  close->setToolTip(QStringLiteral("Close"));
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  // "Today" keeps its room while today is shown: going to another day moves
  // neither the arrows nor the day beside it. Every header control is a
  // finger's target, so the header is as tall whichever of them shows.
  QSizePolicy todayRoom = today_->sizePolicy();
  todayRoom.setRetainSizeWhenHidden(true);
  today_->setSizePolicy(todayRoom);
  for (QWidget* target : std::initializer_list<QWidget*>{previous_, dayButton_, next_, today_, settings_, close})
    sizeForFinger(target);
  // Both arrows count from the date the store holds, the one refresh shows, so the dialog keeps no
  // date of its own.
  connect(previous_, &QToolButton::clicked, this, [this] {
    if (store_) store_->fetchTasks(store_->state().selectedDate.addDays(-1));
  });
  connect(next_, &QToolButton::clicked, this, [this] {
    if (store_) store_->fetchTasks(store_->state().selectedDate.addDays(1));
  });
  connect(today_, &QPushButton::clicked, this, [this] {
    if (store_) store_->fetchTasks(Clock::instance().now());
  });
  connect(dayButton_, &QPushButton::clicked, this, &TaskManagerDialog::pickDate);
  connect(settings_, &QToolButton::clicked, this, &TaskManagerDialog::openSettings);
  auto* navRow = new QHBoxLayout;
  navRow->addWidget(previous_);
  navRow->addWidget(dayButton_, compact_ ? 1 : 0);
  navRow->addWidget(next_);
  // The compact header takes two rows, with the title, settings and close above and the day
  // controls below, where the day button stretches to fill. The wide header puts everything in one
  // row.
  if (compact_) {
    auto* top = new QHBoxLayout;
    top->addWidget(title, 1);
    top->addWidget(settings_);
    top->addWidget(close);
    column->addLayout(top);
    navRow->addWidget(today_);
    column->addLayout(navRow);
  } else {
    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addLayout(navRow);
    top->addWidget(today_);
    top->addWidget(settings_);
    top->addWidget(close);
    column->addLayout(top);
  }

  // Counters.
  auto* metrics = new QHBoxLayout;
  // metricValue looks a counter up by these words, so the completed count is found under "Done" in
  // the compact layout and under "Completed" in the wide one.
  const QStringList captions = compact_ ? QStringList{"Total", "Pending", "Done"}
                                        : QStringList{"Total Tasks", "Pending", "Completed"};
  // The three lists grow in step, so one index names the same counter in each. refresh writes by
  // index in the order total, pending, completed, and the captions must keep that order.
  for (const QString& caption : captions) {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("MetricCard"));
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(12, 8, 12, 8);
    auto* value = label(QStringLiteral("0"), {}, card);
    auto* cap = label(caption, QStringLiteral("color:#475569;font-size:11px;"), card);
    c->addWidget(value);
    c->addWidget(cap);
    metrics->addWidget(card, compact_ ? 1 : 0);
    metricCards_ << card;
    metricValues_ << value;
    metricCaptions_ << cap;
  }
  percent_ = new QLabel(this);
  percent_->setObjectName(QStringLiteral("CompletionPercent"));
  bar_ = new QProgressBar(this);
  // A thousand steps let the bar show tenths of a percent.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(8);
  if (compact_) {
    column->addLayout(metrics);
    auto* pr = new QHBoxLayout;
    pr->addWidget(percent_);
    pr->addWidget(bar_, 1);
    column->addLayout(pr);
  } else {
    auto* side = new QVBoxLayout;
    side->addWidget(percent_);
    side->addWidget(bar_);
    metrics->addSpacing(12);
    metrics->addLayout(side, 1);
    column->addLayout(metrics);
  }

  // Body.
  body_ = new QStackedWidget(this);
  // The order in which pages are added fixes their index: loading is 0, empty is 1 and the table
  // is 2. refresh and bodyShown both use these numbers.
  auto* loading = new QWidget(body_);
  auto* l = new QVBoxLayout(loading);
  l->addStretch();
  l->addWidget(new BusyRing(28, loading), 0, Qt::AlignCenter);
  l->addWidget(label(QStringLiteral("Updating daily tasks..."), QStringLiteral("color:#475569;"), loading), 0, Qt::AlignCenter);
  l->addStretch();
  body_->addWidget(loading);
  auto* empty = label(QStringLiteral("No active tasks configured for this date.\nUse the Settings icon to enable tasks."),
                      QStringLiteral("color:#64748B;"), body_);
  empty->setAlignment(Qt::AlignCenter);
  body_->addWidget(empty);
  auto* scroll = new QScrollArea(body_);
  // The table widens with the scroll area, but not below its own minimum of 560; in a narrower
  // dialog it scrolls sideways instead of squeezing its columns.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  if (compact_) scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  table_ = new QWidget;
  table_->setObjectName(QStringLiteral("TaskTable"));
  table_->setMinimumWidth(560);
  grid_ = new QGridLayout(table_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(0);
  grid_->setVerticalSpacing(0);
  // The scroll area takes ownership of the table, which was created without a parent.
  scroll->setWidget(table_);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);

  // Footer.
  auto* footer = new QHBoxLayout;
  footer->addWidget(label(QStringLiteral("\u2139"), QStringLiteral("color:#64748B;"), this));
  auto* hint = label(compact_ ? QStringLiteral("Tap a task to navigate & complete.")
                              : QStringLiteral("Click on any task row to navigate directly. Finished tasks will automatically update."),
                     QStringLiteral("color:#64748B;font-size:11px;"), this);
  // Ignoring the label's preferred width keeps the long hint from forcing the dialog wider; it
  // gets what the Refresh button leaves over.
  hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  footer->addWidget(hint, 1);
  refresh_ = new QPushButton(QStringLiteral("\u21BB  Refresh"), this);
  refresh_->setObjectName(QStringLiteral("RefreshTasks"));
  connect(refresh_, &QPushButton::clicked, this, [this] {
    if (store_) store_->fetchTasks();
  });
  footer->addWidget(refresh_);
  column->addLayout(footer);

  // Connected before the fetch so that no change it causes is missed. The refresh in between fills
  // the dialog from what the store already holds.
  connect(store_, &StateNotifierBase::changed, this, &TaskManagerDialog::refresh);
  refresh();
  // Every opening reloads the day last shown.
  store_->fetchTasks();
}

QString TaskManagerDialog::dayLabel() const { return day_->text(); }

// Names the page on show by its place in the stack; anything past the first two counts as the
// table.
QString TaskManagerDialog::bodyShown() const {
  switch (body_->currentIndex()) {
    case 0: return QStringLiteral("loading");
    case 1: return QStringLiteral("empty");
    default: return QStringLiteral("table");
  }
}

// value() gives a default entry for a row outside the list instead of reading past its end. The
// pointers from these four accessors last only until the next rebuildTable, which deletes the
// widgets.
QLabel* TaskManagerDialog::nameOf(int row) const { return rows_.value(row).name; }
QLabel* TaskManagerDialog::countOf(int row) const { return rows_.value(row).count; }
QToolButton* TaskManagerDialog::chipOf(int row) const { return rows_.value(row).chip; }
QToolButton* TaskManagerDialog::openButtonOf(int row) const { return rows_.value(row).open; }

// Null when no caption matches exactly.
QLabel* TaskManagerDialog::metricValue(const QString& caption) const {
  for (int i = 0; i < metricCaptions_.size(); ++i)
    if (metricCaptions_[i]->text() == caption) return metricValues_[i];
  return nullptr;
}

// Redraws everything from the store's current state, so it can be called at any time and any
// number of times. The constructor calls it once, and after that the store's changed signal does.
void TaskManagerDialog::refresh() {
  if (!store_) return;
  const TaskManagerState& s = store_->state();
  const QDate selected = s.selectedDate.date();
  // The two are compared as formatted dates. Comparing the QDateTime values themselves would bring
  // in the time of day, and they would hardly ever be equal.
  const bool isToday = TaskManagerNotifier::formatDate(s.selectedDate) == TaskManagerNotifier::formatDate(Clock::instance().now());
  day_->setText(isToday ? shownText(QStringLiteral("Today (%1)"), {shown_dates::longDay(selected)})
                        : shown_dates::weekdayAndDay(selected));
  today_->setVisible(!isToday);

  const auto& sum = s.summary;
  // Same order as the cards: total, pending, completed. Pending is amber from 1 upwards and grey
  // at 0.
  const QList<QPair<int, QColor>> values{{sum.totalTasks, kBlue}, {sum.pending, sum.pending >= 1 ? kAmber : kGrey},
                                         {sum.completed, kGreen}};
  for (int i = 0; i < 3; ++i) {
    metricValues_[i]->setText(QString::number(values[i].first));
    metricValues_[i]->setStyleSheet(QStringLiteral("font-size:20px;font-weight:bold;color:%1;").arg(values[i].second.name()));
    // The name in the selector keeps the border on the card itself; the labels inside are frames
    // too and would otherwise be given one. The wash is the same colour at alpha 20 of 255,
    // written as #AARRGGBB, so the blue card gets #141d4ed8.
    metricCards_[i]->setStyleSheet(QStringLiteral("#MetricCard{border:1px solid %1;border-radius:10px;background:%2;}")
                                       .arg(values[i].second.name(), QColor(values[i].second.red(), values[i].second.green(),
                                                                            values[i].second.blue(), 20).name(QColor::HexArgb)));
  }
  // The text follows the back end's percent, the bar the counts.
  const QColor tone = sum.completionPercent == 100 ? kGreen : kBlue;
  setShownText(percent_, QStringLiteral("%1% Completed"), {QString::number(sum.completionPercent)});
  percent_->setStyleSheet(QStringLiteral("font-weight:bold;color:%1;").arg(tone.name()));
  // No tasks gives an empty bar rather than a division by zero, and a completed count above the
  // total is held at full. For example 3 of 8 is 0.375, which sets the bar to 375 of 1000.
  const double fill = sum.totalTasks == 0 ? 0.0 : std::clamp(double(sum.completed) / sum.totalTasks, 0.0, 1.0);
  bar_->setValue(int(std::lround(fill * 1000)));
  bar_->setStyleSheet(QStringLiteral("QProgressBar{background:#E2E8F0;border:none;border-radius:4px;}"
                                     "QProgressBar::chunk{background:%1;border-radius:4px;}").arg(tone.name()));

  // Loading comes first, so rows from an earlier fetch stay hidden while a new one runs.
  if (s.isLoading) body_->setCurrentIndex(0);
  else if (sum.tasks.isEmpty()) body_->setCurrentIndex(1);
  else body_->setCurrentIndex(2);
  // A change that leaves the tasks equal keeps the existing cells, and with them the pointers in
  // rows_. An empty first state builds nothing, not even the headings, but then the empty page
  // covers the table.
  if (sum.tasks != shownRows_) rebuildTable();
}

// Replaces every cell with new ones for the store's current tasks. shownRows_ is set first because
// the cells are built from it, and because the row numbers stored in them are later looked up in
// it by openTask.
void TaskManagerDialog::rebuildTable() {
  shownRows_ = store_->state().summary.tasks;
  // takeAt hands over the layout item but leaves the widget a child of table_, so each is deleted
  // on its own. Without the first delete the old cells would stay visible under the new ones.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The entries point at widgets just deleted, so they must go before anything looks a row up.
  rows_.clear();
  const int sNoW = compact_ ? 42 : 56;
  const int statusW = compact_ ? 120 : 140;
  const int actionW = compact_ ? 48 : 64;
  const QStringList heads{"S.No.", "Task Name", "Count / Details", "Status", "Action"};
  for (int c = 0; c < heads.size(); ++c) {
    auto* h = label(heads[c], QStringLiteral("background:#F1F5F9;font-weight:bold;color:#334155;padding:8px;"), table_);
    h->setAlignment(c == 0 || c >= 3 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    grid_->addWidget(h, 0, c);
  }
  // The number, status and action columns have minimum widths, and the two text columns share the
  // spare width equally. In compact form the three take 42 + 120 + 48 = 210, which leaves 350 of
  // the 560 minimum for the texts unless some content needs more.
  grid_->setColumnMinimumWidth(0, sNoW);
  grid_->setColumnMinimumWidth(3, statusW);
  grid_->setColumnMinimumWidth(4, actionW);
  grid_->setColumnStretch(1, 22);
  grid_->setColumnStretch(2, 22);
  for (int i = 0; i < shownRows_.size(); ++i) {
    const DailyTaskItem& t = shownRows_[i];
    // The stripes follow the task's own number and not its place in the list: odd numbers are
    // white.
    const QString bg = t.sNo % 2 == 1 ? QStringLiteral("white") : QStringLiteral("#FAFAFA");
    const QString cell = QStringLiteral("background:%1;border-bottom:1px solid #E2E8F0;padding:8px;").arg(bg);
    // Grid row 0 holds the headings, so task 0 goes in row 1.
    const int r = i + 1;
    auto* no = label(QString::number(t.sNo), cell, table_);
    no->setAlignment(Qt::AlignCenter);
    const bool done = t.status == QLatin1String("Completed");
    auto* name = label(t.taskName, cell + QStringLiteral("color:%1;%2").arg(done ? "#64748B" : "#0F172A",
                                                                            done ? "text-decoration:line-through;" : ""),
                       table_);
    name->setObjectName(QStringLiteral("TaskName"));
    name->setCursor(Qt::PointingHandCursor);
    name->setProperty("struck", done);
    // Matches anywhere in the text but minds the case: "2 missing" is shown in red, "Missing" is
    // not.
    const bool alarming = t.countDetails.contains(QLatin1String("missing")) || t.countDetails.contains(QLatin1String("not filled"));
    auto* count = label(t.countDetails, cell + QStringLiteral("color:%1;").arg(alarming ? "#DC2626" : "#475569"), table_);
    count->setObjectName(QStringLiteral("TaskCount"));
    count->setProperty("alarming", alarming);
    count->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so these two go through eventFilter, which reads the row
    // from the property. The number is the place in shownRows_, not the grid row.
    for (QLabel* clickable : {name, count}) {
      sizeForFinger(clickable);
      clickable->installEventFilter(this);
      clickable->setProperty("row", i);
    }
    auto* chipCell = new QWidget(table_);
    chipCell->setStyleSheet(QStringLiteral("background:%1;").arg(bg));
    auto* chipRow = new QHBoxLayout(chipCell);
    chipRow->setContentsMargins(4, 4, 4, 4);
    auto* chip = new QToolButton(chipCell);
    chip->setObjectName(QStringLiteral("StatusChip"));
    chip->setText(t.status + QStringLiteral(" \u25BE"));
    chip->setToolTip(QStringLiteral("Change Status"));
    // The border is the chip's text colour at alpha 64, about a quarter of full strength.
    const QColor fg = chipText(t.status);
    // The button's own menu arrow is hidden because the text already ends in one.
    chip->setStyleSheet(QStringLiteral("QToolButton{background:%1;color:%2;border:1px solid %3;border-radius:12px;padding:3px 10px;}"
                                           "QToolButton::menu-indicator{image:none;width:0px;}")
                            .arg(chipBackground(t.status).name(), fg.name(),
                                 QColor(fg.red(), fg.green(), fg.blue(), 64).name(QColor::HexArgb)));
    // A press opens the menu straight away; the chip has no action of its own.
    chip->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(chip);
    // The menu holds the task's key rather than its row, so a choice names the same task whatever
    // place it has in the list.
    const QString key = t.taskKey;
    menu->addAction(QStringLiteral("\u231B  Pending"), this, [this, key] {
      if (store_) store_->updateTaskStatus(key, QStringLiteral("Pending"));
    });
    menu->addAction(QStringLiteral("\u2714  Completed"), this, [this, key] {
      if (store_) store_->updateTaskStatus(key, QStringLiteral("Completed"));
    });
    chip->setMenu(menu);
    chipRow->addWidget(chip, 0, Qt::AlignCenter);
    auto* open = new QToolButton(table_);
    open->setObjectName(QStringLiteral("OpenTask"));
    open->setText(QStringLiteral("\u2192"));
    open->setToolTip(shownText(QStringLiteral("Open %1"), {t.taskName}));
    open->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;color:#2563EB;font-size:16px;font-weight:bold;}").arg(bg));
    open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The row number stays right for as long as this button lives, since a new shownRows_ comes
    // with new buttons.
    connect(open, &QToolButton::clicked, this, [this, i] { openTask(i); });
    grid_->addWidget(no, r, 0);
    grid_->addWidget(name, r, 1);
    grid_->addWidget(count, r, 2);
    grid_->addWidget(chipCell, r, 3);
    grid_->addWidget(open, r, 4);
    // Appended once per task in order, so an index means the same task in rows_ and in shownRows_.
    rows_.append({name, count, chip, open});
  }
  grid_->setRowStretch(int(shownRows_.size()) + 1, 1);
}

// Turns a mouse release on a name or count label into opening its row. The event is then consumed;
// everything else, including releases on objects without the property, goes on to the base class.
bool TaskManagerDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const QVariant row = watched->property("row");
    if (row.isValid()) {
      openTask(row.toInt());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Does by row number what the chip's menu does by key. A row outside the list is ignored.
void TaskManagerDialog::chooseStatus(int row, const QString& status) {
  if (row < 0 || row >= shownRows_.size() || !store_) return;
  store_->updateTaskStatus(shownRows_[row].taskKey, status);
}

// Opens what belongs to the row: the prompt for "reminders", otherwise the page targets_ names for
// the action. A row outside the list, or an action without a page, does nothing and leaves the
// dialog up.
void TaskManagerDialog::openTask(int row) {
  if (row < 0 || row >= shownRows_.size() || !store_) return;
  // Remembered now so that the reload after the page closes asks for the day that was on show when
  // the task was pressed.
  const QDateTime at = store_->state().selectedDate;
  const QString action = shownRows_[row].actionType;
  if (action == QLatin1String("reminders")) {
    openReminderPrompt();
    return;
  }
  // Tomorrow's orders are the board of the day after the one shown.
  const QDate day = shownRows_[row].taskKey == QLatin1String("tomorrow_orders") ? at.date().addDays(1) : at.date();
  // targets_ may be empty, and calling an empty std::function throws, so it is tested first.
  const ScreenBuilder target = targets_ ? targets_(action, day) : ScreenBuilder();
  if (!target) return;
  // The page goes over the dialog; when it closes the dialog is back with fresh counts.
  auto run = [](QPointer<TaskManagerDialog> self, Navigator* nav, ScreenBuilder open, QDateTime day) -> QCoro::Task<void> {
    // This coroutine outlives openTask, and the lambda object with it. It therefore captures
    // nothing and takes all it needs as parameters, which are copied into the coroutine's own
    // frame.
    self->hide();
    co_await nav->pushForResult(open);
    // The dialog may have been destroyed while the page was open; the QPointer is then null and
    // there is nothing to show again.
    if (!self) co_return;
    self->show();
    if (self->store_) self->store_->fetchTasks(day);
  };
  // The returned task is not awaited, so openTask returns while the page is still open.
  run(QPointer<TaskManagerDialog>(this), &nav_, target, at);
}

// Builds a new prompt each time as a child of this dialog. Its handlers are connected with the
// prompt as context, so they end when it does.
void TaskManagerDialog::openReminderPrompt() {
  auto* prompt = new InWindowDialog(this);
  prompt->setObjectName(QStringLiteral("EmergencyReminderPrompt"));
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  prompt->setWindowTitle(QStringLiteral("Emergency Reminders"));
  auto* col = new QVBoxLayout(prompt);
  col->addWidget(label(QStringLiteral("\u26A0  Emergency Reminders"), QStringLiteral("color:#DC2626;font-weight:bold;font-size:16px;"), prompt));
  col->addWidget(label(QStringLiteral("Add an urgent operational note or reminder for today:"), {}, prompt));
  auto* field = new QPlainTextEdit(prompt);
  field->setObjectName(QStringLiteral("ReminderText"));
  field->setPlaceholderText(QStringLiteral("e.g. Call milk vendor for morning cream..."));
  // Room for two lines of text plus 16 pixels: a line spacing of 15 gives a height of 46.
  field->setFixedHeight(field->fontMetrics().lineSpacing() * 2 + 16);
  col->addWidget(field);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), prompt);
  auto* add = new QPushButton(QStringLiteral("Add Reminder"), prompt);
  add->setObjectName(QStringLiteral("AddReminder"));
  add->setStyleSheet(QStringLiteral("QPushButton{background:#DC2626;color:white;border-radius:6px;padding:6px 14px;}"));
  buttons->addWidget(cancel);
  buttons->addWidget(add);
  col->addLayout(buttons);
  auto* refusal = label({}, QStringLiteral("color:#DC2626;"), prompt);
  refusal->setObjectName(QStringLiteral("ReminderRefusal"));
  refusal->setWordWrap(true);
  refusal->hide();
  // The layout holds four items by now, the buttons last, so this inserts at index 3 and puts the
  // message between the text field and the buttons.
  col->insertWidget(col->count() - 1, refusal);
  connect(cancel, &QPushButton::clicked, prompt, &QDialog::reject);
  // The prompt waits for the answer with the press shown, so a second press
  // cannot send it twice; not taken, it stays open with the text and says why.
  connect(add, &QPushButton::clicked, prompt, [this, prompt, field, add, cancel, refusal] {
    const QString text = field->toPlainText().trimmed();
    // Text of nothing but spaces is not sent; the prompt just stays as it is.
    if (text.isEmpty() || !store_) return;
    add->setEnabled(false);
    cancel->setEnabled(false);
    add->setText(QStringLiteral("Adding..."));
    refusal->hide();
    // Runs at once as a coroutine without captures. The widgets and the store come as QPointers,
    // because any of them may be deleted while the answer is awaited.
    [](QPointer<QDialog> prompt, QPointer<QPushButton> add, QPointer<QPushButton> cancel, QPointer<QLabel> refusal,
       QPointer<TaskManagerNotifier> store, QString text) -> QCoro::Task<void> {
      const std::optional<QString> failure = co_await store->addEmergencyReminder(text);
      if (!prompt || !add || !cancel || !refusal) co_return;
      // An empty answer means the reminder was taken; otherwise it holds the reason, which is
      // shown under the text field.
      if (!failure) {
        prompt->accept();
        co_return;
      }
      // Puts back what the press changed, so the same text can be sent again.
      add->setEnabled(true);
      cancel->setEnabled(true);
      add->setText(QStringLiteral("Add Reminder"));
      refusal->setText(QStringLiteral("Reminder not added: ") + *failure);
      refusal->show();
    }(prompt, add, cancel, refusal, store_, text);
  });
  // open() returns at once instead of waiting for the user, so everything that follows happens in
  // the handlers above.
  prompt->open();
}

// Loads the settings first and opens the settings dialog only when that has worked.
void TaskManagerDialog::openSettings() {
  auto run = [](QPointer<TaskManagerDialog> self, QPointer<TaskManagerNotifier> store) -> QCoro::Task<void> {
    if (!store) co_return;
    const std::optional<QString> unread = co_await store->loadSettings();
    // The load takes time. If this dialog was closed or hidden meanwhile, the settings must not
    // pop up over whatever is shown now.
    if (!self || !self->isVisible() || !store) co_return;
    // A list not read is not offered: its changes would have nothing to be laid against.
    if (unread) {
      SnackBar::show(self, *unread, SnackBar::Kind::Error, 4000);
      co_return;
    }
    // Only what changes here goes, laid over the shop's list at the press.
    auto* d = new TaskManagerSettingsDialog(
        store->state().settings,
        [store, opened = store->state().settings](QList<TaskManagerSettingItem> items) -> QCoro::Task<std::optional<QString>> {
          // The text returned here is a refusal like any other, so the settings dialog stays open
          // and shows it.
          if (!store) co_return QStringLiteral("The task settings were closed before they were saved.");
          // Passes the list as it was at opening along with the edited one, so the two can be
          // compared.
          co_return co_await store->saveSettings(opened, std::move(items));
        },
        self);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
  };
  run(QPointer<TaskManagerDialog>(this), store_);
}

// Lets the user choose a day, starting from the one on show. With no day chosen nothing is fetched
// and the dialog stays on its day.
void TaskManagerDialog::pickDate() {
  if (!store_) return;
  [](QPointer<TaskManagerDialog> self, QDate initial) -> QCoro::Task<void> {
    // The limits of 1 January 2023 and 1 January 2030 apply to this calendar only; the arrow
    // buttons step without them.
    const auto day = co_await pickCalendarDate(self, initial, QDate(2023, 1, 1), QDate(2030, 1, 1));
    // The calendar gives a bare date, so the store is handed midnight at the start of that day.
    if (self && day && self->store_) self->store_->fetchTasks(QDateTime(*day, QTime(0, 0)));
  }(QPointer<TaskManagerDialog>(this), store_->state().selectedDate.date());
}

// --- the settings dialog --------------------------------------------------------

TaskManagerSettingsDialog::TaskManagerSettingsDialog(QList<TaskManagerSettingItem> settings, SaveAction save,
                                                     QWidget* parent)
    : InWindowDialog(parent), working_(std::move(settings)), saveAction_(std::move(save)) {
  // working_ is the dialog's own copy. Dragging and switching change only that, so Cancel just
  // drops it; startSave is the one place that hands it on.
  setObjectName(QStringLiteral("TaskManagerSettingsDialog"));
  setModal(true);
  QWidget* win = windowOf(parent);
  const int ww = win ? win->width() : 1000;
  const int wh = win ? win->height() : 800;
  // In a narrow window the height is 65% of the window's, held between 320 and 500: a window 800
  // high gives 500 and one 400 high gives 320.
  if (ww < 600) resize(int(ww * 0.94), std::clamp(int(wh * 0.65), 320, 500));
  else resize(520, 480);

  auto* col = new QVBoxLayout(this);
  col->addWidget(label(QStringLiteral("\u2699  Customize Daily Tasks"), QStringLiteral("font-size:17px;font-weight:bold;color:#0F172A;"), this));
  auto* sub = label(QStringLiteral("Drag up/down to set priority. Toggle to show or hide."), QStringLiteral("color:#64748B;"), this);
  sub->setWordWrap(true);
  col->addWidget(sub);
  body_ = new QStackedWidget(this);
  auto* none = label(QStringLiteral("No tasks available."), QStringLiteral("color:#64748B;"), body_);
  none->setAlignment(Qt::AlignCenter);
  // Page 0 is the message and page 1 the list, as rebuild expects.
  body_->addWidget(none);
  list_ = new QListWidget(body_);
  list_->setObjectName(QStringLiteral("TaskSettingsList"));
  list_->setDragDropMode(QAbstractItemView::InternalMove);
  list_->setDefaultDropAction(Qt::MoveAction);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Rows are laid out again as the list takes its size, not left where a
  // first, smaller list put them (their switches would then jump aside at
  // the first press).
  list_->setResizeMode(QListView::Adjust);
  body_->addWidget(list_);
  col->addWidget(body_, 1);
  // The view has moved only its own items. start is the row the item left, and row is the place it
  // was dropped before, counted as the rows stood before the move; onReorder turns that into an
  // index for working_.
  connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
            // Rebuilt after the view has finished its own move.
            QTimer::singleShot(0, this, [this, start, row] { onReorder(start, row); });
          });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#475569;padding:6px 14px;}"));
  sizeForFinger(cancel_);
  save_ = new QPushButton(QStringLiteral("Save Settings"), this);
  save_->setObjectName(QStringLiteral("SaveTaskSettings"));
  save_->setMinimumWidth(120);
  sizeForFinger(save_);
  save_->setStyleSheet(QStringLiteral("QPushButton{background:#2563EB;color:white;font-weight:bold;border-radius:6px;padding:6px 14px;}"));
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  refusal_ = label({}, QStringLiteral("color:#DC2626;"), this);
  refusal_->setObjectName(QStringLiteral("TaskSettingsRefusal"));
  refusal_->setWordWrap(true);
  refusal_->hide();
  col->addWidget(refusal_);
  col->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &TaskManagerSettingsDialog::startSave);
  // Last, since it fills both body_ and list_.
  rebuild();
}

// Repeats in working_ the move made in the view, then draws the rows again so that their position
// numbers are right.
void TaskManagerSettingsDialog::onReorder(int oldIndex, int newIndex) {
  if (oldIndex < 0 || oldIndex >= working_.size()) return;
  // Taking the item out shifts the later ones up by one. In A B C D, dropping A between C and D
  // gives 0 and 3, and 3 becomes 2 for B C A D. Moving D up before B gives 3 and 1, which needs no
  // change and makes A D B C.
  if (oldIndex < newIndex) newIndex -= 1;
  // A drop after the last row arrives as the list's size; the step above has already made it the
  // last index, and the clamp keeps any other value in range too.
  newIndex = std::clamp(newIndex, 0, int(working_.size()) - 1);
  working_.move(oldIndex, newIndex);
  // Renumbered from 1 without gaps, so sort agrees with the order in the list.
  for (int i = 0; i < working_.size(); ++i) working_[i].sort = i + 1;
  rebuild();
}

// Rebuilds all rows, because the switch also decides how the position, the name and the line under
// it look.
void TaskManagerSettingsDialog::setEnabledAt(int row, bool enabled) {
  if (row < 0 || row >= working_.size()) return;
  working_[row].isEnabled = enabled;
  rebuild();
}

// Reads back what rebuild stored in the list items, such as "1 Daily Orders" for a first task of
// that name, so it tells what the list holds and not what working_ holds.
QStringList TaskManagerSettingsDialog::shownRows() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->data(Qt::UserRole).toString();
  return out;
}

// Makes the rows anew from working_. The handlers of each row carry its index, so rows must be
// drawn again after every change of order.
void TaskManagerSettingsDialog::rebuild() {
  const QSignalBlocker block(list_->model());
  list_->clear();
  body_->setCurrentIndex(working_.isEmpty() ? 0 : 1);
  for (int i = 0; i < working_.size(); ++i) {
    const auto& t = working_[i];
    // Giving the list as parent also appends the item to it.
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, QStringLiteral("%1 %2").arg(i + 1).arg(t.name));
    // The item is left without ItemIsDropEnabled, so a dragged row can land between rows but not
    // on top of one.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 4, 6, 4);
    auto* handle = label(QStringLiteral("\u2630"), QStringLiteral("color:#94A3B8;"), row);
    handle->setCursor(Qt::OpenHandCursor);
    line->addWidget(handle);
    auto* pos = label(QString::number(i + 1),
                      t.isEnabled ? QStringLiteral("color:#2563EB;background:#EFF6FF;border-radius:6px;padding:2px 7px;font-weight:bold;")
                                  : QStringLiteral("color:#475569;background:#F1F5F9;border-radius:6px;padding:2px 7px;font-weight:bold;"),
                      row);
    line->addWidget(pos);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = label(t.name, t.isEnabled ? QStringLiteral("color:#1E293B;font-weight:bold;")
                                           : QStringLiteral("color:#64748B;text-decoration:line-through;"),
                       row);
    name->setObjectName(QStringLiteral("TaskSettingName"));
    texts->addWidget(name);
    texts->addWidget(label(t.isEnabled ? QStringLiteral("Active on checklist") : QStringLiteral("Hidden from checklist"),
                           t.isEnabled ? QStringLiteral("color:#166534;font-size:11px;") : QStringLiteral("color:#64748B;font-size:11px;"),
                           row));
    line->addLayout(texts, 1);
    auto* toggle = new FingerCheckBox(row);
    toggle->setObjectName(QStringLiteral("TaskSettingSwitch"));
    toggle->setChecked(t.isEnabled);
    // Connected after setChecked, so setting the first state does not count as the user's press.
    connect(toggle, &QCheckBox::toggled, this, [this, i](bool on) {
      // setEnabledAt rebuilds the list, and with it this very switch. Waiting for the event loop
      // lets the switch finish sending its signal first.
      QTimer::singleShot(0, this, [this, i, on] { setEnabledAt(i, on); });
    });
    line->addWidget(toggle);
    // Each row is as wide as the list, not as its words: a switch turned off
    // (its words greyed and struck through) stays where the pointer left it.
    item->setSizeHint(QSize(1, row->sizeHint().height()));
    // The list takes ownership of the row widget, which was created without a parent.
    list_->setItemWidget(item, row);
  }
}

// Shows the save as under way, then waits for saveAction_. The dialog closes only when the save is
// taken; a refusal brings it back to how it was before the press.
void TaskManagerSettingsDialog::startSave() {
  // Set until a refusal arrives, so a second call cannot start another save alongside the first.
  if (saving_) return;
  saving_ = true;
  cancel_->setEnabled(false);
  save_->setEnabled(false);
  // The text makes way for the ring, which is a child of the button and drawn in its middle: on a
  // button 120 wide it starts at x = 52.
  save_->setText({});
  refusal_->hide();
  auto* ring = new BusyRing(16, save_);
  ring->move((save_->width() - 16) / 2, (save_->height() - 16) / 2);
  ring->show();
  auto run = [](QPointer<TaskManagerSettingsDialog> self, QPointer<BusyRing> ring, SaveAction save,
                QList<TaskManagerSettingItem> items) -> QCoro::Task<void> {
    // save is this coroutine's own copy. The callback is itself a coroutine that reads its
    // captures from the function object, so that object must live until the answer is in, even if
    // the dialog and its saveAction_ are gone.
    const std::optional<QString> refusal = co_await save(std::move(items));
    // The dialog may have been closed and deleted during the wait; the save itself still ran to
    // its end.
    if (!self) co_return;
    if (!refusal) {
      self->accept();
      co_return;
    }
    // Not taken: the words stay on the dialog, open as edited, for another try.
    delete ring;
    // Undoes each step taken before the wait; a flag left set would turn away every later try.
    self->saving_ = false;
    self->cancel_->setEnabled(true);
    self->save_->setEnabled(true);
    self->save_->setText(QStringLiteral("Save Settings"));
    self->refusal_->setText(QStringLiteral("Not saved: ") + *refusal);
    self->refusal_->show();
  };
  // The items are copied here, so what is saved is the list as it stood at the press.
  run(QPointer<TaskManagerSettingsDialog>(this), QPointer<BusyRing>(ring), saveAction_, working_);
}

}  // namespace tallimor
