/*
 * Checks the rules that tie held bills to tables, order and tint the table bar, word the bill
 * cards, turn online orders into labels and lines, and read hall booking texts. The rules are
 * called directly on values built in memory, so nothing here needs a back end or a provider
 * container. Small builders make bills, tables and orders with harmless defaults, and a test then
 * overrides just what its rule looks at. Most rules run over a list of cases, with near misses
 * placed next to the matches. Where one rule sums up others, as the bar's chips do, its result is
 * compared with theirs.
 */
#include "features/counter/logic/held_bills_rules.h"
#include "features/orders/models/order_model.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The label goes into customerName, which is where the rules look for a table name. The fixed
// default time keeps bills equally old unless a test is about age.
HoldOrder bill(const QString& id, const QString& label, std::optional<QString> tableNo = std::nullopt,
               const QDateTime& at = QDateTime(QDate(2026, 1, 1), QTime(12, 0))) {
  HoldOrder h;
  h.id = id;
  h.customerName = label;
  h.tableNo = std::move(tableNo);
  h.createdAt = at;
  return h;
}

// The label matters only for a table without a number: shortName() then falls back to it, as the
// "Patio" case shows.
TableModel table(const QString& id, const QString& no, const QString& space, const QString& label = {}) {
  return TableModel{id, no, "4", "Rectangle", space, label};
}

// Tests use these by position: index 0 is a named space that prefixes its tables, index 1 the
// "DEFAULT" space that adds no prefix.
const QList<SpaceModel> kSpaces{{"main", "Main Space", "MAIN", false}, {"def", "DEFAULT", "D", false}};

TEST(HeldBillsRules, TableNamesFollowTheSpace) {
  struct Case {
    TableModel table;
    QString shortName, bar, sheet;
  };
  const QList<Case> cases{
      {table("1", "Table-01", "main"), "Table-01", "Main Space Table-01", "Main Space Table-01"},
      {table("2", "T-2", "def"), "T-2", "T-2", "T-2"},
      {table("3", "", "main", "Patio"), "Patio", "Main Space Patio", "Main Space Patio"},
      // A missing space stands in as "DEFAULT" and adds nothing.
      {table("4", "T-9", "gone"), "T-9", "T-9", "T-9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.table.shortName(), c.shortName);
    EXPECT_EQ(held::barFullName(c.table, kSpaces), c.bar);
    EXPECT_EQ(held::sheetFullName(c.table, kSpaces), c.sheet);
  }
  // As a section heading the default space needs some text, so it gets "General Space", while in
  // table names it stays silent.
  EXPECT_EQ(held::sheetSectionTitle(kSpaces[1]), "General Space");
  EXPECT_EQ(held::sheetSectionTitle(kSpaces[0]), "Main Space");
}

// One table must never claim another's bills because its name is a prefix
// or a substring of the other's.
TEST(HeldBillsRules, ABillBelongsToATableOnlyByWholeName) {
  const TableModel t1 = table("1", "Table-1", "main");
  struct Case {
    HoldOrder hold;
    bool belongs;
  };
  // H1 to H5 match through the label, where the name may be followed by a bullet or a bracket,
  // with or without a blank. H6 and H7 match through tableNo although the label names no table. H8
  // to H11 carry "Table-10", which starts with "Table-1" and must still be turned away in either
  // field.
  const QList<Case> cases{
      {bill("H1", "Main Space Table-1"), true},
      {bill("H2", "Table-1"), true},
      {bill("H3", "Table-1 • Ann (9876543210)"), true},
      {bill("H4", "Table-1(9876543210)"), true},
      {bill("H5", "Main Space Table-1 • Ann"), true},
      {bill("H6", "Online • Ann", QString("Table-1")), true},
      {bill("H7", "Online • Ann", QString("Main Space Table-1")), true},
      {bill("H8", "Main Space Table-10"), false},
      {bill("H9", "Table-10 • Ann"), false},
      {bill("H10", "Online", QString("Table-10")), false},
      {bill("H11", "Online", QString("Main Space Table-10")), false},
      {bill("H12", "Walk-in"), false},
  };
  QList<HoldOrder> all;
  for (const auto& c : cases) {
    EXPECT_EQ(held::belongsToTable(c.hold, "Table-1", "Main Space Table-1"), c.belongs) << c.hold.id.toStdString();
    all.append(c.hold);
  }
  // tableHolds() works out the short and full name from the table and its space, so it must pick
  // the same bills as belongsToTable() did with the names spelled out. The result keeps the order
  // of the input list.
  const auto mine = held::tableHolds(t1, kSpaces, all);
  QStringList ids;
  for (const auto& h : mine) ids << h.id;
  EXPECT_EQ(ids, (QStringList{"H1", "H2", "H3", "H4", "H5", "H6", "H7"}));
}

TEST(HeldBillsRules, StripAndCardFollowTheActiveTable) {
  const QString active = "Main Space Table-01";
  struct Case {
    HoldOrder hold;
    bool strip, card;
  };
  // The two rules part at H3: the bare number "Table-01" is enough for the card but not for the
  // strip, which wants the full name as in H4. In H6 "Table-0" is a piece of the active name, so a
  // plain substring test would wrongly accept it.
  const QList<Case> cases{
      {bill("H1", "Main Space Table-01"), true, true},
      {bill("H2", "Main Space Table-01 • Ann (9876543210)"), true, true},
      {bill("H3", "Online", QString("Table-01")), false, true},
      {bill("H4", "Online", QString("Main Space Table-01")), true, true},
      {bill("H5", "Main Space Table-010"), false, false},
      {bill("H6", "Online", QString("Table-0")), false, false},
      {bill("H7", "Walk-in"), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(held::stripMatches(c.hold, active), c.strip) << c.hold.id.toStdString();
    EXPECT_EQ(held::cardMatches(c.hold, active), c.card) << c.hold.id.toStdString();
    // With no active table no card may match, even though an empty text is contained in every
    // label.
    EXPECT_FALSE(held::cardMatches(c.hold, ""));
  }
}

TEST(HeldBillsRules, BarPutsTablesWithBillsFirstOldestBillLeading) {
  const QDateTime t0(QDate(2026, 1, 1), QTime(9, 0));
  const QList<TableModel> tables{table("a", "T-1", "def"), table("b", "T-2", "def"), table("c", "T-3", "def"),
                                 table("d", "T-4", "def")};
  // H1 stands first in the list but is a minute younger than H2. T-2 therefore leads with its bill
  // from 9:00, T-4 follows with its oldest from 9:01, and the tables without bills keep their
  // given order: b, d, a, c.
  const QList<HoldOrder> holds{bill("H1", "T-4", std::nullopt, t0.addSecs(60)), bill("H2", "T-2", std::nullopt, t0),
                               bill("H3", "T-4", std::nullopt, t0.addSecs(120))};
  QStringList order;
  for (const auto& t : held::barOrder(tables, kSpaces, holds)) order << t.id;
  EXPECT_EQ(order, (QStringList{"b", "d", "a", "c"}));

  EXPECT_EQ(held::chipTint(tables[3], kSpaces, holds), held::Tint::Orange);  // its first bill is list index 0
  // T-2's first bill, H2, is at list index 1, which gives the other colour; a table without bills
  // has no tint at all.
  EXPECT_EQ(held::chipTint(tables[1], kSpaces, holds), held::Tint::Green);
  EXPECT_EQ(held::chipTint(tables[0], kSpaces, holds), std::nullopt);
  EXPECT_EQ(held::tableHolds(tables[3], kSpaces, holds).size(), 2);

  EXPECT_TRUE(held::chipActive(tables[0], kSpaces, holds, QString("T-1")));
  EXPECT_FALSE(held::chipActive(tables[0], kSpaces, holds, std::nullopt));
  // The active name must match whole here too: "T-10" does not light up T-1.
  EXPECT_FALSE(held::chipActive(tables[0], kSpaces, holds, QString("T-10")));

  // The bar's one-pass summary says what the rules one by one say.
  for (const std::optional<QString>& active : {std::optional<QString>(), std::optional<QString>("T-4")}) {
    // Run once without an active table and once with T-4, so the active flag is compared in both
    // states.
    const auto chips = held::barChips(tables, kSpaces, holds, active);
    ASSERT_EQ(chips.size(), 4);
    for (int i = 0; i < chips.size(); ++i) {
      const TableModel& t = chips[i].table;
      EXPECT_EQ(t.id, order[i]);
      EXPECT_EQ(chips[i].holdCount, held::tableHolds(t, kSpaces, holds).size());
      const auto tint = held::chipTint(t, kSpaces, holds);
      // A chip carries its tint as a plain int, so the enum value is converted before comparing;
      // no tint stays an empty optional.
      EXPECT_EQ(chips[i].tint, tint ? std::optional(int(*tint)) : std::nullopt);
      EXPECT_EQ(chips[i].active, held::chipActive(t, kSpaces, holds, active));
    }
  }
}

TEST(HeldBillsRules, CardTexts) {
  const QDateTime at(QDate(2026, 1, 1), QTime(10, 0));
  // 3723 seconds are 1 hour (3600), 2 minutes (120) and 3 seconds. Hours are not folded into days,
  // so a bill held for 25 hours reads 25:00:00.
  EXPECT_EQ(held::elapsedText(at, at.addSecs(3723)), "01:02:03");
  EXPECT_EQ(held::elapsedText(at, at.addSecs(25 * 3600)), "25:00:00");
  EXPECT_EQ(held::elapsedText(at, at.addSecs(-5)), "00:00:00");  // a clock set back shows no negative time

  // The phone is first read out of the label's brackets. Once customerPhone is set it wins, and
  // even "555" is shown as it is, while a short number such as "(123)" in a label does not count
  // as a phone.
  HoldOrder h = bill("H1", "Table-01 • Ann (9876543210)");
  EXPECT_EQ(held::phoneText(h), "9876543210");
  h.customerPhone = "555";
  EXPECT_EQ(held::phoneText(h), "555");
  EXPECT_EQ(held::phoneText(bill("H2", "Table-01 (123)")), "N/A");
  EXPECT_EQ(held::personText(bill("H3", "")), "Walk-in");

  // Only an empty pair of brackets is cut off, together with the blank before it; a real variant
  // stays part of the name.
  EXPECT_EQ(held::lineName("Coffee ()"), "Coffee");
  EXPECT_EQ(held::lineName("Coffee (Large)"), "Coffee (Large)");
  // The count leaves out three lines: 5 items give 2 more, 4 give 1 in the singular, and 3 give no
  // text.
  EXPECT_EQ(held::moreItemsText(5), "+ 2 more items...");
  EXPECT_EQ(held::moreItemsText(4), "+ 1 more item...");
  EXPECT_EQ(held::moreItemsText(3), "");
  CartItem line;
  line.price = 10;
  line.modifierPrice = 2.5;
  line.quantity = 3;
  // The modifier price is per piece, so it is added before multiplying: (10 + 2.5) * 3 = 37.5.
  EXPECT_DOUBLE_EQ(held::lineAmount(line), 37.5);
  EXPECT_EQ(held::holdLabel(QString("")), "Walk-in");
  EXPECT_EQ(held::holdLabel(QString("Table-01")), "Table-01");
}

// The default customerId "Walk-in" counts as no name; any other id can step in when the order's
// name says nothing.
OrderModel order(std::optional<QString> instructions, std::optional<QString> name, std::optional<QString> phone,
                 const QString& customerId = "Walk-in") {
  OrderModel o;
  o.id = 42;
  o.specialInstructions = std::move(instructions);
  o.customerName = std::move(name);
  o.customerPhone = std::move(phone);
  o.customerId = customerId;
  return o;
}

TEST(HeldBillsRules, OnlineOrdersAreParkedUnderTableNameAndPhone) {
  struct Case {
    OrderModel order;
    QString table, label, dialogCustomer;
  };
  // Blanks around name and phone are trimmed. "Walk-in" and "Walk-in Customer" count as no name,
  // so the label uses "Bob" from the customer id, yet the dialog text stays empty because it does
  // not fall back to the id. Without a phone field, the number is picked out of the name (Cara) or
  // the instructions (12345678). A phone stands in brackets after a name and bare without one.
  const QList<Case> cases{
      {order("Online Order - Table: 5", " Ann ", "9876543210"), "5", "5 • Ann (9876543210)", "Ann (9876543210)"},
      {order(std::nullopt, std::nullopt, std::nullopt), "Online Order", "Online Order", ""},
      {order(std::nullopt, "Walk-in", std::nullopt, "Bob"), "Online Order", "Online Order • Bob", ""},
      {order(std::nullopt, "Cara (9876543210)", std::nullopt), "Online Order", "Online Order • Cara (9876543210) (9876543210)",
       "Cara (9876543210)"},
      {order("Online Order - Table: 7 call (12345678)", "Walk-in Customer", " "), "7 call (12345678)",
       "7 call (12345678) • 12345678", ""},
      {order(std::nullopt, std::nullopt, " 555 "), "Online Order", "Online Order • 555", "555"},
  };
  for (const auto& c : cases) {
    const QString table = held::onlineTable(c.order);
    EXPECT_EQ(table, c.table);
    // The label is put together from the three single readings, so this also checks that they fit
    // each other.
    EXPECT_EQ(held::onlineLabel(table, held::onlineName(c.order), held::onlinePhone(c.order)), c.label);
    EXPECT_EQ(held::onlineCustomerText(c.order), c.dialogCustomer);
  }
  // A whole amount still shows one decimal, while other decimals are kept as they are.
  EXPECT_EQ(held::amountText(250), "250.0");
  EXPECT_EQ(held::amountText(99.95), "99.95");
}

TEST(HeldBillsRules, OnlineLinesAreReadLeniently) {
  // Numbers may come as text. The id is product_id, else id, else the name, else empty, so "7"
  // wins over "x" and the bun is called "Bun". A price that is no number becomes 0, and a
  // fractional or missing quantity becomes 1.
  const auto read = held::onlineLines(QStringLiteral(R"([
      {"product_id": 7, "id": "x", "name": "Tea", "price": "12.5", "quantity": "2.0"},
      {"id": "c1", "name": "Cake", "price": "abc", "quantity": 2.5, "customText": "<b>Hi</b>",
       "pickupDate": "2026-02-03T10:00:00", "pickupTime": "10:00"},
      {"name": "Bun", "price": 3, "quantity": 4, "pickupDate": "soon"},
      {"price": 1}
  ])"));
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  ASSERT_EQ(read.lines.size(), 4);
  EXPECT_EQ(read.lines[0].id, "7");
  EXPECT_EQ(read.lines[0].quantity, 2);  // 2.0 is two, not one
  EXPECT_DOUBLE_EQ(read.lines[0].price, 12.5);
  EXPECT_EQ(read.lines[1].id, "c1");
  EXPECT_EQ(read.lines[1].quantity, 1);
  EXPECT_DOUBLE_EQ(read.lines[1].price, 0);
  EXPECT_EQ(read.lines[1].customText, "<b>Hi</b>");
  EXPECT_EQ(read.lines[1].pickupDate, QDateTime(QDate(2026, 2, 3), QTime(10, 0)));
  EXPECT_EQ(read.lines[2].id, "Bun");
  // A date that can't be read is dropped without making the line or the order fail.
  EXPECT_EQ(read.lines[2].pickupDate, std::nullopt);
  EXPECT_EQ(read.lines[3].id, "");
  EXPECT_EQ(read.lines[3].name, "");
  // Price times quantity for each line: 12.5 * 2, then 0 * 1, 3 * 4 and 1 * 1, which makes 38.
  EXPECT_DOUBLE_EQ(read.total, 25 + 0 + 12 + 1);
  EXPECT_EQ(read.lines[0].taxPercentage, 0);
  EXPECT_FALSE(read.lines[0].isTaxInclusive);

  // An order without any items text is simply empty; that is not a reading error.
  EXPECT_TRUE(held::onlineLines(std::nullopt).lines.isEmpty());
  EXPECT_TRUE(held::onlineLines(std::nullopt).error.isEmpty());
  // Reading is all or nothing: in the third text the first line is fine, but the stray "y" after
  // it means no lines come back, only the error.
  for (const auto* bad : {R"({"a":1})", R"([1, 2])", R"([{"name":"x"}, "y"])", "not json"}) {
    const auto r = held::onlineLines(QString::fromUtf8(bad));
    EXPECT_FALSE(r.error.isEmpty()) << bad;
    EXPECT_TRUE(r.lines.isEmpty()) << bad;
  }
}

TEST(HeldBillsRules, HallTextFindsItsBooking) {
  // The date is turned round to year first, the form the bookings use, and the first of the two
  // times is the start.
  const auto ref = held::parseHallText("Party Hall : Hall A 25-12-2025 ( 10:00 to 12:00 pm )");
  EXPECT_EQ(ref.hallName, "Hall A");
  EXPECT_EQ(ref.date, "2025-12-25");
  EXPECT_EQ(ref.start, "10:00");

  // The "n" field only marks which row was found. Row 2 has the right hall and date but starts at
  // 9:00. Row 3 has its hall id as text and its keys in camel case and must still match; "10:00"
  // also has to match "10:00:00".
  const QList<QJsonObject> bookings{
      {{"hall_id", 1}, {"booking_date", "2025-12-25"}, {"start_time", "10:00:00"}, {"n", 1}},
      {{"hall_id", 2}, {"booking_date", "2025-12-25"}, {"start_time", "09:00:00"}, {"n", 2}},
      {{"hall_id", "2"}, {"bookingDate", "2025-12-25"}, {"startTime", "10:00:00"}, {"n", 3}},
  };
  EXPECT_EQ(held::findBooking(bookings, 2, ref)->value("n").toInt(), 3);
  EXPECT_EQ(held::findBooking(bookings, 1, ref)->value("n").toInt(), 1);
  EXPECT_EQ(held::findBooking(bookings, 3, ref), std::nullopt);

  // The date marks where the hall name ends. Without it nothing is read, not even the start time,
  // although the times are there.
  const auto noDate = held::parseHallText("Party Hall : Hall A on Christmas ( 10:00 to 12:00 pm )");
  EXPECT_EQ(noDate.hallName, "");
  EXPECT_EQ(noDate.start, std::nullopt);

  // A missing time costs only the start; the hall name before the date is still found.
  const auto noTime = held::parseHallText("Party Hall : Hall B 01-02-2026 (all day)");
  EXPECT_EQ(noTime.hallName, "Hall B");
  EXPECT_EQ(noTime.start, std::nullopt);
}

}  // namespace
}  // namespace tallimor
