/*
 * Holds one day's task checklist and its settings as a single state, read from and written to the
 * back end. Answers go through strict parsers that throw TaskFormatError, and each request's
 * failure is caught and logged in its own coroutine, so a bad answer leaves the earlier rows in
 * place. Each change copies the state, edits the copy and hands it to setState; after a wait the
 * copy is taken anew, because another operation may have run meanwhile. A QPointer made before the
 * first wait tells whether the notifier still exists once the answer arrives.
 */
#include "features/task_manager/providers/task_manager_provider.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QPointer>
#include <cmath>

namespace tallimor {
namespace {

const QString kRoute = QStringLiteral("/api/task-manager");
const QString kStatusRoute = QStringLiteral("/api/task-manager/status");
const QString kRemindersRoute = QStringLiteral("/api/task-manager/reminders");
const QString kSettingsRoute = QStringLiteral("/api/task-manager/settings");

// Missing and null give the fallback, while a number or any other type throws, which drops the
// whole answer being parsed. An empty text is still a text and is kept, so it does not turn into
// the fallback.
QString readText(const QJsonObject& o, const char* key, const QString& fallback = {}) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isString()) throw TaskFormatError(std::string(key) + " is not a text");
  return v.toString();
}

QUrlQuery dayQuery(const QString& day) {
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("date"), day);
  return q;
}

QJsonObject statusBody(const QString& day, const QString& key, const QString& status) {
  QJsonObject o;
  o.insert(QStringLiteral("date"), day);
  o.insert(QStringLiteral("task_key"), key);
  o.insert(QStringLiteral("status"), status);
  return o;
}

QJsonObject reminderBody(const QString& title, const QString& day) {
  QJsonObject o;
  o.insert(QStringLiteral("action"), QStringLiteral("create"));
  o.insert(QStringLiteral("title"), title);
  o.insert(QStringLiteral("date"), day);
  return o;
}

QJsonObject settingsBody(const QList<TaskManagerSettingItem>& items) {
  QJsonArray list;
  for (const auto& i : items) list.append(i.toJson());
  QJsonObject o;
  o.insert(QStringLiteral("settings"), list);
  return o;
}

QList<TaskManagerSettingItem> settingsOf(const QJsonValue& data) {
  if (!data.isObject()) throw TaskFormatError("settings answer is not an object");
  const QJsonValue list = data.toObject().value(QStringLiteral("settings"));
  // An object without a list counts as a successful read of no settings; only a wrong type is an
  // error. loadSettings therefore reports success here and shows an empty list.
  if (list.isUndefined() || list.isNull()) return {};
  if (!list.isArray()) throw TaskFormatError("settings is not a list");
  QList<TaskManagerSettingItem> out;
  for (const QJsonValue& v : list.toArray()) {
    if (!v.isObject()) throw TaskFormatError("a settings item is not an object");
    out.append(TaskManagerSettingItem::fromJson(v.toObject()));
  }
  return out;
}

// The order of the items is kept, so comparing two results shows whether tasks were moved.
QStringList keysOf(const QList<TaskManagerSettingItem>& items) {
  QStringList out;
  for (const auto& i : items) out << i.taskKey;
  return out;
}

// `edited`'s changes against `opened` over `theirs`. An order set here puts
// these tasks in it, and those only the back end lists after them as it
// ranks them; each is then ranked by its place.
QList<TaskManagerSettingItem> laidOver(QList<TaskManagerSettingItem> theirs, const QList<TaskManagerSettingItem>& opened,
                                       const QList<TaskManagerSettingItem>& edited) {
  for (const auto& e : edited) {
    const auto was = std::find_if(opened.begin(), opened.end(), [&](const auto& o) { return o.taskKey == e.taskKey; });
    // Only a switch that differs from the opened list is carried over. Opened on, edited on and
    // now off at the back end stays off, since nobody turned it here. A key absent from the opened
    // list has nothing to be compared with and is passed over.
    if (was == opened.end() || was->isEnabled == e.isEnabled) continue;
    for (auto& t : theirs)
      if (t.taskKey == e.taskKey) t.isEnabled = e.isEnabled;
  }
  // Equal keys in equal order mean nothing was dragged, so the back end's order and its sort
  // numbers go back untouched.
  if (keysOf(opened) == keysOf(edited)) return theirs;
  QList<TaskManagerSettingItem> ordered;
  // The order comes from the edited list but the items from the back end's, so a task it no longer
  // lists drops out. With edited C, A, B and theirs A, B, D the result is A, B, then D from the
  // loop below, ranked 1, 2, 3.
  for (const QString& key : keysOf(edited))
    for (const auto& t : theirs)
      if (t.taskKey == key) ordered.append(t);
  const QStringList placed = keysOf(edited);
  for (const auto& t : theirs)
    if (!placed.contains(t.taskKey)) ordered.append(t);
  // Ranks are renumbered from 1 without gaps, because the old numbers still describe the order
  // before the move.
  for (int i = 0; i < ordered.size(); ++i) ordered[i].sort = i + 1;
  return ordered;
}

bool hasData(const ApiResponse& r) { return !r.data.isUndefined() && !r.data.isNull(); }

// The summary after one task changed by hand: counts from the rows.
TaskManagerSummary recount(const TaskManagerSummary& current, const QString& key, const QString& status) {
  TaskManagerSummary next;
  next.date = current.date;
  // A key that matches no row leaves the rows as they were; the counts are still taken again from
  // them.
  for (const DailyTaskItem& row : current.tasks) next.tasks.append(row.taskKey == key ? row.copyWith(status) : row);
  next.totalTasks = int(next.tasks.size());
  // Only the exact text "Completed" counts as done, and every other status falls under pending.
  next.completed = int(std::count_if(next.tasks.begin(), next.tasks.end(),
                                     [](const DailyTaskItem& r) { return r.status == QLatin1String("Completed"); }));
  next.pending = next.totalTasks - next.completed;
  // A day without tasks is 100 percent, which also avoids dividing by zero. Otherwise the share is
  // rounded to the nearest whole: 1 of 3 gives 33, 2 of 3 gives 67.
  next.completionPercent =
      next.totalTasks == 0 ? 100 : int(std::lround(double(next.completed) * 100.0 / double(next.totalTasks)));
  return next;
}

}  // namespace

int readTaskInt(const QJsonValue& v, int fallback) {
  // Qt holds every JSON number as a double: an integral one is an integer.
  if (v.isDouble()) {
    const double d = v.toDouble();
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. 12.0 gives 12; 12.5 and 3000000000 give the fallback.
    if (std::isfinite(d) && d == std::floor(d) && std::abs(d) <= 2147483647.0) return int(d);
    return fallback;
  }
  if (v.isString()) {
    bool ok = false;
    // The text must be a whole decimal number: "12" gives 12, but "12.0" gives the fallback.
    const int n = v.toString().toInt(&ok, 10);
    return ok ? n : fallback;
  }
  return fallback;
}

// Counts and texts are treated differently: an unreadable number takes its fallback, whereas a
// text field of the wrong type throws and takes the whole checklist with it.
DailyTaskItem DailyTaskItem::fromJson(const QJsonObject& o) {
  DailyTaskItem t;
  t.sNo = readTaskInt(o.value(QStringLiteral("s_no")), 1);
  t.taskKey = readText(o, "task_key");
  t.taskName = readText(o, "task_name");
  t.countDetails = readText(o, "count_details");
  t.status = readText(o, "status", QStringLiteral("Pending"));
  t.defaultBadge = readText(o, "default_badge", QStringLiteral("Pending"));
  t.route = readText(o, "route");
  t.actionType = readText(o, "action_type");
  return t;
}

// The totals are taken as the back end sent them and not checked against the rows; recount derives
// them from the rows only after a change made by hand.
TaskManagerSummary TaskManagerSummary::fromJson(const QJsonObject& o) {
  TaskManagerSummary s;
  s.date = readText(o, "date");
  s.totalTasks = readTaskInt(o.value(QStringLiteral("total_tasks")), 0);
  s.pending = readTaskInt(o.value(QStringLiteral("pending")), 0);
  s.completed = readTaskInt(o.value(QStringLiteral("completed")), 0);
  s.completionPercent = readTaskInt(o.value(QStringLiteral("completion_percent")), 0);
  const QJsonValue tasks = o.value(QStringLiteral("tasks"));
  if (!tasks.isUndefined() && !tasks.isNull()) {
    if (!tasks.isArray()) throw TaskFormatError("tasks is not a list");
    for (const QJsonValue& v : tasks.toArray()) {
      if (!v.isObject()) throw TaskFormatError("a task is not an object");
      s.tasks.append(DailyTaskItem::fromJson(v.toObject()));
    }
  }
  return s;
}

TaskManagerSettingItem TaskManagerSettingItem::fromJson(const QJsonObject& o) {
  TaskManagerSettingItem i;
  i.taskKey = readText(o, "task_key");
  i.name = readText(o, "name");
  const QJsonValue enabled = o.value(QStringLiteral("is_enabled"));
  // Only true and the number 1 switch a task on. Missing, null, 2 or the text "1" all read as off.
  i.isEnabled = (enabled.isBool() && enabled.toBool()) || (enabled.isDouble() && enabled.toDouble() == 1.0);
  i.sort = readTaskInt(o.value(QStringLiteral("sort")), 0);
  return i;
}

QJsonObject TaskManagerSettingItem::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("task_key"), taskKey);
  o.insert(QStringLiteral("is_enabled"), isEnabled);
  o.insert(QStringLiteral("sort_order"), sort);
  o.insert(QStringLiteral("sort"), sort);
  return o;
}

// The first state is set before fetchTasks, which copies the current state and changes only its
// own fields. The returned task is not awaited: QCoro starts it at once and it goes on after the
// constructor has returned.
TaskManagerNotifier::TaskManagerNotifier(std::shared_ptr<ApiClient> api) : api_(std::move(api)) {
  const QDateTime now = Clock::instance().now();
  TaskManagerState initial;
  initial.selectedDate = now;
  initial.summary = TaskManagerSummary::empty(formatDate(now));
  setState(initial);
  fetchTasks(now);
}

QCoro::Task<void> TaskManagerNotifier::fetchTasks(std::optional<QDateTime> date) {
  QPointer<TaskManagerNotifier> self(this);
  // The local shared pointer keeps the client alive while the request travels, even if the
  // notifier goes away first.
  auto api = api_;
  const QDateTime day = date.value_or(state().selectedDate);
  {
    TaskManagerState next = state();
    next.isLoading = true;
    next.selectedDate = day;
    // The selected day moves before the answer comes, while the summary keeps the earlier rows
    // until new ones are read.
    setState(std::move(next));
  }
  std::optional<TaskManagerSummary> loaded;
  try {
    const ApiResponse r = co_await api->get(kRoute, dayQuery(formatDate(day)));
    if (r.statusCode == 200 && hasData(r)) {
      if (!r.data.isObject()) throw TaskFormatError("checklist answer is not an object");
      loaded = TaskManagerSummary::fromJson(r.data.toObject());
    }
  } catch (...) {
    qCWarning(lcNetwork).noquote() << "Task checklist fetch failed:" << describeException(std::current_exception());
  }
  // The notifier may have been destroyed during the wait, so no member may be touched before this
  // test.
  if (!self) co_return;
  TaskManagerState next = state();
  next.isLoading = false;
  // Without a readable answer the earlier summary stays, but the loading flag is lowered either
  // way.
  if (loaded) next.summary = std::move(*loaded);
  setState(std::move(next));
}

QCoro::Task<void> TaskManagerNotifier::updateTaskStatus(QString taskKey, QString status) {
  QPointer<TaskManagerNotifier> self(this);
  auto api = api_;
  const QString day = formatDate(state().selectedDate);
  {
    TaskManagerState next = state();
    // The rows change before the request is sent. When it succeeds nothing is fetched, so these
    // locally counted totals stand until the next load.
    next.summary = recount(next.summary, taskKey, status);
    setState(std::move(next));
  }
  bool failed = false;
  try {
    co_await api->post(kStatusRoute, statusBody(day, taskKey, status));
  } catch (...) {
    // A catch block cannot contain co_await, so the failure is only noted here and the reload
    // follows after the handler.
    failed = true;
    qCWarning(lcNetwork).noquote() << "Task status not sent:" << describeException(std::current_exception());
  }
  // The back end's view replaces the change it refused.
  if (failed && self) co_await fetchTasks(state().selectedDate);
}

QCoro::Task<std::optional<QString>> TaskManagerNotifier::addEmergencyReminder(QString title) {
  if (reminderTravels_) co_return QStringLiteral("The reminder is still on its way.");
  QPointer<TaskManagerNotifier> self(this);
  auto api = api_;
  const QDateTime day = state().selectedDate;
  const QString dayText = formatDate(day);
  // The same reminder asked again after a lost answer keeps its first key.
  if (!unconfirmed_ || unconfirmed_->day != dayText || unconfirmed_->title != title)
    unconfirmed_ = UnconfirmedReminder{dayText, title, write_key::fresh()};
  // A copy of the key is kept because the stored record can be cleared while this call still needs
  // it for comparison.
  const QString key = unconfirmed_->key;
  // Raised before the wait so that a second press is turned away, and lowered again below on
  // success and failure alike.
  reminderTravels_ = true;
  std::optional<QString> failure;
  try {
    co_await api->post(kRemindersRoute, reminderBody(title, dayText), {}, write_key::headerFor(key));
  } catch (const ApiException& e) {
    qCWarning(lcNetwork).noquote() << "Emergency reminder not sent:" << e.message;
    failure = not_delivered::reasonOf(e);
    // Refused, it was not stored: another try is a new reminder.
    if (self && classifyRefusal(e.statusCode()) == RefusalClass::Refused) unconfirmed_.reset();
  } catch (...) {
    qCWarning(lcNetwork).noquote() << "Emergency reminder not sent:" << describeException(std::current_exception());
    // The unconfirmed record stays here, since the back end may have stored the reminder before
    // the answer was lost. Asking again with the same day and title then sends the same key.
    failure = QStringLiteral("No answer from the server");
  }
  if (!self) co_return failure;
  reminderTravels_ = false;
  if (failure) co_return failure;
  if (unconfirmed_ && unconfirmed_->key == key) unconfirmed_.reset();
  // The reminder was not added to the local rows, so the checklist is read again to show what the
  // back end made of it.
  co_await fetchTasks(day);
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TaskManagerNotifier::loadSettings() {
  QPointer<TaskManagerNotifier> self(this);
  auto api = api_;
  {
    TaskManagerState next = state();
    next.isLoadingSettings = true;
    setState(std::move(next));
  }
  std::optional<QList<TaskManagerSettingItem>> loaded;
  try {
    const ApiResponse r = co_await api->get(kSettingsRoute);
    // Any status but 200, or an empty body, leaves the list unset and ends in the same message as
    // a failed request.
    if (r.statusCode == 200 && hasData(r)) loaded = settingsOf(r.data);
  } catch (...) {
    qCWarning(lcNetwork).noquote() << "Task settings load failed:" << describeException(std::current_exception());
  }
  const QString unread = QStringLiteral("The task settings could not be read, so they cannot be changed now.");
  if (!self) co_return unread;
  TaskManagerState next = state();
  next.isLoadingSettings = false;
  // A failed read keeps the earlier settings in the state; the returned text tells the caller not
  // to offer them for editing.
  if (loaded) next.settings = std::move(*loaded);
  setState(std::move(next));
  co_return loaded ? std::nullopt : std::optional<QString>(unread);
}

// Saves in four steps: read the back end's current list, lay this dialog's changes over it, post
// the whole result, then reload the checklist. A failed read stops before the post, so a stale
// list is not written over a newer one.
QCoro::Task<std::optional<QString>> TaskManagerNotifier::saveSettings(QList<TaskManagerSettingItem> opened,
                                                                       QList<TaskManagerSettingItem> edited) {
  QPointer<TaskManagerNotifier> self(this);
  auto api = api_;
  // The list to show again if the read before the save fails.
  const QList<TaskManagerSettingItem> before = state().settings;
  {
    TaskManagerState next = state();
    next.isLoading = true;
    setState(std::move(next));
  }
  std::optional<QString> refusal;
  std::optional<QList<TaskManagerSettingItem>> theirs;
  std::optional<QList<TaskManagerSettingItem>> sent;
  try {
    // Read at the press: another till's change since the dialog opened stands.
    const ApiResponse r = co_await api->get(kSettingsRoute);
    if (r.statusCode == 200 && hasData(r)) theirs = settingsOf(r.data);
  } catch (...) {
    qCWarning(lcNetwork).noquote() << "Task settings not read before the save:" << describeException(std::current_exception());
  }
  if (!self) co_return QStringLiteral("The task settings were closed before they were saved.");
  if (!theirs) {
    refusal = QStringLiteral("The task settings could not be read, so nothing was changed. Please try again.");
  } else {
    sent = laidOver(*theirs, opened, edited);
    try {
      co_await api->post(kSettingsRoute, settingsBody(*sent));
    } catch (const ApiException& e) {
      qCWarning(lcNetwork).noquote() << "Task settings not saved:" << e.message;
      refusal = not_delivered::reasonOf(e);
    } catch (...) {
      qCWarning(lcNetwork).noquote() << "Task settings not saved:" << describeException(std::current_exception());
      refusal = QStringLiteral("No answer from the server");
    }
  }
  // The post has been answered or has failed by now, so its outcome is returned even though there
  // is no state left to update.
  if (!self) co_return refusal;
  if (!refusal) {
    TaskManagerState next = state();
    next.settings = *sent;
    setState(std::move(next));
    // The loading flag raised at the start is lowered by this fetch, so the success path does not
    // lower it itself.
    co_await fetchTasks(state().selectedDate);
    co_return std::nullopt;
  }
  // Not taken: the list shown stays the one the back end holds.
  TaskManagerState next = state();
  next.settings = theirs.value_or(before);
  // No fetch follows a refusal, so the flag has to be lowered here.
  next.isLoading = false;
  setState(std::move(next));
  co_return refusal;
}

// Creating the store runs its constructor, which already requests today's checklist, so bringing
// it to life costs a network call.
const Provider<TaskManagerNotifier> taskManagerProvider{
    QStringLiteral("taskManagerProvider"),
    [](ProviderContainer& ref) { return std::make_shared<TaskManagerNotifier>(ref.readShared(apiClientProvider)); }};

}  // namespace tallimor
