/*
 * Combines two records for each list: its mark in the preferences and its entry among the
 * refusals. A mark alone makes waiting() true; a mark with an entry makes it false.
 */
#include "core/network/whole_list.h"

#include "core/network/not_delivered.h"
#include "core/platform/preferences_store.h"

namespace tallimor::whole_list {

bool refusalListed(const WholeList& list) {
  for (const NotDelivered& e : not_delivered::all(list.queue))
    if (e.key == kEntryKey) return true;
  return false;
}

bool waiting(const WholeList& list) {
  return PreferencesStore::instance()->contains(list.markKey) && !refusalListed(list);
}

bool listRefusal(const WholeList& list, const ApiException& e) {
  return not_delivered::add(not_delivered::refusalOf(list.queue, kEntryKey, list.what, e));
}

bool changedHere(const WholeList& list) { return not_delivered::resolve(list.queue, kEntryKey); }

bool sendAgain(const WholeList& list) {
  auto prefs = PreferencesStore::instance();
  // A logout and sign-in may have left the entry without its mark.
  if (!prefs->contains(list.markKey) && !prefs->setInt(list.markKey, 1)) return false;
  // Reached only with the mark in place, so a failed write above leaves the entry for another try.
  return not_delivered::resolve(list.queue, kEntryKey);
}

bool letGo(const WholeList& list) {
  auto prefs = PreferencesStore::instance();
  // The mark goes before the entry: a mark left alone would make waiting() true again.
  if (prefs->contains(list.markKey) && !prefs->remove(list.markKey)) return false;
  return not_delivered::resolve(list.queue, kEntryKey);
}

}  // namespace tallimor::whole_list
