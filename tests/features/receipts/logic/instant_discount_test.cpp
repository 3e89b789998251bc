/*
 * Follows an instant discount from typed text to saved bill. instantDiscountValues() parses the
 * entry and works out base, new total and percent, appliedInstantDiscountTags() writes them into
 * the bill's tag text, and instantDiscountSave() picks the stored order and the amounts to store.
 * The tags link one round to the next, because the amount written under INSTANT_OFFER is what the
 * next parse adds back to the total.
 */
#include "features/receipts/logic/instant_discount.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(InstantDiscount, AppliesFromTheBaseAndTagsTheAmountTakenOff) {
  struct Case {
    const char* what;
    double total;
    std::optional<QString> tags;
    const char* entry;
    bool decimals;
    double base;
    double newTotal;
    const char* newTags;
  } cases[] = {
      {"decimals on", 1000, QString("TABLE:T1"), "100", true, 1000, 900, "TABLE:T1|INSTANT_OFFER:100.00|PERCENT:10.00"},
      {"decimals off", 1000, std::nullopt, "100", false, 1000, 900, "INSTANT_OFFER:100|PERCENT:10"},
      {"the whole base", 1000, std::nullopt, "1000", true, 1000, 0, "INSTANT_OFFER:1000.00|PERCENT:100.00"},
      {"earlier offer added back and replaced", 900, QString(" ADVANCE:0 |INSTANT_OFFER:100|PERCENT:10"), "50", false,
       1000, 950, "ADVANCE:0|INSTANT_OFFER:50|PERCENT:5"},
      {"a half kept without decimals", 1000, std::nullopt, "12.5", false, 1000, 987.5,
       "INSTANT_OFFER:12.5|PERCENT:1.25"},
      {"an empty tag text keeps its empty part", 500, QString(""), "50", false, 500, 450,
       "|INSTANT_OFFER:50|PERCENT:10"},
  };
  // The fourth case shows a full second round: 900 plus the 100 of the old tag gives a base of
  // 1000, the new 50 leaves 950, and 50 of 1000 is 5 percent. The old INSTANT_OFFER and PERCENT
  // parts are replaced, while ADVANCE:0 stays and loses its blanks.
  for (const Case& c : cases) {
    const InstantDiscountValues v = instantDiscountValues(c.total, c.tags, QString::fromLatin1(c.entry));
    EXPECT_TRUE(v.valid()) << c.what;
    EXPECT_DOUBLE_EQ(v.base, c.base) << c.what;
    EXPECT_DOUBLE_EQ(v.newTotal, c.newTotal) << c.what;
    EXPECT_EQ(appliedInstantDiscountTags(c.tags, v, c.decimals), QString::fromLatin1(c.newTags)) << c.what;
  }

  // The next dialog starts again from the whole bill: the 12.5 really taken
  // off is added back, not a rounded 13.
  const InstantDiscountValues again = instantDiscountValues(987.5, QString("INSTANT_OFFER:12.5|PERCENT:1.25"), "");
  EXPECT_DOUBLE_EQ(again.base, 1000);
}

TEST(InstantDiscount, RefusesAmountsThatAreNotAboveZeroOrExceedTheBase) {
  // Guesses at a number a person did not type exactly: "1e2" is no 100, "1,00" no 100.
  for (const char* entry : {"", "abc", "0", "-5", "inf", "-inf", "nan", "1000.01", "1e400", "1e2", "1,00", "5OO",
                            "Rs 50", "50/-", "10.005", "0x10"}) {
    const InstantDiscountValues v = instantDiscountValues(1000, std::nullopt, QString::fromLatin1(entry));
    EXPECT_FALSE(v.valid()) << entry;
  }
  // Blanks around a plain number are accepted, and two decimals are still an exact amount, unlike
  // the 10.005 refused above.
  EXPECT_TRUE(instantDiscountValues(1000, std::nullopt, " 999.99 ").valid());
  // Nothing to take off a bill of 0.
  EXPECT_FALSE(instantDiscountValues(0, std::nullopt, "1").valid());
  // Dividing by a base of 0 would give inf, so the percent has to stay a plain 0 here.
  EXPECT_EQ(instantDiscountValues(0, std::nullopt, "1").percent, 0);
}

TEST(InstantDiscount, SaveFindsTheBillByIdThenNumber) {
  OrderModel sold;
  sold.id = 7;
  sold.orderNumber = "ZT-0042";
  sold.discount = 150;  // 50 at the counter and an instant offer of 100 saved before
  OrderModel sameNumber = sold;
  sameNumber.id = 8;
  sameNumber.discount = 0;
  const QList<OrderModel> orders{sold, sameNumber};

  ReceiptArgs bill;
  bill.orderNumber = "ZT-0042";
  bill.grandTotal = 900;
  bill.specialInstructions = "INSTANT_OFFER:100|PERCENT:10";

  // Opened after the sale (no id): the first bill of the number.
  std::optional<InstantDiscountSave> s = instantDiscountSave(orders, bill, 950, QString("INSTANT_OFFER:50|PERCENT:5"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->orderId, 7);
  // The stored discount moves only by the change: the total rises from 900 to 950, so 150 drops by
  // 50 to 100 and the 50 given at the counter survives.
  EXPECT_DOUBLE_EQ(s->discount, 100);
  EXPECT_DOUBLE_EQ(s->total, 950);
  EXPECT_FALSE(s->cashReceived);
  EXPECT_EQ(s->tags, "INSTANT_OFFER:50|PERCENT:5");

  // Reopened from the history: its own id, whatever the number.
  bill.orderId = 8;
  s = instantDiscountSave(orders, bill, 950, QString("INSTANT_OFFER:50|PERCENT:5"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->orderId, 8);
  // Order 8 starts from a discount of 0, so the same rise of 50 gives -50; the result is not held
  // at 0.
  EXPECT_DOUBLE_EQ(s->discount, -50);

  bill.orderId.reset();
  bill.orderNumber = "ZT-0099";
  // With neither an id nor a known number there is no order to write to, so no save comes back.
  EXPECT_FALSE(instantDiscountSave(orders, bill, 950, std::nullopt));
}

TEST(InstantDiscount, BalanceReceiptSavesTheBalanceAsTotalAndCash) {
  OrderModel receipt;
  receipt.id = 60;
  receipt.orderNumber = "INV-0060";
  ReceiptArgs bill;
  bill.orderNumber = "INV-0060";
  bill.grandTotal = 1200;
  bill.advancePaid = 300;
  bill.isBalanceReceipt = true;
  const std::optional<InstantDiscountSave> s =
      instantDiscountSave({receipt}, bill, 1000, QString("INSTANT_OFFER:200|PERCENT:16.67"));
  ASSERT_TRUE(s);
  // The advance comes off the new total, 1000 - 300 = 700, while the discount below is measured
  // before the advance, 1200 - 1000 = 200.
  EXPECT_DOUBLE_EQ(s->total, 700);
  ASSERT_TRUE(s->cashReceived);
  EXPECT_DOUBLE_EQ(*s->cashReceived, 700);
  EXPECT_DOUBLE_EQ(s->discount, 200);
}

}  // namespace
}  // namespace tallimor
