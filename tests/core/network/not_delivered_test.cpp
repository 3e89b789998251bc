/*
 * Exercises the list of refused changes from entry to removal, and the wording of a refusal's
 * reason. Entries go in through add, or are written straight into the preferences under kKey to
 * imitate damaged data, and are read back through all. An entry is identified by queue and key
 * together, so the tests vary one while holding the other. The reason tests need no stored list:
 * they build exceptions and compare the text made from them.
 */
#include "core/network/api_types.h"
#include "core/network/not_delivered.h"
#include "support/app_test.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor {
namespace {

class NotDeliveredTest : public test::AppTest {};

// Leaves the time unset, so the valid time checked later does not come from here.
NotDelivered refusal(const QString& queue, const QString& key, const QString& reason) {
  NotDelivered e;
  e.queue = queue;
  e.key = key;
  e.what = "Refill for Asha";
  e.amountCents = 20000;
  e.reason = reason;
  e.status = 422;
  e.body = QJsonObject{{"amount", 200}};
  return e;
}

TEST_F(NotDeliveredTest, OneEntryPerQueueAndKeyKeptAcrossARestartAndResolvedByAPerson) {
  ASSERT_TRUE(not_delivered::add(refusal("wallet", "W-1", "Insufficient balance")));
  ASSERT_TRUE(not_delivered::add(refusal("expenses", "W-1", "Closed")));
  ASSERT_TRUE(not_delivered::add(refusal("wallet", "W-1", "Holder frozen")));  // the same change refused again

  // What a restart reads: the file, not the store in memory.
  const QJsonObject onDisk = QJsonDocument::fromJson(readBytes(prefs().filePath())).object();
  // Three adds leave two entries: the third replaces the first, while the expenses entry shares
  // only its key, W-1.
  EXPECT_EQ(onDisk.value(not_delivered::kKey).toArray().size(), 2);

  const QList<NotDelivered> wallet = not_delivered::all("wallet");
  ASSERT_EQ(wallet.size(), 1);
  EXPECT_EQ(wallet[0].reason, "Holder frozen");
  EXPECT_EQ(wallet[0].amountCents, 20000);
  EXPECT_EQ(wallet[0].body.value("amount").toInt(), 200);
  EXPECT_TRUE(wallet[0].at.isValid());
  EXPECT_EQ(not_delivered::all().size(), 2);

  EXPECT_TRUE(not_delivered::resolve("wallet", "W-1"));
  EXPECT_TRUE(not_delivered::resolve("wallet", "W-1"));  // already gone is not a failure
  EXPECT_TRUE(not_delivered::all("wallet").isEmpty());
  ASSERT_EQ(not_delivered::all().size(), 1);
  EXPECT_EQ(not_delivered::all()[0].queue, "expenses");
}

TEST_F(NotDeliveredTest, AnUnreadableEntryIsSkippedNotTheList) {
  // Written past add, which takes only whole entries. Of the three items, one is not an object and
  // one has a queue but no key, so just INV-3 is left.
  prefs().setMany(QJsonObject{{not_delivered::kKey,
                               QJsonArray{QJsonValue("junk"), QJsonObject{{"queue", "orders"}},
                                          refusal("orders", "INV-3", "Duplicate").toJson()}}});
  const QList<NotDelivered> list = not_delivered::all();
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].key, "INV-3");
}

TEST_F(NotDeliveredTest, TheReasonIsTheBackEndsWordsAsShortPlainText) {
  const auto answer = [](int status, const QJsonValue& body) {
    ApiResponse r;
    r.statusCode = status;
    r.data = body;
    return ApiException(ApiErrorKind::BadResponse, QStringLiteral("Bad response: status %1").arg(status), {}, r);
  };
  EXPECT_EQ(not_delivered::reasonOf(answer(400, QJsonObject{{"error", "Closed"}})), "Closed");
  EXPECT_EQ(not_delivered::reasonOf(answer(422, QJsonObject{{"message", "Slot taken"}})), "Slot taken");
  // With no body to quote, the text is built from the status, not from the exception's own
  // message.
  EXPECT_EQ(not_delivered::reasonOf(answer(404, QJsonValue())), "Refused (status 404)");
  EXPECT_EQ(not_delivered::reasonOf(answer(400, QJsonObject{{"error", "<h1>Bad</h1><img src='file:///x'>"}})), "Bad");
  // 10000 characters come back as 200, the limit on a reason's length.
  const QString longest = not_delivered::reasonOf(answer(400, QJsonObject{{"error", QString(10000, 'x')}}));
  EXPECT_EQ(longest.size(), 200);
}

}  // namespace
}  // namespace tallimor
