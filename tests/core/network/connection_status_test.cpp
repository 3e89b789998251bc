// The connection dot: a name lookup of the back end's host with a 2 s limit,
// and whether bills still wait in the queue.
#include "core/network/connection_status.h"

#include "core/state/provider_container.h"
#include "support/app_test.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QSignalSpy>

namespace tallimor {
namespace {

// Each test gets its own scripted resolver and a back end address in the preferences. The tests
// script the resolver first and build the notifier second, because the constructor starts a lookup
// at once.
class ConnectionStatusTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The port and the path are there on purpose: StateFollowsLookupAndQueue expects the lookup to
    // ask for backend.example alone.
    prefs().setString(QStringLiteral("api_base_url"), QStringLiteral("https://backend.example:8443/base"));
    resolver = std::make_shared<test::ScriptedHostResolver>();
  }

  // A notifier whose first check has ended.
  std::unique_ptr<ConnectionStatusNotifier> settled() {
    auto n = std::make_unique<ConnectionStatusNotifier>(resolver);
    // EXPECT rather than ASSERT, since an ASSERT returns without a value and this helper must hand
    // back the notifier.
    EXPECT_TRUE(test::waitUntil([&] { return !n->isChecking(); }));
    return n;
  }

  std::shared_ptr<test::ScriptedHostResolver> resolver;
};

TEST_F(ConnectionStatusTest, StateFollowsLookupAndQueue) {
  struct Case {
    const char* name;
    bool resolves;
    // nullopt removes the key, which is a different start from a stored empty list "[]".
    std::optional<QString> queue;
    ConnectionDotStatus expected;
  };
  // A queue text that cannot be read as a list still counts as waiting work, and a failed lookup
  // outranks whatever the queue holds.
  const Case cases[] = {
      {"resolves, no queue key", true, std::nullopt, ConnectionDotStatus::online},
      {"resolves, empty queue", true, QStringLiteral("[]"), ConnectionDotStatus::online},
      {"resolves, one bill", true, QStringLiteral(R"([{"id":1,"order_number":"A1"}])"), ConnectionDotStatus::pendingSync},
      {"resolves, queue text damaged", true, QStringLiteral("[{\"id\":1,"), ConnectionDotStatus::pendingSync},
      {"resolves, queue is a number", true, QStringLiteral("7"), ConnectionDotStatus::pendingSync},
      {"does not resolve, one bill", false, QStringLiteral(R"([{"id":1}])"), ConnectionDotStatus::offline},
      {"does not resolve, empty queue", false, QStringLiteral("[]"), ConnectionDotStatus::offline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The preferences outlive one turn of the loop, so the case without a queue has to remove what
    // the case before it stored.
    if (c.queue)
      prefs().setString(QStringLiteral("pending_orders"), *c.queue);
    else
      prefs().remove(QStringLiteral("pending_orders"));
    if (c.resolves)
      resolver->resolveTo(QStringLiteral("10.0.0.5"));
    else
      resolver->fail();
    auto n = settled();
    // Comparing the names makes a failure print readable words instead of enum numbers.
    EXPECT_EQ(connectionDotStatusName(n->state()), connectionDotStatusName(c.expected));
    EXPECT_FALSE(n->isChecking()) << "the check flag must be clear after every check";
  }
  EXPECT_EQ(resolver->hosts().first(), QStringLiteral("backend.example"));
}

TEST_F(ConnectionStatusTest, OnlineUntilTheFirstCheckEnds) {
  // The delayed failure keeps the first check running while the starting state is read.
  resolver->fail(50);
  ConnectionStatusNotifier n(resolver);
  EXPECT_EQ(n.state(), ConnectionDotStatus::online);
  EXPECT_TRUE(n.isChecking());
  ASSERT_TRUE(test::waitUntil([&] { return !n.isChecking(); }));
  EXPECT_EQ(n.state(), ConnectionDotStatus::offline);
}

TEST_F(ConnectionStatusTest, HostAnsweringAfterThreeSecondsCountsAsOfflineAndTheLookupIsAbandoned) {
  resolver->resolveTo(QStringLiteral("10.0.0.5"), 3000);
  ConnectionStatusNotifier n(resolver);
  QSignalSpy checked(&n, &ConnectionStatusNotifier::checked);
  // The wait of 2800 ms lies between the 2 s limit and the answer at 3000 ms, so a signal caught
  // here can only come from the limit.
  ASSERT_TRUE(checked.wait(2800));
  EXPECT_FALSE(checked.first().first().toBool());
  EXPECT_EQ(n.state(), ConnectionDotStatus::offline);
  EXPECT_EQ(resolver->aborts(), 1);
}

TEST_F(ConnectionStatusTest, CallsDuringACheckAreDroppedNotQueued) {
  resolver->resolveTo(QStringLiteral("10.0.0.5"), 30);
  ConnectionStatusNotifier n(resolver);  // the first check is running
  n.checkStatus();
  n.checkStatus();
  ASSERT_TRUE(test::waitUntil([&] { return !n.isChecking(); }));
  // The constructor's check and two further calls make three requests, yet one lookup: the calls
  // made meanwhile leave nothing to run later.
  EXPECT_EQ(resolver->lookups(), 1);
}

TEST_F(ConnectionStatusTest, ListenersHearOnlyRealChangesButEveryCheck) {
  auto n = settled();
  ASSERT_EQ(n->state(), ConnectionDotStatus::online);
  // The spies are attached after the first check has ended, so its signals are not in the counts
  // below.
  QSignalSpy changed(n.get(), &ConnectionStatusNotifier::changed);
  QSignalSpy checked(n.get(), &ConnectionStatusNotifier::checked);

  test::runTask(n->checkStatus());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(checked.count(), 1);

  prefs().setString(QStringLiteral("pending_orders"), QStringLiteral(R"([{"id":1}])"));
  test::runTask(n->checkStatus());
  EXPECT_EQ(n->state(), ConnectionDotStatus::pendingSync);
  EXPECT_EQ(changed.count(), 1);

  prefs().setString(QStringLiteral("pending_orders"), QStringLiteral("[]"));
  test::runTask(n->checkStatus());
  EXPECT_EQ(n->state(), ConnectionDotStatus::online);
  EXPECT_EQ(changed.count(), 2);

  resolver->fail();
  test::runTask(n->checkStatus());
  EXPECT_EQ(n->state(), ConnectionDotStatus::offline);
  EXPECT_EQ(changed.count(), 3);
  // Four checks ran but only three changed the state. ASSERT guards the call to last(), which
  // needs a recorded signal.
  ASSERT_EQ(checked.count(), 4);
  EXPECT_FALSE(checked.last().first().toBool());
}

TEST_F(ConnectionStatusTest, ProviderBuildsOneNotifierOnTheSharedResolver) {
  ProviderContainer container;
  // The override must come before the first read, which builds the notifier and starts its lookup.
  container.overrideWithValue<HostResolver>(hostResolverProvider, resolver);
  auto& a = container.read(connectionStatusProvider);
  auto& b = container.read(connectionStatusProvider);
  EXPECT_EQ(&a, &b);
  ASSERT_TRUE(test::waitUntil([&] { return !a.isChecking(); }));
  EXPECT_EQ(resolver->lookups(), 1);
}

}  // namespace
}  // namespace tallimor
