#include "features/staff/providers/offline_staff.h"

#include "core/database/database_helper.h"
#include "core/utils/json_read.h"
#include "core/utils/pref_queue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <stdexcept>

namespace tallimor::offline_staff {
namespace {

const QString kStaffQueue = QStringLiteral("pending_staff");
const QStringList kMemberQueues{QStringLiteral("pending_attendance"), QStringLiteral("pending_salary_slips")};

// Rewrites the queue under `key`, item by item; `edit` answers false to drop one.
void rewrite(const QString& key, const std::function<bool(QJsonObject&)>& edit) {
  const std::optional<QJsonArray> queue = pref_queue::read(key);
  if (!queue || queue->isEmpty()) return;
  QJsonArray out;
  bool changed = false;
  for (const QJsonValue& v : *queue) {
    if (!v.isObject()) {
      out.append(v);
      continue;
    }
    QJsonObject item = v.toObject();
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

bool ofMember(const QJsonObject& item, qint64 id) {
  return json::readWhole(item.value(QStringLiteral("staff_id"))) == id;
}

}  // namespace

bool isLocal(const QJsonValue& staffId) { return json::readWhole(staffId).value_or(0) < 0; }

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
  rewrite(kStaffQueue, [&](QJsonObject& item) { return json::readWhole(item.value(kLocalIdKey)) != localId; });
  for (const QString& key : kMemberQueues) rewrite(key, [&](QJsonObject& item) { return !ofMember(item, localId); });
  co_await DatabaseHelper::instance().removeStaffEverywhere(localId);
}

}  // namespace tallimor::offline_staff
