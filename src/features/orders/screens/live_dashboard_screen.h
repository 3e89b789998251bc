#pragma once

#include <QWidget>

namespace tallimor {

class ProviderContainer;

// The live kitchen and order dashboard for a second display.
class LiveDashboardScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LiveDashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace tallimor
