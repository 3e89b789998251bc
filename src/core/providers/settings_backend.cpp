#include "core/providers/settings_backend.h"

#include "core/network/api_client.h"
#include "core/state/provider_container.h"

namespace tallimor {

// PLACEHOLDER until the database helper's body lands: no row, and a write
// that fails, so the preferences carry the records meanwhile.
QCoro::Task<std::optional<QVariantMap>> readSettingsRow(SettingsRow) { co_return std::nullopt; }
QCoro::Task<void> writeSettingsRow(SettingsRow, QVariantMap) {
  throw std::runtime_error("settings rows are not available yet");
  co_return;
}
QCoro::Task<void> resetBusinessDataRows() { co_return; }

QCoro::Task<ApiResponse> apiGet(ProviderContainer& ref, QString path, QUrlQuery query) {
  co_return co_await ref.read(apiClientProvider).get(path, query);
}

QCoro::Task<ApiResponse> apiPost(ProviderContainer& ref, QString path, QJsonValue body) {
  co_return co_await ref.read(apiClientProvider).post(path, body);
}

QCoro::Task<ApiResponse> apiPut(ProviderContainer& ref, QString path, QJsonValue body, QUrlQuery query) {
  co_return co_await ref.read(apiClientProvider).put(path, body, query);
}

QCoro::Task<ApiResponse> apiPutText(ProviderContainer& ref, QString path, QString body, QUrlQuery query) {
  co_return co_await ref.read(apiClientProvider).sendRawJson(QStringLiteral("PUT"), path, body.toUtf8(), query);
}

}  // namespace tallimor
