/*
 * Works on the device's stored queues so that a member added offline, living under a negative
 * local id, ends up under the back end's id or is removed cleanly. settleArrived matches queued
 * additions against the back end's list and hands each match to arrived, which either moves his
 * rows and queued items through adopt or turns a pending removal into a queued delete. forget is
 * the other way out, for a member removed here first. Passwords stay in the secret store
 * throughout, and the queued item holds only a reference to them. The queues are read afresh for
 * each step, so a step that was cut short can be run again.
 */
#include "features/staff/providers/offline_staff.h"

#include "core/database/database_helper.h"
#include "core/network/write_key.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/utils/json_read.h"
#include "core/utils/pref_queue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSet>
#include <functional>
#include <stdexcept>

namespace tallimor::offline_staff {
namespace {

// Queues whose items point to a member through staff_id. Both adopt and forget walk this list, so
// a queue left out of it would keep items under the old local id.
const QStringList kMemberQueues{QStringLiteral("pending_attendance"), QStringLiteral("pending_salary_slips")};

// Rewrites the queue under `key`, item by item; `edit` answers false to drop one.
void rewrite(const QString& key, const std::function<bool(QJsonObject&)>& edit) {
  // A queue that cannot be read as a list is left as it is, never overwritten with an empty one.
  const std::optional<QJsonArray> queue = pref_queue::read(key);
  if (!queue || queue->isEmpty()) return;
  QJsonArray out;
  bool changed = false;
  for (const QJsonValue& v : *queue) {
    // An entry that is not an object is carried over untouched, since edit has nothing to look at
    // in it.
    if (!v.isObject()) {
      out.append(v);
      continue;
    }
    QJsonObject item = v.toObject();
    // The copy lets an edit that changed nothing go without a write of the preferences.
    const QJsonObject before = item;
    if (!edit(item)) {
      changed = true;
      continue;
    }
    changed |= item != before;
    out.append(item);
  }
  if (changed && !pref_queue::write(key, out)) throw std::runtime_error("the queue " + key.toStdString() + " could not be written");
}

// A missing or unreadable staff_id gives no number, and that equals no id, so such an item belongs
// to nobody.
bool ofMember(const QJsonObject& item, qint64 id) {
  return json::readWhole(item.value(QStringLiteral("staff_id"))) == id;
}

bool ofLocalId(const QJsonObject& item, qint64 localId) { return json::readWhole(item.value(kLocalIdKey)) == localId; }

std::optional<QJsonObject> queuedOf(qint64 localId) {
  for (const QJsonValue& v : pref_queue::read(kStaffQueue).value_or(QJsonArray{}))
    if (v.isObject() && ofLocalId(v.toObject(), localId)) return v.toObject();
  return std::nullopt;
}

QJsonArray withoutMember(const QJsonArray& queue, qint64 localId) {
  QJsonArray out;
  for (const QJsonValue& v : queue)
    if (!v.isObject() || !ofLocalId(v.toObject(), localId)) out.append(v);
  return out;
}

QString listText(const QJsonArray& list) { return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)); }

// A number is written without decimals or exponent, so a phone held as the number 9876543210
// compares equal to the same phone held as text. Other kinds of value give empty text.
QString textOf(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'f', 0) : QString();
}

// Spacing and punctuation drop out: "98765 43210" and "98765-43210" both become "9876543210". A
// country prefix stays, so "+91 98765 43210" is a different number.
QString digitsOf(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (c.isDigit()) out.append(c);
  return out;
}

// Takes the first row equal to the item whose id is positive, was not known before his first try
// and was not already given to another queued member in the same pass.
std::optional<qint64> arrivedAs(const QList<QJsonObject>& members, const QJsonObject& item, const QSet<qint64>& claimed) {
  QSet<qint64> known;
  for (const QJsonValue& v : item.value(kKnownAlikeField).toArray())
    if (const auto id = json::readWhole(v)) known.insert(*id);
  for (const QJsonObject& row : members) {
    const std::optional<qint64> id = json::readWhole(row.value(QStringLiteral("id")));
    if (!id || *id <= 0 || known.contains(*id) || claimed.contains(*id)) continue;
    if (sameMember(row, item)) return id;
  }
  return std::nullopt;
}

}  // namespace

namespace {
QString secretKeyOf(const QString& ref) { return QStringLiteral("staff_password_") + ref; }
}  // namespace

bool setPasswordAside(QJsonObject& body) {
  const QJsonValue password = body.value(QStringLiteral("password"));
  if (password.isUndefined()) return true;
  const QString ref = write_key::fresh();
  // The secret is written before the body is touched, so on failure the caller still holds the
  // body with its password.
  if (!SecretStore::instance()->write(secretKeyOf(ref), password.toString())) return false;
  body.remove(QStringLiteral("password"));
  body.insert(kPasswordRefField, ref);
  return true;
}

std::optional<QJsonObject> withPassword(QJsonObject body) {
  // The reference is taken out first, so it is never part of what is sent, whether or not a
  // password is found.
  const QString ref = body.take(kPasswordRefField).toString();
  if (ref.isEmpty()) return body;
  const SecretRead password = SecretStore::instance()->read(secretKeyOf(ref));
  if (password.unreadable()) return std::nullopt;
  // Gone from the store (removed by hand): the rest of the change still goes.
  if (password.found()) body.insert(QStringLiteral("password"), password.value);
  return body;
}

void dropPassword(const QJsonObject& body) {
  const QString ref = body.value(kPasswordRefField).toString();
  if (!ref.isEmpty()) SecretStore::instance()->remove(secretKeyOf(ref));
}

QJsonObject postBody(QJsonObject item) {
  // The password reference is not among these keys; withPassword is what replaces it.
  for (const QString& key : {kLocalIdKey, kNeverSentField, kRemovedField, kKnownAlikeField}) item.remove(key);
  return item;
}

bool sameMember(const QJsonObject& row, const QJsonObject& item) {
  const QString name = textOf(item, QStringLiteral("name")).simplified();
  // An item without a name matches no row. Case and repeated spaces in names do not count: "ravi
  // kumar" equals "Ravi Kumar".
  if (name.isEmpty() || textOf(row, QStringLiteral("name")).simplified().compare(name, Qt::CaseInsensitive) != 0)
    return false;
  // Two phones without digits are equal, so then the name alone decides.
  return digitsOf(textOf(row, QStringLiteral("phone"))) == digitsOf(textOf(item, QStringLiteral("phone")));
}

QJsonArray alikeIds(const QList<QJsonObject>& rows, const QJsonObject& item) {
  QJsonArray out;
  for (const QJsonObject& row : rows) {
    const std::optional<qint64> id = json::readWhole(row.value(QStringLiteral("id")));
    if (id && *id > 0 && sameMember(row, item)) out.append(double(*id));
  }
  return out;
}

namespace {
int removals = 0;  // the till's thread only, as every store
}  // namespace

bool changesWaiting(qint64 id) {
  // The edits queue names the member under id, the marks and slips under staff_id, hence the field
  // as a parameter.
  const auto waits = [id](const QString& queue, const QString& field) {
    for (const QJsonValue& v : pref_queue::read(queue).value_or(QJsonArray{}))
      if (json::readWhole(v.toObject().value(field)) == id) return true;
    return false;
  };
  if (waits(QStringLiteral("pending_staff_updates"), QStringLiteral("id"))) return true;
  return std::any_of(kMemberQueues.begin(), kMemberQueues.end(),
                     [&](const QString& queue) { return waits(queue, QStringLiteral("staff_id")); });
}

int removalsSeen() { return removals; }
void noteRemoval() { ++removals; }

// An id that cannot be read counts as 0 and so as not local.
bool isLocal(const QJsonValue& staffId) { return json::readWhole(staffId).value_or(0) < 0; }

// The database moves first, then each queue. Run again after a stop, rewrite finds only the items
// still under localId.
QCoro::Task<void> adopt(qint64 localId, qint64 backendId) {
  co_await DatabaseHelper::instance().moveStaffId(localId, backendId);
  for (const QString& key : kMemberQueues) {
    rewrite(key, [&](QJsonObject& item) {
      if (!ofMember(item, localId)) return true;
      const QJsonValue old = item.value(QStringLiteral("staff_id"));
      // Kept in the form the queue holds it: slips carry the id as text.
      item.insert(QStringLiteral("staff_id"), old.isString() ? QJsonValue(QString::number(backendId))
                                                             : QJsonValue(double(backendId)));
      return true;
    });
  }
}

QCoro::Task<void> forget(qint64 localId) {
  // A try that may have arrived stays queued, marked: the back end's list
  // tells later whether there is a member there to delete.
  const std::optional<QJsonObject> item = queuedOf(localId);
  // A missing never_sent field counts as a try that may have arrived, so the addition is kept
  // rather than lost.
  const bool mayBeThere = item && !item->value(kNeverSentField).toBool(false);
  rewrite(kStaffQueue, [&](QJsonObject& queued) {
    if (!ofLocalId(queued, localId)) return true;
    if (!mayBeThere) {
      dropPassword(queued);
      return false;
    }
    queued.insert(kRemovedField, true);
    return true;
  });
  for (const QString& key : kMemberQueues) rewrite(key, [&](QJsonObject& item) { return !ofMember(item, localId); });
  co_await DatabaseHelper::instance().removeStaffEverywhere(localId);
}

QCoro::Task<void> arrived(qint64 localId, qint64 backendId) {
  const std::optional<QJsonObject> item = queuedOf(localId);
  if (!item) co_return;  // settled already
  // Whichever way he settles, his password was delivered or is wanted no more.
  const auto dropAtEnd = qScopeGuard([&] { dropPassword(*item); });
  auto prefs = PreferencesStore::instance();
  if (item->value(kRemovedField).toBool(false)) {
    // The delete and the settled addition in one write: a stop between two
    // writes would either lose the delete or post it twice.
    QJsonArray deletes = pref_queue::read(kDeletesQueue).value_or(QJsonArray{});
    bool queued = false;
    for (const QJsonValue& v : deletes) queued = queued || json::readWhole(v) == backendId;
    // Queued once only, so a delete already waiting for this id is not posted twice.
    if (!queued) deletes.append(double(backendId));
    const QJsonArray rest = withoutMember(pref_queue::read(kStaffQueue).value_or(QJsonArray{}), localId);
    if (!prefs->setMany(QJsonObject{{kDeletesQueue, listText(deletes)}, {kStaffQueue, listText(rest)}}))
      throw std::runtime_error("the staff queues could not be written");
    co_return;
  }
  // His rows first: stopped before the queue is written, the next look-up
  // finds him again and the move changes nothing the second time.
  co_await adopt(localId, backendId);
  const QJsonArray rest = withoutMember(pref_queue::read(kStaffQueue).value_or(QJsonArray{}), localId);
  if (!pref_queue::write(kStaffQueue, rest)) throw std::runtime_error("the staff queue could not be written");
}

QCoro::Task<int> settleArrived(QList<QJsonObject> members) {
  QSet<qint64> claimed;
  int settled = 0;
  // The loop runs over its own copy of the queue, because arrived rewrites the stored one while it
  // goes on.
  for (const QJsonValue& v : pref_queue::read(kStaffQueue).value_or(QJsonArray{})) {
    if (!v.isObject()) continue;
    const QJsonObject item = v.toObject();
    if (item.value(kNeverSentField).toBool(false)) continue;
    const std::optional<qint64> local = json::readWhole(item.value(kLocalIdKey));
    // Only negative ids are local; any other value is not an addition waiting for an id.
    if (!local || *local >= 0) continue;
    const std::optional<qint64> id = arrivedAs(members, item, claimed);
    if (!id) continue;
    // Two queued members with the same name and phone must not share a row: with rows 41 and 42
    // both equal, the first takes 41 and the second 42.
    claimed.insert(*id);
    co_await arrived(*local, *id);
    ++settled;
  }
  co_return settled;
}

}  // namespace tallimor::offline_staff
