// The task manager dialog, its app bar button and the checklist settings
// dialog, driven against a back end on loopback.
#include "features/task_manager/dialogs/task_manager_dialog.h"

#include "core/network/api_client.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/snack_bar.h"
#include "support/backend_screen_test.h"
#include "support/fake_backend.h"
#include "support/keyed_creations.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Builds one task in the shape of the back end's JSON. An empty action stands for a row that has
// no screen to open.
QJsonObject row(int sNo, const QString& key, const QString& name, const QString& count, const QString& status,
                const QString& action) {
  return {{"s_no", sNo}, {"task_key", key}, {"task_name", name}, {"count_details", count}, {"status", status},
          {"action_type", action}};
}

// The two counts are kept in step by taking completed as 13 less the pending count, so the default
// of 3 gives 10 done, and 10 of 13 is the 77 percent sent. The percent stays 77 for other counts.
// Six rows come with a total of 13, so a test that looks at totals is reading the sent counts and
// not the length of the list. Tests address rows by index: 0 is expenses, 4 the reminders, 5 the
// row without an action.
QJsonObject checklist(int pendingCount = 3) {
  return {{"date", "2026-03-05"},
          {"total_tasks", 13},
          {"pending", pendingCount},
          {"completed", 13 - pendingCount},
          {"completion_percent", 77},
          {"tasks", QJsonArray{row(1, "expenses", "Expenses", "3 not filled", "Action", "expenses"),
                               row(2, "attendance", "Attendance", "2 missing", "Pending", "attendance"),
                               row(3, "birthdays", "Birthday Reminders", "Missing", "Today", "birthdays"),
                               row(4, "low_stock", "Low Stock", "4 items", "Urgent", "stock"),
                               row(5, "emergency", "Emergency Reminders", "2 reminders", "Pending", "reminders"),
                               row(6, "odd", "Unknown Task", "1", "Completed", "")}}};
}

class TaskDialogTest : public test::BackendScreenTest {
 protected:
  // Clock and answers have to be in place before the store is first read, because that read starts
  // a fetch for the current day. The fixed morning of 5 March 2026 makes "Today" and the dates
  // asked for the same on every run.
  void SetUp() override {
    BackendScreenTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 30))));
    backend.on("GET", "/api/task-manager", ScriptedResponse::json(checklist()));
    backend.on("POST", "/api/task-manager/status", ScriptedResponse::json(QJsonObject{}));
    backend.on("POST", "/api/task-manager/reminders", ScriptedResponse::json(QJsonObject{}));
    makeContainer();
    showNavigator(1000, 760);
    auto& s = store();
    // Waits out the first load, so that a test starts on a settled store and with one checklist
    // request already recorded.
    EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading; }));
  }
  TaskManagerNotifier& store() { return ref->read(taskManagerProvider); }
  // Opens the dialog over the navigator and returns once its own load has ended. The dialog
  // deletes itself on close, so the pointer must not be used after close(); a test that reopens
  // takes the new pointer from a second call.
  TaskManagerDialog* open() {
    auto* d = new TaskManagerDialog(*ref, *nav, placeholderTaskTargets(), nav.get());
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    EXPECT_TRUE(test::waitUntil([&] { return d->bodyShown() != "loading"; }));
    return d;
  }
  // The settings dialog opened from `d`'s gear, once it is on show.
  static TaskManagerSettingsDialog* openSettings(TaskManagerDialog* d) {
    QTest::mouseClick(d->settingsButton(), Qt::LeftButton);
    TaskManagerSettingsDialog* s = nullptr;
    EXPECT_TRUE(test::waitUntil([&] {
      // Searched afresh on each poll, because the settings dialog may not exist yet when the click
      // returns. It hangs under the window and not under the task dialog itself.
      s = d->window()->findChild<TaskManagerSettingsDialog*>();
      return s && s->isVisible();
    }));
    return s;
  }
  // Reads the date from the newest checklist request. It needs at least one recorded request,
  // which the wait in SetUp provides.
  QString lastAskedDay() const {
    return backend.requestsTo("GET", "/api/task-manager").last().query.queryItemValue("date");
  }
  // Lowered because QColor::name() gives lower-case hex, and the tests look for that text inside
  // the style sheet.
  static QString style(QWidget* w) { return w->styleSheet().toLower(); }
};

// The button is never told about a fetch directly; it is made once and has to follow the store
// through five answers in a row.
TEST_F(TaskDialogTest, TheButtonsBadgeFollowsThePendingCount) {
  TaskManagerButton button(*ref);
  button.show();
  struct Case {
    int total, pending;
    QString badge;
  };
  // Counts up to 9 are shown as they are and 12 becomes "9+". The last two cases both have nothing
  // pending and differ in the total: 0 of 13 is a finished day and gets the tick, 0 of 0 is a day
  // without tasks and gets no badge.
  for (const Case& c : {Case{13, 3, "3"}, Case{13, 9, "9"}, Case{13, 12, "9+"}, Case{13, 0, "\u2713"}, Case{0, 0, ""}}) {
    QJsonObject body = checklist(c.pending);
    body["total_tasks"] = c.total;
    backend.on("GET", "/api/task-manager", ScriptedResponse::json(body));
    test::runTask(store().fetchTasks());
    EXPECT_EQ(button.badgeText(), c.badge) << c.pending;
  }
  EXPECT_EQ(button.toolTip(), QStringLiteral("Daily Task Manager"));
}

// Walks one dialog back a day, closes it, opens another and steps across a year's end. The
// selected day lives in the store, which is why it outlasts the dialog that chose it.
TEST_F(TaskDialogTest, TheDayNavigatorMovesDaysAndTheDialogKeepsTheDayItLastShowed) {
  auto* d = open();
  EXPECT_EQ(d->dayLabel(), QStringLiteral("Today (05 Mar 2026)"));
  // The way back to today is hidden while today is on show, and appears once another day is
  // selected.
  EXPECT_FALSE(d->todayButton()->isVisible());
  EXPECT_EQ(d->bodyShown(), QStringLiteral("table"));
  test::saveShot(*d, QStringLiteral("task_manager-dialog-today"));

  QTest::mouseClick(d->previousButton(), Qt::LeftButton);
  // Both conditions are needed: the back end records the request before its answer has reached the
  // store, so the date alone would let the checks run in the middle of the load.
  ASSERT_TRUE(test::waitUntil([&] { return lastAskedDay() == "2026-03-04" && !store().state().isLoading; }));
  EXPECT_EQ(d->dayLabel(), QStringLiteral("Wed, 04 Mar 2026"));
  EXPECT_TRUE(d->todayButton()->isVisible());

  // Closed and opened again: the same day, reloaded.
  d->close();
  // Counted after the close, so that the one extra request found below belongs to the reopening.
  const int gets = int(backend.requestsTo("GET", "/api/task-manager").size());
  d = open();
  EXPECT_EQ(d->dayLabel(), QStringLiteral("Wed, 04 Mar 2026"));
  EXPECT_EQ(backend.requestsTo("GET", "/api/task-manager").size(), gets + 1);
  EXPECT_EQ(lastAskedDay(), QStringLiteral("2026-03-04"));

  QTest::mouseClick(d->todayButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return lastAskedDay() == "2026-03-05"; }));

  // Puts the store on 1 January without the buttons, so that one step back must give 31 December
  // of the year before and one step forward must return.
  test::runTask(store().fetchTasks(QDateTime(QDate(2026, 1, 1), QTime(0, 0))));
  QTest::mouseClick(d->previousButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return lastAskedDay() == "2025-12-31"; }));
  QTest::mouseClick(d->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return lastAskedDay() == "2026-01-01"; }));
}

// Checks the count text, the status chip and the strike-through separately, since they follow
// different parts of a row.
TEST_F(TaskDialogTest, RowsAreColouredByTheirCountAndStatus) {
  auto* d = open();
  ASSERT_EQ(d->rowCount(), 6);
  struct Case {
    int row;
    bool alarming;
    QString status;
  };
  // Rows 0 and 1 read "3 not filled" and "2 missing" and are alarming. Row 2 reads just "Missing"
  // and is not, and neither is "4 items" on row 3, although its status is Urgent.
  for (const Case& c : {Case{0, true, "Action"}, Case{1, true, "Pending"}, Case{2, false, "Today"}, Case{3, false, "Urgent"},
                        Case{5, false, "Completed"}}) {
    EXPECT_EQ(d->countOf(c.row)->property("alarming").toBool(), c.alarming) << c.row;
    // Compares the chip with the dialog's own colour functions, which shows that the row uses
    // them; the fixed hex values further down pin what four of those functions' answers are.
    EXPECT_TRUE(style(d->chipOf(c.row)).contains(TaskManagerDialog::chipBackground(c.status).name())) << c.row;
    EXPECT_TRUE(style(d->chipOf(c.row)).contains(TaskManagerDialog::chipText(c.status).name())) << c.row;
  }
  EXPECT_EQ(TaskManagerDialog::chipBackground("Today"), QColor("#E0F2FE"));
  EXPECT_EQ(TaskManagerDialog::chipBackground("Urgent"), QColor("#FEE2E2"));
  EXPECT_EQ(TaskManagerDialog::chipBackground("Pending"), QColor("#FEF3C7"));
  EXPECT_EQ(TaskManagerDialog::chipBackground("Completed"), QColor("#DCFCE7"));
  // Row 5 is the one that arrives as Completed, so a strike-through has to come from loaded data
  // too and not just from a choice made in the menu.
  EXPECT_TRUE(d->nameOf(5)->property("struck").toBool());
  EXPECT_EQ(d->openButtonOf(0)->toolTip(), QStringLiteral("Open Expenses"));
}

// The same change is made in two ways, through the chip's menu for the first row and through
// chooseStatus for the second, and has to reach the row, the metrics, the bar and the app bar
// button.
TEST_F(TaskDialogTest, ChoosingCompletedStrikesTheRowAndMovesTheCountsAndBadgeAtOnce) {
  TaskManagerButton button(*ref);
  button.show();
  // Scripted before open(), whose reload replaces the list that SetUp loaded. Two rows keep the
  // sums simple: one done is 50 percent, both done is 100.
  backend.on("GET", "/api/task-manager",
             ScriptedResponse::json(QJsonObject{{"total_tasks", 2}, {"pending", 2}, {"completed", 0}, {"completion_percent", 0},
                                                {"tasks", QJsonArray{row(1, "a", "A", "", "Pending", "orders"),
                                                                     row(2, "b", "B", "", "Urgent", "orders")}}}));
  auto* d = open();
  EXPECT_EQ(button.badgeText(), QStringLiteral("2"));
  // The second entry of the chip's menu is Completed, as the status posted below confirms.
  // Changing the order of the menu would break this line.
  d->chipOf(0)->menu()->actions().at(1)->trigger();
  // Nothing is waited for between the choice and these checks, so the values have to come from the
  // local recount and not from an answer of the back end.
  EXPECT_TRUE(d->nameOf(0)->property("struck").toBool());
  EXPECT_EQ(d->metricValue("Completed")->text(), QStringLiteral("1"));
  EXPECT_EQ(d->metricValue("Pending")->text(), QStringLiteral("1"));
  EXPECT_EQ(d->percentLabel()->text(), QStringLiteral("50% Completed"));
  // The bar runs to 1000 and not to 100, so 1 of 2 tasks stands at 500.
  EXPECT_EQ(d->progressBar()->value(), 500);
  EXPECT_EQ(button.badgeText(), QStringLiteral("1"));
  ASSERT_TRUE(backend.waitForRequests(backend.requestCount()));
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/task-manager/status").isEmpty(); }));
  EXPECT_EQ(backend.requestsTo("POST", "/api/task-manager/status").first().json()["status"].toString(), "Completed");

  // With the second row done, 2 of 2 gives 100 percent, the text takes its finished colour and the
  // badge turns from a number to the tick.
  d->chooseStatus(1, "Completed");
  EXPECT_EQ(d->percentLabel()->text(), QStringLiteral("100% Completed"));
  EXPECT_TRUE(d->percentLabel()->styleSheet().contains("#047857"));
  EXPECT_EQ(button.badgeText(), QStringLiteral("\u2713"));
}

// Sends a percent that disagrees with the counts, which is the one way to see which of the two
// each widget reads.
TEST_F(TaskDialogTest, ThePercentTextFollowsTheBackEndAndTheBarTheCounts) {
  QJsonObject body = checklist();
  // With 99 percent sent beside 4 of 4 completed, the text keeps the unfinished colour while the
  // bar, 4 / 4 of 1000, is full.
  body["completion_percent"] = 99;
  body["total_tasks"] = 4;
  body["completed"] = 4;
  body["pending"] = 0;
  backend.on("GET", "/api/task-manager", ScriptedResponse::json(body));
  auto* d = open();
  EXPECT_TRUE(d->percentLabel()->styleSheet().contains("#1d4ed8"));
  EXPECT_EQ(d->progressBar()->value(), 1000);
  // An answer with neither tasks nor a total shows the empty body, and the bar has to settle at 0
  // although there is no total to divide by.
  backend.on("GET", "/api/task-manager", ScriptedResponse::json(QJsonObject{{"completion_percent", 0}}));
  test::runTask(store().fetchTasks());
  EXPECT_EQ(d->bodyShown(), QStringLiteral("empty"));
  EXPECT_EQ(d->progressBar()->value(), 0);
}

TEST_F(TaskDialogTest, ATaskOpensItsScreenForTheSelectedDayAndTheDayReloadsOnReturn) {
  auto* d = open();
  // Selects a day other than the clock's, so that the title checked below can tell the selected
  // day from today.
  test::runTask(store().fetchTasks(QDateTime(QDate(2026, 3, 2), QTime(0, 0))));
  d->openTask(0);  // expenses
  ASSERT_EQ(nav->count(), 2);
  // The dialog has to be hidden here and not closed. It deletes itself on close, and the same
  // pointer is used again after the return.
  EXPECT_FALSE(d->isVisible());
  auto pages = nav->top()->findChildren<PlaceholderPage*>();
  ASSERT_EQ(pages.size(), 1);
  EXPECT_EQ(pages[0]->title(), QStringLiteral("Expense Bills 2026-03-02"));
  // Taken before the pop, because the return is what sets off the reload being counted.
  const int gets = int(backend.requestsTo("GET", "/api/task-manager").size());
  nav->pop();
  ASSERT_TRUE(test::waitUntil([&] { return d->isVisible(); }));
  ASSERT_TRUE(test::waitUntil([&] { return int(backend.requestsTo("GET", "/api/task-manager").size()) == gets + 1; }));
  EXPECT_EQ(lastAskedDay(), QStringLiteral("2026-03-02"));

  // Row 5 has an empty action type. The navigator stays at its one screen and the dialog stays on
  // show, so such a row must not hide the dialog first and then find nothing to open.
  d->openTask(5);  // no action type: nothing
  EXPECT_EQ(nav->count(), 1);
  EXPECT_TRUE(d->isVisible());
}

TEST_F(TaskDialogTest, TomorrowsOrdersOpenTheBoardOfTheDayAfterTheOneShown) {
  QJsonObject list = checklist();
  // Both rows carry the action type "orders", so the target function can tell them apart by
  // nothing but the day it is handed.
  list.insert("tasks", QJsonArray{row(1, "today_orders", "Today's Orders", "1 order", "Pending", "orders"),
                                  row(2, "tomorrow_orders", "Tomorrow's Orders", "2 orders", "Pending", "orders")});
  backend.on("GET", "/api/task-manager", ScriptedResponse::json(list));
  test::runTask(store().fetchTasks(QDateTime(QDate(2026, 3, 2), QTime(0, 0))));
  QList<QDate> opened;
  // Built by hand instead of through open(), because the test needs its own target function to
  // note what it is asked for.
  auto* d = new TaskManagerDialog(
      *ref, *nav,
      [&opened](const QString& action, const QDate& day) -> ScreenBuilder {
        EXPECT_EQ(action, "orders");
        opened << day;
        // An empty builder gives no screen to push, so the second task can be opened from the same
        // dialog straight after the first.
        return {};
      },
      nav.get());
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->open();
  ASSERT_TRUE(test::waitUntil([&] { return d->bodyShown() != "loading"; }));
  d->openTask(0);
  d->openTask(1);
  // The store is on 2 March: today's orders ask for that day and tomorrow's orders for 3 March,
  // counted from the day shown and not from the clock's 5 March.
  EXPECT_EQ(opened, (QList<QDate>{QDate(2026, 3, 2), QDate(2026, 3, 3)}));
}

TEST_F(TaskDialogTest, TheReminderPromptSendsOnlyATrimmedText) {
  auto* d = open();
  d->openTask(4);  // the reminders row
  QDialog* prompt = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    // Drawn in the window over the task dialog, not inside it.
    prompt = d->window()->findChild<QDialog*>("EmergencyReminderPrompt");
    return prompt && prompt->isVisible();
  }));
  auto* field = prompt->findChild<QPlainTextEdit*>("ReminderText");
  auto* add = prompt->findChild<QPushButton*>("AddReminder");
  // Spaces alone count as no text: the press leaves the prompt open.
  field->setPlainText("   ");
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_TRUE(prompt->isVisible());
  test::saveShot(*prompt, QStringLiteral("task_manager-reminder-prompt"));
  field->setPlainText("  Call milk vendor  ");
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/task-manager/reminders").isEmpty(); }));
  // Looking at the first post checks two things at once: the text went up without its outer
  // spaces, and the blank press before it sent nothing.
  EXPECT_EQ(backend.requestsTo("POST", "/api/task-manager/reminders").first().json()["title"].toString(), "Call milk vendor");
}

// "Call milk vendor" added from the reminders row, on a back end that keeps one
// reminder per Idempotency-Key: a press again after a lost answer, or a second
// press while the first travels, leaves the shop with one reminder.
TEST_F(TaskDialogTest, AReminderPressedAgainAfterALostAnswerOrWhileItTravelsIsAddedOnce) {
  struct Case {
    const char* name;
    int loseAnswers;
    int delayMs;
    bool waitsBetweenPresses;
  };
  // The first case loses one answer and presses again after a pause. The second holds the answer
  // back for 600 ms and presses twice without waiting, so the second press falls while the first
  // is on its way.
  for (const Case& c : {Case{"its answer was lost", 1, 0, true}, Case{"pressed again while it travels", 0, 600, false}}) {
    SCOPED_TRACE(c.name);
    test::KeyedCreations reminders(backend, "POST", "/api/task-manager/reminders", 40);
    reminders.loseAnswers = c.loseAnswers;
    reminders.answerDelayMs = c.delayMs;
    backend.clearRequests();
    auto* d = open();
    // Goes through every prompt under the window and takes the visible one, since a closed prompt
    // may still be among the children.
    const auto shownPrompt = [&]() -> QDialog* {
      for (QDialog* p : d->window()->findChildren<QDialog*>("EmergencyReminderPrompt"))
        if (p->isVisible()) return p;
      return nullptr;
    };
    // As a person would: the prompt on show, or opened again and the text typed again.
    const auto pressAdd = [&] {
      QDialog* prompt = shownPrompt();
      if (!prompt) {
        d->openTask(4);
        ASSERT_TRUE(test::waitUntil([&] { return (prompt = shownPrompt()) != nullptr; }));
        prompt->findChild<QPlainTextEdit*>("ReminderText")->setPlainText("Call milk vendor");
      }
      QTest::mouseClick(prompt->findChild<QPushButton*>("AddReminder"), Qt::LeftButton);
    };
    const auto posts = [&] { return backend.requestsTo("POST", "/api/task-manager/reminders"); };
    pressAdd();
    if (c.waitsBetweenPresses) {
      ASSERT_TRUE(test::waitUntil([&] { return posts().size() == 1; }));
      // A condition that is never true turns the wait into a fixed 300 ms of running events, time
      // for the lost answer to reach the prompt as a failure.
      test::waitUntil([] { return false; }, 300);
      EXPECT_NE(shownPrompt(), nullptr) << "the prompt stays open with the text for another try";
    }
    pressAdd();
    // Waits the scripted delay plus half a second, so 500 ms in the first case and 1100 ms in the
    // second, to let a second creation show itself before the count is taken.
    test::waitUntil([] { return false; }, c.delayMs + 500);
    EXPECT_EQ(reminders.created(), 1);
    const auto sent = posts();
    ASSERT_FALSE(sent.isEmpty());
    // Whether one post or two went out is left open; what counts is that they share one key, which
    // lets the back end see a repeat.
    for (const auto& r : sent) EXPECT_EQ(r.header("Idempotency-Key"), sent.first().header("Idempotency-Key"));
    // Needed beside the comparison above, because posts without any key would also compare equal.
    EXPECT_FALSE(sent.first().header("Idempotency-Key").isEmpty());
    EXPECT_EQ(shownPrompt(), nullptr) << "taken: the prompt closes";
    d->close();
    // Gives the closed dialog time to go before the next case opens its own under the same window.
    test::waitUntil([] { return false; }, 100);
  }
}

TEST_F(TaskDialogTest, ANarrowWindowGivesTheCompactDialog) {
  // The window has to be narrowed before the dialog opens, as the checks look at the layout it
  // opens with.
  nav->resize(640, 700);
  auto* d = open();
  EXPECT_TRUE(d->compact());
  // The compact form labels the metric "Done", where the wide form says "Completed".
  EXPECT_NE(d->metricValue("Done"), nullptr);
  // Nearly the window's width, as far as the dim's margin around a card leaves room.
  EXPECT_EQ(d->width(), std::min(int(640 * 0.98), 640 - 32));
  test::saveShot(*d, QStringLiteral("task_manager-dialog-compact"));
}

TEST_F(TaskDialogTest, TheSettingsOpenWithTheLoadedListAndSaveThroughTheStore) {
  // Both items have the rank 5 and Beta has no is_enabled, so the test can tell the numbers shown,
  // which are places in the list, from the ranks that were loaded.
  backend.on("GET", "/api/task-manager/settings",
             ScriptedResponse::json(QJsonObject{{"settings", QJsonArray{QJsonObject{{"task_key", "a"}, {"name", "Alpha"}, {"is_enabled", true}, {"sort", 5}},
                                                                        QJsonObject{{"task_key", "b"}, {"name", "Beta"}, {"sort", 5}}}}}));
  backend.on("POST", "/api/task-manager/settings", ScriptedResponse::json(QJsonObject{}));
  auto* d = open();
  TaskManagerSettingsDialog* s = openSettings(d);
  ASSERT_NE(s, nullptr);
  // Beta is listed although it is not switched on: the dialog shows hidden tasks too, or there
  // would be no way to bring them back.
  EXPECT_EQ(s->shownRows(), (QStringList{"1 Alpha", "2 Beta"}));
  test::saveShot(*s, QStringLiteral("task_manager-settings-dialog"));
  // The dialog closes and goes once the save is through, which on a busy
  // machine can be before the next line runs.
  QPointer<TaskManagerSettingsDialog> alive(s);
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  if (alive) EXPECT_FALSE(alive->cancelButton()->isEnabled());
  // The saved list is read from the post itself, so the test does not depend on the dialog still
  // being there.
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/task-manager/settings").isEmpty(); }));
  // Loaded ranks go back as they came when nothing was moved.
  const QJsonArray sent = backend.requestsTo("POST", "/api/task-manager/settings").first().json()["settings"].toArray();
  EXPECT_EQ(sent[0].toObject()["sort"].toInt(), 5);
  EXPECT_EQ(sent[1].toObject()["sort"].toInt(), 5);
  ASSERT_TRUE(test::waitUntil([&] { return alive.isNull() || !alive->isVisible(); }));
}

// The settings go up as one list: a list that could not be read is never
// offered for saving (its Save would put an empty list over the shop's), and
// a refused save says the back end's words with the dialog open as edited.
TEST_F(TaskDialogTest, UnreadSettingsAreNotOfferedAndARefusedSaveSaysWhyWithTheDialogOpen) {
  const QJsonObject read{{"settings", QJsonArray{QJsonObject{{"task_key", "a"}, {"name", "Alpha"}, {"is_enabled", true}, {"sort", 1}},
                                                 QJsonObject{{"task_key", "b"}, {"name", "Beta"}, {"is_enabled", true}, {"sort", 2}}}}};
  // Returns the dialog just while it is visible, because one that was closed may still be found
  // under the window.
  const auto settingsDialog = [](TaskManagerDialog* d) -> TaskManagerSettingsDialog* {
    auto* s = d->window()->findChild<TaskManagerSettingsDialog*>();
    return s && s->isVisible() ? s : nullptr;
  };
  // A save would be accepted during the first part, so an empty record of posts there means that
  // none was sent.
  backend.on("POST", "/api/task-manager/settings", ScriptedResponse::json(QJsonObject{}));
  {
    SCOPED_TRACE("the read failed");
    backend.on("GET", "/api/task-manager/settings", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
    auto* d = open();
    QTest::mouseClick(d->settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("GET", "/api/task-manager/settings").isEmpty(); }));
    test::waitUntil([] { return false; }, 300);
    // Should a dialog be on show after the failed read, its Save is pressed as well, so that the
    // check below covers what a press would send and not just whether the dialog appeared.
    if (auto* s = settingsDialog(d)) {
      QTest::mouseClick(s->saveButton(), Qt::LeftButton);
      test::waitUntil([] { return false; }, 300);
    }
    EXPECT_TRUE(backend.requestsTo("POST", "/api/task-manager/settings").isEmpty())
        << backend.requestsTo("POST", "/api/task-manager/settings").value(0).body.toStdString();
    SnackBar* said = SnackBar::current(d);
    ASSERT_NE(said, nullptr) << "nothing said";
    EXPECT_TRUE(said->text().contains("could not be read")) << said->text().toStdString();
    d->close();
  }
  {
    SCOPED_TRACE("the save was refused");
    // Replaces the failing read left by the part above; without it this dialog would have no list
    // to edit.
    backend.on("GET", "/api/task-manager/settings", ScriptedResponse::json(read));
    backend.on("POST", "/api/task-manager/settings", ScriptedResponse::json(422, QJsonObject{{"error", "Settings are locked"}}));
    auto* d = open();
    QTest::mouseClick(d->settingsButton(), Qt::LeftButton);
    TaskManagerSettingsDialog* s = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (s = settingsDialog(d)) != nullptr; }));
    s->setEnabledAt(1, false);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/task-manager/settings").isEmpty(); }));
    test::waitUntil([] { return false; }, 300);
    // Comparing the pointer shows that it is the same dialog with its edits, and not a new one
    // opened after the refusal.
    ASSERT_EQ(settingsDialog(d), s) << "the dialog stays open";
    // Save has to be usable again after a refusal, so that the edited list can be sent once more.
    EXPECT_TRUE(s->saveButton()->isEnabled());
    EXPECT_FALSE(s->working()[1].isEnabled) << "as edited";
    auto* why = s->findChild<QLabel*>("TaskSettingsRefusal");
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->isVisible());
    EXPECT_TRUE(why->text().contains("Settings are locked")) << why->text().toStdString();
    EXPECT_TRUE(store().state().settings.value(1).isEnabled) << "the store keeps the list the back end holds";
  }
}

// The dialog opened on Alpha and Beta, both shown; another till saved its own
// change while it was open. Only what was changed here goes, over the list the
// back end holds at the press: the other till's switch, task and order stand.
TEST_F(TaskDialogTest, AChangeGoesOverTheSettingsAnotherTillSavedSinceTheDialogOpened) {
  // Gives a task its key in capitals as its name, so "a" is shown as "A".
  const auto item = [](const char* key, bool on, int sort) {
    return QJsonObject{{"task_key", key}, {"name", QString(key).toUpper()}, {"is_enabled", on}, {"sort", sort}};
  };
  const auto list = [](const QJsonArray& items) { return ScriptedResponse::json(QJsonObject{{"settings", items}}); };
  struct Case {
    const char* name;
    QJsonArray otherTill;
    std::function<void(TaskManagerSettingsDialog*)> edit;
    QStringList sent;  // key:on|off:sort, in order
  };
  // In the first case both switches end up off, one from each till. In the second, B goes to the
  // front and the added C keeps its place behind, with ranks renumbered to 1, 2, 3. In the third,
  // the other till's order B, A stands and A is merely switched off in second place.
  const Case cases[] = {
      {"another till hid A; B hidden here", {item("a", false, 1), item("b", true, 2)},
       [](TaskManagerSettingsDialog* s) { s->setEnabledAt(1, false); }, {"a:off:1", "b:off:2"}},
      {"another till added C; B moved first here", {item("a", true, 1), item("b", true, 2), item("c", true, 3)},
       [](TaskManagerSettingsDialog* s) { s->onReorder(1, 0); }, {"b:on:1", "a:on:2", "c:on:3"}},
      {"another till moved B first; A hidden here", {item("b", true, 1), item("a", true, 2)},
       [](TaskManagerSettingsDialog* s) { s->setEnabledAt(0, false); }, {"b:on:1", "a:off:2"}},
  };
  backend.on("POST", "/api/task-manager/settings", ScriptedResponse::json(QJsonObject{}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/task-manager/settings", list({item("a", true, 1), item("b", true, 2)}));
    // Clears the posts of the case before, which would otherwise end the wait below at once and
    // spoil the count of one.
    backend.clearRequests();
    auto* d = open();
    TaskManagerSettingsDialog* s = openSettings(d);
    ASSERT_NE(s, nullptr);
    // The order matters: the dialog has already read the first list, and the other till's list is
    // in place before Save is pressed, so the save has to read again to see it.
    backend.on("GET", "/api/task-manager/settings", list(c.otherTill));
    c.edit(s);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("POST", "/api/task-manager/settings").isEmpty(); }));
    const auto posts = backend.requestsTo("POST", "/api/task-manager/settings");
    ASSERT_EQ(posts.size(), 1);
    QStringList sent;
    for (const QJsonValue& v : posts.first().json()["settings"].toArray()) {
      const QJsonObject o = v.toObject();
      sent << QStringLiteral("%1:%2:%3")
                  .arg(o["task_key"].toString(), o["is_enabled"].toBool() ? "on" : "off")
                  .arg(o["sort"].toInt());
    }
    EXPECT_EQ(sent, c.sent);
    d->close();
    test::waitUntil([] { return false; }, 100);
  }
}

// Runs the dialog alone, with a callback in place of the store, so that what it hands on can be
// looked at directly.
TEST(TaskSettingsDialogTest, ReorderingRenumbersAndOnlyASaveHandsTheListOn) {
  const QList<TaskManagerSettingItem> four{{"a", "A", true, 1}, {"b", "B", true, 2}, {"c", "C", true, 3}, {"d", "D", true, 4}};
  struct Case {
    int from, to;
    QString order;
  };
  // The target is a gap counted with the moved row still in its place. Moving 0 to 4 therefore
  // puts A at the end of four rows, and moving 1 to 2 drops B into the gap just below itself,
  // which changes nothing.
  for (const Case& c : {Case{0, 4, "BCDA"}, Case{3, 0, "DABC"}, Case{1, 2, "ABCD"}}) {
    // The callback answers with no text when a save is taken; a text would be the reason for a
    // refusal.
    TaskManagerSettingsDialog d(four, [](QList<TaskManagerSettingItem>) -> QCoro::Task<std::optional<QString>> {
      co_return std::nullopt;
    });
    d.onReorder(c.from, c.to);
    QString order;
    QList<int> sorts;
    for (const auto& i : d.working()) {
      order += i.taskKey.toUpper();
      sorts << i.sort;
    }
    EXPECT_EQ(order, c.order);
    // Ranks follow the new places and do not travel with the tasks, so they read 1 to 4 whatever
    // was moved.
    EXPECT_EQ(sorts, (QList<int>{1, 2, 3, 4}));
  }

  // Shared by the blocks below, so its size grows from block to block: none after the cancel, one
  // after the first save, two after the empty one.
  QList<QList<TaskManagerSettingItem>> saved;
  auto save = [&saved](QList<TaskManagerSettingItem> items) -> QCoro::Task<std::optional<QString>> {
    saved.append(items);
    co_return std::nullopt;
  };
  {
    TaskManagerSettingsDialog d(four, save);
    d.setEnabledAt(1, false);
    // A task that is switched off keeps its row and its number.
    EXPECT_EQ(d.shownRows()[1], QStringLiteral("2 B"));
    d.setEnabledAt(1, true);
    d.cancelButton()->click();
    EXPECT_TRUE(saved.isEmpty());
  }
  {
    TaskManagerSettingsDialog d(four, save);
    d.setEnabledAt(1, false);
    d.setEnabledAt(1, true);
    d.saveButton()->click();
    ASSERT_EQ(saved.size(), 1);
    // Switched off and on again, B goes up as enabled: the list handed on holds the final state
    // and not a trace of the toggles.
    EXPECT_TRUE(saved[0][1].isEnabled);
    // Still saving right after the click, although the callback already has the list.
    EXPECT_TRUE(d.saving());
  }
  {
    TaskManagerSettingsDialog d({}, save);
    EXPECT_TRUE(d.findChildren<QLabel*>().contains(nullptr) == false);
    bool shown = false;
    for (auto* l : d.findChildren<QLabel*>()) shown |= l->text() == QStringLiteral("No tasks available.");
    EXPECT_TRUE(shown);
    // A list that is truly empty can be saved and is handed on as empty, unlike one that could not
    // be read, which the dialog test above keeps from being sent.
    d.saveButton()->click();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved[1].isEmpty());
  }
  // The store's list is not the dialog's: a toggle leaves the given items alone.
  TaskManagerSettingsDialog d(four, save);
  d.setEnabledAt(0, false);
  EXPECT_TRUE(four[0].isEnabled);
}

}  // namespace
}  // namespace tallimor
