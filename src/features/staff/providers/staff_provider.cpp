#include "features/staff/providers/staff_provider.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/write_key.h"
#include "core/state/provider_watch.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/utils/pref_queue.h"
#include "features/staff/providers/offline_staff.h"

#include <QJsonArray>
#include <QPointer>
#include <exception>

namespace tallimor {
namespace {

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

QList<Staff> readList(const QJsonValue& body) {
  if (!body.isArray()) throw std::runtime_error("staff list is not a list");
  QList<Staff> out;
  for (const QJsonValue& v : body.toArray()) {
    if (!v.isObject()) throw std::runtime_error("staff entry is not an object");
    out.append(Staff::fromJson(v.toObject()));
  }
  return out;
}

// Members deleted here whose deletion still waits: a list read meanwhile must
// not bring them back.
QSet<qint64> deletionsWaiting() {
  QSet<qint64> out;
  for (const QJsonValue& v : pref_queue::read(StaffNotifier::kPendingDeletes).value_or(QJsonArray{}))
    if (const auto id = json::readWhole(v)) out.insert(*id);
  return out;
}

// Changes whose delivery still waits, by member: a list read meanwhile shows
// them, or a reopened form would carry the old values.
QHash<qint64, QJsonObject> updatesWaiting() {
  QHash<qint64, QJsonObject> out;
  for (const QJsonValue& v : pref_queue::read(StaffNotifier::kPendingUpdates).value_or(QJsonArray{})) {
    const QJsonObject o = v.toObject();
    const auto id = json::readWhole(o.value(QStringLiteral("id")));
    if (!id) continue;
    QJsonObject& merged = out[*id];
    const QJsonObject data = o.value(QStringLiteral("data")).toObject();
    for (auto it = data.begin(); it != data.end(); ++it) merged.insert(it.key(), it.value());
  }
  return out;
}

// The member with `changes` (body keys) laid over it.
Staff withChanges(const Staff& member, const QJsonObject& changes) {
  QJsonObject o = QJsonObject::fromVariantMap(member.toMap());
  for (auto it = changes.begin(); it != changes.end(); ++it)
    if (it.key() != QLatin1String("password") && it.key() != offline_staff::kPasswordRefField)
      o.insert(it.key(), it.value());
  Staff s = Staff::fromJson(o);
  s.id = member.id;
  return s;
}

// The queue's spelling of a body: flags as 1/0, as `Staff::queueItem` has them.
QJsonObject asQueued(QJsonObject changes) {
  for (auto it = changes.begin(); it != changes.end(); ++it)
    if (it.value().isBool()) it.value() = it.value().toBool() ? 1 : 0;
  return changes;
}

void appendToQueue(const QString& key, const QJsonValue& item) {
  std::optional<QJsonArray> list = pref_queue::read(key);
  if (!list) list = QJsonArray{};
  list->append(item);
  if (!pref_queue::write(key, *list)) throw std::runtime_error("the queue could not be written");
}

}  // namespace

StaffNotifier::StaffNotifier(std::shared_ptr<ApiClient> api)
    : StateNotifier(AsyncValue<QList<Staff>>::loading()), api_(std::move(api)) {
  fetchStaff();
}

QCoro::Task<void> StaffNotifier::fetchStaff() {
  QPointer<StaffNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  setState(AsyncValue<QList<Staff>>::loading());
  // The list of a shop that left is not the next shop's mirror.
  const ShopSession shop;
  QString firstFailure;
  const int removals = offline_staff::removalsSeen();
  try {
    const ApiResponse answer = co_await api->get(QStringLiteral("/api/staff"));
    if (shop.left()) co_return;
    // A member removed while the list travelled may be on it still.
    if (offline_staff::removalsSeen() != removals) {
      if (self) co_await self->fetchStaff();
      co_return;
    }
    QList<Staff> list = readList(answer.data);
    // A member whose answer was lost and who is listed now takes his id here,
    // so he is not listed twice (and one removed meanwhile waits for deletion).
    QList<QJsonObject> members;
    for (const QJsonValue& v : answer.data.toArray()) members.append(v.toObject());
    co_await offline_staff::settleArrived(std::move(members));
    if (shop.left()) co_return;
    const QSet<qint64> deleted = deletionsWaiting();
    list.removeIf([&](const Staff& s) { return deleted.contains(s.idNumber()); });
    const QHash<qint64, QJsonObject> changed = updatesWaiting();
    for (Staff& s : list)
      if (changed.contains(s.idNumber())) s = withChanges(s, changed.value(s.idNumber()));
    QList<QVariantMap> rows;
    for (const Staff& s : list) rows.append(s.toMap());
    co_await DatabaseHelper::instance().syncStaffList(rows);
    // Members waiting to be sent are kept by the mirror and stay listed.
    for (const QVariantMap& row : co_await DatabaseHelper::instance().getStaffList()) {
      Staff local = Staff::fromMap(row);
      if (local.idNumber() < 0) list.append(std::move(local));
    }
    if (self) setState(AsyncValue<QList<Staff>>::data(std::move(list)));
    co_return;
  } catch (const std::exception& e) {
    TLOG(lcNetwork) << "Staff list from the back end failed, using the local copy: " << describe(e);
    firstFailure = describe(e);
  }
  try {
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getStaffList();
    QList<Staff> list;
    for (const QVariantMap& row : rows) list.append(Staff::fromMap(row));
    if (self) setState(AsyncValue<QList<Staff>>::data(std::move(list)));
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Local staff list failed: " << describe(e);
    if (self) setState(AsyncValue<QList<Staff>>::error(firstFailure));
  }
}

QCoro::Task<std::optional<QString>> StaffNotifier::createStaff(Staff staff, QString password) {
  QPointer<StaffNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  bool offline = false;
  QJsonObject body = staff.requestBody();
  if (!password.isEmpty()) body.insert(QStringLiteral("password"), password);
  bool neverSent = false;
  // Kept with the queued copy, so a resend after a lost answer is the same member.
  const QString key = write_key::fresh();
  ApiClient::Headers keyed;
  keyed.insert(write_key::kHeader, key.toUtf8());
  // Stored or queued now, the member would be the next shop's.
  const ShopSession shop;
  try {
    const ApiResponse answer = co_await api->post(QStringLiteral("/api/staff"), body, QUrlQuery(), keyed);
    if (shop.left()) co_return std::nullopt;
    if (!answer.data.isObject()) throw std::runtime_error("the answer is not a staff record");
    const Staff created = Staff::fromJson(answer.data.toObject());
    co_await DatabaseHelper::instance().insertStaff(created.toMap());
    if (self && state().hasData()) {
      QList<Staff> list = state().value();
      list.append(created);
      setState(AsyncValue<QList<Staff>>::data(std::move(list)));
    }
    if (self) fetchStaff();
    co_return std::nullopt;
  } catch (const ApiException& e) {
    if (e.statusCode() != 0) {
      const QString error = e.errorText();
      co_return error.isEmpty() ? QStringLiteral("An error occurred on the server") : error;
    }
    qDebug().noquote() << "Error creating staff (storing offline): " + e.message;
    offline = true;
    neverSent = e.neverSent;
  }
  if (shop.left()) co_return ShopSession::leftText();
  if (!offline) co_return std::nullopt;
  // The local row comes first: "An error occurred" must mean nothing was
  // queued, or a second try would send the member twice.
  Staff local = staff;
  qint64 localId = 0;
  // Members like him the back end held before this try are not him, should
  // the next look-up find one.
  QJsonArray knownAlike;
  try {
    QList<QJsonObject> mirrored;
    for (const QVariantMap& row : co_await DatabaseHelper::instance().getStaffList())
      mirrored.append(QJsonObject::fromVariantMap(row));
    knownAlike = offline_staff::alikeIds(mirrored, staff.queueItem());
    localId = co_await DatabaseHelper::instance().insertOfflineStaff(local.toMap());
    local.id = QString::number(localId);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Storing the staff member offline failed: " << describe(e);
    co_return QStringLiteral("An error occurred");
  }
  bool queued = false;
  QJsonObject item = asQueued(body);
  try {
    if (!offline_staff::setPasswordAside(item)) throw std::runtime_error("the secret store did not take the password");
    item.insert(offline_staff::kLocalIdKey, double(localId));
    item.insert(write_key::kField, key);
    if (neverSent) item.insert(offline_staff::kNeverSentField, true);
    if (!knownAlike.isEmpty()) item.insert(offline_staff::kKnownAlikeField, knownAlike);
    appendToQueue(kPendingStaff, item);
    queued = true;
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Queueing the staff member failed: " << describe(e);
  }
  if (!queued) {
    offline_staff::dropPassword(item);
    try {
      co_await DatabaseHelper::instance().deleteStaff(localId);
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "Removing the unqueued staff row failed: " << describe(e);
    }
    co_return QStringLiteral("An error occurred");
  }
  if (self && state().hasData()) {
    QList<Staff> list = state().value();
    list.append(local);
    setState(AsyncValue<QList<Staff>>::data(std::move(list)));
  }
  if (self) fetchStaff();
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StaffNotifier::updateStaff(Staff member, QJsonObject changes) {
  QPointer<StaffNotifier> self(this);
  const qint64 id = member.idNumber();
  if (id == 0) co_return QStringLiteral("This staff member has no id to update");
  if (changes.isEmpty()) co_return std::nullopt;
  member = withChanges(member, changes);
  const auto showLocally = [&](const Staff& stored) {
    if (!self || !state().hasData()) return;
    QList<Staff> list = state().value();
    for (Staff& s : list)
      if (s.idNumber() == id) s = stored;
    setState(AsyncValue<QList<Staff>>::data(std::move(list)));
  };
  if (id < 0) {
    // The back end has not heard of him: his queued addition carries the change.
    std::optional<QJsonArray> queued = pref_queue::read(kPendingStaff);
    QJsonObject q = asQueued(changes);
    if (!offline_staff::setPasswordAside(q)) co_return QStringLiteral("An error occurred");
    // A password set again while the first waits replaces it, once the queue holds the new one.
    QList<QJsonObject> replaced;
    bool found = false;
    for (qsizetype i = 0; queued && i < queued->size(); ++i) {
      QJsonObject item = queued->at(i).toObject();
      if (json::readWhole(item.value(offline_staff::kLocalIdKey)) != id) continue;
      if (q.contains(offline_staff::kPasswordRefField)) replaced.append(item);
      for (auto it = q.begin(); it != q.end(); ++it) item.insert(it.key(), it.value());
      queued->replace(i, item);
      found = true;
    }
    if (!found || !pref_queue::write(kPendingStaff, *queued)) {
      offline_staff::dropPassword(q);
      co_return found ? QStringLiteral("An error occurred") : QStringLiteral("This staff member is no longer on this device");
    }
    for (const QJsonObject& item : std::as_const(replaced)) offline_staff::dropPassword(item);
    try {
      co_await DatabaseHelper::instance().updateStaff(id, member.toMap());
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "Updating the undelivered staff row " << id << " failed: " << describe(e);
    }
    showLocally(member);
    co_return std::nullopt;
  }
  std::shared_ptr<ApiClient> api = api_;
  const ShopSession shop;
  // Sent now, the change would arrive before an older one of the same member
  // still waiting here, which would then undo it: it waits behind that one.
  bool waits = updatesWaiting().contains(id);
  if (!waits) {
    try {
      co_await api->put(QStringLiteral("/api/staff/%1").arg(id), changes);
      if (shop.left()) co_return std::nullopt;
    } catch (const ApiException& e) {
      if (e.statusCode() != 0) {
        const QString error = e.errorText();
        co_return error.isEmpty() ? QStringLiteral("Failed to update staff") : error;
      }
      if (shop.left()) co_return ShopSession::leftText();
      waits = true;
    }
  }
  if (waits) {
    // The change waits as sent (the id and the changed keys), so its delivery
    // changes what this edit changed and nothing another till set meanwhile.
    QJsonObject data = changes;
    try {
      if (!offline_staff::setPasswordAside(data)) throw std::runtime_error("the secret store did not take the password");
      appendToQueue(kPendingUpdates, QJsonObject{{QStringLiteral("id"), double(id)}, {QStringLiteral("data"), data}});
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "Queueing the staff change failed: " << describe(e);
      offline_staff::dropPassword(data);
      co_return QStringLiteral("An error occurred");
    }
  }
  try {
    co_await DatabaseHelper::instance().updateStaff(id, member.toMap());
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Updating the staff row " << id << " failed: " << describe(e);
  }
  showLocally(member);
  if (self) fetchStaff();
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StaffNotifier::deleteStaff(qint64 id) {
  QPointer<StaffNotifier> self(this);
  if (id < 0) {
    // The back end never heard of him: nothing to send, everything to drop.
    try {
      co_await offline_staff::forget(id);
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "Removing the undelivered staff member " << id << " failed: " << describe(e);
      co_return QStringLiteral("An error occurred while deleting offline");
    }
    if (self) co_await fetchStaff();
    co_return std::nullopt;
  }
  std::shared_ptr<ApiClient> api = api_;
  const ShopSession shop;
  // Sent now, it would overtake an edit, mark or slip of his still waiting:
  // it waits behind them.
  bool offline = offline_staff::changesWaiting(id);
  if (!offline) {
    try {
      try {
        co_await api->del(QStringLiteral("/api/staff/%1").arg(id));
      } catch (const ApiException& e) {
        // "Not found": he is gone already, as asked (a try whose answer was
        // lost may have removed him).
        if (e.statusCode() != 404) throw;
      }
      if (shop.left()) co_return std::nullopt;
      co_await DatabaseHelper::instance().deleteStaff(id);
      offline_staff::noteRemoval();
      if (self) co_await fetchStaff();
      co_return std::nullopt;
    } catch (const ApiException& e) {
      if (e.statusCode() != 0) {
        const QJsonValue error = e.response.data.isObject()
                                     ? e.response.data.toObject().value(QStringLiteral("error"))
                                     : QJsonValue();
        co_return error.isString() ? error.toString() : QStringLiteral("Failed to delete staff");
      }
      offline = true;
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "Deleting staff " << id << " failed: " << describe(e);
      co_return QStringLiteral("An error occurred");
    }
  }
  if (!offline) co_return std::nullopt;
  if (shop.left()) co_return ShopSession::leftText();
  try {
    appendToQueue(kPendingDeletes, QJsonValue(static_cast<double>(id)));
    co_await DatabaseHelper::instance().deleteStaff(id);
    offline_staff::noteRemoval();
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Deleting staff " << id << " offline failed: " << describe(e);
    co_return QStringLiteral("An error occurred while deleting offline");
  }
  if (self) co_await fetchStaff();
  co_return std::nullopt;
}

const Provider<StaffNotifier> staffProvider{
    QStringLiteral("staffProvider"), [](ProviderContainer& ref) {
      auto notifier = std::make_shared<StaffNotifier>(ref.readShared(apiClientProvider));
      rebuildWhenInvalidated(ref, apiClientProvider, staffProvider, notifier.get());
      return notifier;
    }};

}  // namespace tallimor
