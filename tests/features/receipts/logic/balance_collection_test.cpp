/*
 * Checks the logic for collecting the unpaid rest of a bill that was opened with an advance. It
 * covers numbering the balance receipt and its token, clearing pickup times from stored lines,
 * detecting a balance that was already collected, and building the entries of the new order. The
 * last test chains balanceLine, balanceOrderEntries and toJsonObject; the others call one function
 * each on small hand-made orders.
 */
#include "features/receipts/logic/balance_collection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The default creation time falls on 10 March 2026, the same day the token test uses as today.
// Changing one without the other would drop these orders from the day's count.
OrderModel stored(const QString& number, std::optional<QString> token = std::nullopt,
                  QDateTime created = QDateTime(QDate(2026, 3, 10), QTime(9, 0))) {
  OrderModel o;
  o.orderNumber = number;
  o.tokenNumber = std::move(token);
  o.createdAt = created;
  return o;
}

TEST(BalanceCollection, NumbersOnFromTheHighestBillOrThePrefix) {
  // Fifty bills padded to four digits, INV-0001 to INV-0050, so the next number must be INV-0051.
  QStringList upTo50;
  for (int i = 1; i <= 50; ++i) upTo50 << QStringLiteral("INV-%1").arg(i, 4, 10, QLatin1Char('0'));
  // The number is one above the highest bill that shares the prefix's stem, even if the prefix
  // itself is ahead: INV-0105 with bills 99 and 42 gives INV-0100. Without such a bill the trimmed
  // prefix is used as it stands, or gets 0001 if it has no digits. "CAKES-9" and "CAKE-12" don't
  // count for the stem CAKE, since no digit follows it directly. nextPrefix is one further on.
  struct Case {
    const char* what;
    QString prefix;
    QStringList bills;
    const char* number;
    const char* nextPrefix;
  } cases[] = {
      {"bills to 50", "INV-0001", upTo50, "INV-0051", "INV-0052"},
      {"no bill of the stem", "INV-0001", {"ZT-0009", "INVOICE"}, "INV-0001", "INV-0002"},
      {"prefix ahead of the bills", "INV-0105", {"INV-0099", "INV-0042"}, "INV-0100", "INV-0101"},
      {"prefix ahead, no bill", " INV-0105 ", {}, "INV-0105", "INV-0106"},
      {"no digits at the end", "CAKE", {"CAKES-9", "CAKE-12"}, "CAKE0001", "CAKE0002"},
      {"no digits, continued", "CAKE", {"CAKE0007", "CAKE12x"}, "CAKE0013", "CAKE0014"},
      {"a longer number widens", "INV-0001", {"INV-0003", "INV-12345"}, "INV-12346", "INV-12347"},
      {"an estimate suffix is read up to its digits", "INV-0001", {"INV-0008-EST"}, "INV-0009", "INV-0010"},
  };
  for (const Case& c : cases) {
    QList<OrderModel> orders;
    for (const QString& n : c.bills) orders << stored(n);
    const BalanceReceiptNumber n = nextBalanceReceiptNumber(c.prefix, orders);
    EXPECT_EQ(n.number, QString::fromLatin1(c.number)) << c.what;
    EXPECT_EQ(n.nextPrefix, QString::fromLatin1(c.nextPrefix)) << c.what;
  }
}

TEST(BalanceCollection, TokenCountsOnlyTodaysCounterBills) {
  const QDate today(2026, 3, 10);
  // One minute before today starts, so the comparison has to be by calendar day and not by elapsed
  // hours.
  const QDateTime yesterday(QDate(2026, 3, 9), QTime(23, 59));
  EXPECT_EQ(balanceTokenNumber({}, today), 1);
  // Only 3 and 7 count, which makes the next token 8. The online order's 99 and yesterday's 50 are
  // higher and would show up at once if they slipped in; "abc" and a missing token are passed
  // over.
  const QList<OrderModel> orders{stored("ZT-1", "3"),          stored("ZT-2", "7"),
                                 stored("ONL-5", "99"),        stored("ZT-0", "50", yesterday),
                                 stored("ZT-3", "abc"),        stored("ZT-4")};
  EXPECT_EQ(balanceTokenNumber(orders, today), 8);
  // Only online orders and earlier days: the day starts over.
  EXPECT_EQ(balanceTokenNumber({stored("ONL-5", "99"), stored("ZT-0", "50", yesterday)}, today), 1);
}

TEST(BalanceCollection, ClearsPickupTimesOnlyInALineList) {
  // The second element is a plain string, to show that an entry which is no object passes through
  // in its place.
  const QString list = R"([{"name":"Cake","pickupDate":"2026-03-12T10:00:00.000","pickupTime":"10:00 AM"},"odd"])";
  const QJsonArray cleared = QJsonDocument::fromJson(withoutPickupTimes(list).toUtf8()).array();
  ASSERT_EQ(cleared.size(), 2);
  // isNull is false for a missing key, which Qt reports as undefined. The keys must therefore stay
  // in the line with a JSON null as their value, not be removed.
  EXPECT_TRUE(cleared[0].toObject().value("pickupDate").isNull());
  EXPECT_TRUE(cleared[0].toObject().value("pickupTime").isNull());
  EXPECT_EQ(cleared[0].toObject().value("name").toString(), "Cake");
  EXPECT_EQ(cleared[1].toString(), "odd");
  // Input that is no JSON array, whether a lone object, broken text or nothing, has to come back
  // unchanged, even when it holds a pickupTime.
  for (const QString& kept : {QStringLiteral(R"({"pickupTime":"10:00"})"), QStringLiteral("not json"), QString()})
    EXPECT_EQ(withoutPickupTimes(kept), kept);
}

TEST(BalanceCollection, AStandingBalanceReceiptMeansCollected) {
  // The receipt has its own number, INV-0060; the bill it settles is named only in the ORIG_INV
  // tag.
  const auto receipt = [](const char* status, const char* tags) {
    OrderModel o = stored("INV-0060");
    o.status = status;
    o.specialInstructions = QString::fromLatin1(tags);
    return o;
  };
  const char* tags = "BALANCE_DUE_RECEIPT|ORIG_INV:INV-0042|ORIG_ADV:400.0|ORIG_TOT:1000.0|PHONE:|ORIG_DATE:x";
  // A match needs the BALANCE_DUE_RECEIPT tag, the same original number and a status other than
  // cancelled. Cancelling the receipt thus makes the balance collectable again.
  EXPECT_TRUE(balanceAlreadyCollected({receipt("Pending", tags)}, "INV-0042"));
  EXPECT_FALSE(balanceAlreadyCollected({receipt("Pending", tags)}, "INV-0043"));
  EXPECT_FALSE(balanceAlreadyCollected({receipt("Cancelled", tags)}, "INV-0042"));
  // The first bill's own tags name nothing.
  EXPECT_FALSE(balanceAlreadyCollected({receipt("Completed", "ORIG_INV:INV-0042")}, "INV-0042"));
}

TEST(BalanceCollection, OrderOfFourHundredOnAThousand) {
  ReceiptArgs bill;
  CartItem cake;
  cake.name = "Black Forest";
  // Left without a name to prove that it is skipped in the joined text, with no empty place
  // between the commas.
  CartItem unnamed;
  CartItem candles;
  candles.name = "Candles";
  bill.items = {cake, unnamed, candles};
  bill.grandTotal = 1000;
  bill.advancePaid = 400;
  bill.orderNumber = "INV-0042";

  BalanceOrderInput in;
  in.tokenNumber = 4;
  in.receiptNumber = "INV-0051";
  in.line = balanceLine(bill);
  in.phone = "9876543210";
  // The first bill's number, advance, total and date end up in the special instructions, in the
  // ORIG_ tags that the test above searches by invoice number.
  in.firstBillNumber = bill.orderNumber;
  in.advancePaid = 400;
  in.firstBillTotal = 1000;
  in.firstBillCreatedAt = QDateTime(QDate(2026, 3, 8), QTime(11, 30));
  const auto entries = balanceOrderEntries(in);

  QStringList keys;
  for (const auto& e : entries) keys << e.first;
  // The key order is checked on the list of pairs, because a QJsonObject sorts its keys and would
  // lose it.
  EXPECT_EQ(keys, (QStringList{"token_number", "order_number", "total", "discount", "items_json", "customer_name",
                               "customer_phone", "special_instructions", "payment_mode", "advance_payment",
                               "cash_received", "source", "is_offline"}));
  const QJsonObject o = toJsonObject(entries);
  // The new order is worth only what is still owed: 1000 - 400 = 600, taken as received in full.
  EXPECT_EQ(o.value("total").toDouble(), 600);
  EXPECT_EQ(o.value("cash_received").toDouble(), 600);
  EXPECT_EQ(o.value("customer_name").toString(), "Customer");
  EXPECT_EQ(o.value("special_instructions").toString(),
            "BALANCE_DUE_RECEIPT|ORIG_INV:INV-0042|ORIG_ADV:400.0|ORIG_TOT:1000.0|PHONE:9876543210|"
            "ORIG_DATE:2026-03-08T11:30:00.000");
  // items_json is a string that itself holds a JSON array, so it has to be parsed a second time to
  // reach the line.
  const QJsonObject line = QJsonDocument::fromJson(o.value("items_json").toString().toUtf8()).array().at(0).toObject();
  EXPECT_EQ(line.value("id").toString(), "balance_INV-0042");
  EXPECT_EQ(line.value("name").toString(), "INV-0042 (Balance)");
  EXPECT_EQ(line.value("price").toDouble(), 600);
  EXPECT_EQ(line.value("category").toString(), "Balance");
  EXPECT_EQ(line.value("customText").toString(), "Black Forest, Candles");
}

}  // namespace
}  // namespace tallimor
