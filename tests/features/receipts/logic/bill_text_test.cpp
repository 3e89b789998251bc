/*
 * Checks the plain-text bill that buildBillText writes, with its bold marks, tax rows and closing
 * lines. The tests fill a ReceiptArgs and a ReceiptSettingsModel, let input() combine them into a
 * BillTextInput, adjust shop or tax fields on it where needed, and compare the text. Several tests
 * compare the whole bill, so every blank line and space counts; the tax table cuts out just the
 * block of totals. The last test checks splitTaxAccurately, the splitting of a tax into two
 * halves, on its own.
 */
#include "features/receipts/logic/bill_text.h"

#include "support/cart_lines.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// A fixed clock, because the bills print the current time: this one reads "14-12-26 8:15 PM" in
// the expected texts.
const QDateTime kNow(QDate(2026, 12, 14), QTime(20, 15));

CartItem line(const char* name, double price, qint64 qty) { return test::cartLine(name, price, qty); }

// Gives the line a tax rate of its own. An inclusive price already holds the tax, so 105 at 5 %
// contains 5, while an exclusive price of 100 gets 5 added on top.
CartItem taxed(const char* name, double price, qint64 qty, double rate, bool inclusive) {
  CartItem c = line(name, price, qty);
  c.taxPercentage = rate;
  c.isTaxInclusive = inclusive;
  return c;
}

// The input as the receipt screen gathers it, with the per-refresh values
// worked out the way the screen does.
BillTextInput input(const ReceiptArgs& a, const ReceiptSettingsModel& rs = {}, std::optional<double> currentTotal = {},
                    std::optional<QString> currentTags = {}) {
  BillTextInput in;
  in.args = a;
  // Without a separate current total the bill's stored grand total is used; a test passes one to
  // act as if a discount had been given after the bill was made.
  in.currentGrandTotal = currentTotal.value_or(a.grandTotal);
  in.receipt = rs;
  ReceiptBuildContext c;
  c.now = kNow;
  c.orderBy = rs.orderBy;
  c.currentGrandTotal = in.currentGrandTotal;
  // Tags passed in replace the bill's own instructions as a whole; the two are not merged.
  c.currentSpecialInstructions = currentTags ? currentTags : a.specialInstructions;
  // Worked out from the same total and tags as the input, so the two agree. Fields that a test
  // sets on the result afterwards, such as enableGst or loyaltyPoints, reach buildBillText but had
  // no part in these values.
  in.values = receiptBuildValues(a, c);
  return in;
}

// The plainest bill, with most settings at their defaults. The tea counts with its modifier, 15 +
// 5 = 20, and with two puffs at 25 makes 70. "Total Items" adds up quantities, 2 + 1 = 3, not
// lines.
TEST(BillText, WalkInCashBill) {
  ReceiptArgs a;
  CartItem tea = line("Masala Tea", 15, 1);
  tea.selectedModifier = "Extra ginger";
  tea.modifierPrice = 5;
  // The empty brackets after the name must not reach the bill, which lists just "Veg Puff".
  a.items = {line("Veg Puff ()", 25, 2), tea};
  a.subtotal = a.grandTotal = 70;
  // The 100 handed over appears nowhere in the expected text; the bill states what is owed and not
  // the change.
  a.cashReceived = 100;
  a.customerName = "Walk-in Customer";
  a.orderNumber = "INV-0007";
  ReceiptSettingsModel rs;
  // Keeps the lines in the order they were entered. The advance test below leaves orderBy at its
  // default, and there the second line is printed first.
  rs.orderBy = "added";
  EXPECT_EQ(buildBillText(input(a, rs)),
            "Hi Customer\n"
            "\n"
            "Total Bill Amount is 70\n"
            "\n"
            "*Invoice:* INV-0007\n"
            "*Date:* 14-12-26 8:15 PM\n"
            "--------------------------\n"
            "*Items:*\n"
            "- *Veg Puff*\n"
            "  Qty: 2 x Rs. 25 = *Rs. 50*\n"
            "\n"
            "- *Masala Tea*\n"
            "    + Extra ginger (Rs. 5)\n"
            "  Qty: 1 x Rs. 20 = *Rs. 20*\n"
            "\n"
            "--------------------------\n"
            "*Subtotal:* Rs. 70\n"
            "*TOTAL:* *Rs. 70*\n"
            "--------------------------\n"
            "*Total Items:* 3\n"
            "*Payment Type:* Cash\n"
            "*Customer Mobile:* Walk-in Customer\n"
            "\n"
            "*My Shop*\n"
            "\n"
            "Thank You , Visit Again.\n"
            "\n"
            "Powered by Tallimor\n");
}

// A reopened table bill carries "Dine-in" as its customer: like the other
// placeholders it names nobody, while a real name is greeted and listed.
TEST(BillText, APlaceholderNamesNobody) {
  // The padded lower-case row shows that placeholders are matched without regard to case or outer
  // spaces.
  struct Case {
    const char* name;
    const char* greeting;
    bool listed;
  };
  const Case cases[] = {{"Dine-in", "Hi Customer\n", false},
                        {" walk-in customer ", "Hi Customer\n", false},
                        {"Walk-in", "Hi Customer\n", false},
                        {"Asha", "Hi Asha\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceiptArgs a;
    a.items = {line("Veg Puff", 25, 2)};
    a.subtotal = a.grandTotal = 50;
    a.customerName = QString::fromLatin1(c.name);
    a.customerPhone = "9876543210";
    a.orderNumber = "INV-0008";
    const QString text = buildBillText(input(a));
    EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.greeting))) << text.toStdString();
    EXPECT_EQ(text.contains("*Customer Name:*"), c.listed) << text.toStdString();
    // The phone is listed even when the name is a placeholder, so hiding the name must not take
    // the mobile row with it.
    EXPECT_TRUE(text.contains("*Customer Mobile:* 9876543210\n")) << text.toStdString();
  }
}

// The subtotal is the full 300, that is 250 for the cake plus 50 for its design, but TOTAL and the
// greeting show the 200 left after the advance of 100. The dated cake also puts a pick-up row
// above the items.
TEST(BillText, AdvanceBillShowsWhatIsStillDue) {
  ReceiptArgs a;
  CartItem cake = line("Chocolate Truffle Cake", 250, 1);
  cake.customText = "Happy Birthday Asha";
  // A note of spaces only counts as no note and must not leave a line under the cake.
  cake.note = "  ";
  cake.designingCharge = 50;
  cake.reference = "Instagram post";
  cake.pickupDate = QDateTime(QDate(2026, 12, 15), QTime(0, 0));
  cake.pickupTime = "5:00 PM";
  a.items = {line("Candles", 0, 1), cake};
  a.subtotal = a.grandTotal = 300;
  a.advancePaid = 100;
  // The greeting trims the name, while the customer row prints it as entered; hence the doubled
  // space in "*Customer Name:*  Asha".
  a.customerName = " Asha ";
  a.customerPhone = "9876543210";
  a.customerAddress = "12 Lake Road";
  a.orderNumber = "INV-0042";
  a.paymentMode = "UPI";
  ReceiptSettingsModel rs;
  rs.showDecimal = true;
  rs.showCustomerAddress = true;
  rs.showLoyaltyPoints = true;
  // This text counts as no shop name at all, so the bill is signed with profileName, "Sweet
  // Corner".
  rs.businessName = "No Shop Selected";
  rs.phoneNumber = "0444 123456";
  rs.address = "Main Bazaar";
  // The address is filled in but switched off, so "Main Bazaar" must be absent from the text.
  rs.showAddress = false;
  rs.website = "sweets.example";
  rs.showWebsite = true;
  rs.instagramUsername = "sweetcorner";
  rs.showInstagram = true;
  // A template takes the place of the "Total Bill Amount" sentence. Both spellings of the marker
  // are replaced, and with the amount still due, 200.00, not the full 300.
  rs.smsTemplate = "Please pay #total (#TOTAL) on pick-up";
  BillTextInput in = input(a, rs);
  in.loyaltyPoints = 12;
  in.profileName = "Sweet Corner";
  // Carries its own line break and is printed as a block near the end, apart from the "Ref:" line
  // that comes from the cake itself.
  in.referenceDisplay = "Reference: Instagram post\n";
  EXPECT_EQ(buildBillText(in),
            "Hi Asha\n"
            "\n"
            "Please pay 200.00 (200.00) on pick-up\n"
            "\n"
            "*Invoice:* INV-0042\n"
            "*Date:* 14-12-26 8:15 PM\n"
            "*Advance Paid:* Rs. 100.00\n"
            "*Balance Due:* Rs. 200.00\n"
            "--------------------------\n"
            "*Pick-up: 15-12-26 at 5:00 PM*\n"
            "\n"
            "*Items:*\n"
            "- *Chocolate Truffle Cake* (Msg: Happy Birthday Asha)\n"
            "  Qty: 1 x Rs. 250.00 = *Rs. 250.00*\n"
            "  Design Charge: Qty: 1 x Rs. 50.00 = *Rs. 50.00*\n"
            "  Ref: Instagram post\n"
            "\n"
            "- *Candles*\n"
            "  Qty: 1 x Rs. 0.00 = *Rs. 0.00*\n"
            "\n"
            "--------------------------\n"
            "*Subtotal:* Rs. 300.00\n"
            "*TOTAL:* *Rs. 200.00*\n"
            "--------------------------\n"
            "*Total Items:* 2\n"
            "*Payment Type:* UPI\n"
            "*Customer Name:*  Asha \n"
            "*Customer Mobile:* 9876543210\n"
            "*Customer Address:* 12 Lake Road\n"
            "\n"
            "*Sweet Corner*\n"
            "Contact Us: 0444 123456\n"
            "Website: sweets.example\n"
            "\n"
            "Reference: Instagram post\n"
            "\n"
            "Loyalty Points: 12\n"
            "\n"
            "Thank You , Visit Again.\n"
            "Insta: sweetcorner\n"
            "\n"
            "Powered by Tallimor\n");
}

// The charge belongs to the line and not to the piece: 2 x 500 + 150 = 1150. Multiplying it by the
// quantity would print 300 and no longer agree with the subtotal.
TEST(BillText, ADesignChargeOnTwoCakesIsWrittenOnce) {
  ReceiptArgs a;
  CartItem cake = line("Truffle Cake", 500, 2);
  cake.designingCharge = 150;
  a.items = {cake};
  a.subtotal = a.grandTotal = 1150;
  ReceiptSettingsModel rs;
  rs.showDecimal = true;
  const QString text = buildBillText(input(a, rs));
  EXPECT_TRUE(text.contains("  Qty: 2 x Rs. 500.00 = *Rs. 1000.00*\n  Design Charge: Qty: 1 x Rs. 150.00 = *Rs. 150.00*\n"))
      << text.toStdString();
}

// On a balance receipt "Balance Paid" replaces "Balance Due", followed by the full invoice amount
// and the cleared note. TOTAL is the part paid now, 300 - 100 = 200, which is also the cash
// received.
TEST(BillText, BalanceReceiptSaysTheDueIsCleared) {
  ReceiptArgs a;
  a.items = {line("Chocolate Truffle Cake (Balance)", 300, 1)};
  a.subtotal = a.grandTotal = 300;
  a.advancePaid = 100;
  a.cashReceived = 200;
  a.isCashEntered = true;
  a.isBalanceReceipt = true;
  a.customerName = "Asha";
  a.orderNumber = "INV-0043";
  ReceiptSettingsModel rs;
  rs.businessName = "Sweet Corner";
  rs.showItemCount = false;
  // Switches off the customer rows together with the payment type, so "Asha" is left only in the
  // greeting.
  rs.showPaymentDetails = false;
  rs.showPoweredByTallimor = false;
  rs.thankYouNote = "See you soon";
  EXPECT_EQ(buildBillText(input(a, rs)),
            "Hi Asha\n"
            "\n"
            "Total Bill Amount is 200\n"
            "\n"
            "*Invoice:* INV-0043\n"
            "*Date:* 14-12-26 8:15 PM\n"
            "*Advance Paid:* Rs. 100\n"
            "*Balance Paid:* Rs. 200\n"
            "*Total Invoice Amount:* Rs. 300\n"
            "*✅ Your due is cleared.*\n"
            "--------------------------\n"
            "*Items:*\n"
            "- *Chocolate Truffle Cake (Balance)*\n"
            "  Qty: 1 x Rs. 300 = *Rs. 300*\n"
            "\n"
            "--------------------------\n"
            "*Subtotal:* Rs. 300\n"
            "*TOTAL:* *Rs. 200*\n"
            "--------------------------\n"
            "\n"
            "*Sweet Corner*\n"
            "\n"
            "See you soon\n");
}

// Two reductions follow each other: 120 - 10 = 110 is the stored total, and the instant offer of
// 11 brings it to 99. The offer's amount and its 10 % are read from the tags, and each reduction
// gets a row of its own.
TEST(BillText, EstimateWithHallDiscountAndInstantOffer) {
  ReceiptArgs a;
  a.items = {line("Paneer Roll", 60, 2)};
  a.subtotal = 120;
  a.discount = 10;
  a.grandTotal = 110;
  // "EST" inside the number makes the heading read ESTIMATE instead of Invoice.
  a.orderNumber = "ZT-EST-0003";
  a.paymentMode = "Card";
  a.customerPhone = "";
  // "Party Hall :" is cut out and the end is trimmed, but the spaces on either side of the cut
  // remain, so two follow "Booked:" in the expected text.
  a.partyHallText = "Booked: Party Hall : Hall A, 20-12-2026 Evening  ";
  ReceiptSettingsModel rs;
  rs.thankYouNote = "";
  rs.showPoweredByTallimor = false;
  // An instant discount of 11 given on the screen: the total is now 99.
  const BillTextInput in = input(a, rs, 99.0, QStringLiteral("TABLE:4 | INSTANT_OFFER:11 | PERCENT:10"));
  EXPECT_EQ(buildBillText(in),
            "Hi Customer\n"
            "\n"
            "Total Bill Amount is 99\n"
            "\n"
            "*ESTIMATE:* ZT-EST-0003\n"
            "*Date:* 14-12-26 8:15 PM\n"
            "--------------------------\n"
            "*Booked:  Hall A, 20-12-2026 Evening*\n"
            "--------------------------\n"
            "*Items:*\n"
            "- *Paneer Roll*\n"
            "  Qty: 2 x Rs. 60 = *Rs. 120*\n"
            "\n"
            "--------------------------\n"
            "*Subtotal:* Rs. 120\n"
            "*Discount:* -Rs. 10\n"
            "*Instant Offer (10%):* -Rs. 11\n"
            "*TOTAL:* *Rs. 99*\n"
            "--------------------------\n"
            "*Total Items:* 2\n"
            "*Payment Type:* Card\n"
            "*Customer Mobile:* Walk-in Customer\n"
            "\n"
            "*My Shop*\n"
            "\n"
            "\n");
}

// The rows come from the stored tax and are not worked out again from the rate: 5 % of 250 would
// be 12.50, yet 12.51 is stored. It is split into 6.25 and 6.26, and 250 + 6.25 + 6.26 gives
// exactly the 262.51 of the total.
TEST(BillText, HalvesOfTheStoredTaxAddUpToTheCent) {
  ReceiptArgs a;
  a.items = {line("Thali", 250, 1)};
  a.subtotal = 250;
  a.gst = 12.51;
  a.grandTotal = 262.51;
  a.orderNumber = "INV-0100";
  ReceiptSettingsModel rs;
  rs.showDecimal = true;
  rs.showPaymentDetails = false;
  rs.showPoweredByTallimor = false;
  rs.businessName = "Annapurna";
  BillTextInput in = input(a, rs);
  in.enableGst = true;
  // The 5 % named here is the rate of both taxes together, so each half is labelled 2.5 %.
  in.taxSettings = "CGST & SGST (5%)";
  EXPECT_EQ(buildBillText(in),
            "Hi Customer\n"
            "\n"
            "Total Bill Amount is 262.51\n"
            "\n"
            "*Invoice:* INV-0100\n"
            "*Date:* 14-12-26 8:15 PM\n"
            "--------------------------\n"
            "*Items:*\n"
            "- *Thali*\n"
            "  Qty: 1 x Rs. 250.00 = *Rs. 250.00*\n"
            "\n"
            "--------------------------\n"
            "*Subtotal:* Rs. 250.00\n"
            "*CGST (2.5%):* Rs. 6.25\n"
            "*SGST (2.5%):* Rs. 6.26\n"
            "*TOTAL:* *Rs. 262.51*\n"
            "--------------------------\n"
            "*Total Items:* 1\n"
            "\n"
            "*Annapurna*\n"
            "\n"
            "Thank You , Visit Again.\n");
}

// The lines from the subtotal to the total, both included.
QString totalsBlock(const QString& text) {
  const qsizetype from = text.indexOf(QStringLiteral("*Subtotal:*"));
  // The search for the line break starts at the total's label, so it finds the end of that row.
  // The + 1 below keeps the break itself, which the expected blocks end with. Both labels have to
  // be in the text.
  const qsizetype to = text.indexOf(QLatin1Char('\n'), text.indexOf(QStringLiteral("*TOTAL:*")));
  return text.mid(from, to + 1 - from);
}

TEST(BillText, TaxLinesByRate) {
  // Two at 100 make 200, and 5 % on top is the 10 that the rows using this line store as gst.
  CartItem fee5 = taxed("Biryani", 100, 2, 5, false);
  // One row is a whole bill in figures plus the block expected from it. currentTotal differs from
  // grandTotal only in the instant discount row, where 118 falls to 100. There 100 + 18 - 18 =
  // 100, so the discount must appear as an offer and leave the tax at 18.
  struct Case {
    const char* what;
    QList<CartItem> items;
    double subtotal, discount, gst, grandTotal;
    double currentTotal;
    const char* tags;
    const char* taxSettings;
    bool enableGst;
    bool showDecimal;
    const char* receiptTemplate;
    const char* block;
  };
  // The rows under the goods are the bill's stored discount and tax, and what
  // else its total holds, so they always add up to the total.
  const Case cases[] = {
      {"no rate named counts as 18 %", {line("Tea", 100, 1)}, 100, 0, 18, 118, 118, "", "GST", true, false, "detailed",
       "*Subtotal:* Rs. 100\n*GST (18%):* Rs. 18\n*TOTAL:* *Rs. 118*\n"},
      {"a cent or less is no tax line, but still in the sum", {line("Tea", 100, 1)}, 100, 0, 0.01, 100.01, 100.01, "",
       "GST 5%", true, true, "detailed",
       "*Subtotal:* Rs. 100.00\n*Charges & Round Off:* Rs. 0.01\n*TOTAL:* *Rs. 100.01*\n"},
      // 25 of tax in halves of 12.50: the paise stay with decimals off.
      {"halves keep their paise", {line("Tea", 100, 1)}, 100, 0, 25, 125, 125, "", "CGST & SGST", true, false,
       "detailed", "*Subtotal:* Rs. 100\n*CGST (9%):* Rs. 12.50\n*SGST (9%):* Rs. 12.50\n*TOTAL:* *Rs. 125*\n"},
      {"a fractional rate after a discount", {line("Wine", 210, 1)}, 210, 10, 25, 225, 225, "", "VAT 12.5%", true, false,
       "detailed", "*Subtotal:* Rs. 210\n*Discount:* -Rs. 10\n*VAT (12.5%):* Rs. 25\n*TOTAL:* *Rs. 225*\n"},
      // The shop's 5 % on 200 is 10; the delivery fee of 30 in the total is no tax.
      {"a fee is its own row", {fee5}, 200, 0, 10, 240, 240, "", "GST 5%", true, false, "detailed",
       "*Subtotal:* Rs. 200\n*GST (5%):* Rs. 10\n*Charges & Round Off:* Rs. 30\n*TOTAL:* *Rs. 240*\n"},
      // Prices show their tax only when the lines carried it.
      {"a fee is its own row, simple template", {fee5}, 200, 0, 10, 240, 240, "", "GST 5%", true, false, "simple",
       "*Subtotal:* Rs. 200\n*GST (5%):* Rs. 10\n*Charges & Round Off:* Rs. 30\n*TOTAL:* *Rs. 240*\n"},
      // By line: 105 holds 5 of tax, marked and no addend; 100 gets 12 on top;
      // round-off took 217 to 218: 205 + 1 + 12 is the total.
      {"inclusive and exclusive lines, lowest rate first",
       {taxed("Cake", 100, 1, 12, false), taxed("Juice", 105, 1, 5, true)}, 205, 0, 17, 218, 218, "",
       "IGST (Customized)", true, true, "detailed",
       "*Subtotal:* Rs. 205.00\n*Charges & Round Off:* Rs. 1.00\n*IGST (5%, incl.):* Rs. 5.00\n*IGST (12%):* Rs. 12.00\n"
       "*TOTAL:* *Rs. 218.00*\n"},
      {"halves of tax inside the prices are marked too",
       {taxed("Juice", 105, 1, 5, true), taxed("Cake", 100, 1, 5, false)}, 205, 0, 10, 210, 210, "",
       "CGST & SGST (Customized)", true, true, "detailed",
       "*Subtotal:* Rs. 205.00\n*CGST (2.5%, incl.):* Rs. 2.50\n*SGST (2.5%, incl.):* Rs. 2.50\n"
       "*CGST (2.5%):* Rs. 2.50\n*SGST (2.5%):* Rs. 2.50\n*TOTAL:* *Rs. 210.00*\n"},
      {"an instant discount is no negative tax", {line("Tea", 100, 1)}, 100, 0, 18, 118, 100,
       "INSTANT_OFFER:18|PERCENT:15.25", "GST", true, false, "detailed",
       "*Subtotal:* Rs. 100\n*GST (18%):* Rs. 18\n*Instant Offer (15.25%):* -Rs. 18\n*TOTAL:* *Rs. 100*\n"},
      {"tax off", {fee5}, 200, 0, 0, 210, 210, "", "GST 5%", false, false, "simple",
       "*Subtotal:* Rs. 200\n*Charges & Round Off:* Rs. 10\n*TOTAL:* *Rs. 210*\n"},
      {"customised rates with no line rated", {line("Tea", 100, 1)}, 100, 0, 0, 118, 118, "", "Customized", true, false,
       "detailed", "*Subtotal:* Rs. 100\n*Charges & Round Off:* Rs. 18\n*TOTAL:* *Rs. 118*\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiptArgs a;
    a.items = c.items;
    a.subtotal = c.subtotal;
    a.discount = c.discount;
    a.gst = c.gst;
    a.grandTotal = c.grandTotal;
    a.orderNumber = "INV-0200";
    ReceiptSettingsModel rs;
    rs.showDecimal = c.showDecimal;
    rs.taxReceiptTemplate = c.receiptTemplate;
    // An empty tags text is turned into no tags at all, so that input() falls back to the bill's
    // own instructions.
    BillTextInput in = input(a, rs, c.currentTotal, *c.tags ? std::optional<QString>(c.tags) : std::nullopt);
    // The tax switch and the tax name are no parameters of input(), so they are set here, before
    // the text is built.
    in.enableGst = c.enableGst;
    in.taxSettings = c.taxSettings;
    EXPECT_EQ(totalsBlock(buildBillText(in)), QString::fromUtf8(c.block));
  }
}

TEST(BillText, TaxSplitsIntoWholeCents) {
  struct Case {
    double amount;
    bool showDecimal;
    const char* cgst;
    const char* sgst;
  };
  // With decimals off a zero shrinks to "0", but 25 still reads 12.50 twice: rounding the halves
  // to whole rupees would give a sum other than 25.
  const Case cases[] = {
      {12.51, true, "6.25", "6.26"}, {12.50, true, "6.25", "6.25"}, {0.01, true, "0.00", "0.01"},
      {25, false, "12.50", "12.50"},       {0, true, "0.00", "0.00"},     {0, false, "0", "0"},
      {-0.03, true, "-0.01", "-0.02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    const TaxHalves h = splitTaxAccurately(c.amount, c.showDecimal);
    EXPECT_EQ(h.cgst, QString::fromLatin1(c.cgst));
    EXPECT_EQ(h.sgst, QString::fromLatin1(c.sgst));
  }
  // Whatever the amount, the halves written out add up to it in cents.
  for (int cents = 0; cents <= 20000; ++cents) {
    // Most of these amounts have no exact binary form, so the loop also meets values that lie a
    // hair below or above their cent.
    const TaxHalves h = splitTaxAccurately(cents / 100.0, true);
    // Rounding is needed to get back to whole cents: 0.29 * 100 comes out just under 29 and would
    // be cut to 28.
    const long long sum = std::llround(h.cgst.toDouble() * 100) + std::llround(h.sgst.toDouble() * 100);
    // ASSERT ends the test at the first wrong amount instead of reporting up to 20001 of them.
    ASSERT_EQ(sum, cents) << h.cgst.toStdString() << " + " << h.sgst.toStdString();
  }
}

}  // namespace
}  // namespace tallimor
