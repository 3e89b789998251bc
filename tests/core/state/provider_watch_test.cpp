/*
 * Checks two ways of following a provider: a callback without arguments that reads the container
 * itself, and one that is handed the old and the new value. Both are tied to a QObject and must
 * keep working when the container drops the holder and a new one starts again at 7.
 */
#include "core/state/provider_watch.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

namespace tallimor {
namespace {

const Provider<StateNotifier<int>> numberProvider = stateProvider("numberProvider", 7);

TEST(ProviderWatch, WatchFollowsTheHolderAcrossInvalidationAndDiesWithItsContext) {
  ProviderContainer c;
  auto screen = std::make_unique<QObject>();
  int seen = 0;
  watch(c, numberProvider, screen.get(), [&] { seen = c.read(numberProvider).state(); });
  c.read(numberProvider).setState(1);
  EXPECT_EQ(seen, 1);

  // Logout discards the holder: the screen is told once and follows the new one.
  c.invalidate(numberProvider);
  EXPECT_EQ(seen, 7);
  c.read(numberProvider).setState(3);
  EXPECT_EQ(seen, 3);

  // With the context gone, neither the change to 9 nor the invalidation may run the callback, so
  // seen stays at 3.
  screen.reset();
  c.read(numberProvider).setState(9);
  c.invalidate(numberProvider);
  EXPECT_EQ(seen, 3);
}

TEST(ProviderWatch, ListenHandsThePreviousAndTheNextValue) {
  ProviderContainer c;
  QObject screen;
  QList<QPair<int, int>> steps;
  listen(c, numberProvider, &screen, [&](int prev, int next) { steps.append({prev, next}); });
  c.read(numberProvider).setState(2);
  c.read(numberProvider).setState(2);
  c.invalidate(numberProvider);
  // Setting an equal value is still reported, hence {2, 2}, and the invalidation arrives as a step
  // from 2 to the new holder's 7.
  const QList<QPair<int, int>> expected = {{7, 2}, {2, 2}, {2, 7}};
  EXPECT_EQ(steps, expected);
}

}  // namespace
}  // namespace tallimor
