#pragma once

#include "core/platform/preferences_store.h"

#include <QString>

namespace tallimor {

// The shop a piece of work started for, in the preferences it started from.
// Work that waits on the back end or the disk may end after a logout, or
// after another shop signed in here: whatever its answer would write then
// (a cache, a queue, the Not delivered list, an id learnt) lands in the next
// shop's stores. Taken before the wait, asked after it.
class ShopSession {
 public:
  ShopSession() : file_(PreferencesStore::instance()->filePath()), shop_(signedIn()) {}

  // Whether the shop signed in now, in the same preferences file, is the one
  // the work started for. The file, not the store: one reopened on the same
  // file (read only, when the disk refuses writes) holds the same shop.
  bool holds() const { return PreferencesStore::instance()->filePath() == file_ && signedIn() == shop_; }
  bool left() const { return !holds(); }

  // What a change answered after its shop left tells the person: it was not
  // kept anywhere the next shop could see.
  static QString leftText() { return QStringLiteral("Signed out before this change could be saved on this device."); }

 private:
  static QString signedIn() { return PreferencesStore::instance()->getString(QStringLiteral("shop_token"), QString()); }

  QString file_;
  QString shop_;
};

}  // namespace tallimor
