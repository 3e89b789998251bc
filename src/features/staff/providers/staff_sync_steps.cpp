#include "features/staff/providers/staff_sync_steps.h"

#include "core/network/api_client.h"
#include "core/network/sync_service.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "features/staff/providers/offline_staff.h"

#include <cmath>

namespace tallimor {
namespace {

using namespace sync_delivery;

// A mark or slip of a member the back end has not taken yet waits for him.
std::function<std::optional<ApiRequest>(const QJsonValue&)> postOfDeliveredMember(QString path) {
  return [path](const QJsonValue& element) -> std::optional<ApiRequest> {
    if (offline_staff::isLocal(element.toObject().value(QStringLiteral("staff_id")))) return std::nullopt;
    return makeRequest(QStringLiteral("POST"), path, element);
  };
}

std::optional<ApiRequest> staffUpdateRequest(const QJsonValue& element) {
  const QJsonObject o = element.toObject();
  const QJsonValue id = o.value(QStringLiteral("id"));
  const QJsonValue data = o.value(QStringLiteral("data"));
  if (!id.isDouble() || std::trunc(id.toDouble()) != id.toDouble() || !data.isObject()) return std::nullopt;
  return makeRequest(QStringLiteral("PUT"), QStringLiteral("/api/staff/") + jsonValueText(id), data);
}

std::optional<ApiRequest> staffDeleteRequest(const QJsonValue& element) {
  if (!element.isDouble() && !element.isString()) return std::nullopt;
  const QString id = jsonValueText(element).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return makeRequest(QStringLiteral("DELETE"), QStringLiteral("/api/staff/") + ApiClient::segment(id),
                     QJsonValue::Undefined);
}

// A queue whose elements are each posted to `path` once their member is on
// the back end; a failure is logged with its error.
SyncStep memberPostStep(const QString& key, const QString& path, const QString& failureLine) {
  return listQueueStep(key, [path, failureLine](SyncService&) {
    SyncListStep s;
    s.request = postOfDeliveredMember(path);
    s.failureLine = failureLine;
    s.failureWithError = true;
    return s;
  });
}

}  // namespace

SyncStep staffUpdateSyncStep() {
  return listQueueStep(QStringLiteral("pending_staff_updates"), [](SyncService&) {
    SyncListStep s;
    s.request = staffUpdateRequest;
    s.failureLine = QStringLiteral("Failed to sync staff update: ");
    return s;
  });
}

SyncStep staffDeleteSyncStep() {
  return listQueueStep(QStringLiteral("pending_staff_deletes"), [](SyncService&) {
    SyncListStep s;
    s.elementsAreObjects = false;
    s.request = staffDeleteRequest;
    s.failureLine = QStringLiteral("Failed to sync staff delete: ");
    s.failureWithError = true;
    return s;
  });
}

SyncStep newStaffSyncStep() {
  return listQueueStep(QStringLiteral("pending_staff"), [](SyncService&) {
    SyncListStep s;
    s.byStatus = true;
    // The local id stays on this device; the answer's id replaces it everywhere.
    s.request = [](const QJsonValue& element) -> std::optional<ApiRequest> {
      QJsonObject body = element.toObject();
      body.remove(offline_staff::kLocalIdKey);
      return keyedPost(QStringLiteral("/api/staff"), body);
    };
    s.afterDelivery = [](QJsonObject element, ApiResponse answer) -> QCoro::Task<void> {
      const std::optional<qint64> local = json::readWhole(element.value(offline_staff::kLocalIdKey));
      const std::optional<qint64> given =
          answer.data.isObject() ? json::readWhole(answer.data.toObject().value(QStringLiteral("id"))) : std::nullopt;
      if (local && *local < 0 && given && *given > 0) co_await offline_staff::adopt(*local, *given);
    };
    s.foundLine = QStringLiteral(" pending staff to sync.");
    s.successLine = [](const QJsonValue& e) {
      return QStringLiteral("SyncService: Staff %1 synced successfully.")
          .arg(jsonValueText(e.toObject().value(QStringLiteral("name"))));
    };
    s.failureLine = QStringLiteral("SyncService: Failed to sync staff  - ");
    s.stepErrorLine = QStringLiteral("SyncService: Error syncing staff - ");
    return s;
  });
}

SyncStep attendanceSyncStep() {
  return memberPostStep(QStringLiteral("pending_attendance"), QStringLiteral("/api/attendance"),
                        QStringLiteral("Failed to sync attendance: "));
}

SyncStep salarySlipSyncStep() {
  return memberPostStep(QStringLiteral("pending_salary_slips"), QStringLiteral("/api/payslips"),
                        QStringLiteral("Failed to sync payslip: "));
}

}  // namespace tallimor
