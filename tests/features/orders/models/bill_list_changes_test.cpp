#include "features/orders/models/bill_list_changes.h"

#include <QSet>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

OrderModel bill(qint64 id, double total) {
  OrderModel o;
  o.id = id;
  o.orderNumber = QStringLiteral("INV-%1").arg(id);
  o.total = total;
  o.createdAt = QDateTime(QDate(2026, 3, 10), QTime(9, 0)).addSecs(id);
  return o;
}

bool large(const OrderModel& o) { return o.total >= 100; }

// What a view reading the whole set would pass: the store's large bills in
// its order, then every kept bill whose id the store lacks.
QList<qint64> wholeSetIds(const QList<OrderModel>& store, const QList<OrderModel>& kept) {
  QList<qint64> out;
  QSet<qint64> held;
  for (const OrderModel& o : store) {
    held.insert(o.id);
    if (large(o)) out << o.id;
  }
  for (const OrderModel& o : kept)
    if (!held.contains(o.id)) out << o.id;
  return out;
}

QList<qint64> idsOf(const QList<OrderModel>& bills) {
  QList<qint64> out;
  for (const OrderModel& o : bills) out << o.id;
  return out;
}

// Each publish is a copy of the last list with a change, as the store makes
// it: the bills looked at again are the ones the change touched, and what
// passes is what a reading of the whole set finds, publish after publish.
TEST(BillsPassing, FollowsEachChangeLookingOnlyAtTheBillsItTouched) {
  int tested = 0;
  BillsPassing passing([&tested](const OrderModel& o) {
    ++tested;
    return large(o);
  });
  QList<OrderModel> store;
  for (int i = 0; i < 300; ++i) store << bill(1000 - i, i % 3 == 0 ? 150 : 50);  // newest first
  QList<OrderModel> kept;
  passing.follow(store, kept);
  ASSERT_EQ(tested, 300);
  ASSERT_EQ(idsOf(passing.bills()), wholeSetIds(store, kept));

  const struct {
    const char* name;
    std::function<void(QList<OrderModel>&, QList<OrderModel>&)> change;
    int looked;  // bills the change touched
    bool moved;  // what passes changed
  } cases[] = {
      {"the same bills again", [](auto&, auto&) {}, 0, false},
      {"a bill edited into the set", [](auto& s, auto&) { s[4].total = 120; }, 1, true},
      {"a bill edited out of it", [](auto& s, auto&) { s[3].total = 20; }, 1, true},
      {"a bill edited within it", [](auto& s, auto&) { s[6].status = QStringLiteral("Cancelled"); }, 1, true},
      {"a bill edited outside it", [](auto& s, auto&) { s[7].discount = 5; }, 1, false},
      {"a new bill on top", [](auto& s, auto&) { s.prepend(bill(2000, 300)); }, 1, true},
      {"forty new bills on top",
       [](auto& s, auto&) {
         for (int i = 0; i < 40; ++i) s.prepend(bill(3000 + i, 100 + i));
       },
       40, true},
      {"a bill deleted", [](auto& s, auto&) { s.removeAt(62); }, 0, true},
      {"a bill delivered: new id and number",
       [](auto& s, auto&) {
         s[50].id = 9050;
         s[50].orderNumber = QStringLiteral("B-9050");
       },
       1, true},
      {"the list in another order", [](auto& s, auto&) { std::reverse(s.begin(), s.end()); }, 0, true},
      {"a kept bill the store lacks", [](auto&, auto& k) { k << bill(50, 10); }, 0, true},
      {"a kept bill the store holds", [](auto& s, auto& k) { k << s[10]; }, 0, false},
      {"the store takes a kept bill", [](auto& s, auto&) { s.prepend(bill(50, 10)); }, 1, true},
  };
  for (const auto& c : cases) {
    QList<OrderModel> next = store;
    next.detach();  // the store's own copy: texts shared, list not
    QList<OrderModel> nextKept = kept;
    c.change(next, nextKept);
    tested = 0;
    const bool moved = passing.follow(next, nextKept);
    EXPECT_EQ(tested, c.looked) << c.name;
    EXPECT_EQ(moved, c.moved) << c.name;
    EXPECT_EQ(idsOf(passing.bills()), wholeSetIds(next, nextKept)) << c.name;
    store = next;
    kept = nextKept;
  }

  // The test reads something else from now on: every bill is looked at again.
  tested = 0;
  passing.retestAll([&tested](const OrderModel& o) {
    ++tested;
    return o.total < 100;
  });
  passing.follow(store, kept);
  EXPECT_EQ(tested, store.size());
  for (const OrderModel& o : passing.bills()) EXPECT_TRUE(o.total < 100 || o.id == 50) << o.id;
}

// Keeping nothing of the store's list, the follower lets the store rename a
// bill in place (no copy of the list), and a list changed in place, at the
// same address, is read anew.
TEST(BillsPassing, KeepingNothingLetsTheListChangeInPlaceAndReadsEachChange) {
  BillsPassing passing(large, BillsPassing::Keeps::Nothing);
  QList<OrderModel> store;
  for (int i = 0; i < 300; ++i) store << bill(1000 - i, i % 3 == 0 ? 150 : 50);
  const QList<OrderModel> kept{bill(50, 10)};
  passing.follow(store, kept);
  ASSERT_EQ(idsOf(passing.bills()), wholeSetIds(store, kept));

  const struct {
    const char* name;
    std::function<void(QList<OrderModel>&)> change;
    bool moved;
  } cases[] = {
      {"nothing", [](auto&) {}, false},
      {"a bill edited into the set", [](auto& s) { s[4].total = 120; }, true},
      {"a bill edited out of it", [](auto& s) { s[3].total = 20; }, true},
      {"a bill edited outside it", [](auto& s) { s[7].discount = 5; }, false},
      {"a bill delivered: new id and number",
       [](auto& s) {
         s[51].id = 9051;
         s[51].orderNumber = QStringLiteral("B-9051");
       },
       true},
      {"a bill takes the id of the kept one", [](auto& s) { s[9].id = 50; }, true},
  };
  for (const auto& c : cases) {
    const OrderModel* at = store.constData();
    c.change(store);
    ASSERT_EQ(store.constData(), at) << c.name << ": the follower holds a copy of the list";
    EXPECT_EQ(passing.follow(store, kept), c.moved) << c.name;
    EXPECT_EQ(idsOf(passing.bills()), wholeSetIds(store, kept)) << c.name;
  }
}

}  // namespace
}  // namespace tallimor
