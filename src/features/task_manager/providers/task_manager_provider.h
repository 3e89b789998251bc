#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>

namespace tallimor {

class ApiClient;

// A checklist answer that cannot be read; the whole answer is dropped.
class TaskFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of a day's checklist, as the back end built it.
struct DailyTaskItem {
  int sNo = 1;
  QString taskKey;
  QString taskName;
  QString countDetails;
  QString status = QStringLiteral("Pending");
  QString defaultBadge = QStringLiteral("Pending");
  QString route;
  QString actionType;

  static DailyTaskItem fromJson(const QJsonObject& o);
  DailyTaskItem copyWith(const QString& newStatus) const {
    DailyTaskItem c = *this;
    c.status = newStatus;
    return c;
  }
  bool operator==(const DailyTaskItem&) const = default;
};

struct TaskManagerSummary {
  QString date;
  int totalTasks = 0;
  int pending = 0;
  int completed = 0;
  int completionPercent = 0;
  QList<DailyTaskItem> tasks;

  static TaskManagerSummary fromJson(const QJsonObject& o);
  static TaskManagerSummary empty(const QString& date) { return TaskManagerSummary{date, 0, 0, 0, 0, {}}; }
  bool operator==(const TaskManagerSummary&) const = default;
};

// One task's place in the checklist settings.
struct TaskManagerSettingItem {
  QString taskKey;
  QString name;
  bool isEnabled = false;
  int sort = 0;

  static TaskManagerSettingItem fromJson(const QJsonObject& o);
  // The back end reads the rank under both `sort_order` and `sort`; the name is its own.
  QJsonObject toJson() const;
  bool operator==(const TaskManagerSettingItem&) const = default;
};

struct TaskManagerState {
  QDateTime selectedDate;
  TaskManagerSummary summary;
  bool isLoading = false;
  QList<TaskManagerSettingItem> settings;
  bool isLoadingSettings = false;
};

// The whole-number reading every count of the checklist uses: a JSON integer
// as it is, anything else through its text; `fallback` when that is no
// whole number.
int readTaskInt(const QJsonValue& v, int fallback);

// A day's checklist of routine duties, built by the back end. Nothing is
// cached or queued: every failure leaves the state as the table of each
// operation says, and the next successful fetch puts things right.
class TaskManagerNotifier : public StateNotifier<TaskManagerState> {
 public:
  // Starts the fetch of today's checklist.
  explicit TaskManagerNotifier(std::shared_ptr<ApiClient> api);

  // The checklist of `date`, or of the selected day when none is given.
  QCoro::Task<void> fetchTasks(std::optional<QDateTime> date = std::nullopt);
  // Shown at once; a refused request reloads the day from the back end.
  QCoro::Task<void> updateTaskStatus(QString taskKey, QString status);
  // Nothing once the back end took the reminder; otherwise why not. A
  // reminder of the same day and text whose answer was lost goes again under
  // the key of its first try, so a back end that stored it keeps one; asked
  // again while it travels, nothing more goes.
  QCoro::Task<std::optional<QString>> addEmergencyReminder(QString title);
  // Nothing once the back end's list is read; otherwise why it cannot be changed.
  QCoro::Task<std::optional<QString>> loadSettings();
  // What was changed in `edited` against `opened` (the list the dialog read),
  // laid over the list the back end holds at the press: a switch turned here
  // takes its new place, an order set here goes, and the rest stays as
  // another till left it. Nothing once the back end took it; otherwise its
  // words, and the list shown is again the one it holds.
  QCoro::Task<std::optional<QString>> saveSettings(QList<TaskManagerSettingItem> opened,
                                                   QList<TaskManagerSettingItem> edited);

  static QString formatDate(const QDateTime& d) { return d.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")); }

 private:
  // A reminder sent and not known to be taken: its day, its text and the key
  // of its first try.
  struct UnconfirmedReminder {
    QString day;
    QString title;
    QString key;
  };
  std::shared_ptr<ApiClient> api_;
  std::optional<UnconfirmedReminder> unconfirmed_;
  bool reminderTravels_ = false;
};

extern const Provider<TaskManagerNotifier> taskManagerProvider;

}  // namespace tallimor
