#pragma once

#include "core/utils/filled_text.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tallimor {

class ProviderContainer;

// What this till has not delivered yet and a logout would otherwise drop or
// hand to the next shop that signs in here.
struct UnsentCounts {
  int bills = 0;            // queued bills (the queue and the vault, each bill once)
  int heldBills = 0;        // parked bills
  int owedHoldCalls = 0;    // parked-bill changes the back end has not taken
  int otherQueued = 0;      // items in the other offline queues
  bool permissions = false; // a permissions change not yet sent

  int total() const { return bills + heldBills + owedHoldCalls + otherQueued + (permissions ? 1 : 0); }
  // One line per kind that is not empty, for the warning: words and a count.
  QList<FilledText> lines() const;
};

namespace logout {

UnsentCounts countUnsent(ProviderContainer& ref);

// Moves the held-bills file, the vault's bills and a copy of every offline
// queue to "vault_logged_out/<ms>/" of the application-support folder: kept
// for a person to look at, never queued again (a later start would otherwise
// send them for whichever shop is signed in then). Nothing when all moved,
// else why not (already moved files stay kept there).
std::optional<QString> setAsideUnsent(ProviderContainer& ref);

// What becomes of each thing this till stores when a shop leaves it (a
// logout, or a sign-in of another account over it):
// - Device: the till's own (its language, printers, the set-up of this
//   computer): kept for whoever signs in next;
// - SetAside: work not delivered or awaiting a person (offline queues, held
//   bills, the vault, kept print jobs, offers that live on this till only):
//   moved to "vault_logged_out/", where no sign-in reads it;
// - Cleared: everything else, the shop's preferences, tables, caches, images
//   and state holders.
enum class Keep { Device, SetAside, Cleared };

// A preference: the device's keys with a plain value, the offline queues,
// and the rest.
Keep classOfKey(const QString& key, const QJsonValue& value);
// A table of the database; nothing for a table this list does not know (the
// logout clears it).
std::optional<Keep> classOfTable(const QString& table);
// A file or folder of the application-support folder, by its path relative
// to it ("cache/cache_orders.json"); nothing for one this list does not know.
std::optional<Keep> classOfFile(const QString& relativePath);
// The state holders that belong to the device; the logout drops all others.
const QSet<QString>& deviceHolders();

// Drops every state holder of the shop, so that each loads afresh for the
// account signed in next. A successful sign-in does it too: holders rebuilt
// while the shop left hold the empty till.
void dropShopHolders(ProviderContainer& ref);

// Signs the shop out of this till, each step stopping the rest when it fails
// (the error answered): what is left to set aside is moved aside, the
// holders go, the shop's tables, cache and image files are emptied, the
// secrets go, and last, in one write, the preferences keep only the device's
// keys, demo mode off, and the receipt's look under the name "No Shop
// Selected" with none of the shop's identity (phone, address, tax number,
// website, links, logo, QR code). The sign-in token goes in that last write,
// so a logout cut short leaves the same shop signed in over an emptied till,
// never the next shop over this one's data. Nothing is sent.
QCoro::Task<std::optional<QString>> performLogout(ProviderContainer& ref);

// After a sign-in: the work this shop left set aside on this till (its
// queues, held bills, vault bills, kept print jobs, till-only rows) goes back
// in its place. The demo's and other shops' stay aside. Answers how many
// set-aside folders came back; one that cannot come back whole stays, logged.
QCoro::Task<int> takeBackSetAside(QString shopId);

// Whether the account signed in now differs from the one a sign-in answered
// with `newToken` (the demo, or another shop, or one that cannot be told).
bool isAccountMove(const QString& newToken);

// A move to another account: the unsent work set aside, then the logout.
QCoro::Task<std::optional<QString>> leaveAccount(ProviderContainer& ref);

// Called as each step of a logout or of a take-back begins, with the step's
// name, so that a test can stop a till right there. Nothing by default.
void setStepHook(std::function<void(const QString&)> hook);

// Whether a key survives a logout (its value decides too: lists do not).
bool keepsKey(const QString& key);

}  // namespace logout
}  // namespace tallimor
