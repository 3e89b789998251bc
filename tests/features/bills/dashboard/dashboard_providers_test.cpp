#include "features/bills/dashboard/dashboard_providers.h"

#include "support/task_runner.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tallimor {
namespace {

// The poll runs while someone listens; a fetch that throws publishes nothing
// and the loop carries on.
TEST(PartyHallBookingsPolling, SurvivesAThrowAndStopsWithTheLastListener) {
  int calls = 0;
  PartyHallBookingsNotifier bookings(
      [&calls]() -> QCoro::Task<QList<QJsonObject>> {
        ++calls;
        if (calls == 1) throw std::runtime_error("offline");
        co_return QList<QJsonObject>{QJsonObject{{"customer_name", QStringLiteral("Call %1").arg(calls)}}};
      },
      20);
  EXPECT_TRUE(bookings.state().isLoading());
  EXPECT_EQ(calls, 0);  // nobody listens yet

  bookings.listen();
  bookings.listen();
  EXPECT_EQ(calls, 1);  // one loop for both listeners
  EXPECT_TRUE(bookings.state().isLoading());
  ASSERT_TRUE(test::waitUntil([&] { return bookings.state().hasData(); }));
  EXPECT_EQ(bookings.state().value().first().value("customer_name").toString(), "Call 2");

  bookings.unlisten();
  ASSERT_TRUE(test::waitUntil([&] { return calls >= 4; }));  // still one listener
  bookings.unlisten();
  EXPECT_FALSE(bookings.isPolling());
  const int stoppedAt = calls;
  test::waitUntil([] { return false; }, 120);
  EXPECT_EQ(calls, stoppedAt);
}

}  // namespace
}  // namespace tallimor
