// Cake reminders for today and tomorrow, and the notice of a new online order.
#include "features/orders/providers/orders_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// A fixed day keeps the expected notices independent of the clock; with it, tomorrow is 2 June
// 2025.
const QDate kToday(2025, 6, 1);

// The number doubles as the id, so it has to be all digits: toInt() gives 0 for anything else. The
// fields in extra go in last and replace a default of the same key, as the five-order test does
// with items_summary.
OrderModel cake(const QString& number, const QString& createdAt, const QJsonObject& extra = {}) {
  QJsonObject m{{"id", number.toInt()}, {"order_number", number}, {"created_at", createdAt},
                {"items_summary", "1x Black Forest"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
  return OrderModel::fromJson(m);
}

// Returns the lines as JSON text, not as an array, because items_json is a string holding JSON.
QString linesWithPickup(const QString& date, const QString& time) {
  const QJsonArray lines{QJsonObject{{"name", "Cake"}, {"pickupDate", date}, {"pickupTime", time}}};
  return QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
}

TEST(CakeReminders, NoticesForTodayAndTomorrow) {
  struct Case {
    const char* name;
    QList<OrderModel> orders;
    QStringList notices;
  };
  const QString today = "2025-06-01 15:05:00";
  // An order for today is expected twice: once as its own notice and once in the notice that joins
  // today's orders. With a single order the two texts are equal. An order for tomorrow gives one
  // notice, so order 4, picked up on 2 June, adds one line, and order 5, made today but picked up
  // on 9 June, adds none.
  const Case cases[] = {
      {"nothing today or tomorrow", {cake("1", "2025-05-20 10:00:00")}, {}},
      {"a cancelled order in any case is skipped, a returned one is not",
       {cake("1", today, {{"status", "CANCELLED"}}), cake("2", today, {{"status", "returned"}})},
       {"🎂 1x Black Forest - Pickup at 3:05 PM", "🎂 1x Black Forest - Pickup at 3:05 PM"}},
      {"advance shown with the currency symbol",
       {cake("3", "2025-05-20 10:00:00", {{"special_instructions", "ADVANCE:500.0|PHONE:98450"}})},
       {"🎂 1x Black Forest - Pickup at 10:00 AM (Adv: ₹500)", "🎂 1x Black Forest - Pickup at 10:00 AM (Adv: ₹500)"}},
      {"label from the number without a summary",
       {OrderModel::fromJson(QJsonObject{{"id", 57}, {"order_number", "57"}, {"created_at", today}})},
       {"🎂 Cake Order #57 - Pickup at 3:05 PM", "🎂 Cake Order #57 - Pickup at 3:05 PM"}},
      {"the pick-up day of a line, not the day the order was made",
       {cake("4", "2025-05-28 09:00:00", {{"items_json", linesWithPickup("2025-06-02T00:00:00.000", "6:30 PM")}}),
        cake("5", today, {{"items_json", linesWithPickup("2025-06-09T00:00:00.000", "11:00 AM")}})},
       {"🎂 1x Black Forest - Pickup at 6:30 PM"}},
      {"the earliest of several lines",
       {cake("6", "2025-05-28 09:00:00",
             {{"items_json", QString::fromUtf8(QJsonDocument(QJsonArray{
                                 QJsonObject{{"pickupDate", "2025-06-05T00:00:00.000"}, {"pickupTime", "9:00 AM"}},
                                 QJsonObject{{"pickupDate", "2025-06-01T00:00:00.000"}, {"pickupTime", "17:45"}}})
                                                     .toJson(QJsonDocument::Compact))}})},
       {"🎂 1x Black Forest - Pickup at 5:45 PM", "🎂 1x Black Forest - Pickup at 5:45 PM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cakeReminderNotices(c.orders, kToday, QStringLiteral("₹")), c.notices);
  }
}

TEST(CakeReminders, FiveForTodayGiveFiveSingleNoticesThenTheFirstThreeTogether) {
  QList<OrderModel> orders;
  // The loop number fills the hour, so the times run from 01:00 to 05:00; the pattern holds for
  // single digits only.
  for (int i = 1; i <= 5; ++i)
    orders << cake(QString::number(i), QStringLiteral("2025-06-01 0%1:00:00").arg(i), {{"items_summary", QString("Cake %1").arg(i)}});
  const QStringList notices = cakeReminderNotices(orders, kToday, QStringLiteral("$"));
  // Five single notices and one joined notice make six. The size is asserted first because the
  // indexes 4 and 5 below must exist.
  ASSERT_EQ(notices.size(), 6);
  EXPECT_EQ(notices[4], QStringLiteral("🎂 Cake 5 - Pickup at 5:00 AM"));
  EXPECT_EQ(notices[5], QStringLiteral("🎂 Cake 1 - Pickup at 1:00 AM\n🎂 Cake 2 - Pickup at 2:00 AM\n"
                                       "🎂 Cake 3 - Pickup at 3:00 AM"));
}

TEST(OnlineOrderNotices, OnlyForWaitingOrdersTheListDoesNotHold) {
  // Only W-1 is left over: the text id "2" has to match the known numeric id 2, and order 3 is no
  // longer waiting.
  const QJsonArray server{
      QJsonObject{{"id", 1}, {"order_number", "W-1"}, {"status", "pending_acceptance"}},
      QJsonObject{{"id", "2"}, {"order_number", "W-2"}, {"status", "pending_acceptance"}},
      QJsonObject{{"id", 3}, {"order_number", "W-3"}, {"status", "Accepted"}},
  };
  const QList<OrderModel> known{OrderModel::fromJson(QJsonObject{{"id", 2}, {"order_number", "W-2"}})};
  EXPECT_EQ(newOnlineOrderNotices(server, known), QStringList({"Order W-1 received."}));
  EXPECT_TRUE(newOnlineOrderNotices(QJsonArray{server.at(0)}, {OrderModel::fromJson(server.at(0).toObject())}).isEmpty());
}

}  // namespace
}  // namespace tallimor
