// Reopening a billed hall booking: the text finds its hall and booking over
// the hall service, live or from its cache.
#include "features/counter/logic/hall_edit.h"

#include "features/party_hall/data/party_hall_service.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QJsonArray>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Only id and name tell halls apart here; capacity, price and image are filler that no expectation
// reads.
QJsonObject hall(qint64 id, const QString& name) {
  return {{"id", id}, {"name", name}, {"capacity", 100}, {"price_per_hour", 500}, {"image_url", ""}};
}

class HallEditTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // Hall A comes second and has id 2, so a lookup that just took the first row would return the
    // wrong hall.
    backend.on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{hall(1, "Hall B"), hall(2, "Hall A")}));
    // Both bookings share hall and date, so only the start time separates them: "10:00" in the
    // text has to pick id 8, not 7.
    backend.on("GET", "/api/party-halls/all-bookings",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"id", 7}, {"hall_id", 2}, {"booking_date", "2025-12-25"}, {"start_time", "08:00:00"}},
                   QJsonObject{{"id", 8}, {"hall_id", 2}, {"booking_date", "2025-12-25"}, {"start_time", "10:00:00"}},
               }));
  }
  void TearDown() override {
    // The variable belongs to the whole process, so it must not keep pointing at a back end that
    // dies with this fixture.
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  static std::optional<HallEditTarget> find(const QString& text) { return test::runTask(findHallEditTarget(text)); }

  test::FakeBackend backend;
};

TEST_F(HallEditTest, TheTextFindsItsHallAndBooking) {
  // No hallId means no target at all; a hallId without a bookingId means the hall was found but
  // nothing is booked then.
  struct Case {
    QString text;
    std::optional<qint64> hallId;
    std::optional<int> bookingId;
  };
  const QList<Case> cases{
      {"Party Hall : Hall A 25-12-2025 ( 10:00 to 12:00 pm )", 2, 8},
      {"Party Hall : Hall A 26-12-2025 ( 10:00 to 12:00 pm )", 2, std::nullopt},  // the form opens empty
      {"Party Hall : Hall Z 25-12-2025 ( 10:00 to 12:00 pm )", std::nullopt, std::nullopt},
      {"Party Hall : Hall A on Christmas ( 10:00 to 12:00 pm )", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto target = find(c.text);
    // Stops the test on a mismatch, so the dereference of hallId below is reached only when both
    // sides hold a value.
    ASSERT_EQ(target.has_value(), c.hallId.has_value()) << c.text.toStdString();
    if (!target) continue;
    EXPECT_EQ(target->hall.id, *c.hallId);
    EXPECT_EQ(target->booking ? std::optional(target->booking->value("id").toInt()) : std::nullopt, c.bookingId);
  }
}

TEST_F(HallEditTest, AFailingBackEndFallsBackToTheLastLists) {
  ASSERT_TRUE(find("Party Hall : Hall A 25-12-2025 ( 10:00 to 12:00 pm )"));  // fills the caches
  // The two lists fail in different ways, one with an HTTP error and one with a cut connection,
  // and both must end at the cache.
  backend.on("GET", "/api/party-halls", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
  backend.on("GET", "/api/party-halls/all-bookings", ScriptedResponse::dropped());
  test::LogCapture log;
  const auto target = find("Party Hall : Hall A 25-12-2025 ( 10:00 to 12:00 pm )");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->booking->value("id").toInt(), 8);
  EXPECT_TRUE(log.contains("Error loading party halls (loading from cache): "));
  EXPECT_TRUE(log.contains("Error fetching bookings (loading from cache): "));

  // With the back end still failing and the hall list gone, no hall can be matched, so the cached
  // bookings alone give no target.
  prefs().remove(PartyHallService::kHallsCacheKey);
  EXPECT_FALSE(find("Party Hall : Hall A 25-12-2025 ( 10:00 to 12:00 pm )"));
}

}  // namespace
}  // namespace tallimor
