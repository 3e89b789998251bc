#pragma once

#include <QWidget>

namespace tallimor {

class ProviderContainer;

// The first screen of a normal start.
class SplashScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SplashScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

}  // namespace tallimor
