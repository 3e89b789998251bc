#pragma once

#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "support/backend_test.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace tallimor::test {

// A screen test over a loopback back end: the app theme, and a shown window
// whose root is an empty page for the screens under test to be pushed on.
class BackendScreenTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    AppTheme::apply(*qApp);
  }
  void TearDown() override {
    nav.reset();  // the screens go before the state they watch
    BackendTest::TearDown();
  }

  Navigator& showNavigator(int width, int height) {
    nav = std::make_unique<Navigator>();
    nav->resize(width, height);
    nav->setRoot([](Navigator&) { return new QWidget; });
    nav->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    return *nav;
  }
  // The text of the snack bar on show, empty when there is none.
  QString snack() {
    SnackBar* b = nav ? SnackBar::current(nav.get()) : nullptr;
    return b ? b->text() : QString();
  }

  std::unique_ptr<Navigator> nav;
};

}  // namespace tallimor::test
