/*
 * Checks how a completed bill becomes the record that is stored and sent: customer name and id,
 * tags, party hall text, items summary and the JSON map with its lines. The text helpers are
 * tested on their own first. buildOrderMap then takes a BillRecordInput, whose display name the
 * caller has to work out beforehand. buildBillOrder returns the same map together with its compact
 * JSON text, and the last test holds the two against each other. Much depends on an unset optional
 * becoming null while one set to an empty string stays a string.
 */
#include "features/checkout/logic/bill_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>
#include "features/checkout/logic/customers_fixture.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::customer;

// Names are compared without regard to case or outer spaces, so " guest " already holds Guest.
// Guest-1 is taken as well, which leaves Guest-2; the search takes the first gap and does not
// continue after Guest-3.
TEST(DistinctCustomerName, GivesANewPhoneTheFirstFreeSuffix) {
  const QList<Customer> guests{customer(" guest ", "111"), customer("Guest-1", "222"), customer("Guest-3", "333")};
  struct Case {
    const char* name;
    const char* phone;
    const char* expected;
  } cases[] = {
      {"Guest", "999", "Guest-2"},
      {"Guest", "222", "Guest"},     // the phone is a known customer's
      {"Guest", " ", "Guest"},       // no phone, no customer record
      {"Ravi", "999", "Ravi"},       // nobody else carries the name
      {"Dine-in", "999", "Dine-in"}, {"Walk-in Customer", "999", "Walk-in Customer"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(distinctCustomerName(QString::fromUtf8(c.name), QString::fromUtf8(c.phone), guests),
              QString::fromUtf8(c.expected))
        << c.name << " / " << c.phone;
}

// The tags come out in a fixed order, whatever order the input is filled in. A whole advance keeps
// one decimal, 500 as 500.0, while 12.25 is written as it is. Phone and address lose their outer
// spaces.
TEST(BillTags, KeepTheirOrderAndOnlyWhatIsThere) {
  BillTagsInput in;
  in.advance = 500;
  in.partyHallText = QStringLiteral("Party Hall : Lotus 05-06-2025 ( 18:30 to 22:00 pm )");
  in.activeTable = QStringLiteral("T4");
  in.phone = QStringLiteral(" 98765 ");
  in.address = QStringLiteral(" 12 Hill Rd ");
  in.isPickup = false;
  // Joining the list lets one comparison check content, order and the absence of extra tags.
  EXPECT_EQ(billTags(in).join('|'),
            QStringLiteral("ADVANCE:500.0|PARTY_HALL_TEXT:Party Hall : Lotus 05-06-2025 ( 18:30 to 22:00 pm )|"
                           "TABLE:T4|PHONE:98765|DELIVERY_ADDRESS:12 Hill Rd"));
  in.isPickup = true;  // a pick-up bill carries no address
  in.advance = 12.25;
  in.partyHallText.reset();
  EXPECT_EQ(billTags(in).join('|'), QStringLiteral("ADVANCE:12.25|TABLE:T4|PHONE:98765"));
  EXPECT_TRUE(billTags(BillTagsInput{}).isEmpty());
}

// The stored date is year first and the text is day first, so 2025-06-05 reads 05-06-2025. Only a
// time written with colons loses its seconds; 2200 has none and passes through whole.
TEST(PartyHallText, WritesTheDateAndCutsTheSeconds) {
  PartyHallCartModel b;
  b.hallName = QStringLiteral("Lotus");
  b.date = QStringLiteral("2025-06-05T00:00:00.000");
  b.startTime = QStringLiteral("18:30:00");
  b.endTime = QStringLiteral("2200");
  EXPECT_EQ(partyHallText(b), QStringLiteral("Party Hall : Lotus 05-06-2025 ( 18:30 to 2200 pm )"));
  // A date that cannot be parsed is shown as it was entered rather than dropped.
  b.date = QStringLiteral("next Friday");
  EXPECT_EQ(partyHallText(b), QStringLiteral("Party Hall : Lotus next Friday ( 18:30 to 2200 pm )"));
}

// A detail appears when its optional is set, even if the text is empty, and the brackets hold only
// those details. The reference is the exception: it also needs a designing charge, so R7 shows and
// R1 does not.
TEST(ItemsSummary, ListsEachLineWithItsDetails) {
  CartItem cake;
  cake.name = QStringLiteral("Chocolate Cake");
  cake.quantity = 2;
  cake.customText = QStringLiteral("Happy Birthday");
  cake.pickupDate = QDateTime(QDate(2025, 6, 5), QTime(0, 0));
  CartItem tea;
  tea.name = QStringLiteral("Tea");
  tea.pickupTime = QString();     // a set but empty time still shows
  tea.reference = QStringLiteral("R1");  // no designing charge: no reference
  CartItem topper;
  topper.name = QStringLiteral("Topper");
  topper.note = QStringLiteral("gold");
  topper.designingCharge = 50;
  topper.reference = QStringLiteral("R7");
  EXPECT_EQ(itemsSummary({cake, tea, topper}),
            QStringLiteral("2x Chocolate Cake (Msg: Happy Birthday, Date: 05 Jun 2025), 1x Tea (Time: ), "
                           "1x Topper (Note: gold, Ref: R7)"));
}

// A wallet holder's id comes first, then a typed name that is a number, then null. For the name,
// typed text wins over the holder's, and the display name is used only when neither is there.
// Typed text is not trimmed: "Ravi " keeps its space.
TEST(BuildOrderMap, NamesTheCustomerFromWhatIsKnown) {
  const WalletHolder holder{41, QStringLiteral("Asha"), QStringLiteral("R-12"), QStringLiteral("900"), 500};
  struct Case {
    const char* why;
    const char* typed;
    const char* table;
    std::optional<WalletHolder> wallet;
    QJsonValue customerId;
    const char* customerName;
    const char* phone;
  } cases[] = {
      {"a number typed as the name", "12345", "", {}, QJsonValue(12345), "12345", ""},
      {"a table and no name", "", "T2", {}, QJsonValue(QJsonValue::Null), "Dine-in", ""},
      {"nothing at all", "", "", {}, QJsonValue(QJsonValue::Null), "Walk-in Customer", ""},
      {"a wallet holder", "", "", holder, QJsonValue(41), "Asha", "900"},
      {"a typed name with a wallet", "Ravi ", "", holder, QJsonValue(41), "Ravi ", "900"},
  };
  for (const Case& c : cases) {
    BillRecordInput in;
    in.entries.name = QString::fromUtf8(c.typed);
    in.wallet = c.wallet;
    // The table reaches the map only through this display name, which turns an empty name into
    // Dine-in with a table and Walk-in Customer without one.
    in.displayName = customerDisplayName(in.entries.name, QString::fromUtf8(c.table));
    const QJsonObject m = buildOrderMap(in);
    // Compared as a JSON value because a missing key reads as undefined, which is not equal to
    // null. The key must therefore be written even when there is no customer.
    EXPECT_EQ(m.value("customer_id"), c.customerId) << c.why;
    EXPECT_EQ(m.value("customer_name").toString(), QString::fromUtf8(c.customerName)) << c.why;
    EXPECT_EQ(m.value("customer_phone").toString(), QString::fromUtf8(c.phone)) << c.why;
  }
}

TEST(BuildOrderMap, CarriesTheBillAsTheStoreReadsIt) {
  BillRecordInput in;
  in.tokenNumber = 7;
  in.orderNumber = QStringLiteral("ZT-0010");
  in.entries.requireAdvance = true;
  in.payment = SettledPayment{QStringLiteral("Credit"), 0, 100, 0, 0};
  in.displayName = QStringLiteral("Walk-in Customer");
  in.grandTotal = 100;
  // The milliseconds are set because the stored text keeps them, and it carries no time zone.
  in.createdAt = QDateTime(QDate(2025, 6, 5), QTime(14, 3, 22, 123));
  CartItem tea;
  tea.id = QStringLiteral("p-9");
  tea.name = QStringLiteral("Tea");
  tea.quantity = 3;
  in.lines = {tea};
  const QJsonObject m = buildOrderMap(in);
  EXPECT_EQ(m.value("token_number").toInt(), 7);
  EXPECT_EQ(m.value("order_number").toString(), QStringLiteral("ZT-0010"));
  // A credit bill with the advance switch on and nothing paid keeps 0, not null.
  EXPECT_EQ(m.value("advance_payment"), QJsonValue(0.0));
  // isNull is false for a missing key, so this also requires the key to be there.
  EXPECT_TRUE(m.value("special_instructions").isNull());
  EXPECT_EQ(m.value("created_at").toString(), QStringLiteral("2025-06-05T14:03:22.123"));
  EXPECT_EQ(m.value("items_summary").toString(), QStringLiteral("3x Tea"));
  const QJsonObject item = m.value("items").toArray().at(0).toObject();
  EXPECT_EQ(item.value("product_id").toString(), QStringLiteral("p-9"));
  EXPECT_EQ(item.value("quantity").toInt(), 3);
  EXPECT_TRUE(item.value("category").isNull());
  EXPECT_TRUE(item.value("designingCharge").isNull());
  // Unset fields are written as null instead of being left out, so even a plain line has the full
  // set. These are the fourteen keys the next test reads one by one; a new line field changes this
  // count.
  EXPECT_EQ(item.keys().size(), 14);
  // The lines are carried twice: items is a real array, while items_json is a string holding JSON
  // and needs a parse of its own.
  const QJsonArray full = QJsonDocument::fromJson(m.value("items_json").toString().toUtf8()).array();
  ASSERT_EQ(full.size(), 1);
  EXPECT_EQ(full.at(0).toObject().value("name").toString(), QStringLiteral("Tea"));
}

// The lines go to the back end as text written by hand; what it reads must be
// the line, whatever the line holds.
TEST(BuildOrderMap, EveryLineReachesTheBackEndAsItIs) {
  // Every field the line carries is given a value, with quotes, a backslash, a tab, a line break
  // and characters outside ASCII where text needs escaping or encoding.
  CartItem cake;
  cake.id = QStringLiteral("p-\"7\"");
  cake.name = QStringLiteral("मावा \"केक\" 🎂\t\\");
  cake.quantity = 2;
  cake.price = 24999.5;
  cake.category = QStringLiteral("Cakes");
  cake.customText = QStringLiteral("Happy\nBirthday");
  // Set but empty: it must arrive as an empty string, not as null.
  cake.note = QString();
  cake.pickupDate = QDateTime(QDate(2026, 12, 24), QTime(18, 30));
  cake.pickupTime = QStringLiteral("6:30 PM");
  cake.designingCharge = 150.25;
  cake.reference = QStringLiteral("ref/1");
  cake.taxPercentage = 18;
  cake.isTaxInclusive = true;
  cake.dailySession = QStringLiteral("morning");
  BillRecordInput in;
  // The default line follows the full one to show that nothing from the first carries over into
  // the second.
  in.lines = {cake, CartItem()};
  const QJsonArray items = buildOrderMap(in).value("items").toArray();
  ASSERT_EQ(items.size(), 2);
  const QJsonObject line = items.at(0).toObject();
  EXPECT_EQ(line.value("product_id").toString(), cake.id);
  EXPECT_EQ(line.value("name").toString(), cake.name);
  EXPECT_EQ(line.value("quantity").toInt(), 2);
  EXPECT_EQ(line.value("price").toDouble(), 24999.5);
  EXPECT_EQ(line.value("category").toString(), QStringLiteral("Cakes"));
  EXPECT_EQ(line.value("customText").toString(), QStringLiteral("Happy\nBirthday"));
  EXPECT_TRUE(line.value("note").isString());
  EXPECT_EQ(line.value("pickupDate").toString(), cake.pickupDate->toString(Qt::ISODateWithMs));
  EXPECT_EQ(line.value("pickupTime").toString(), QStringLiteral("6:30 PM"));
  EXPECT_EQ(line.value("designingCharge").toDouble(), 150.25);
  EXPECT_EQ(line.value("reference").toString(), QStringLiteral("ref/1"));
  EXPECT_EQ(line.value("taxPercentage").toDouble(), 18);
  EXPECT_TRUE(line.value("isTaxInclusive").toBool());
  EXPECT_EQ(line.value("daily_session").toString(), QStringLiteral("morning"));
  const QJsonObject empty = items.at(1).toObject();
  EXPECT_EQ(empty.value("product_id").toString(), QString());
  EXPECT_TRUE(empty.value("pickupDate").isNull());
  EXPECT_FALSE(empty.value("isTaxInclusive").toBool());
}

// The queue, the vault and the cache store the text written alongside the
// map; the back end and every reader of those files rely on it being what
// Qt's writer makes of the map, whatever the lines hold.
TEST(BuildBillOrder, TheTextIsWhatQtsWriterMakesOfTheMap) {
  CartItem plain;
  plain.id = QStringLiteral("p-1");
  plain.name = QStringLiteral("Tea");
  plain.price = 10;
  CartItem odd;
  odd.id = QStringLiteral("p-\"7\"\\");
  // Ends in half of a surrogate pair, which has no valid UTF-8 form of its own, so the
  // hand-written text must treat it just as Qt does.
  odd.name = QStringLiteral("मावा \"केक\" 🎂\t\u007f ") + QChar(0xd83c);
  // The sum is 0.30000000000000004 as a double, so a writer using fewer digits would give a
  // different price.
  odd.price = 0.1 + 0.2;
  odd.quantity = 12;
  odd.customText = QStringLiteral("Happy\nBirthday");
  odd.note = QString();
  odd.pickupDate = QDateTime(QDate(2026, 12, 24), QTime(18, 30));
  odd.designingCharge = 1e21;
  odd.taxPercentage = 18;
  odd.isTaxInclusive = true;
  odd.mrp = 1500000.0;
  // Numbers whose written form is easy to get wrong: negative zero, a large whole number and a
  // very small fraction.
  CartItem numbers = plain;
  numbers.price = -0.0;
  numbers.designingCharge = 1500000.0;
  numbers.taxPercentage = 1e-7;
  // JSON has no way to write this value; Qt's writer puts null in its place.
  CartItem notANumber = plain;
  notANumber.price = std::numeric_limits<double>::quiet_NaN();
  // No line, one line and several lines cover the empty array and the commas between entries.
  const QList<CartItem> carts[] = {{}, {plain}, {plain, odd, CartItem()}, {numbers}, {odd, notANumber}};

  BillRecordInput in;
  in.orderNumber = QStringLiteral("ZT-EST201");
  in.displayName = QStringLiteral("Walk-in Customer");
  in.createdAt = QDateTime(QDate(2026, 12, 14), QTime(9, 15, 42, 7));
  in.payment = SettledPayment{QStringLiteral("Cash"), 500.5, 0, 0, 0};
  in.grandTotal = 281.25;
  in.tags = {QStringLiteral("PHONE:98765"), QStringLiteral("TABLE:\"T4\"")};
  // The bill is built without an id and with one too large for 32 bits.
  for (const std::optional<qint64> id : {std::optional<qint64>(), std::optional<qint64>(1734000000123)}) {
    in.id = id;
    for (const QList<CartItem>& lines : carts) {
      in.lines = lines;
      const BillOrder bill = buildBillOrder(in);
      SCOPED_TRACE(bill.text.toStdString());
      // A byte-for-byte comparison, so key order counts too: QJsonObject keeps its keys sorted,
      // and a field added to the text has to go in at its sorted place.
      EXPECT_EQ(bill.text, QJsonDocument(bill.map).toJson(QJsonDocument::Compact));
      // Keeps the two builders in step: a field added to one and not the other fails here.
      EXPECT_EQ(bill.map, buildOrderMap(in));
      // Unlike the line fields, an unset id leaves the key out instead of writing null.
      EXPECT_EQ(bill.map.contains("id"), id.has_value());
      EXPECT_EQ(bill.map.value("items").toArray().size(), lines.size());
    }
  }
}

}  // namespace
}  // namespace tallimor
