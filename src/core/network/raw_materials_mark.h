#pragma once

#include "core/network/whole_list.h"
#include "core/platform/preferences_store.h"

#include <QString>

// The raw materials list is posted whole. A change made here that the back end
// has not taken yet is marked (a count of changes), so that a read of the back
// end's list does not replace it, a restart still sends it, and a till that
// changed nothing sends nothing.
namespace tallimor::raw_materials_mark {

inline const QString kKey = QStringLiteral("raw_materials_unsent");

inline const WholeList kList{QStringLiteral("raw_materials"), kKey, QStringLiteral("The raw materials list")};

inline bool unsent() { return PreferencesStore::instance()->contains(kKey); }
// Unsent and not refused: what the synchroniser sends.
inline bool waiting() { return whole_list::waiting(kList); }
inline int count() { return PreferencesStore::instance()->getInt(kKey, 0); }
// Before the local write: a stop between the two sends the table as it is.
inline bool markChanged() {
  auto prefs = PreferencesStore::instance();
  return prefs->setInt(kKey, prefs->getInt(kKey, 0) + 1) && whole_list::changedHere(kList);
}
// After a post the back end took: changes made while it travelled stay marked.
inline void settle(int seen) {
  auto prefs = PreferencesStore::instance();
  if (prefs->getInt(kKey, 0) == seen) prefs->remove(kKey);
}

}  // namespace tallimor::raw_materials_mark
