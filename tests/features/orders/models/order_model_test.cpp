/*
 * Checks how a bill is read from JSON, written back and shown to people. Maps with loose or
 * missing values go through fromJson, which settles the customer, the creation time and the
 * numbers; toJson and copyWith must then keep that result unchanged. The later tests cover the
 * tags kept as bar-separated segments in the special instructions, first the functions that write
 * and find them, then the one that turns them into words. A fixed clock supplies each fallback
 * time, so those results can be compared exactly.
 */
#include "features/orders/models/order_model.h"

#include "core/platform/clock.h"
#include "support/app_test.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace tallimor {
namespace {

// Keeps its own pointer to the clock so that tests can compare a fallback with the very moment the
// model was given.
class OrderModelTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0)));
    Clock::setInstance(clock);
  }
  // Malformed JSON gives an empty object and no error, so a typo in a test's text shows up as a
  // bill made of fallbacks.
  static QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }
  std::shared_ptr<FixedClock> clock;
};

TEST_F(OrderModelTest, FullBillSurvivesToJsonAndBack) {
  const QJsonObject map = parse(R"json({
    "id": 1717000000123, "order_number": "INV-0042", "customer_id": 7, "customer_name": "Asha",
    "customer_phone": "98450 12345", "delivery_time": "18:30", "subtotal": 480, "discount": 20.5,
    "gst": 24.03, "total": "483.53", "payment_mode": "Credit", "cash_received": 500,
    "split_upi_amount": 0, "advance_payment": 200, "token_number": 12,
    "special_instructions": "ADVANCE:200.0|PHONE:98450 12345|TABLE:T4",
    "status": "Pending", "items_summary": "2x Black Forest (Msg: Happy Birthday)",
    "items": [{"product_id": 3, "quantity": 2, "name": "Black Forest", "customText": "Happy Birthday"}],
    "created_at": "2025-05-30 09:15:42"
  })json");
  const OrderModel order = OrderModel::fromJson(map);
  // The id is larger than 32 bits can hold, so it would be damaged by any narrower integer on the
  // way.
  EXPECT_EQ(order.id, 1717000000123);
  EXPECT_EQ(order.customerId, QStringLiteral("7"));
  EXPECT_EQ(order.tokenNumber, QStringLiteral("12"));
  EXPECT_DOUBLE_EQ(order.total, 483.53);
  // The items are kept as compact text. QJsonObject orders its keys, which is why customText comes
  // first here and not last as in the input.
  EXPECT_EQ(order.itemsJson, QStringLiteral(R"([{"customText":"Happy Birthday","name":"Black Forest","product_id":3,"quantity":2}])"));
  EXPECT_EQ(order.createdAt, QDateTime(QDate(2025, 5, 30), QTime(9, 15, 42)));
  // The bill is on credit, carries an ADVANCE tag and has no marker that its balance was cleared.
  EXPECT_TRUE(order.isPendingAdvance());

  const QJsonObject json = order.toJson();
  // As many keys as the input map has; a field added to toJson changes this count.
  EXPECT_EQ(json.size(), 20);
  // Written with a T and milliseconds, although it was read with a space and whole seconds; the
  // next check shows that this form reads back to the same time.
  EXPECT_EQ(json.value("created_at").toString(), QStringLiteral("2025-05-30T09:15:42.000"));
  EXPECT_EQ(OrderModel::fromJson(json), order);
  EXPECT_EQ(order.copyWith(), order);
}

TEST_F(OrderModelTest, MapWithOnlyAnOrderNumberFallsBackEverywhere) {
  const OrderModel order = OrderModel::fromJson(parse(R"({"order_number": 1001})"));
  EXPECT_EQ(order.id, 0);
  EXPECT_EQ(order.orderNumber, QStringLiteral("1001"));
  EXPECT_EQ(order.total, 0);
  EXPECT_EQ(order.status, QStringLiteral("Completed"));
  // The id falls back to a placeholder that can be shown, while the name stays without a value, so
  // a caller can still tell that none was given.
  EXPECT_EQ(order.customerId, QStringLiteral("Walk-in"));
  EXPECT_FALSE(order.customerName);
  EXPECT_FALSE(order.specialInstructions);
  EXPECT_EQ(order.createdAt, clock->now());
  // An optional field without a value is written as null and not left out.
  EXPECT_EQ(order.toJson().value("special_instructions"), QJsonValue(QJsonValue::Null));
}

TEST_F(OrderModelTest, DisplayCustomerAndCustomerName) {
  struct Case {
    const char* map;
    const char* display;
    std::optional<QString> name;
  };
  // The customer is taken from the id, then the name, then a "Customer:" segment, and last
  // "Walk-in". Blank ids count as missing, and a name that is only the placeholder gives way to
  // the segment: "Walk-in" with "Customer: Kiran" gives "Kiran", though the name itself stays. The
  // segment has to begin with the tag, so "note for Customer: Ravi" names nobody.
  const Case cases[] = {
      {R"({"customer_id": 42})", "42", QStringLiteral("42")},
      {R"({"customer_id": "", "customer_name": "Walk-in"})", "Walk-in", QStringLiteral("Walk-in")},
      {R"({"customer_id": "  "})", "Walk-in", std::nullopt},
      {R"({"customer_name": " Meera "})", " Meera ", QStringLiteral(" Meera ")},
      {R"({"special_instructions": "PHONE:99|  Customer: Ravi  |TABLE:2"})", "Ravi", QStringLiteral("Ravi")},
      {R"({"special_instructions": "note for Customer: Ravi"})", "Walk-in", std::nullopt},
      {R"({"customer_name": "Walk-in", "special_instructions": "Customer: Kiran"})", "Kiran",
       QStringLiteral("Walk-in")},
  };
  for (const Case& c : cases) {
    const OrderModel order = OrderModel::fromJson(parse(c.map));
    EXPECT_EQ(order.customerId, QString::fromUtf8(c.display)) << c.map;
    EXPECT_EQ(order.customerName, c.name) << c.map;
  }
}

// A wallet bill carries its customer's record number as her id; lists show
// her name, as her receipt does, and the id stays what the back end keeps.
TEST_F(OrderModelTest, AListShowsTheNameOfABillWhoseIdIsARecordNumber) {
  // A purely numeric id gives way to a real name, while "Asha - 98450" is shown as it is. A
  // placeholder name does not count; the phone number is used instead if there is one, and
  // otherwise the id is shown.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"customer_id": 1, "customer_name": "Asha"})", "Asha"},
      {R"({"customer_id": "1"})", "1"},
      {R"({"customer_id": 1, "customer_name": "Walk-in Customer"})", "1"},
      {R"({"customer_id": "Asha - 98450", "customer_name": "Asha"})", "Asha - 98450"},
      {R"({"customer_name": "Meera"})", "Meera"},
      // A wallet bill whose name field kept the placeholder: her number, not her record's.
      {R"({"customer_id": 1, "customer_name": "Walk-in Customer", "customer_phone": "9000000001"})",
       "Customer (9000000001)"},
      {R"({"customer_id": "Walk-in Customer", "customer_phone": "98765 43210"})", "Customer (98765 43210)"},
      {R"({"customer_id": "Dine-in", "customer_name": "Meera"})", "Meera"},
      {R"({"customer_id": "Dine-in"})", "Dine-in"},
  };
  for (const auto& [map, shown] : cases) {
    const OrderModel order = OrderModel::fromJson(parse(map));
    EXPECT_EQ(order.shownCustomer(), QString::fromUtf8(shown)) << map;
  }
  // Read as the number 1, the id is written back as text and is not replaced by the name shown.
  EXPECT_EQ(OrderModel::fromJson(parse(cases[0].first)).toJson().value("customer_id").toString(), "1");
}

TEST_F(OrderModelTest, CreatedAtInItsThreeFormsAndGarbage) {
  const QDateTime utcInstant(QDate(2024, 3, 5), QTime(7, 8, 9), QTimeZone::utc());
  struct Case {
    const char* text;
    QDateTime expected;
  };
  // Text without a zone is local time, and a trailing Z means UTC, converted to local. The form
  // with a space loses its fraction, so .123456 disappears, while the T form keeps .250. Blank or
  // unreadable text gives the clock's time.
  const Case cases[] = {
      {"2024-03-05 07:08:09", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))},
      {"2024-03-05 07:08:09.123456", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))},
      {"2024-03-05T07:08:09Z", utcInstant.toLocalTime()},
      {"2024-03-05T07:08:09.250", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 250))},
      {"  ", clock->now()},
      {"yesterday", clock->now()},
      {"2024-03-05 07.08.09", clock->now()},
      {"2024-03-05 07:08:0x", clock->now()},
  };
  for (const Case& c : cases) {
    QJsonObject map{{"created_at", QString::fromUtf8(c.text)}};
    EXPECT_EQ(OrderModel::fromJson(map).createdAt, c.expected) << c.text;
  }
}

TEST_F(OrderModelTest, NumbersAndIdentifiersAreReadLeniently) {
  const OrderModel order = OrderModel::fromJson(
      parse(R"({"id": "88", "total": "12.5", "gst": "abc", "cash_received": "lots", "advance_payment": "150"})"));
  EXPECT_EQ(order.id, 88);
  EXPECT_DOUBLE_EQ(order.total, 12.5);
  // Unreadable text is 0 in a plain amount such as gst, but no value in an optional one such as
  // the cash received.
  EXPECT_EQ(order.gst, 0);
  EXPECT_FALSE(order.cashReceived);
  EXPECT_EQ(order.advancePayment, 150.0);
  // An id that cannot be read becomes the current time in milliseconds, unlike a missing id, which
  // stays 0.
  EXPECT_EQ(OrderModel::fromJson(parse(R"({"id": "x-1"})")).id, clock->nowMs());
}

TEST_F(OrderModelTest, NonFiniteTextsAreTextNotNumbers) {
  // Qt's own conversion accepts words such as "nan" and "inf" as numbers. A NaN let through would
  // spread into every sum it enters and would not even equal itself.
  for (const char* text : {"nan", "NaN", "inf", "-inf", "infinity"}) {
    QJsonObject map{{"order_number", "A1"}, {"total", text}, {"gst", text}, {"advance_payment", text}};
    const OrderModel order = OrderModel::fromJson(map);
    EXPECT_EQ(order.total, 0) << text;
    EXPECT_EQ(order.gst, 0) << text;
    EXPECT_FALSE(order.advancePayment) << text;
  }
}

TEST_F(OrderModelTest, PendingAdvance) {
  struct Case {
    const char* map;
    bool pending;
  };
  // A bill is pending if it is on credit or carries an advance, until the BALANCE_CLEARED marker
  // appears. The payment mode is compared with its case, so "credit" does not count.
  const Case cases[] = {
      {R"({"payment_mode": "Credit"})", true},
      {R"({"payment_mode": "Credit", "special_instructions": "PHONE:1|BALANCE_CLEARED|CLEARED_AT:x"})", false},
      {R"({"payment_mode": "Cash", "special_instructions": "ADVANCE:200.0|PHONE:1"})", true},
      {R"({"payment_mode": "credit"})", false},
      {R"({"payment_mode": "Cash"})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OrderModel::fromJson(parse(c.map)).isPendingAdvance(), c.pending) << c.map;
}

TEST_F(OrderModelTest, CopyWithReplacesOnlyTheGivenFields) {
  const OrderModel order = OrderModel::fromJson(parse(R"({"order_number": "A1", "payment_mode": "Cash"})"));
  // Fields not named in the braces stay unset, which copyWith takes as keeping the old value.
  const OrderModel accepted = order.copyWith({.status = QStringLiteral("Accepted")});
  EXPECT_EQ(accepted.status, QStringLiteral("Accepted"));
  EXPECT_EQ(accepted.paymentMode, QStringLiteral("Cash"));
  EXPECT_EQ(accepted.orderNumber, QStringLiteral("A1"));
}

TEST_F(OrderModelTest, TagReadersAndWriters) {
  using namespace order_tags;
  const QDateTime at(QDate(2025, 1, 2), QTime(3, 4, 5));
  QString text = advanceSegment(500) + QStringLiteral("|PHONE: 98 |TABLE:T1");
  EXPECT_EQ(text, QStringLiteral("ADVANCE:500.0|PHONE: 98 |TABLE:T1"));
  // The segment is trimmed before the tag is cut off, so the space after "98" goes and the one
  // after the colon stays.
  EXPECT_EQ(firstValue(text, kPhone), QStringLiteral(" 98"));
  // Advances are written with enough digits to read back the same double, and a whole amount still
  // gets one decimal, as in "500.0".
  EXPECT_EQ(advanceSegment(0.1 + 0.2), QStringLiteral("ADVANCE:0.30000000000000004"));
  EXPECT_FALSE(firstValue(text, kDeliveryAddress));

  text = appendPartialPayment(text, 100.4, QStringLiteral("UPI"), at, 399.6);
  text = appendPartialPayment(text, 150, QStringLiteral("Cash"), at, 250);
  // The tag may occur many times, and its values come back in the order they were added. Unlike an
  // advance, a whole amount here has no decimal: 150, not 150.0.
  EXPECT_EQ(allValues(text, kPartialPayment),
            QStringList({QStringLiteral("100.4 via UPI on 2025-01-02 03:04:05 (Remaining: ₹399.6)"),
                         QStringLiteral("150 via Cash on 2025-01-02 03:04:05 (Remaining: ₹250)")}));
  EXPECT_TRUE(appendSettledFromCredit(std::nullopt, QStringLiteral("Cash"), at)
                  .endsWith(QStringLiteral(" | SETTLED_FROM_CREDIT:Cash | SETTLED_AT:2025-01-02 03:04:05")));

  const QString cleared = appendBalanceCleared(QStringLiteral("ADVANCE:200.0"), QStringLiteral("B-7"), at);
  // A marker has to be a whole segment. BALANCE_CLEARED_BY begins with the same letters, so
  // matching by prefix would take a bill number for the marker.
  EXPECT_TRUE(hasMarker(cleared, kBalanceCleared));
  EXPECT_FALSE(hasMarker(QStringLiteral("BALANCE_CLEARED_BY:B-7"), kBalanceCleared));
  EXPECT_EQ(firstValue(cleared, kBalanceClearedBy), QStringLiteral("B-7"));

  EXPECT_EQ(balanceReceiptText(QStringLiteral("INV-9"), 200, 950.5, QStringLiteral("98"), at),
            QStringLiteral("BALANCE_DUE_RECEIPT|ORIG_INV:INV-9|ORIG_ADV:200.0|ORIG_TOT:950.5|PHONE:98|"
                           "ORIG_DATE:2025-01-02T03:04:05.000"));

  // The old pair of tags is replaced, not joined by a second one: 5.00 and 1.00 are gone, the
  // other segment is trimmed, and the new pair stands at the end.
  const QString once = withInstantDiscount(QStringLiteral(" TABLE:T1 |INSTANT_OFFER:5.00|PERCENT:1.00"), 10, 2, true);
  EXPECT_EQ(once, QStringLiteral("TABLE:T1|INSTANT_OFFER:10.00|PERCENT:2.00"));
  EXPECT_EQ(withInstantDiscount(std::nullopt, 0, 0, false), QStringLiteral("INSTANT_OFFER:0|PERCENT:0"));
}

// Tags reach screens only through the reader: known ones in words, a typed
// note as typed, the rest (the program's own, or one it does not know) unseen.
TEST_F(OrderModelTest, TheTagReaderSaysKnownTagsInWordsAndDropsTheRest) {
  using order_tags::readable;
  const QDateTime at(QDate(2026, 3, 10), QTime(14, 5));
  struct Case {
    QString text;
    QString shown;
  };
  // Amounts drop their decimals when whole, so 1200 gives "₹1200" and 200.5 gives "₹200.50". A
  // settlement's mode and time, two separate tags, become one phrase. Unknown tags and markers, an
  // unreadable date and an empty phone vanish, but a colon alone does not make a tag, so "Deliver
  // after 6: ring twice" stays whole.
  const QList<Case> cases{
      {order_tags::appendSettledFromCredit(QStringLiteral("Customer: Ravi"), QStringLiteral("Cash"), at),
       "Customer: Ravi · Credit settled in Cash on 10 Mar 2026, 02:05 PM"},
      {order_tags::advanceSegment(1200) + "|PHONE:98|TABLE:T1", "Advance ₹1200 · Phone: 98 · Table T1"},
      {order_tags::balanceReceiptText("INV-9", 200, 950.5, "98", at), "Balance of bill INV-9 · Phone: 98"},
      {order_tags::appendBalanceCleared(QStringLiteral("ADVANCE:200.5"), "B-7", at),
       "Advance ₹200.50 · Balance collected on bill B-7 on 10 Mar 2026, 02:05 PM"},
      {order_tags::withInstantDiscount(QStringLiteral("less sugar"), 70.8, 6, true),
       "less sugar · Instant offer ₹70.80"},
      {"NEW_THING:7 | FUTURE_MARKER | SETTLED_AT:garbage | PHONE:", ""},
      {"Deliver after 6: ring twice", "Deliver after 6: ring twice"},
  };
  for (const Case& c : cases) EXPECT_EQ(readable(c.text), c.shown) << c.text.toStdString();
}

}  // namespace
}  // namespace tallimor
