/*
 * Gives screen tests a visible navigator window wired to a fake back end, with helpers to wait for
 * a screen, read the snack bar and save a picture.
 */
#pragma once

#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QTest>
#include <memory>

namespace tallimor::test {

// A window holding a navigator, a container and a fake back end on loopback.
class ScreenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    AppTheme::apply(*qApp);
    ref = std::make_unique<ProviderContainer>();
    nav = new Navigator;
    nav->resize(900, 760);
    nav->show();
  }
  void TearDown() override {
    // The window goes before the container, so no screen outlives the providers it may use.
    delete nav;
    ref.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  template <typename T>
  T* top() const {
    return qobject_cast<T*>(nav->top());
  }
  template <typename T>
  T* waitForTop(int ms = 5000) const {
    // The result of the wait is not used: on a timeout the cast below gives null, which the caller
    // must check.
    waitUntil([this] { return top<T>() != nullptr; }, ms);
    return top<T>();
  }
  QString snackText() const {
    SnackBar* s = SnackBar::current(nav);
    return s ? s->text() : QString();
  }
  SnackBar::Kind snackKind() const { return SnackBar::current(nav)->kind(); }
  void shot(const QString& name) {
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    saveShot(*nav, name);
  }

  FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
  Navigator* nav = nullptr;
};

}  // namespace tallimor::test
