#pragma once

#include <QWidget>

namespace tallimor {

class Navigator;
class ProviderContainer;

// The counter and the item picker side by side (4 : 6, a 1-pixel divider
// between), so the search bar's keys act on both at once. The home screen
// shows it for both its counter and items pages on wide windows in combine mode.
class SplitPOSView : public QWidget {
  Q_OBJECT
 public:
  SplitPOSView(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
};

}  // namespace tallimor
