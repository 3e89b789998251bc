#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace tallimor {

class ProviderContainer;

// The live dashboard is a second process over the till's files. Like any
// process it reads the preferences (where the unsent bills wait), the order
// cache and the held bills once; this reads them again whenever the till
// writes one of them, so a bill parked, queued or fetched there shows here.
// A folder watch sees each write (they end in a rename); a slow timer covers
// a change the watch missed.
class TillFollower : public QObject {
 public:
  static constexpr int kEveryMs = 15'000;
  static constexpr int kSettleMs = 250;  // a burst of writes is read once

  explicit TillFollower(ProviderContainer& ref, int everyMs = kEveryMs, QObject* parent = nullptr);

  // Reads the three again and merges them into the order list now.
  void follow();

 private:
  void watchFolders();

  ProviderContainer& ref_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  QTimer every_;
};

}  // namespace tallimor
