#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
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
  // One line per kind that is not empty, for the warning.
  QStringList lines() const;
};

namespace logout {

UnsentCounts countUnsent(ProviderContainer& ref);

// Moves the held-bills file, the vault's bills and a copy of every offline
// queue to "vault_logged_out/<ms>/" of the application-support folder: kept
// for a person to look at, never queued again (a later start would otherwise
// send them for whichever shop is signed in then). Nothing when all moved,
// else why not (already moved files stay kept there).
std::optional<QString> setAsideUnsent(ProviderContainer& ref);

// Signs the shop out of this till: the preferences keep only the language,
// the device's own settings ("device_", "web_", "saved_printer_" keys with a
// plain value), demo mode off, in one write; the three secrets go; the cached
// lists are emptied; the shop's state holders are dropped so they load afresh
// (the old role gates no one); the receipt's business name becomes
// "No Shop Selected", saved on this till only (sent without a token it would
// wait in the queue and later rename the next shop's receipts).
// Answers the error when the preferences could not be written.
std::optional<QString> performLogout(ProviderContainer& ref);

// Whether a key survives a logout (its value decides too: lists do not).
bool keepsKey(const QString& key);

}  // namespace logout
}  // namespace tallimor
