#pragma once

#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_record.h"
#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <optional>

namespace tallimor {

class ApiClient;

// The records the back end keeps as sections of one settings read, in the
// order a pull applies them.
inline constexpr SettingsKind kSettingsSections[] = {SettingsKind::Business, SettingsKind::General,
                                                    SettingsKind::Receipt};

// True for the records a send must lay over the section read just before:
// the back end takes a section whole.
constexpr bool isSettingsSection(SettingsKind kind) {
  for (const SettingsKind k : kSettingsSections)
    if (k == kind) return true;
  return false;
}

// The shop's sections as the back end holds them now ("business", "general",
// "receipt"; a section the shop never set is absent). Nothing when the answer
// tells nothing of them (not a JSON object, a status other than "success", no
// "settings" object): such an answer does not say what the shop holds, so
// neither a pull nor a send may take it for a read. A failed request throws.
QCoro::Task<std::optional<QJsonObject>> readSettingsSections(ApiClient& client);

// Calls `f` with the notifier of the section record `kind`.
template <class F>
decltype(auto) withSectionNotifier(ProviderContainer& ref, SettingsKind kind, F&& f) {
  switch (kind) {
    case SettingsKind::Business: return f(ref.read(businessSettingsProvider));
    case SettingsKind::General: return f(ref.read(generalSettingsProvider));
    default: return f(ref.read(receiptSettingsProvider));
  }
}

}  // namespace tallimor
