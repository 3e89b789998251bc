#pragma once

#include "core/platform/host_resolver.h"
#include "core/widgets/not_delivered_panel.h"
#include "support/backend_screen_test.h"
#include "support/scripted_host_resolver.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QListView>
#include <functional>

namespace tallimor::test {

// A screen test of what the back end refused for good: the screen opened on
// a new container (as after a restart), the "Not delivered" panel it shows,
// and a table's next case on empty folders.
class NotDeliveredScreenTest : public BackendScreenTest {
 protected:
  using Screen = std::function<QWidget*(ProviderContainer&, Navigator&)>;

  // No check of the back end's host starts a flush behind the test's back.
  void openScreen(const Screen& screen) {
    nav.reset();
    makeContainer();
    auto resolver = std::make_shared<ScriptedHostResolver>();
    resolver->fail(60000);
    ref->overrideWithValue<HostResolver>(hostResolverProvider, resolver);
    showNavigator(720, 1000);
    nav->push([&](Navigator& n) { return screen(*ref, n); });
  }
  // The panel of the screen on show that lists something.
  NotDeliveredPanel* shownPanel() {
    for (auto* p : nav->top()->findChildren<NotDeliveredPanel*>())
      if (p->list()->model()->rowCount() > 0) return p;
    return nullptr;
  }
  void fresh() {
    TearDown();
    for (const QString& dir : {dataDir(), docsDir(), tempDir()}) QDir(dir).removeRecursively();
    SetUp();
  }
};

}  // namespace tallimor::test
