#pragma once

#include "core/network/api_types.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>

namespace tallimor {

class ProviderContainer;

// The settings records' way to the shared REST client, kept in one place so
// every record reaches the back end the same way.

// Requests on the shared REST client; failures arrive as ApiException.
QCoro::Task<ApiResponse> apiGet(ProviderContainer& ref, QString path, QUrlQuery query = {});
QCoro::Task<ApiResponse> apiPost(ProviderContainer& ref, QString path, QJsonValue body);
QCoro::Task<ApiResponse> apiPut(ProviderContainer& ref, QString path, QJsonValue body, QUrlQuery query = {});
// A PUT whose body is a stored JSON text, sent as it is.
QCoro::Task<ApiResponse> apiPutText(ProviderContainer& ref, QString path, QString body, QUrlQuery query = {});

}  // namespace tallimor
