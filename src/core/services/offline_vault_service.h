#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

class PreferencesStore;

// Keeps every unsent order as a file of its own ("vault/order_<key>.json"),
// beside the pending-orders queue in the preferences, so that queued bills
// survive a damaged or lost preferences file. Every operation catches and logs
// its own failures and answers its neutral result.
class OfflineVaultService {
 public:
  OfflineVaultService() = delete;

  // The vault folder (created when missing), or nothing when it cannot be had.
  static std::optional<QString> getVaultDirectory();

  // Writes the order's file atomically; true when it is on disk.
  static bool savePendingOrder(const QJsonObject& order);
  // The same, with `compactJson` the order's compact JSON, already at hand.
  static bool savePendingOrder(const QJsonObject& order, const QByteArray& compactJson);

  // Every order object found in the vault's files.
  static QList<QJsonObject> getAllVaultOrders();

  // Deletes the file of the order with this key (its file key, see billKey).
  static void removePendingOrder(const QString& key);
  // Deletes the bill's file, and the file an older version kept it under
  // (its number alone) when that holds this very bill.
  static void removeBill(const QJsonObject& order);
  // The same for several bills, with one sync of the folder for all of them.
  static void removeBills(const QList<QJsonObject>& orders);

  // Merges the vault's orders into `pending_orders` and rewrites every vault
  // file from the merged set. Never throws.
  static void syncWithPreferences(PreferencesStore& prefs);

  // The order objects that can still be read out of a damaged preferences
  // text: bills written as objects in it, and the bills of the queue kept as
  // escaped JSON text under "pending_orders", nested lines and all. Order
  // lists kept as text under other keys are not the queue and stay out.
  // Never throws.
  static QList<QJsonObject> rescueOrdersFromCorruptedText(const QString& text);

  // The key a bill is marked under while it travels: its order number, else
  // its id, as text; empty when it has neither.
  static QString queueKey(const QJsonObject& order);
  // The key that tells one bill from every other, in the queue and the vault:
  // number and id ("<number>_<id>"), or the one of them it has; a blank number
  // counts as none. Two bills that share a number stay two.
  static QString billKey(const QJsonObject& order);
  // "order_<key>.json", with only letters, digits, "_" and "-" in the key.
  static QString fileNameOf(const QJsonObject& order);

  // Forgets the remembered folder, as if the process had just started.
  static void resetForTesting();
};

}  // namespace tallimor
