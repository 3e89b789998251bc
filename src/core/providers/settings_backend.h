#pragma once

#include "core/network/api_types.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>
#include <QVariantMap>
#include <optional>

namespace tallimor {

class ProviderContainer;

// The settings records' way to the shared REST client, kept in one place so
// every record reaches the back end the same way.

// The settings rows (id 1) of the local database, as column maps with
// switches as 0/1. Failures are thrown.
enum class SettingsRow { Business, General, Receipt };
QCoro::Task<std::optional<QVariantMap>> readSettingsRow(SettingsRow which);
QCoro::Task<void> writeSettingsRow(SettingsRow which, QVariantMap row);
QCoro::Task<void> resetBusinessDataRows();

// Requests on the shared REST client; failures arrive as ApiException.
QCoro::Task<ApiResponse> apiGet(ProviderContainer& ref, QString path, QUrlQuery query = {});
QCoro::Task<ApiResponse> apiPost(ProviderContainer& ref, QString path, QJsonValue body);
QCoro::Task<ApiResponse> apiPut(ProviderContainer& ref, QString path, QJsonValue body, QUrlQuery query = {});
// A PUT whose body is a stored JSON text, sent as it is.
QCoro::Task<ApiResponse> apiPutText(ProviderContainer& ref, QString path, QString body, QUrlQuery query = {});

// Posts {"setting_type": type, "payload": payload} to the settings route. A
// success drops an older copy queued under `pendingKey`; a failure logs
// `failureLine` with the error and queues `queued` there instead, replacing
// what was queued. Never throws.
QCoro::Task<void> sendSettings(ProviderContainer& ref, QString type, QJsonObject payload, QString pendingKey,
                               QString failureLine, QJsonObject queued);

}  // namespace tallimor
