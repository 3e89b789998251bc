/*
 * Checks how a parked bill is read and written in its different forms: the label that packs table,
 * name and phone into one text, the hold id, the record a back end sends, and the JSON kept in a
 * file. Remote records are read leniently, with defaults for fields that are missing or malformed,
 * while the file form is strict and refuses a bill whose lines are unusable. A fixed clock time is
 * passed in wherever "now" is needed, so results don't depend on when the tests run.
 */
#include "features/counter/models/hold_order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Doubles as the expected result wherever a remote bill's creation time can't be read.
const QDateTime kNow(QDate(2025, 5, 30), QTime(9, 0));

// The layout is "table • name (phone)", and each part is read on its own, so one can be found
// while another is missing. A name needs the bracket after it: "T2 • Ann Lee" yields a table but
// no name. Spaces around the table are trimmed.
TEST(HoldLabelTest, NamePhoneAndTableAreParsedBackFromTheLabel) {
  struct Case {
    QString label;
    QString phone;
    QString name;
    QString table;
  };
  // Six digits in brackets pass as a phone, five and sixteen don't, yet the name before such a
  // bracket is still found. With two brackets the first one counts.
  const Case cases[] = {
      {"T4 • Guest (9876543210)", "9876543210", "Guest", "T4"},
      {"Walk-in", "", "", ""},
      {"T2 • Ann Lee", "", "", "T2"},
      {" Patio 1  • Bo (12345)", "", "Bo", "Patio 1"},  // five digits are no phone
      {"• Cy (1234567890123456)", "", "Cy", ""},        // sixteen neither
      {"Online • Di (555123) (5559999)", "555123", "Di", "Online"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hold_label::phone(c.label), c.phone) << c.label.toStdString();
    EXPECT_EQ(hold_label::name(c.label), c.name) << c.label.toStdString();
    EXPECT_EQ(hold_label::table(c.label), c.table) << c.label.toStdString();
  }
}

TEST(HoldIdTest, OnlyOurNumbersAndTheBackEndsDigitsAreIds) {
  for (const char* good : {"H001", "H1000", "42"}) EXPECT_TRUE(isValidHoldId(good)) << good;
  // The trailing line break matters because a regular expression ending in $ would let it through.
  // The last entry is made of Arabic-Indic digits, which Unicode-aware digit tests accept.
  for (const char* bad : {"", "H", "h001", "H001\n", "../1", "1?x=2", "H0 1", "X9", "١٢"})
    EXPECT_FALSE(isValidHoldId(QString::fromUtf8(bad))) << bad;
}

// Builds a back-end record with a numeric id and the total as text, so reading it has to cope with
// both. Passing Undefined leaves items_json out altogether, whereas a default QJsonValue stores an
// explicit null.
QJsonObject remote(const QJsonValue& itemsJson, const QJsonValue& createdAt = "2025-05-29 18:30:00") {
  QJsonObject o{{"id", 77}, {"customer_name", "T1 • Ann (9876543210)"}, {"customer_phone", "9876543210"},
                {"total_amount", "240.50"}, {"created_at", createdAt}};
  if (!itemsJson.isUndefined()) o.insert("items_json", itemsJson);
  return o;
}

// The back end sends the lines as JSON text inside a JSON field, so the list has to be serialised
// before it goes into the record.
QString text(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

TEST(RemoteHoldTest, ReadsTheBackEndsFieldsAndKeepsAZuluTimeAsClockTime) {
  const RemoteHold h = readRemoteHold(remote(text({QJsonObject{{"id", "tea"}, {"name", "Tea"}}}),
                                             "2025-05-29T18:30:00Z"), kNow);
  EXPECT_EQ(h.id, "77");
  EXPECT_EQ(h.label, "T1 • Ann (9876543210)");
  EXPECT_EQ(h.phone, "9876543210");
  EXPECT_DOUBLE_EQ(h.total, 240.5);
  // The Z is ignored instead of converted: 18:30 stays 18:30 on the local clock, whatever the
  // machine's time zone.
  EXPECT_EQ(h.createdAt, QDateTime(QDate(2025, 5, 29), QTime(18, 30)));
  // QDateTime equality compares moments, so on a machine running in UTC the check above would pass
  // for a UTC value too. The time spec has to be checked separately.
  EXPECT_EQ(h.createdAt.timeSpec(), Qt::LocalTime);

  // A word, a number and a null all fall back to the time passed in, so the bill still gets a
  // valid creation time.
  for (const QJsonValue& unreadable : {QJsonValue("yesterday"), QJsonValue(12), QJsonValue()})
    EXPECT_EQ(readRemoteHold(remote(QJsonValue::Undefined, unreadable), kNow).createdAt, kNow);
  EXPECT_EQ(readRemoteHold(remote(QJsonValue::Undefined, "2025-05-29 18:30:00"), kNow).createdAt,
            QDateTime(QDate(2025, 5, 29), QTime(18, 30)));
  // A total that isn't numeric becomes 0 instead of rejecting the bill.
  EXPECT_DOUBLE_EQ(readRemoteHold(QJsonObject{{"id", "1"}, {"total_amount", "lots"}}, kNow).total, 0);
}

TEST(RemoteHoldTest, ItemsJsonThatIsNotATextHoldingAListGivesNoLines) {
  // Missing, null, empty, not JSON, an object instead of a list, a real array instead of text, and
  // a number. Even the well-formed array gives no lines, because the field must hold text.
  const QJsonValue cases[] = {QJsonValue::Undefined, QJsonValue(), QJsonValue(""), QJsonValue("not json"),
                              QJsonValue("{\"id\":1}"), QJsonValue(QJsonArray{QJsonObject{{"id", 1}}}),
                              QJsonValue(5)};
  for (const QJsonValue& items : cases)
    EXPECT_TRUE(readRemoteHold(remote(items), kNow).items.isEmpty()) << text({items}).toStdString();
}

TEST(RemoteHoldTest, ALineKeepsItsTaxAndDetailsAndABareLineGetsDefaults) {
  // The first line shows that product_id wins over id and that price and quantity may arrive as
  // text. Unknown keys such as mrp_x are ignored.
  const QJsonArray lines{
      QJsonObject{{"product_id", 12}, {"id", "ignored"}, {"name", "Cake"}, {"price", "450.5"}, {"quantity", "2"},
                  {"taxPercentage", 5}, {"isTaxInclusive", true}, {"customText", "Happy 5th"}, {"mrp", 500},
                  {"selectedModifier", "Eggless"}, {"pickupDate", "2025-06-01T10:00:00.000"}, {"mrp_x", 1}},
      QJsonObject{{"id", "tea"}, {"name", "Tea"}, {"price", 20}, {"quantity", 3}},
      QJsonObject{{"name", "Bun"}, {"isTaxInclusive", "true"}, {"taxPercentage", "5"}, {"quantity", "two"}},
  };
  const RemoteHold h = readRemoteHold(remote(text(lines)), kNow);
  // Stops the test here if a line is missing, since the indexing below would otherwise run past
  // the end of the list.
  ASSERT_EQ(h.items.size(), 3);

  const CartItem& cake = h.items[0];
  EXPECT_EQ(cake.id, "12");
  EXPECT_DOUBLE_EQ(cake.price, 450.5);
  EXPECT_EQ(cake.quantity, 2);
  EXPECT_DOUBLE_EQ(cake.taxPercentage, 5);
  EXPECT_TRUE(cake.isTaxInclusive);
  EXPECT_EQ(cake.customText, "Happy 5th");
  EXPECT_EQ(cake.mrp, 500);
  EXPECT_EQ(cake.selectedModifier, "Eggless");
  EXPECT_EQ(cake.pickupDate, QDateTime(QDate(2025, 6, 1), QTime(10, 0)));

  // Comparing a whole item, not single fields, also catches a default that was filled in by
  // mistake.
  CartItem tea;
  tea.id = "tea";
  tea.name = "Tea";
  tea.price = 20;
  tea.quantity = 3;
  EXPECT_EQ(h.items[1], tea);  // tax 0, not inclusive, nothing else

  const CartItem& bun = h.items[2];
  EXPECT_EQ(bun.id, "Bun");  // the name stands in for a missing id
  // "two" can't be read as a number, so the quantity falls back to 1, while the missing price
  // falls back to 0.
  EXPECT_EQ(bun.quantity, 1);
  EXPECT_DOUBLE_EQ(bun.price, 0);
  // The flag accepts the text "true", unlike the tax rate beside it, which has to be a real
  // number.
  EXPECT_TRUE(bun.isTaxInclusive);
  EXPECT_DOUBLE_EQ(bun.taxPercentage, 0);  // a text is no number here
}

TEST(HoldOrderTest, TheFileFormKeepsEveryFieldOfABillAndItsLines) {
  HoldOrder h;
  h.id = "H012";
  h.customerName = "T3 • Bo (5551234)";
  h.realCustomerName = "Bo";
  h.customerPhone = "5551234";
  CartItem line;
  line.id = "Milk__Morning";
  line.name = "Milk (Morning)";
  line.price = 30;
  line.quantity = 4;
  line.voiceNoteUrl = "https://x/v.m4a";
  line.dailySession = "Morning";
  line.note = "cold";
  line.designingCharge = 15;
  line.pickupDate = QDateTime(QDate(2025, 6, 1), QTime(11, 30));
  h.items = {line};
  h.totalAmount = 135;
  // The 250 milliseconds are there to show that the file form doesn't cut times to whole seconds.
  h.createdAt = QDateTime(QDate(2025, 5, 30), QTime(9, 15, 20, 250));
  h.onlineOrderId = 9001;
  h.tableNo = "T3";
  // A failed read would also show up here, since an empty result never equals a bill.
  EXPECT_EQ(HoldOrder::fromJson(h.toJson()), h);

  const QJsonObject body = h.toBackendJson();
  // QJsonObject returns its keys sorted, hence the alphabetical list. The table, creation time,
  // online order id and separate real name stay out of what is sent to the back end.
  EXPECT_EQ(QStringList(body.keys()),
            (QStringList{"customer_name", "customer_phone", "id", "items", "total_amount"}));
  EXPECT_EQ(body.value("items").toArray().at(0).toObject(), line.toJson());

  // A bill without a line list, or with an entry that is no object, is refused as a whole instead
  // of being restored with lines missing.
  EXPECT_FALSE(HoldOrder::fromJson(QJsonObject{{"id", "H001"}}));
  EXPECT_FALSE(HoldOrder::fromJson(QJsonObject{{"id", "H001"}, {"items", QJsonArray{1}}}));
}

}  // namespace
}  // namespace tallimor
