#pragma once

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <optional>

namespace tallimor {

// The settings rows (id 1) of the local database, as column maps with
// switches as 0/1. Failures are thrown.
enum class SettingsRow { Business, General, Receipt };
QCoro::Task<std::optional<QVariantMap>> readSettingsRow(SettingsRow which);
QCoro::Task<void> writeSettingsRow(SettingsRow which, QVariantMap row);
QCoro::Task<void> resetBusinessDataRows();

}  // namespace tallimor
