#pragma once

#include "core/widgets/navigator.h"

#include <QPointer>
#include <QWidget>

class QWindow;

namespace tallimor {

class ProviderContainer;

// The root of everything the program shows: title, theme, the first screen,
// and the background services started once after the first frame.
class TallimorApp : public QWidget {
  Q_OBJECT
 public:
  explicit TallimorApp(ProviderContainer& container, QWidget* parent = nullptr);

  Navigator& navigator() { return *nav_; }
  // Shows the first screen again (the error view's "Go Back" on the root).
  void showRoot();
  // Replaces how the first screen is built; tests use it to make it throw.
  void setFirstScreenBuilder(ScreenBuilder builder) { firstScreen_ = std::move(builder); }
  ScreenBuilder defaultFirstScreen();
  bool servicesStarted() const { return servicesStarted_; }
  // The services that talk to the back end for a shop; they wait for a sign-in.
  bool accountServicesStarted() const { return accountServicesStarted_; }

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void afterFirstFrame();
  static void applyTextLook();
  void startBackgroundServices();
  void startAccountServices();
  void stopAccountServices();
  static bool accountSignedIn();

  ProviderContainer& container_;
  Navigator* nav_;
  ScreenBuilder firstScreen_;
  bool firstFrameHooked_ = false;
  QPointer<QWindow> firstFrameWindow_;
  bool servicesStarted_ = false;
  bool accountServicesStarted_ = false;
};

}  // namespace tallimor
