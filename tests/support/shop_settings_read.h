#pragma once

#include "core/providers/settings_sync.h"
#include "core/state/provider_container.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QJsonObject>

namespace tallimor::test {

// The shop's settings read once, as after a sign-in: the back end holds none
// of its own yet, so the defaults stand for the shop's and may be edited.
inline void readShopSettings(FakeBackend& backend, ProviderContainer& ref) {
  backend.on("GET", "/api/settings.php",
             ScriptedResponse::json(QJsonObject{{"status", "success"}, {"settings", QJsonObject{}}}));
  runTask(ref.read(settingsSyncProvider).fetchSettings());
}

}  // namespace tallimor::test
