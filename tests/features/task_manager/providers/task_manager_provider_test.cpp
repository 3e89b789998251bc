// The daily checklist store against a back end on loopback, offline, and in
// demo mode: what is read from the answers, what a hand-set status does to
// the counts, and what each failure leaves.
#include "features/task_manager/providers/task_manager_provider.h"

#include "core/network/api_client.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "support/backend_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The name is the key in capitals and the default badge repeats the status, so a test has to give
// just the parts it looks at.
QJsonObject row(int sNo, const QString& key, const QString& status, const QString& action = "orders") {
  return {{"s_no", sNo},       {"task_key", key},       {"task_name", key.toUpper()}, {"count_details", "1 item"},
          {"status", status},  {"default_badge", status}, {"route", "r"},              {"action_type", action}};
}

// The counts are passed in and not worked out from the tasks, which lets a test send totals that
// disagree with the rows.
QJsonObject day(const QJsonArray& tasks, int total, int pending, int completed, int percent) {
  return {{"date", "2026-03-05"}, {"total_tasks", total}, {"pending", pending}, {"completed", completed},
          {"completion_percent", percent}, {"tasks", tasks}};
}

class TaskStoreTest : public test::BackendTest {
 protected:
  // The clock is fixed before the store exists, since its first fetch asks for the clock's day.
  void SetUp() override {
    BackendTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 30))));
    makeContainer();
  }
  // The store once its first fetch is over.
  TaskManagerNotifier& store() {
    // The first read creates the store and starts its fetch, so the day's answer has to be
    // scripted before this is called. A second call in one test would fail the check below, as the
    // store is then no longer loading; tests keep the reference instead.
    auto& s = ref->read(taskManagerProvider);
    EXPECT_TRUE(s.state().isLoading);
    EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading; }));
    return s;
  }
  void answerDay(const QJsonValue& body) { backend.on("GET", "/api/task-manager", ScriptedResponse::json(body)); }
  // Lists the statuses in row order, so that a comparison also notices rows that have changed
  // places.
  static QStringList statuses(const TaskManagerSummary& s) {
    QStringList out;
    for (const auto& r : s.tasks) out << r.status;
    return out;
  }
};

TEST(TaskRecordsTest, WholeNumbersAndSwitchesAreReadByTheirOwnRules) {
  struct Case {
    QJsonValue value;
    int read;
  };
  // A number written with a zero fraction is the same JSON number here.
  for (const Case& c : {Case{4, 4}, Case{"4", 4}, Case{4.0, 4}, Case{QJsonValue(), 1}, Case{QJsonValue::Undefined, 1},
                        Case{"3.5", 1}, Case{3.5, 1}, Case{true, 1}, Case{"x", 1}, Case{"-2", -2}})
    EXPECT_EQ(readTaskInt(c.value, 1), c.read) << QJsonDocument(QJsonArray{c.value}).toJson().toStdString();

  // An empty object is a valid task: its number falls back to 1 and both status and badge to
  // "Pending".
  const DailyTaskItem bare = DailyTaskItem::fromJson({});
  EXPECT_EQ(bare, (DailyTaskItem{1, "", "", "", "Pending", "Pending", "", ""}));
  // A field that is missing gets its default, but one of the wrong type throws. The store relies
  // on this to refuse a whole checklist with a broken row.
  EXPECT_THROW(DailyTaskItem::fromJson({{"task_name", 5}}), TaskFormatError);

  struct Setting {
    QJsonObject json;
    bool enabled;
    int sort;
  };
  // A switch is on for the number 1 and for true. The text "true" leaves it off, although a rank
  // sent as the text "2" is read as 2; a missing rank is 0.
  for (const Setting& c : {Setting{{{"is_enabled", 1}, {"sort", "2"}}, true, 2},
                           Setting{{{"is_enabled", true}, {"sort", 3}}, true, 3},
                           Setting{{{"is_enabled", "true"}}, false, 0}, Setting{{{"is_enabled", 0}}, false, 0},
                           Setting{{}, false, 0}}) {
    const auto item = TaskManagerSettingItem::fromJson(c.json);
    EXPECT_EQ(item.isEnabled, c.enabled);
    EXPECT_EQ(item.sort, c.sort);
  }
  // The rank is written under two names, sort_order and sort, and the task's name is left out of
  // what is sent.
  EXPECT_EQ(TaskManagerSettingItem({"expenses", "Expenses", false, 3}).toJson(),
            (QJsonObject{{"task_key", "expenses"}, {"is_enabled", false}, {"sort_order", 3}, {"sort", 3}}));
}

TEST_F(TaskStoreTest, AFetchTakesTheBackEndsCountsAsSentForTheAskedDay) {
  // Two rows, one of them done, come with totals of 13, 10 and 3. A store that recounted on
  // loading would show 2 and 1 instead.
  answerDay(day({row(1, "a", "Completed"), row(2, "b", "Pending")}, 13, 10, 3, 23));
  auto& s = store();
  EXPECT_EQ(backend.requestsTo("GET", "/api/task-manager").first().query.queryItemValue("date"), "2026-03-05");
  const auto& sum = s.state().summary;
  EXPECT_EQ(sum.tasks.size(), 2);
  EXPECT_EQ(sum.totalTasks, 13);
  EXPECT_EQ(sum.pending, 10);
  EXPECT_EQ(sum.completionPercent, 23);

  // A percent sent as text is still read as 23, and a null task list is taken as an empty one
  // without failing the answer.
  answerDay(QJsonObject{{"total_tasks", 4}, {"pending", 4}, {"completion_percent", "23"}, {"tasks", QJsonValue()}});
  test::runTask(s.fetchTasks(QDateTime(QDate(2026, 3, 4), QTime(0, 0))));
  EXPECT_EQ(backend.requestsTo("GET", "/api/task-manager").last().query.queryItemValue("date"), "2026-03-04");
  EXPECT_TRUE(s.state().summary.tasks.isEmpty());
  EXPECT_EQ(s.state().summary.totalTasks, 4);
  EXPECT_EQ(s.state().summary.completionPercent, 23);
}

TEST_F(TaskStoreTest, AnUnusableOrMissingAnswerKeepsThePreviousChecklist) {
  answerDay(day({row(1, "a", "Pending")}, 1, 1, 0, 0));
  auto& s = store();
  // Copied and not held by reference, because the fetches below may replace the state it is
  // compared with.
  const TaskManagerSummary before = s.state().summary;
  struct Case {
    const char* name;
    ScriptedResponse answer;
  };
  // The bodies that cannot be read, the failed calls and the 201 have to end alike. The 201
  // carries a well-formed day, so its status code alone is the reason it is turned down.
  const QList<Case> cases{
      {"a name that is a number", ScriptedResponse::json(QJsonObject{{"tasks", QJsonArray{QJsonObject{{"task_name", 7}}}}})},
      {"a task that is no object", ScriptedResponse::json(QJsonObject{{"tasks", QJsonArray{1}}})},
      {"a list for a day", ScriptedResponse::json(QJsonArray{})},
      {"server fault", ScriptedResponse::json(500, QJsonObject{})},
      {"offline", ScriptedResponse::dropped()},
      {"created, not ok", ScriptedResponse::json(201, day({}, 0, 0, 0, 0))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/api/task-manager", c.answer);
    // Counts on from the day the last case selected, so the date moves from 6 March to 11 March
    // over the six cases and a day that failed to move would show.
    const QDateTime next = s.state().selectedDate.addDays(1);
    test::runTask(s.fetchTasks(next));
    EXPECT_FALSE(s.state().isLoading);
    EXPECT_EQ(s.state().summary, before);
    // The day moved on even though its checklist did not come.
    EXPECT_EQ(s.state().selectedDate, next);
  }
}

TEST_F(TaskStoreTest, AHandSetStatusRecountsAtOnceAndIsSentForTheSelectedDay) {
  // The sent counts are all 9 and fit neither the rows nor one another, so the values checked
  // below can come from nothing but a recount of the three rows.
  answerDay(day({row(1, "a", "Completed"), row(2, "b", "Urgent"), row(3, "c", "Pending")}, 9, 9, 9, 9));
  backend.on("POST", "/api/task-manager/status", ScriptedResponse::json(QJsonObject{{"message", "Status updated"}}));
  auto& s = store();
  struct Case {
    QString key, status;
    int completed, pending, percent;
  };
  // With a and b done, 2 of 3 is 66.7 and is shown as 67. With b back to Pending, 1 of 3 gives 33.
  for (const Case& c : {Case{"b", "Completed", 2, 1, 67}, Case{"b", "Pending", 1, 2, 33}}) {
    // The call is started but not yet run to its end, so the checks that follow see the state
    // before the back end has answered.
    auto sending = s.updateTaskStatus(c.key, c.status);
    EXPECT_EQ(s.state().summary.completed, c.completed);
    EXPECT_EQ(s.state().summary.pending, c.pending);
    EXPECT_EQ(s.state().summary.completionPercent, c.percent);
    EXPECT_EQ(s.state().summary.totalTasks, 3);
    EXPECT_EQ(s.state().summary.date, QStringLiteral("2026-03-05"));
    test::runTask(std::move(sending));
    EXPECT_EQ(backend.requestsTo("POST", "/api/task-manager/status").last().json().toObject(),
              (QJsonObject{{"date", "2026-03-05"}, {"task_key", c.key}, {"status", c.status}}));
  }
  // Still the one request of the first load: a status that was accepted is not followed by a
  // reload.
  EXPECT_EQ(backend.requestsTo("GET", "/api/task-manager").size(), 1);

  // Shared keys change together; "Today" counts as pending; one of eight is 13 %.
  QJsonArray eight{row(1, "dup", "Pending"), row(2, "dup", "Pending"), row(3, "t", "Today")};
  // The remaining five rows get their own numbers as keys, so that one of them can be changed
  // without touching the shared key.
  for (int i = 4; i <= 8; ++i) eight.append(row(i, QString::number(i), "Action"));
  answerDay(day(eight, 8, 8, 0, 0));
  test::runTask(s.fetchTasks());
  test::runTask(s.updateTaskStatus("dup", "Completed"));
  EXPECT_EQ(statuses(s.state().summary).mid(0, 3), (QStringList{"Completed", "Completed", "Today"}));
  // Both rows with the key "dup" are now done, and 2 of 8 is 25 percent.
  EXPECT_EQ(s.state().summary.completionPercent, 25);
  test::runTask(s.updateTaskStatus("dup", "Pending"));
  test::runTask(s.updateTaskStatus("4", "Completed"));
  EXPECT_EQ(s.state().summary.completed, 1);
  // 1 of 8 is 12.5, so this pins that the recount rounds a half up.
  EXPECT_EQ(s.state().summary.completionPercent, 13);

  // An empty checklist is all done.
  answerDay(day({}, 0, 0, 0, 0));
  test::runTask(s.fetchTasks());
  // The key matches no row, yet the recount still runs and replaces the 0 percent that was sent.
  test::runTask(s.updateTaskStatus("none", "Completed"));
  EXPECT_EQ(s.state().summary.completionPercent, 100);
}

TEST_F(TaskStoreTest, ARefusedStatusIsReplacedByTheBackEndsView) {
  answerDay(day({row(1, "a", "Pending")}, 1, 1, 0, 0));
  backend.on("POST", "/api/task-manager/status", ScriptedResponse::json(500, QJsonObject{}));
  auto& s = store();
  // The local change is made first, then the post is refused and the day is fetched again, which
  // brings back the Pending the back end still holds.
  test::runTask(s.updateTaskStatus("a", "Completed"));
  EXPECT_EQ(statuses(s.state().summary), QStringList{"Pending"});
  // One request is the first load and the other the reload after the refusal.
  EXPECT_EQ(backend.requestsTo("GET", "/api/task-manager").size(), 2);

  // Offline, the reload fails too: the local change stays.
  backend.on("POST", "/api/task-manager/status", ScriptedResponse::dropped());
  backend.on("GET", "/api/task-manager", ScriptedResponse::dropped());
  test::runTask(s.updateTaskStatus("a", "Completed"));
  // The reload goes through the ordinary fetch, which keeps the previous checklist when it fails,
  // and by then that checklist already holds the local change.
  EXPECT_EQ(statuses(s.state().summary), QStringList{"Completed"});
  EXPECT_FALSE(s.state().isLoading);
}

TEST_F(TaskStoreTest, AReminderIsPostedForTheSelectedDayAndThatDayReloaded) {
  answerDay(day({}, 0, 0, 0, 0));
  backend.on("POST", "/api/task-manager/reminders", ScriptedResponse::json(QJsonObject{}));
  auto& s = store();
  // Moves to a day other than the clock's, so that the date in the post shows whether the selected
  // day or today was used.
  test::runTask(s.fetchTasks(QDateTime(QDate(2026, 2, 28), QTime(0, 0))));
  test::runTask(s.addEmergencyReminder("Call milk vendor"));
  EXPECT_EQ(backend.requestsTo("POST", "/api/task-manager/reminders").first().json().toObject(),
            (QJsonObject{{"action", "create"}, {"title", "Call milk vendor"}, {"date", "2026-02-28"}}));
  EXPECT_EQ(backend.requestsTo("GET", "/api/task-manager").last().query.queryItemValue("date"), "2026-02-28");

  // Counted before the lost post, to show that a reminder the back end did not confirm sets off no
  // reload.
  const int gets = int(backend.requestsTo("GET", "/api/task-manager").size());
  backend.on("POST", "/api/task-manager/reminders", ScriptedResponse::dropped());
  test::runTask(s.addEmergencyReminder("lost"));
  EXPECT_EQ(backend.requestsTo("GET", "/api/task-manager").size(), gets);
}

TEST_F(TaskStoreTest, SettingsLoadInTheirOrderAndASaveReloadsTheDay) {
  answerDay(day({}, 0, 0, 0, 0));
  auto& s = store();
  backend.on("GET", "/api/task-manager/settings",
             ScriptedResponse::json(QJsonObject{{"settings", QJsonArray{QJsonObject{{"task_key", "b"}, {"sort", 2}},
                                                                        QJsonObject{{"task_key", "a"}, {"sort", 1}, {"is_enabled", 1}}}}}));
  test::runTask(s.loadSettings());
  ASSERT_EQ(s.state().settings.size(), 2);
  EXPECT_EQ(s.state().settings[0].taskKey, QStringLiteral("b"));
  EXPECT_FALSE(s.state().isLoadingSettings);

  // A copy of the good list, which both a server fault and a dropped connection have to leave as
  // it is.
  const auto loaded = s.state().settings;
  for (const auto& answer : {ScriptedResponse::json(500, QJsonObject{}), ScriptedResponse::dropped()}) {
    backend.on("GET", "/api/task-manager/settings", answer);
    test::runTask(s.loadSettings());
    EXPECT_EQ(s.state().settings, loaded);
    EXPECT_FALSE(s.state().isLoadingSettings);
  }
  // Unlike a failure, a good answer without a settings list counts as an empty list and replaces
  // what was there.
  backend.on("GET", "/api/task-manager/settings", ScriptedResponse::json(QJsonObject{{"message", "none"}}));
  test::runTask(s.loadSettings());
  EXPECT_TRUE(s.state().settings.isEmpty());

  // The back end holds what the dialog opened on; B switched off here goes over it.
  backend.on("GET", "/api/task-manager/settings",
             ScriptedResponse::json(QJsonObject{{"settings", QJsonArray{QJsonObject{{"task_key", "a"}, {"name", "A"}, {"sort", 1}, {"is_enabled", true}},
                                                                        QJsonObject{{"task_key", "b"}, {"name", "B"}, {"sort", 1}, {"is_enabled", true}}}}}));
  // The pair tells the store what was changed: the list the dialog opened on and the list as
  // edited. Both tasks have rank 1, so a save that renumbered without a move would be noticed.
  const QList<TaskManagerSettingItem> opened{{"a", "A", true, 1}, {"b", "B", true, 1}};
  const QList<TaskManagerSettingItem> edited{{"a", "A", true, 1}, {"b", "B", false, 1}};
  backend.on("POST", "/api/task-manager/settings", ScriptedResponse::json(QJsonObject{}));
  const int gets = int(backend.requestsTo("GET", "/api/task-manager").size());
  // Reads the back end's list again, lays the difference between the two arguments over it, here B
  // switched off, and posts the result.
  test::runTask(s.saveSettings(opened, edited));
  EXPECT_EQ(backend.requestsTo("POST", "/api/task-manager/settings").first().json().toObject(),
            (QJsonObject{{"settings", QJsonArray{edited[0].toJson(), edited[1].toJson()}}}));
  EXPECT_EQ(s.state().settings, edited);
  // A save that was taken reloads the day once, since the settings decide which tasks it shows.
  EXPECT_EQ(backend.requestsTo("GET", "/api/task-manager").size(), gets + 1);
  EXPECT_FALSE(s.state().isLoading);

  // Not taken, the list shown is again the one the back end holds.
  backend.on("POST", "/api/task-manager/settings", ScriptedResponse::dropped());
  const QList<TaskManagerSettingItem> unsaved{{"a", "A", false, 1}, {"b", "B", true, 1}};
  // The result holds a text when the save did not go through and is empty when it did.
  EXPECT_TRUE(test::runTask(s.saveSettings(opened, unsaved)).has_value());
  EXPECT_EQ(s.state().settings, opened);
  EXPECT_FALSE(s.state().isLoading);
  // The count has not moved since the successful save, so a lost one does not reload the day.
  EXPECT_EQ(backend.requestsTo("GET", "/api/task-manager").size(), gets + 1);

  // The back end's list unread at the press: nothing goes.
  backend.clearRequests();
  backend.on("GET", "/api/task-manager/settings", ScriptedResponse::json(500, QJsonObject{}));
  // Without the back end's present list there is nothing to lay the change over, so the save ends
  // with a text before it posts.
  EXPECT_TRUE(test::runTask(s.saveSettings(opened, unsaved)).has_value());
  EXPECT_TRUE(backend.requestsTo("POST", "/api/task-manager/settings").isEmpty());
}

TEST_F(TaskStoreTest, DemoModeShowsTheFixedDayAndKeepsAHandSetStatusAcrossTheNextFetch) {
  // The flag has to be set before the new container is made, as SetUp has already built one
  // without it.
  prefs().setBool(QStringLiteral("is_demo_mode"), true);
  makeContainer(false);
  // Read directly, because store() would also insist on finding the first load still under way.
  auto& s = ref->read(taskManagerProvider);
  ASSERT_TRUE(test::waitUntil([&] { return !s.state().isLoading; }));
  const auto& sum = s.state().summary;
  EXPECT_EQ(sum.tasks.size(), 13);
  EXPECT_EQ(sum.pending, 13);
  EXPECT_EQ(sum.completionPercent, 0);
  EXPECT_EQ(sum.tasks[2].countDetails, QStringLiteral("3 not filled"));
  // The expenses task is the third row, index 2, in the demo's fixed list.
  test::runTask(s.updateTaskStatus("expenses", "Completed"));
  EXPECT_EQ(s.state().summary.tasks[2].status, QStringLiteral("Completed"));
  // The demo keeps what was set, as the back end would: the next load shows it.
  test::runTask(s.fetchTasks());
  EXPECT_EQ(s.state().summary.tasks[2].status, QStringLiteral("Completed"));
  EXPECT_EQ(s.state().summary.pending, 12);
  // One of 13 is 7.7 percent and the demo's fetch gives 7, cut down and not rounded; the recount
  // after a hand-set status rounds to the nearest.
  EXPECT_EQ(s.state().summary.completionPercent, 7);
  test::runTask(s.loadSettings());
  EXPECT_EQ(s.state().settings.size(), 13);
  // Loading, setting a status and reading the settings have all run by now, and none of them may
  // reach the back end in demo mode.
  EXPECT_EQ(backend.requestCount(), 0);
}

}  // namespace
}  // namespace tallimor
