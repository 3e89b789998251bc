/*
 * Checks that a container builds a provider's object on the first read, hands the same one to
 * later reads, drops it on invalidation and swaps it when overridden. Two file-level recipes carry
 * these tests: one makes a counter, the other reads that counter through the container it is
 * given, so its result shows which counter the container resolved. The last test covers the
 * loading, data and error states of an async value and needs no container.
 */
#include "core/state/async_value.h"
#include "core/state/provider_container.h"
#include "core/state/state_notifier.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

struct Counter : StateNotifier<int> {
  // Shared by every Counter in the process, those of other tests included, so a test that checks
  // it must zero it first.
  static inline int built = 0;
  Counter() : StateNotifier<int>(0) { ++built; }
  void increment() { setState(state() + 1); }
};

const Provider<Counter> counterProvider{QStringLiteral("counterProvider"),
                                        [](ProviderContainer&) { return std::make_shared<Counter>(); }};

struct Doubler {
  int value;
};
// The doubled number is worked out when the recipe runs and is kept as a plain int, so a later
// change of the counter does not reach a Doubler already built.
const Provider<Doubler> doublerProvider{QStringLiteral("doublerProvider"), [](ProviderContainer& c) {
                                          return std::make_shared<Doubler>(Doubler{c.read(counterProvider).state() * 2});
                                        }};

TEST(ProviderContainer, ReadBuildsOnceAndWatchersSeeEveryChange) {
  Counter::built = 0;
  ProviderContainer c;
  Counter& a = c.read(counterProvider);
  QSignalSpy spy(&a, &StateNotifierBase::changed);
  a.increment();
  a.increment();
  EXPECT_EQ(&a, &c.read(counterProvider));
  EXPECT_EQ(Counter::built, 1);
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(c.read(counterProvider).state(), 2);
}

TEST(ProviderContainer, InvalidateDiscardsStateAndNextReadStartsAfresh) {
  ProviderContainer c;
  c.read(counterProvider).increment();
  c.read(counterProvider).increment();
  QSignalSpy spy(&c, &ProviderContainer::invalidated);
  c.invalidate(counterProvider);
  // Ends the test if no signal came, since at(0) on an empty spy would be out of range.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("counterProvider"));
  EXPECT_FALSE(c.exists(counterProvider));
  EXPECT_EQ(c.read(counterProvider).state(), 0);
}

TEST(ProviderContainer, OverrideReplacesTheRecipeForDependentsToo) {
  ProviderContainer c;
  auto fake = std::make_shared<Counter>();
  // Set before the doubler is first read, because its recipe takes the state at that moment: 21 *
  // 2 = 42.
  fake->setState(21);
  c.overrideWithValue(counterProvider, fake);
  EXPECT_EQ(&c.read(counterProvider), fake.get());
  EXPECT_EQ(c.read(doublerProvider).value, 42);

  ProviderContainer untouched;  // overrides belong to one container
  EXPECT_EQ(untouched.read(counterProvider).state(), 0);
}

TEST(AsyncValue, ReloadKeepsTheDataOnShowWhileLoading) {
  auto v = AsyncValue<QStringList>::data({QStringLiteral("a")});
  auto reloading = v.toLoading();
  EXPECT_TRUE(reloading.isLoading());
  ASSERT_TRUE(reloading.valueOrNull().has_value());
  EXPECT_EQ(reloading.valueOrNull()->size(), 1);

  auto failed = AsyncValue<QStringList>::error(QStringLiteral("offline"));
  const QString shown = failed.when<QString>([](const QStringList&) { return QStringLiteral("data"); },
                                             [] { return QStringLiteral("loading"); },
                                             [](const QString& e) { return QStringLiteral("error: ") + e; });
  EXPECT_EQ(shown, QStringLiteral("error: offline"));
}

}  // namespace
}  // namespace tallimor
