#include "features/staff/providers/staff_sync_steps.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/sync_service.h"
#include "core/network/write_key.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "core/utils/pref_queue.h"
#include "features/staff/models/attendance.h"
#include "features/staff/providers/daily_attendance.h"
#include "features/staff/providers/offline_staff.h"

#include <QJsonDocument>
#include <cmath>

namespace tallimor {
namespace {

using namespace sync_delivery;

const QString kAttendanceQueue = QStringLiteral("pending_attendance");
const QString kSlipsQueue = QStringLiteral("pending_salary_slips");

// A mark or slip of a member the back end has not taken yet waits for him.
std::function<std::optional<ApiRequest>(const QJsonValue&)> postOfDeliveredMember(QString path) {
  return [path](const QJsonValue& element) -> std::optional<ApiRequest> {
    if (offline_staff::isLocal(element.toObject().value(QStringLiteral("staff_id")))) return std::nullopt;
    return keyedPost(path, element.toObject());
  };
}

std::optional<ApiRequest> staffUpdateRequest(const QJsonValue& element) {
  const QJsonObject o = element.toObject();
  const QJsonValue id = o.value(QStringLiteral("id"));
  const QJsonValue data = o.value(QStringLiteral("data"));
  if (!id.isDouble() || std::trunc(id.toDouble()) != id.toDouble() || !data.isObject()) return std::nullopt;
  // A change whose password cannot be read now stays queued: sent without it, he could not sign in.
  const std::optional<QJsonObject> body = offline_staff::withPassword(data.toObject());
  if (!body) return std::nullopt;
  return makeRequest(QStringLiteral("PUT"), QStringLiteral("/api/staff/") + jsonValueText(id), *body);
}

std::optional<ApiRequest> staffDeleteRequest(const QJsonValue& element) {
  if (!element.isDouble() && !element.isString()) return std::nullopt;
  const QString id = jsonValueText(element).trimmed();
  if (id.isEmpty()) return std::nullopt;
  // Sent now, it would overtake an edit, mark or slip of his made before it.
  if (const auto whole = json::readWhole(element); whole && offline_staff::changesWaiting(*whole)) return std::nullopt;
  return makeRequest(QStringLiteral("DELETE"), QStringLiteral("/api/staff/") + ApiClient::segment(id),
                     QJsonValue::Undefined);
}

QString memberText(const QJsonObject& o) {
  return QStringLiteral("staff #") + jsonValueText(o.value(QStringLiteral("staff_id")));
}

bool sameDay(const QJsonObject& a, const QJsonObject& b) {
  return json::readWhole(a.value(QStringLiteral("staff_id"))) == json::readWhole(b.value(QStringLiteral("staff_id"))) &&
         a.value(QStringLiteral("date")).toString() == b.value(QStringLiteral("date")).toString();
}

// Whether a mark of the same member and day saved after `mark` waits in the
// queue: its own row is the one on this device then.
bool newerQueued(const QJsonObject& mark) {
  for (const QJsonValue& v : pref_queue::read(kAttendanceQueue).value_or(QJsonArray{}))
    if (sameDay(v.toObject(), mark) && v.toObject() != mark) return true;
  return false;
}

// The back end's list at `path`; nothing when whether an earlier try arrived
// cannot be told now (no answer, a lapsed sign-in, a failing back end). A back
// end with no such read answers an empty list: the try's key is then the only
// guard.
QCoro::Task<std::optional<QList<QJsonObject>>> backEndList(SyncService& sync, QString path) {
  try {
    const ApiResponse answer = co_await sync.send(makeRequest(QStringLiteral("GET"), path, QJsonValue::Undefined));
    // A failure the back end answers as a 200 is no empty list either.
    if (!answer.data.isArray()) co_return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue& v : answer.data.toArray())
      if (v.isObject()) out.append(v.toObject());
    co_return out;
  } catch (const ApiException& e) {
    if (e.neverSent || classifyRefusal(e.statusCode()) != RefusalClass::Refused) co_return std::nullopt;
    co_return QList<QJsonObject>{};
  }
}

// A slip is its member's month as generated at one moment (to the
// millisecond, on this till): one on the back end's list is an earlier try of
// it whose answer was lost.
bool sameSlip(const QJsonObject& a, const QJsonObject& b) {
  for (const char* field : {"month", "date"})
    if (a.value(QLatin1String(field)).toString() != b.value(QLatin1String(field)).toString()) return false;
  return json::readWhole(a.value(QStringLiteral("staff_id"))) == json::readWhole(b.value(QStringLiteral("staff_id")));
}

// A mark is its member's day as saved here, and a back end ignoring its key
// keeps every post: the back end's latest record of that day equal to it in
// every field holds it already
// (an earlier try whose answer was lost, or the same mark from another till).
// Posted again, a back end that keeps every post would count the day twice.
bool markHeld(const QList<QJsonObject>& there, const QJsonObject& mark) {
  std::optional<Attendance> latest;
  for (const QJsonObject& record : there)
    if (sameDay(record, mark)) latest = Attendance::fromJson(record);
  if (!latest) return false;
  const Attendance ours = Attendance::fromJson(mark);
  return latest->status == ours.status && latest->undertimeHours == ours.undertimeHours &&
         latest->overtimeHours == ours.overtimeHours && latest->notes == ours.notes;
}

// A mark saved while its day could not be read: only its changed fields are
// that till's, the rest is its old copy of the day.
bool changesOnly(const QJsonObject& mark) { return mark.contains(attendance::kChangedFields); }

// The back end's latest record of the mark's day with the mark's changed
// fields laid over it, without their names; the mark as it is when the day
// holds none. Throws when that record is no mark.
QJsonObject overLatest(const QList<QJsonObject>& there, QJsonObject mark) {
  const QJsonArray fields = mark.take(attendance::kChangedFields).toArray();
  std::optional<QJsonObject> latest;
  for (const QJsonObject& record : there)
    if (sameDay(record, mark)) latest = record;
  if (!latest) return mark;
  QJsonObject out = mark;
  const QJsonObject theirs = Attendance::fromJson(*latest).toJson();
  for (const char* field : {"status", "undertime_hours", "overtime_hours", "notes"})
    if (!fields.contains(QJsonValue(QLatin1String(field)))) out.insert(QLatin1String(field), theirs.value(QLatin1String(field)));
  return out;
}

// A mark gets its key as it first leaves: one with a key was tried.
bool markTried(const QJsonObject& mark) { return !mark.value(write_key::kField).toString().isEmpty(); }

// The mark as it stays queued from its first try on; nothing for one tried.
std::optional<QJsonObject> markFirstTry(const QJsonObject& mark) {
  if (markTried(mark)) return std::nullopt;
  QJsonObject tried = mark;
  tried.insert(write_key::kField, write_key::fresh());
  return tried;
}

// A queue whose elements are each posted to `path` once their member is on
// the back end. A refusal for good is listed under `listed` for a person.
SyncStep memberPostStep(const QString& key, const QString& path, const QString& failureLine, const QString& listed,
                        std::function<QString(const QJsonObject&)> what) {
  return listQueueStep(key, [key, path, failureLine, listed, what](SyncService& sync) {
    SyncListStep s;
    s.request = postOfDeliveredMember(path);
    s.failureLine = failureLine;
    s.failureWithError = true;
    s.notDeliveredQueue = listed;
    s.notDeliveredWhat = what;
    if (key == kSlipsQueue || key == kAttendanceQueue) {
      // A slip or a mark keeps its key from its first try; a back end that
      // ignores keys is asked (once a pass) whether an earlier try arrived.
      auto looked = std::make_shared<std::optional<std::optional<QList<QJsonObject>>>>();
      const bool marks = key == kAttendanceQueue;
      // A mark of changed fields leaves laid over the day as read just now
      // (alreadyThere read it, or it waits): an ordinary mark from then on.
      if (marks)
        s.firstTry = [looked](const QJsonObject& mark) -> std::optional<QJsonObject> {
          if (!changesOnly(mark) || !*looked || !**looked) return markFirstTry(mark);
          const QJsonObject laid = overLatest(***looked, mark);
          return markTried(laid) ? laid : markFirstTry(laid);
        };
      s.alreadyThere = [sync = &sync, path, looked, marks](QJsonObject element) -> QCoro::Task<std::optional<bool>> {
        if (!*looked) *looked = co_await backEndList(*sync, path);
        // While the list cannot be read, whatever was tried waits: sent again,
        // a back end ignoring keys could keep it twice. A mark never tried goes,
        // so a day's mark is not held back from the back end for nothing;
        // unless it holds changed fields only, which need the day to go over.
        if (!**looked)
          co_return marks && !markTried(element) && !changesOnly(element) ? std::optional<bool>(false) : std::nullopt;
        if (marks) co_return markHeld(***looked, changesOnly(element) ? overLatest(***looked, element) : element);
        for (const QJsonObject& there : ***looked)
          if (sameSlip(there, element)) co_return true;
        co_return false;
      };
    }
    if (key != kAttendanceQueue) return s;
    // The day refused shows what the back end holds (the next pull brings
    // it); sent again, the mark is written here again once it is taken.
    s.afterRefusal = [](QJsonObject mark) -> QCoro::Task<void> {
      if (newerQueued(mark)) co_return;
      const std::optional<qint64> staff = json::readWhole(mark.value(QStringLiteral("staff_id")));
      if (staff) co_await DatabaseHelper::instance().removeAttendance(*staff, mark.value(QStringLiteral("date")).toString());
    };
    s.afterDelivery = [](QJsonObject mark, ApiResponse) -> QCoro::Task<void> {
      if (newerQueued(mark)) co_return;
      co_await DatabaseHelper::instance().upsertAttendance(mark.toVariantMap());
    };
    return s;
  });
}

// --- new members -----------------------------------------------------------

// An item is known by its local id; one queued without (before local ids
// were kept) by what it holds.
bool sameItem(const QJsonObject& a, const QJsonObject& b) {
  const std::optional<qint64> x = json::readWhole(a.value(offline_staff::kLocalIdKey));
  const std::optional<qint64> y = json::readWhole(b.value(offline_staff::kLocalIdKey));
  return x || y ? x == y : a == b;
}

std::optional<QJsonObject> currentItem(const QJsonObject& item) {
  for (const QJsonValue& v : pref_queue::read(offline_staff::kStaffQueue).value_or(QJsonArray{}))
    if (v.isObject() && sameItem(v.toObject(), item)) return v.toObject();
  return std::nullopt;
}

bool replaceItem(const QJsonObject& item, const std::optional<QJsonObject>& with) {
  QJsonArray out;
  bool done = false;
  for (const QJsonValue& v : pref_queue::read(offline_staff::kStaffQueue).value_or(QJsonArray{})) {
    if (!done && v.isObject() && sameItem(v.toObject(), item)) {
      done = true;
      if (with) out.append(*with);
    } else {
      out.append(v);
    }
  }
  return pref_queue::write(offline_staff::kStaffQueue, out);
}

// A refusal for good: listed for a person with the back end's words, and the
// member, who is not on the back end, leaves this device's list.
QCoro::Task<void> listRefusedMember(QJsonObject item, const ApiException& e) {
  const std::optional<qint64> local = json::readWhole(item.value(offline_staff::kLocalIdKey));
  QJsonObject body = item;
  body.remove(offline_staff::kKnownAlikeField);
  body.insert(offline_staff::kNeverSentField, true);
  const NotDelivered entry = not_delivered::refusalOf(
      QStringLiteral("staff"),
      QStringLiteral("new:") +
          (local ? QString::number(*local) : QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact))),
      QStringLiteral("New staff member ") + jsonValueText(item.value(QStringLiteral("name"))), e, body);
  if (!not_delivered::add(entry)) co_return;  // stays queued: tried again next pass
  if (!replaceItem(item, std::nullopt)) co_return;
  if (local && *local < 0) co_await DatabaseHelper::instance().removeStaffEverywhere(*local);
}

QCoro::Task<void> deliverNewStaff(SyncService& sync) {
  const ShopSession session;
  const QJsonArray queue = pref_queue::read(offline_staff::kStaffQueue).value_or(QJsonArray{});
  std::optional<std::optional<QList<QJsonObject>>> looked;
  for (const QJsonValue& v : queue) {
    if (!v.isObject()) continue;  // stays queued, as it always has
    std::optional<QJsonObject> item = currentItem(v.toObject());
    if (!item) continue;
    const std::optional<qint64> local = json::readWhole(item->value(offline_staff::kLocalIdKey));
    if (!item->value(offline_staff::kNeverSentField).toBool(false)) {
      // An earlier try may be there already: the list is read once a pass.
      if (!looked) {
        looked = co_await backEndList(sync, QStringLiteral("/api/staff"));
        if (session.left()) co_return;
        if (*looked) co_await offline_staff::settleArrived(**looked);
      }
      if (!*looked) continue;
      item = currentItem(*item);
      if (!item) continue;  // found there
    }
    if (item->value(offline_staff::kRemovedField).toBool(false)) {
      // Removed here and not on the back end: nothing to send.
      if (replaceItem(*item, std::nullopt)) offline_staff::dropPassword(*item);
      continue;
    }
    QJsonObject tried = *item;
    tried.remove(offline_staff::kNeverSentField);
    // Unmarked before it leaves: a stop while it travels looks it up.
    if (tried != *item && !replaceItem(*item, tried)) continue;
    // Kept queued while its password cannot be read: sent without it, he could not sign in.
    const std::optional<QJsonObject> withPassword = offline_staff::withPassword(tried);
    if (!withPassword) continue;
    ApiRequest request = keyedPost(QStringLiteral("/api/staff"), offline_staff::postBody(*withPassword));
    std::optional<qint64> given;
    std::optional<ApiException> refused;
    try {
      const ApiResponse answer = co_await sync.send(std::move(request), offline_staff::kStaffQueue);
      if (session.left()) co_return;
      if (answer.data.isObject()) given = json::readWhole(answer.data.toObject().value(QStringLiteral("id")));
      TLOG(lcSync) << "SyncService: Staff " << jsonValueText(tried.value(QStringLiteral("name"))) << " synced successfully.";
    } catch (const ApiException& e) {
      if (session.left()) co_return;
      TLOG(lcSync) << "SyncService: Failed to sync staff  - " << errorText(e);
      if (e.neverSent) {
        if (const auto now = currentItem(tried); now && *now == tried) {
          QJsonObject marked = tried;
          marked.insert(offline_staff::kNeverSentField, true);
          replaceItem(tried, marked);
        }
        continue;
      }
      const RefusalClass refusal = classifyRefusal(e.statusCode());
      if (refusal == RefusalClass::Hold) co_return;  // the rest waits for a new sign-in
      if (refusal != RefusalClass::Refused) continue;
      refused = e;
    }
    if (refused) {
      co_await listRefusedMember(tried, *refused);
      continue;
    }
    if (local && *local < 0 && given && *given > 0) {
      co_await offline_staff::arrived(*local, *given);
    } else if (!local) {
      if (replaceItem(tried, std::nullopt)) offline_staff::dropPassword(tried);
    }
    // Taken without an id to move his rows to: the next look-up finds him.
  }
}

}  // namespace

SyncStep staffUpdateSyncStep() {
  return listQueueStep(QStringLiteral("pending_staff_updates"), [](SyncService&) {
    SyncListStep s;
    s.request = staffUpdateRequest;
    s.afterDelivery = [](QJsonObject element, ApiResponse) -> QCoro::Task<void> {
      offline_staff::dropPassword(element.value(QStringLiteral("data")).toObject());
      co_return;
    };
    s.failureLine = QStringLiteral("Failed to sync staff update: ");
    // Refused, the change leaves the queue, and the next read of the list
    // shows the member as the back end holds him.
    s.notDeliveredQueue = QStringLiteral("staff");
    s.notDeliveredWhat = [](const QJsonObject& o) {
      const QString name = o.value(QStringLiteral("data")).toObject().value(QStringLiteral("name")).toString();
      return QStringLiteral("Change of staff member ") + (name.isEmpty() ? jsonValueText(o.value(QStringLiteral("id"))) : name);
    };
    return s;
  });
}

SyncStep staffDeleteSyncStep() {
  return listQueueStep(offline_staff::kDeletesQueue, [](SyncService&) {
    SyncListStep s;
    s.elementsAreObjects = false;
    s.request = staffDeleteRequest;
    s.afterDelivery = [](QJsonObject, ApiResponse) -> QCoro::Task<void> {
      offline_staff::noteRemoval();
      co_return;
    };
    s.failureLine = QStringLiteral("Failed to sync staff delete: ");
    s.failureWithError = true;
    // Refused, the member is no longer held back from the list: the next
    // read shows him again.
    s.notDeliveredQueue = QStringLiteral("staff");
    s.notDeliveredWhat = [](const QJsonObject& o) {
      return QStringLiteral("Removal of staff #") + jsonValueText(o.value(QStringLiteral("element")));
    };
    return s;
  });
}

SyncStep newStaffSyncStep() {
  return guardedStep(
      offline_staff::kStaffQueue, [](SyncService& sync) { return deliverNewStaff(sync); },
      [] { return !pref_queue::read(offline_staff::kStaffQueue).value_or(QJsonArray{}).isEmpty(); });
}

SyncStep attendanceSyncStep() {
  return memberPostStep(kAttendanceQueue, QStringLiteral("/api/attendance"),
                        QStringLiteral("Failed to sync attendance: "), QStringLiteral("attendance"),
                        [](const QJsonObject& o) {
                          return QStringLiteral("Attendance of %1 on %2 (%3)")
                              .arg(memberText(o), jsonValueText(o.value(QStringLiteral("date"))),
                                   jsonValueText(o.value(QStringLiteral("status"))));
                        });
}

bool sendStaffChangeAgain(const QString& queue, const QString& key) {
  std::optional<NotDelivered> entry;
  for (const NotDelivered& e : not_delivered::all(queue))
    if (e.key == key) entry = e;
  if (!entry) return true;  // resolved meanwhile
  QString into;
  bool objects = true;
  if (queue == QLatin1String("attendance")) {
    into = kAttendanceQueue;
  } else if (queue == QLatin1String("salary_slips")) {
    into = kSlipsQueue;
  } else if (entry->body.contains(QStringLiteral("element"))) {
    into = offline_staff::kDeletesQueue;
    objects = false;
  } else if (entry->body.contains(QStringLiteral("data"))) {
    into = QStringLiteral("pending_staff_updates");
  } else {
    into = offline_staff::kStaffQueue;
  }
  return not_delivered::sendAgainInto(into, queue, key, queuedElement(entry->body, objects));
}

bool letStaffChangeGo(const QString& queue, const QString& key) {
  std::optional<NotDelivered> entry;
  for (const NotDelivered& e : not_delivered::all(queue))
    if (e.key == key) entry = e;
  if (!not_delivered::resolve(queue, key)) return false;
  if (entry) {
    offline_staff::dropPassword(entry->body);
    offline_staff::dropPassword(entry->body.value(QStringLiteral("data")).toObject());
  }
  return true;
}

SyncStep salarySlipSyncStep() {
  SyncStep step = memberPostStep(kSlipsQueue, QStringLiteral("/api/payslips"),
                                 QStringLiteral("Failed to sync payslip: "), QStringLiteral("salary_slips"),
                                 [](const QJsonObject& o) {
                                   return QStringLiteral("Salary slip of %1 for %2")
                                       .arg(memberText(o), jsonValueText(o.value(QStringLiteral("month"))));
                                 });
  // What goes out is shown here too, even a slip whose row a stop cut off.
  step.deliver = [deliver = step.deliver](SyncService& sync) -> QCoro::Task<void> {
    try {
      co_await DatabaseHelper::instance().restoreQueuedSalarySlips();
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "Queued salary slips not written back here: " << e.what();
    }
    co_await deliver(sync);
  };
  return step;
}

}  // namespace tallimor
