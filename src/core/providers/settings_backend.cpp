/*
 * Moves settings rows between the providers and the local database by picking the helper's call
 * for the row asked for. Reading passes the helper's answer straight on, while writing first drops
 * the keys the row's table has no column for. Nothing is caught here, so an exception from the
 * helper reaches the awaiting caller.
 */
#include "core/providers/settings_backend.h"

#include "core/database/database_helper.h"

#include <QSqlRecord>

namespace tallimor {

namespace {
QString tableOf(SettingsRow which) {
  switch (which) {
    case SettingsRow::Business: return QStringLiteral("business_settings");
    case SettingsRow::General: return QStringLiteral("general_settings");
    // Receipt leaves the switch for the return below it, which gives the function a value on every
    // path.
    case SettingsRow::Receipt: break;
  }
  return QStringLiteral("receipt_settings");
}
}  // namespace

QCoro::Task<std::optional<QVariantMap>> readSettingsRow(SettingsRow which) {
  auto& db = DatabaseHelper::instance();
  switch (which) {
    case SettingsRow::Business: co_return co_await db.getBusinessSettings();
    case SettingsRow::General: co_return co_await db.getGeneralSettings();
    case SettingsRow::Receipt: break;
  }
  co_return co_await db.getReceiptSettings();
}

QCoro::Task<void> writeSettingsRow(SettingsRow which, QVariantMap row) {
  auto& helper = DatabaseHelper::instance();
  const QSqlDatabase db = co_await helper.database();
  // The settings tables hold only some of the fields; the others live in the
  // preferences, so the row takes what it has columns for.
  const QSqlRecord columns = db.record(tableOf(which));
  // erase already returns the next entry, so the iterator advances only past a kept key. The row
  // is this coroutine's own copy, so the caller's map stays whole.
  for (auto it = row.begin(); it != row.end();) {
    if (columns.indexOf(it.key()) < 0) it = row.erase(it);
    else ++it;
  }
  switch (which) {
    case SettingsRow::Business: co_await helper.saveBusinessSettings(row); co_return;
    case SettingsRow::General: co_await helper.saveGeneralSettings(row); co_return;
    case SettingsRow::Receipt: break;
  }
  co_await helper.saveReceiptSettings(row);
}

QCoro::Task<void> resetBusinessDataRows() { co_await DatabaseHelper::instance().resetBusinessData(); }

}  // namespace tallimor
