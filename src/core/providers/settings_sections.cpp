/*
 * Asks the back end for the shop's settings in one GET and unwraps the answer down to its
 * "settings" object, so a caller gets either the sections or nothing.
 */
#include "core/providers/settings_sections.h"

#include "core/network/api_client.h"
#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"

namespace tallimor {

QCoro::Task<std::optional<QJsonObject>> readSettingsSections(ApiClient& client) {
  // The query only makes each address unique, past any cache on the way.
  const QUrlQuery unique(QStringLiteral("_t=") + QString::number(Clock::instance().nowMs()));
  const ApiResponse r = co_await client.get(QStringLiteral("/api/settings.php"), unique);
  const auto answer = jsonObjectFromBody(r.data);
  if (!answer || answer->value(QStringLiteral("status")).toString() != QStringLiteral("success")) co_return std::nullopt;
  const QJsonValue settings = answer->value(QStringLiteral("settings"));
  // An empty object still passes and means that no section is set; a missing or null "settings"
  // ends here.
  if (!settings.isObject()) co_return std::nullopt;
  co_return settings.toObject();
}

}  // namespace tallimor
