// The merge of the back end's list, the cache, the queue, the settled credit
// bills and the queued changes into one list and one cache file.
#include "features/orders/providers/order_merge.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Checks mergeOrders and cacheListOf by building orders as JSON, merging them and comparing the
// resulting ids, in order, with the expected ones. A table of cases feeds one parameterised loop
// that covers which bills collapse into one, how they sort and how many reach the cache file. The
// later tests look inside the merged orders at settlements, queued changes and instructions. Ids
// from kLocal upwards stand for bills made on the device, small ids for back-end orders, and
// several cases depend on that difference.
constexpr double kLocal = 1733000000000.0;  // a millisecond id made on this device

// The extra fields go in last, so a key that is already set is replaced: passing a status of
// "Accepted" overrides the default "Completed".
QJsonObject order(double id, const QString& number, double total, const QString& createdAt,
                  const QJsonObject& extra = {}) {
  QJsonObject m{{"id", id}, {"order_number", number}, {"total", total}, {"created_at", createdAt},
                {"status", "Completed"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
  return m;
}

// The 'f' format with no decimals prints a millisecond id in full. The default format keeps six
// significant digits and would turn kLocal into 1.733e+12, making neighbouring local ids look
// alike.
QStringList idsOf(const QList<QJsonObject>& maps) {
  QStringList ids;
  for (const QJsonObject& m : maps) ids << QString::number(m.value("id").toDouble(), 'f', 0);
  return ids;
}

// Lets the cache array be compared the same way as the list. An entry that is not an object
// becomes an empty one and shows up as id "0", so it fails the comparison instead of vanishing.
QStringList idsOf(const QJsonArray& maps) {
  QList<QJsonObject> list;
  for (const auto& v : maps) list << v.toObject();
  return idsOf(list);
}

// Both id lists are compared in order as well as in content. They differ only in the case that
// exceeds the cache's limit.
struct MergeCase {
  const char* name;
  OrderMergeInput in;
  QStringList listIds;   // newest first
  QStringList cacheIds;
};

std::vector<MergeCase> mergeCases() {
  const QString t1 = "2025-05-30 09:00:00", t2 = "2025-05-30 10:00:00", t3 = "2025-05-30 11:00:00";
  std::vector<MergeCase> cases;
  {
    MergeCase c{"first start offline: the queued bills only", {}, {}, {}};
    c.in.pending = {order(kLocal + 1, "5", 50, t2), order(kLocal, "4", 40, t1)};
    c.listIds = c.cacheIds = {"1733000000001", "1733000000000"};
    cases.push_back(c);
  }
  const QJsonObject lines{{"items_json", R"([{"name":"Tea","quantity":2}])"}};
  const QJsonObject otherLines{{"items_json", R"([{"name":"Bun","quantity":1}])"}};
  {
    MergeCase c{"a bill made offline collapses into the back end's copy of its number and second", {}, {}, {}};
    // Same number, total and second as the cached bill, though the time is written in another
    // form. The device's copy gives way and id 9 remains.
    c.in.server = {order(9, "12", 100, "2025-05-30T09:00:00.000Z")};
    c.in.cache = {order(kLocal, "12", 100, t1)};
    c.listIds = c.cacheIds = {"9"};
    cases.push_back(c);
  }
  {
    MergeCase c{"another till's bill of the number, total and lines, made at another second, hides no queued bill", {}, {}, {}};
    // The lines match despite other key order and spacing, and 100.004 equals 100 to the cent.
    // Only the second differs, t2 against t1, and that alone must keep both bills.
    c.in.server = {order(9, "12", 100.004, t2, {{"items_json", R"([{"quantity": 2, "name": "Tea"}])"}})};
    c.in.pending = {order(kLocal, "12", 100, t1, lines)};
    c.listIds = c.cacheIds = {"9", "1733000000000"};
    cases.push_back(c);
  }
  {
    MergeCase c{"a number and a total alone never make two bills one", {}, {}, {}};
    c.in.server = {order(9, "12", 100, t2, otherLines)};
    c.in.pending = {order(kLocal, "12", 100, t1, lines)};
    c.listIds = c.cacheIds = {"9", "1733000000000"};
    cases.push_back(c);
  }
  {
    MergeCase c{"a bill the back end renumbered shows once, as the back end's", {}, {}, {}};
    c.in.server = {order(9, "B-101", 100, t1, lines)};
    // The number differs from the back end's, so the match rests on the equal total, second and
    // lines.
    c.in.pending = {order(kLocal, "INV-EST001", 100, t1, lines)};
    c.listIds = c.cacheIds = {"9"};
    cases.push_back(c);
  }
  {
    MergeCase c{"a renumbered match needs total, second and lines", {}, {}, {}};
    // Each back-end order misses the queued bill in one respect: 9 in its lines, 10 in its second,
    // 11 in its total. Id 10 is newest; the others tie at t1 and keep input order, back-end orders
    // before queued ones.
    c.in.server = {order(9, "B-101", 100, t1, otherLines), order(10, "B-102", 100, t2, lines),
                   order(11, "B-103", 101, t1, lines)};
    c.in.pending = {order(kLocal, "INV-EST001", 100, t1, lines)};
    c.listIds = c.cacheIds = {"10", "9", "11", "1733000000000"};
    cases.push_back(c);
  }
  {
    MergeCase c{"two bills alike in total, second and lines each keep one back-end order", {}, {}, {}};
    c.in.server = {order(9, "B-101", 100, t1, lines)};
    // One back-end order can stand for one queued bill only. The first in the queue is absorbed by
    // id 9 and the second stays, so a real second sale is not lost.
    c.in.pending = {order(kLocal, "INV-1", 100, t1, lines), order(kLocal + 1, "INV-2", 100, t1, lines)};
    c.listIds = c.cacheIds = {"9", "1733000000001"};
    cases.push_back(c);
  }
  {
    MergeCase c{"a back-end order under a number this till gave out is never another bill renumbered", {}, {}, {}};
    c.in.server = {order(9, "INV-2", 100, t1, lines)};
    // INV-1 agrees with id 9 in total, second and lines, but the number INV-2 is already used by a
    // bill in the queue, so id 9 cannot be INV-1 renumbered. The queued INV-2 totals 300, not 100,
    // so it stays too.
    c.in.pending = {order(kLocal, "INV-1", 100, t1, lines), order(kLocal + 1, "INV-2", 300, t1, lines)};
    c.listIds = c.cacheIds = {"9", "1733000000000", "1733000000001"};
    cases.push_back(c);
  }
  {
    // The back end holds the bill as first posted, the till the edited copy.
    QJsonObject edited = order(kLocal, "12", 130, t1, otherLines);
    // Keeps the total, time and lines as first posted, while the bill itself now holds 130 and
    // other lines. A back-end order of 100 can be recognised only through this entry.
    edited.insert("earlier_copies", QJsonArray{QJsonObject{{"total", 100}, {"created_at", t1}, {"items_json", lines["items_json"]}}});
    // A separate copy that carries the same earlier copy; only its number and id change.
    QJsonObject renumbered = edited;
    renumbered.insert("order_number", "INV-EST001");
    renumbered.insert("id", kLocal + 1);
    {
      MergeCase c{"a queued bill edited after a post whose answer was lost shows once, as edited", {}, {}, {}};
      c.in.server = {order(9, "12", 100, t1, lines)};
      c.in.pending = {edited};
      // The reverse of the usual outcome: id 9 matches the earlier copy, so the local edit is
      // newer and replaces it.
      c.listIds = c.cacheIds = {"1733000000000"};
      cases.push_back(c);
    }
    {
      MergeCase c{"so does a cached bill edited before the back end's id was known", {}, {}, {}};
      c.in.server = {order(9, "12", 100, t1, lines)};
      c.in.cache = {edited};
      c.listIds = c.cacheIds = {"1733000000000"};
      cases.push_back(c);
    }
    {
      MergeCase c{"and one the back end renumbered", {}, {}, {}};
      c.in.server = {order(9, "B-101", 100, t1, lines)};
      c.in.pending = {renumbered};
      c.listIds = c.cacheIds = {"1733000000001"};
      cases.push_back(c);
    }
    {
      MergeCase c{"an earlier copy unlike the back end's order keeps both", {}, {}, {}};
      // Id 9 shares the number but its 90 equals neither 130 nor the earlier 100. Id 10 has the
      // earlier total and second but other lines. Nothing collapses, and all four tie at t1 in
      // input order.
      c.in.server = {order(9, "12", 90, t1, lines), order(10, "B-101", 100, t1, otherLines)};
      c.in.pending = {edited, renumbered};
      c.listIds = c.cacheIds = {"9", "10", "1733000000000", "1733000000001"};
      cases.push_back(c);
    }
    {
      MergeCase c{"once the back end has the edit, its copy shows", {}, {}, {}};
      // Now the back end matches the bill's current total and lines, so its copy wins even though
      // the cached bill still carries an earlier copy.
      c.in.server = {order(9, "12", 130, t1, otherLines)};
      c.in.cache = {edited};
      c.listIds = c.cacheIds = {"9"};
      cases.push_back(c);
    }
  }
  {
    MergeCase c{"queued bills with blank numbers stay apart", {}, {}, {}};
    // The two agree in total, second and lines, and both numbers are blank once trimmed, yet
    // neither may swallow the other.
    c.in.pending = {order(kLocal, "", 100, t1, lines), order(kLocal + 1, " ", 100, t1, lines)};
    c.listIds = c.cacheIds = {"1733000000000", "1733000000001"};
    cases.push_back(c);
  }
  {
    MergeCase c{"a queued bill reusing a number at another total stays", {}, {}, {}};
    c.in.server = {order(9, "12", 100, t2)};
    c.in.pending = {order(kLocal, "12", 250, t3)};
    c.listIds = c.cacheIds = {"1733000000000", "9"};
    cases.push_back(c);
  }
  {
    MergeCase c{"two back-end orders of one number never collapse", {}, {}, {}};
    c.in.server = {order(9, "12", 100, t2), order(10, "12", 100, t3)};
    c.listIds = c.cacheIds = {"10", "9"};
    cases.push_back(c);
  }
  {
    MergeCase c{"a cached back-end order the answer lacks stays beside another of its number", {}, {}, {}};
    c.in.server = {order(10, "12", 100, t3)};
    // Id 9 is a back-end id, so sharing a number and total with id 10 does not make it a local
    // duplicate.
    c.in.cache = {order(9, "12", 100, t2)};
    c.listIds = c.cacheIds = {"10", "9"};
    cases.push_back(c);
  }
  {
    MergeCase c{"the back end's copy replaces the cached copy with the same id", {}, {}, {}};
    c.in.server = {order(9, "12", 100, t2, {{"status", "Accepted"}})};
    // Id 9 is in both sources and must be listed once; id 8 is known only to the cache and is
    // kept.
    c.in.cache = {order(9, "12", 100, t2, {{"status", "Pending"}}), order(8, "11", 10, t1)};
    c.listIds = c.cacheIds = {"9", "8"};
    cases.push_back(c);
  }
  {
    MergeCase c{"sorted by time, not by text", {}, {}, {}};
    // As text the "T" form sorts first, though it is the earlier time.
    c.in.server = {order(1, "1", 1, "2025-05-30T08:00:00"), order(2, "2", 1, "2025-05-30 09:00:00")};
    c.listIds = c.cacheIds = {"2", "1"};
    cases.push_back(c);
  }
  {
    MergeCase c{"an order without a number keeps its place", {}, {}, {}};
    c.in.server = {order(3, "", 5, t1), order(4, "", 5, t2)};
    c.listIds = c.cacheIds = {"4", "3"};
    cases.push_back(c);
  }
  {
    MergeCase c{"200 orders: all in the list, the newest 150 in the cache", {}, {}, {}};
    // Orders are one minute apart and supplied oldest first, so the merge has to reverse them. Id
    // 200 comes first, and the cache ends at id 51.
    const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
    for (int i = 0; i < 200; ++i)
      c.in.server.append(order(i + 1, QString::number(i + 1), 10, start.addSecs(60 * i).toString("yyyy-MM-dd HH:mm:ss")));
    for (int i = 200; i >= 1; --i) c.listIds << QString::number(i);
    c.cacheIds = c.listIds.mid(0, 150);
    cases.push_back(c);
  }
  return cases;
}

TEST(OrderMerge, ServerCacheQueueAndSettledGiveOneListAndOneCacheFile) {
  for (const MergeCase& c : mergeCases()) {
    SCOPED_TRACE(c.name);
    const MergedOrders out = mergeOrders(c.in);
    EXPECT_EQ(idsOf(out.maps), c.listIds);
    EXPECT_EQ(idsOf(cacheListOf(out)), c.cacheIds);
    // Stops the test here on a mismatch, because the loop below indexes records by the size of
    // maps.
    ASSERT_EQ(out.records.size(), out.maps.size());
    for (qsizetype i = 0; i < out.maps.size(); ++i)
      EXPECT_EQ(QString::number(out.records[i].id), idsOf(QList<QJsonObject>{out.maps[i]}).first());
  }
}

TEST(OrderMerge, SettlementMadeHereStaysOnTheBackEndsUnsettledCopy) {
  const QJsonObject settlement{{"order_id", 9}, {"order_number", "12"}, {"payment_mode", "UPI"},
                               {"settled_at", "2025-05-30 12:00:00"}, {"amount", 1000}};
  struct Case {
    const char* name;
    QJsonObject settled;
    double total;
    bool settles;
  };
  // A settlement filed under the id applies even though 999 differs from its amount of 1000. One
  // filed under the number also needs the amount to agree, since a number can be reused: 1000.004
  // passes, 400 does not.
  const Case cases[] = {
      {"under the id", {{"9", settlement}}, 999, true},
      {"under the number, same amount", {{"12", settlement}}, 1000.004, true},
      {"under the number, another bill's amount", {{"12", settlement}}, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderMergeInput in;
    in.server = {order(9, "12", c.total, "2025-05-30 10:00:00",
                       {{"payment_mode", "Credit"}, {"special_instructions", "PHONE:98450"}})};
    in.settled = c.settled;
    // The second pass merges the same unsettled back-end copy with the cache written by the first.
    // The markers must appear once, not be appended again.
    for (int fetch = 0; fetch < 2; ++fetch) {
      const MergedOrders out = mergeOrders(in);
      const QString si = out.maps.first().value("special_instructions").toString();
      if (c.settles) {
        EXPECT_EQ(si, "PHONE:98450 | SETTLED_FROM_CREDIT:UPI | SETTLED_AT:2025-05-30 12:00:00");
        EXPECT_EQ(out.records.first().paymentMode, QStringLiteral("UPI"));
      } else {
        EXPECT_EQ(si, "PHONE:98450");
      }
      in.cache = cacheListOf(out);  // the next fetch reads what this one cached
    }
  }
}

TEST(OrderMerge, QueuedChangesAndInstructionEditsShowOverTheBackEndsCopy) {
  OrderMergeInput in;
  in.server = {order(9, "12", 100, "2025-05-30 10:00:00", {{"special_instructions", "TABLE:T4"}}),
               order(10, "13", 50, "2025-05-30 10:05:00")};
  in.cache = {order(9, "12", 100, "2025-05-30 10:00:00", {{"special_instructions", "TABLE:T2"}})};
  // Changes are applied in queue order to the order whose id is in the path. The one for id 99
  // matches nothing and must not create an order.
  in.updates = {
      QJsonObject{{"method", "PUT"}, {"path", "/api/orders/10/status"}, {"body", QJsonObject{{"status", "Cancelled"}}}},
      // A field the order lacked moves its other fields along in the map.
      QJsonObject{{"method", "PUT"},
                  {"path", "/api/orders/10"},
                  {"body", QJsonObject{{"status", "returned"}, {"payment_mode", "UPI"}}}},
      QJsonObject{{"method", "PUT"}, {"path", "/api/orders/99/status"}, {"body", QJsonObject{{"status", "Cancelled"}}}},
  };
  const MergedOrders out = mergeOrders(in);
  ASSERT_EQ(out.records.size(), 2);
  // Id 10 is at index 0 because it is five minutes newer than id 9.
  EXPECT_EQ(out.records[0].status, QStringLiteral("returned"));  // the later change wins
  EXPECT_EQ(out.records[0].paymentMode, QStringLiteral("UPI"));
  // The queued body has no total, so the back end's value must survive the change.
  EXPECT_EQ(out.records[0].total, 50);
  // The cached T2 carries no settlement, so the back end's newer instructions win.
  EXPECT_EQ(out.records[1].specialInstructions, QStringLiteral("TABLE:T4"));
}

TEST(OrderMerge, CachedSettlementShowsOnTheBackEndsCopyOnceTheSettledRecordIsGone) {
  // The back end's copy has no instructions: the cached ones are added to it.
  OrderMergeInput in;
  in.server = {order(9, "12", 100, "2025-05-30 10:00:00", {{"payment_mode", "Credit"}, {"status", "Accepted"}})};
  // No settled record is supplied, so the marker in these cached instructions is the only trace
  // that the bill was paid.
  in.cache = {order(9, "12", 100, "2025-05-30 10:00:00",
                    {{"payment_mode", "UPI"}, {"special_instructions", "SETTLED_FROM_CREDIT:UPI"}})};
  const MergedOrders out = mergeOrders(in);
  ASSERT_EQ(out.records.size(), 1);
  const OrderModel& bill = out.records.first();
  EXPECT_EQ(bill.paymentMode, QStringLiteral("UPI"));
  EXPECT_EQ(bill.specialInstructions, QStringLiteral("SETTLED_FROM_CREDIT:UPI"));
  // Only the settlement is taken from the cached copy, whose status is "Completed"; the status
  // still comes from the back end.
  EXPECT_EQ(bill.status, QStringLiteral("Accepted"));
  EXPECT_EQ(bill.total, 100);
  EXPECT_EQ(bill.createdAt, QDateTime(QDate(2025, 5, 30), QTime(10, 0)));
}

}  // namespace
}  // namespace tallimor
