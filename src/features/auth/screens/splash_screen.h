#pragma once

#include "features/auth/data/launch_routing.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QPropertyAnimation;
class QPushButton;

namespace tallimor {

class Navigator;
class ProviderContainer;

// The first screen of a normal start: the brand page fades in while the
// launch decision runs; a first launch offers "Get Started", a later one goes
// on by itself to the sign-in choice, the set-up form or the home screen.
class SplashScreen : public QWidget {
  Q_OBJECT
 public:
  SplashScreen(ProviderContainer& ref, Navigator& nav, LaunchSteps steps = LaunchSteps::standard(),
               QWidget* parent = nullptr);

  // Null until the page is laid out, just after the first frame.
  QPushButton* getStartedButton() const { return getStarted_; }
  QPropertyAnimation* fade() const { return fade_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QCoro::Task<void> _checkFirstLaunch(LaunchSteps steps);
  void layOutPage();

  ProviderContainer& ref_;
  Navigator& nav_;
  QWidget* brand_;
  QWidget* signature_;
  QPropertyAnimation* fade_;
  QPushButton* getStarted_ = nullptr;
  bool pageQueued_ = false;
  bool showGetStarted_ = false;
};

}  // namespace tallimor
