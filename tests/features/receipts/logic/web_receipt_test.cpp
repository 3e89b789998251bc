/*
 * Exercises the text receipt on three levels: the column arithmetic and line operations, the tax
 * summary block, and whole receipts that are compared with fixtures or searched for certain rows.
 * Small helpers make cart lines, orders and a base input; the whole-text tests change the fields
 * they are about and pass the input to buildWebThermalReceipt. Times derive from one fixed moment,
 * so tokens and dates do not depend on the day of the run. One test also sends the same bill
 * through the paper renderer, so that both receipts keep the same rows, and the last compares the
 * text without its marks with what Qt's HTML reader shows.
 */
#include "features/receipts/logic/web_receipt.h"

#include "features/receipts/logic/receipt_renderer.h"
#include "support/escpos_notation.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// A hand-written text receipt: comments dropped, the closing "|" of each line cut.
QString loadTextFixture(const QString& name) {
  // Opened without newline translation, so fixtures need bare line feeds: a carriage return would
  // stay at the end of the line and keep the closing bar from being cut.
  QFile f(test::escPosFixturePath(QStringLiteral("../web_receipt/") + name));
  // ASSERT macros cannot be used in a function that returns a value. The failure is recorded here
  // and the empty text then fails the comparison as well.
  if (!f.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "missing fixture " << name.toStdString();
    return {};
  }
  QStringList lines;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    // An empty receipt line has to be written as a lone "|", since a truly empty line is dropped
    // here. The bar also keeps trailing spaces visible, and a receipt line that starts with "#"
    // cannot be expressed.
    if (line.startsWith(QLatin1Char('#')) || line.isEmpty()) continue;
    lines << (line.endsWith(QLatin1Char('|')) ? line.chopped(1) : line);
  }
  // Joined without a newline at the end. A receipt that ends in one needs a last fixture line
  // holding only "|".
  return lines.join(QLatin1Char('\n'));
}

// Equal texts, or a failure naming the first line that differs.
::testing::AssertionResult sameText(const QString& expected, const QString& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const QStringList e = expected.split(QLatin1Char('\n'));
  const QStringList a = actual.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < std::max(e.size(), a.size()); ++i) {
    const QString el = i < e.size() ? e[i] : QStringLiteral("<none>");
    const QString al = i < a.size() ? a[i] : QStringLiteral("<none>");
    if (el != al)
      return ::testing::AssertionFailure() << "line " << i + 1 << "\n expected [" << el.toStdString() << "]\n actual   ["
                                           << al.toStdString() << "]\nwhole text:\n"
                                           << actual.toStdString();
  }
  return ::testing::AssertionFailure() << "texts differ";
}

// Mid-afternoon on purpose for the token tests: the orders they place up to an hour earlier still
// fall on the same day.
const QDateTime kNow(QDate(2026, 12, 14), QTime(14, 35));

// A cart line whose id is its name, so two lines of one bill need different names to stay
// distinct. It carries no tax unless a rate is given, and the rate is added on top of the price
// unless inclusive is set.
CartItem line(const QString& name, double price, qint64 qty, double tax = 0, bool inclusive = false) {
  CartItem c;
  c.id = name;
  c.name = name;
  c.price = price;
  c.quantity = qty;
  c.taxPercentage = tax;
  c.isTaxInclusive = inclusive;
  return c;
}

// An order with just the fields the day token depends on. The default status makes it a live
// order; pass another one for an order that must not count.
OrderModel order(const QString& number, const QDateTime& at, const QString& status = QStringLiteral("Completed")) {
  OrderModel o;
  o.orderNumber = number;
  o.createdAt = at;
  o.status = status;
  return o;
}

// The shop and bill every fixture starts from: 80 mm paper, default margins.
WebReceiptInput baseInput() {
  // Items, subtotal and totals stay unset here, so a test that prints a bill has to supply those
  // that its rows need.
  WebReceiptInput in;
  in.receipt.businessName = QStringLiteral("Sweet Crumbs");
  in.receipt.phoneNumber = QStringLiteral("9876543210");
  in.dateFormat = QStringLiteral("dd-MM-yyyy");
  in.is24HourFormat = true;
  in.now = kNow;
  in.bill.orderNumber = QStringLiteral("ZT-0042");
  in.bill.customerName = QStringLiteral("Asha");
  in.bill.customerPhone = QStringLiteral("9812345678");
  return in;
}

// ---- Columns and line operations ----------------------------------------------

TEST(WebReceiptLayout, ColumnsFollowPaperAndMargins) {
  // Before margins 80 mm holds 46 columns, 76.2 mm 42 and 58 mm 32. A 4 mm margin takes 2 columns
  // on its side, which gives 42, 38 and 28. Quantity, price and amount take 6, 8 and 12 columns in
  // the cases from 42 up and 4, 6 and 7 in those up to 38. The item column gets the rest, so the
  // four add up to the width: 16 + 6 + 8 + 12 = 42.
  struct Case {
    const char* paper;
    const char* web;
    const char* left;
    const char* right;
    int width;
    WebItemColumns cols;
  };
  const Case cases[] = {
      {"80mm", "80mm", "4mm", "4mm", 42, {16, 6, 8, 12}},
      {"80mm", "58mm", "4mm", "4mm", 28, {11, 4, 6, 7}},
      {"80mm", "76.2mm", "4mm", "4mm", 38, {21, 4, 6, 7}},
      // An empty web width falls back to the ESC/POS paper.
      {"58mm", "", "4mm", "4mm", 28, {11, 4, 6, 7}},
      {"80mm", "80mm", "0", "0mm", 46, {20, 6, 8, 12}},
      // 32 - 12 - 12 = 8, raised to the narrowest receipt.
      {"80mm", "58mm", "20mm", "20mm", 26, {9, 4, 6, 7}},
      // Margins that are not numbers count as 2 mm: one column each side.
      {"80mm", "80mm", "abc", "", 44, {18, 6, 8, 12}},
      {"80mm", "80mm", "inf", "nan", 44, {18, 6, 8, 12}},
      // A negative margin widens the text.
      {"80mm", "80mm", "4mm", "-3.3mm", 46, {20, 6, 8, 12}},
      {"80mm", "80mm", "1e300", "4mm", 26, {9, 4, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.web) + " " + c.left + " " + c.right);
    DevicePrintSettingsModel d;
    d.paperWidth = QString::fromLatin1(c.paper);
    d.webPaperWidth = QString::fromLatin1(c.web);
    d.webLeftMargin = QString::fromLatin1(c.left);
    d.webRightMargin = QString::fromLatin1(c.right);
    // The item columns are worked out from the width just computed and not from the expected one,
    // so a wrong width shows up in both checks.
    const int w = webReceiptColumns(d);
    EXPECT_EQ(w, c.width);
    const WebItemColumns cols = webItemColumns(w);
    EXPECT_EQ(cols.item, c.cols.item);
    EXPECT_EQ(cols.quantity, c.cols.quantity);
    EXPECT_EQ(cols.price, c.cols.price);
    EXPECT_EQ(cols.amount, c.cols.amount);
  }
}

// A row is its left part, at least one space, and its right part ending at the last column: 3 + 3
// in 10 leaves 4 spaces.
TEST(WebReceiptLayout, RowsCentringAndWrapping) {
  // Left and right that together reach the width go on two lines.
  EXPECT_EQ(webRow("abc", "xyz", 10), "abc    xyz");
  // 5 + 5 fills all 10 columns and leaves no gap, so the right part moves to a second line, pushed
  // to the right edge by 5 spaces.
  EXPECT_EQ(webRow("abcde", "vwxyz", 10), "abcde\n     vwxyz");
  // At 10 characters the right part is wider than the 8 columns. It gets no padding and is not
  // cut.
  EXPECT_EQ(webRow("abcdef", "uvwxyz0123", 8), "abcdef\nuvwxyz0123");
  // The indent is half of the free space, rounded down: (10 - 3) / 2 = 3. Nothing is added after
  // the text, and text wider than the line is left as it is.
  EXPECT_EQ(webCenter("abc", 10), "   abc");
  EXPECT_EQ(webCenter("abcd", 10), "   abcd");
  EXPECT_EQ(webCenter("0123456789AB", 10), "0123456789AB");

  struct Case {
    const char* text;
    int width;
    QStringList lines;
  };
  // Words are gathered while they fit: "Red Velvet" has 10 characters, and "Jar" would make it 14.
  // An empty text still gives one empty line. The rest of a cut word is gathered like any other
  // word: "agilistic" and "Bun" need 13 columns together, so they part.
  const Case cases[] = {
      {"Veg Puff", 11, {"Veg Puff"}},
      {"", 11, {""}},
      {"Chocolate Truffle Cake", 11, {"Chocolate", "Truffle", "Cake"}},
      {"Red Velvet Jar", 11, {"Red Velvet", "Jar"}},
      // A word longer than the column is cut; its rest starts the next line.
      {"Supercalifragilistic Bun", 11, {"Supercalifr", "agilistic", "Bun"}},
      {"ABCDEFGHIJKLMNOPQRSTUVW", 11, {"ABCDEFGHIJK", "LMNOPQRSTUV", "W"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(webWrapText(QString::fromLatin1(c.text), c.width), c.lines);
  }
}

// Covers how the order type is read from the tags in the special instructions, and how the token
// is found: a stored number first, otherwise the place among the day's live orders.
TEST(WebReceiptLayout, OrderTypeAndToken) {
  EXPECT_EQ(webOrderType(std::nullopt), "Pickup");
  // The value ends at the "|" and is trimmed on both sides.
  EXPECT_EQ(webOrderType(QStringLiteral("TABLE: 4 |X")), "Dine In: 4");
  // With both tags present the delivery address wins over the table.
  EXPECT_EQ(webOrderType(QStringLiteral("TABLE:4|DELIVERY_ADDRESS: 12 Baker St ")), "Delivery: 12 Baker St");
  // A link is recognised whatever its case, and a fixed phrase stands in for it on the receipt.
  EXPECT_EQ(webOrderType(QStringLiteral("DELIVERY_ADDRESS:HTTPS://maps/x")), "Delivery: Check Google Map Link");

  QList<OrderModel> today;
  // ZT-0 to ZT-5 are one minute apart, from 13:35 to 13:40, so ZT-2 is the third of the day.
  for (int i = 0; i < 6; ++i) today << order(QStringLiteral("ZT-%1").arg(i), kNow.addSecs(-3600 + i * 60));
  // The cancelled order and the one from the day before are there to be left out. Counting either
  // would turn the 07 below into 08.
  today << order(QStringLiteral("ZT-C"), kNow.addSecs(-60), QStringLiteral("CANCELLED"));
  today << order(QStringLiteral("ZT-Y"), kNow.addDays(-1));
  // Not yet stored: today's six live orders + 1, with two digits.
  EXPECT_EQ(webDayToken(today, QStringLiteral("ZT-NEW"), kNow), "07");
  EXPECT_EQ(webDayToken(today, QStringLiteral("ZT-2"), kNow), "03");
  // A stored token is printed as it stands, ahead of any counting.
  today[2].tokenNumber = QStringLiteral("118");
  EXPECT_EQ(webDayToken(today, QStringLiteral("ZT-2"), kNow), "118");
  // A stored bill whose time cannot be read counts as today's.
  QList<OrderModel> broken = today;
  // The six live orders give it 07. The 118 stored on ZT-2 does not push the count up to 119.
  broken << order(QStringLiteral("ZT-BAD"), QDateTime());
  EXPECT_EQ(webDayToken(broken, QStringLiteral("ZT-BAD"), kNow), "07");
}

// ---- Tax summary --------------------------------------------------------------

QStringList gstTable(const QList<CartItem>& items, const QString& taxSettings, const QString& tmpl, int width = 42,
                     bool showDecimal = true) {
  // The printer appends to the list it is given. Starting from an empty one makes the result the
  // block alone, so the tests can address its lines by index.
  QStringList out;
  printWebGstTable(out, QStringLiteral("GST Summary"), webTaxRates(items), width, taxSettings, tmpl, showDecimal);
  return out;
}

// The "advance" template prints a title, a header, one row for each rate and a closing total, with
// dashed rules between them. It is compared as a whole, so the order of the lines counts too.
TEST(WebReceiptTaxSummary, TableForm) {
  const QString dash(42, QLatin1Char('-'));
  const QString header = QStringLiteral("Rate       Taxable        CGST        SGST");
  struct Case {
    const char* name;
    QList<CartItem> items;
    QStringList rows;
    const char* total;
    // Tax the prices hold is named in the total row, since the subtotal holds it.
    const char* label = "Total GST";
  };
  // 90 plus the modifier's 10 gives the 100 that is taxed.
  CartItem modifier = line("Tea", 90, 1, 18);
  modifier.modifierPrice = 10;
  // The flag says exclusive and the tag in the notes says inclusive; the tag is enough to have 105
  // read as 100 plus 5 of tax.
  CartItem tagged = line("Jar", 105, 1, 5, false);
  tagged.internalNotes = QStringLiteral("[inclusive:true]");
  // Exclusive tax is added to the price: 18 % of 2 × 50 is 18, in halves of 9. Inclusive tax is
  // taken out of it: 105 / 1.05 = 100, which leaves 5. For 0.20 at 5 % the tax is 0.01 and each
  // half 0.005, which rounds up to 0.01. In the last case 40 + 60 at 2.5 % gives 2.50 and 100 at
  // 12 % gives 12.00, together 14.50.
  const Case cases[] = {
      {"18% exclusive of 100", {line("A", 50, 2, 18)}, {"18%         100.00        9.00        9.00"}, "18.00"},
      {"modifier price counts", {modifier}, {"18%         100.00        9.00        9.00"}, "18.00"},
      {"5% inclusive of 105", {line("A", 105, 1, 5, true)}, {"5%          100.00        2.50        2.50"}, "5.00",
       "Total GST (5.00 incl.)"},
      {"inclusive by tag", {tagged}, {"5%          100.00        2.50        2.50"}, "5.00", "Total GST (5.00 incl.)"},
      // Halves rounded on their own, the total once: 0.01 of tax gives 0.01 twice.
      {"0.01 of tax", {line("A", 0.2, 1, 5)}, {"5%            0.20        0.01        0.01"}, "0.01"},
      {"rates ascending, 2.5 with a decimal, lines of a rate summed, zero rate skipped",
       {line("A", 100, 1, 12), line("B", 40, 1, 2.5), line("C", 60, 1, 2.5), line("D", 500, 1, 0)},
       {"2.5%        100.00        1.25        1.25", "12%         100.00        6.00        6.00"},
       "14.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The title has 11 characters, so centring it in 42 puts (42 - 11) / 2 = 15 spaces before it.
    QStringList expected{QStringLiteral("               GST Summary"), dash, header, dash};
    expected += c.rows;
    const QString label = QString::fromLatin1(c.label);
    // The gap is whatever brings label and total to 42: "Total GST" and "18.00" leave 28 spaces.
    expected << dash << label + QString(42 - label.size() - QString::fromLatin1(c.total).size(), QLatin1Char(' ')) +
                            QString::fromLatin1(c.total)
             << dash;
    EXPECT_EQ(gstTable(c.items, QStringLiteral("GST"), QStringLiteral("advance")), expected);
  }
  // IGST still shows halves in the table form, and showDecimal off does not change it.
  EXPECT_EQ(gstTable({line("A", 100, 1, 18)}, QStringLiteral("IGST"), QStringLiteral("advance"), 42, false)[4],
            "18%         100.00        9.00        9.00");
  // Without a taxed line the block vanishes altogether, title and rules included.
  EXPECT_TRUE(gstTable({}, QStringLiteral("GST"), QStringLiteral("advance")).isEmpty());
}

// The "simple" template lists the tax amounts under the header, in rows that depend on the tax
// mode: two halves for each rate when the mode names CGST and SGST, otherwise one row for each
// rate. Here 5 % of 200 is 10 and 18 % of 100 is 18, and the lower rate comes first although its
// item comes second.
TEST(WebReceiptTaxSummary, SimpleFormRowsByTaxMode) {
  const QList<CartItem> items{line("A", 100, 1, 18), line("B", 200, 1, 5)};
  struct Case {
    const char* taxSettings;
    bool showDecimal;
    QStringList rows;
  };
  // A half row shows half the rate with half the tax, so 18 % becomes two rows of 9 % with 9.00.
  // Unlike in the table form, showDecimal does count here and turns 5.00 into 5. A mode that is
  // not known, such as VAT, prints as GST.
  const Case cases[] = {
      {"CGST & SGST", true,
       {"CGST @2.5%                            5.00", "SGST @2.5%                            5.00", "CGST @9%                              9.00",
        "SGST @9%                              9.00"}},
      // The mode is read in capitals.
      {"gst (cgst & sgst)", false,
       {"CGST @2.5%                               5", "SGST @2.5%                               5", "CGST @9%                                 9",
        "SGST @9%                                 9"}},
      {"IGST", true, {"IGST @5%                             10.00", "IGST @18%                            18.00"}},
      {"GST", true, {"GST @5%                              10.00", "GST @18%                             18.00"}},
      {"VAT", true, {"GST @5%                              10.00", "GST @18%                             18.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taxSettings);
    const QStringList out = gstTable(items, QString::fromLatin1(c.taxSettings), QStringLiteral("simple"), 42, c.showDecimal);
    // The first four lines are title, rule, header and rule. The size is asserted first, so that a
    // failure prints the whole block before the rows are compared.
    ASSERT_EQ(out.size(), 4 + c.rows.size()) << out.join('\n').toStdString();
    EXPECT_EQ(out.mid(4), c.rows);  // no total and no closing line
  }
  // Narrow paper: the header follows the column rule (5, 7, 7, 7 at 26).
  EXPECT_EQ(gstTable(items, QStringLiteral("GST"), QStringLiteral("simple"), 26)[2], "Rate Taxable   CGST   SGST");
  // Of the two columns gained over 26, one goes before "Taxable" and one before "SGST".
  EXPECT_EQ(gstTable(items, QStringLiteral("GST"), QStringLiteral("simple"), 28)[2], "Rate  Taxable   CGST    SGST");
}

// ---- Whole texts --------------------------------------------------------------

TEST(WebReceiptText, SimpleGstBill) {
  // 2 × 100 at 5 % on top gives 210. The same input is then reused with one switch changed at a
  // time.
  WebReceiptInput in = baseInput();
  in.receipt.showDecimal = true;
  in.enableGst = true;
  in.taxSettings = QStringLiteral("GST (Customized)");  // tax by each line's rate
  in.bill.items = {line("Veg Puff", 100, 2, 5)};
  in.bill.subtotal = 200;
  in.currentGrandTotal = 210;
  EXPECT_TRUE(sameText(loadTextFixture("simple-gst-42.txt"), buildWebThermalReceipt(in)));

  // Without the summary switch the block is gone; with GST off it still
  // shows (the switch, not the business setting, decides).
  in.device.webShowGstSummary = false;
  EXPECT_FALSE(buildWebThermalReceipt(in).contains("GST Summary"));
  in.device.webShowGstSummary = true;
  in.enableGst = false;
  const QString off = buildWebThermalReceipt(in);
  EXPECT_TRUE(off.contains("GST Summary"));
  // The row follows the 16, 6, 8 and 12 columns: the name padded to 16, the quantity centred in 6,
  // price and amount set to the right. The unit price reads 100 although decimals are on; only the
  // amount shows them.
  EXPECT_TRUE(off.contains("Veg Puff          2        100      200.00"));
}

// A table bill reopened from the bills is stored under "Dine-in" (a walk-in
// under "Walk-in Customer"): the text printed for it names nobody, as the
// paper of the sale did not.
TEST(WebReceiptText, APlaceholderNamePrintsAsNobody) {
  WebReceiptInput in = baseInput();
  in.bill.items = {line("Veg Puff", 100, 2)};
  in.bill.subtotal = in.currentGrandTotal = 200;
  // The text with no name at all is the yardstick. Each placeholder must give exactly the same
  // text, not merely one without that word.
  in.bill.customerName.reset();
  const QString sale = buildWebThermalReceipt(in);
  for (const char* placeholder : {"Dine-in", "Walk-in Customer", "Walk-in"}) {
    SCOPED_TRACE(placeholder);
    in.bill.customerName = QString::fromLatin1(placeholder);
    EXPECT_EQ(buildWebThermalReceipt(in), sale);
  }
  // The counter-check: a real name does print, so the equality above cannot come from names being
  // left out altogether.
  in.bill.customerName = QStringLiteral("Asha");
  EXPECT_TRUE(buildWebThermalReceipt(in).contains(QStringLiteral("Name: Asha")));
}

// The design charge belongs to the line and not to each piece: 2 × 500 + 150 = 1150. Charged for
// each cake it would come to 1300.
TEST(WebReceiptText, ADesignChargeOnTwoCakesShowsOnce) {
  WebReceiptInput in = baseInput();
  in.receipt.showDecimal = true;
  CartItem cake = line("Truffle Cake", 500, 2);
  cake.designingCharge = 150;
  in.bill.items = {cake};
  in.bill.subtotal = 1150;
  in.currentGrandTotal = 1150;
  const QString text = buildWebThermalReceipt(in);
  // Stays empty when no such row is printed, which fails the comparison below. Collapsing the
  // spaces leaves the column positions out of this check.
  QString row;
  for (const QString& l : text.split(QLatin1Char('\n')))
    if (l.startsWith(QStringLiteral("Design Charge"))) row = l;
  EXPECT_EQ(row.simplified(), QStringLiteral("Design Charge 1 150 150.00"));
}

// Brings many optional parts together on 28 columns: wrapped names, writing, design charge, note,
// pick-up time, table, party hall, discount and advance.
TEST(WebReceiptText, AdvanceBillOnNarrowPaper) {
  WebReceiptInput in = baseInput();
  in.device.webPaperWidth = QStringLiteral("58mm");
  // The profile's name and phone differ from those in the receipt settings, so the fixture tells
  // which of them was printed.
  in.receipt.businessName = QStringLiteral("No Shop Selected");
  in.receipt.showPhone = false;
  in.receipt.showCashier = true;
  in.receipt.showLoyaltyPoints = true;
  // Holds a line of spaces only, a padded line and a newline at the end, so the fixture also
  // settles how a note is split and trimmed.
  in.receipt.thankYouNote = QStringLiteral("Thanks!\n   \n  Come again  \n");
  in.profileName = QStringLiteral("Crumb Corner");
  in.profilePhone = QStringLiteral("9123456780");
  in.dateFormat = QStringLiteral("dd/MM/yyyy");
  in.is24HourFormat = false;
  // Zero is a known balance; unknown points are given as -1 in a later test.
  in.loyaltyPoints = 0;
  in.bill.customerName = QStringLiteral("Walk-in Customer");
  in.bill.customerPhone.reset();
  in.bill.specialInstructions = QStringLiteral("TABLE: 4");
  in.bill.partyHallText = QStringLiteral("Party Hall : Ruby Hall, 6 PM");
  CartItem cake = line("Chocolate Truffle Cake", 500, 1);
  cake.customText = QStringLiteral("Happy Birthday");
  cake.designingCharge = 50;
  cake.note = QStringLiteral("Less sugar");
  cake.pickupDate = QDateTime(QDate(2026, 12, 15), QTime(0, 0));
  cake.pickupTime = QStringLiteral("6:00 PM");
  in.bill.items = {line("Veg Puff", 25, 3), cake, line("Almond Cookies", 120, 2)};
  // 3 × 25 + 500 + 50 + 2 × 120 = 865. Less the discount of 15 that is 850, and the advance of 300
  // leaves 550 to pay.
  in.bill.subtotal = 865;  // the goods and the design charge, as the cart counts them
  in.bill.discount = 15;
  in.bill.grandTotal = 850;
  in.bill.advancePaid = 300;
  in.currentGrandTotal = 850;
  // None of the six is the bill's own ZT-0042, the case in which webDayToken answers with the
  // count plus one.
  for (int i = 0; i < 6; ++i) in.orders << order(QStringLiteral("ZT-%1").arg(i), kNow.addSecs(-600 * (i + 1)));
  EXPECT_TRUE(sameText(loadTextFixture("advance-58.txt"), buildWebThermalReceipt(in)));
}

// A credit bill with an older due, no shop name or phone, and names that hold markup characters.
// The fixture is compared in its escaped form, the rows afterwards as a reader sees them.
TEST(WebReceiptText, CreditBillWithPreviousDueAndMarkup) {
  WebReceiptInput in = baseInput();
  in.receipt.businessName.clear();
  in.receipt.phoneNumber.clear();
  in.receipt.showDecimal = true;
  in.receipt.orderBy = QStringLiteral("bill");
  in.receipt.showCustomerSign = false;
  in.receipt.showCashier = true;
  in.receipt.thankYouNote.clear();
  in.receipt.showPoweredByTallimor = false;
  in.receipt.showInstagram = true;
  in.receipt.instagramUsername = QStringLiteral("sweetcrumbs");
  in.receipt.showFacebook = true;
  in.receipt.facebookPage = QStringLiteral("SweetCrumbsPune");
  in.receipt.taxReceiptTemplate = QStringLiteral("advance");
  in.bill.customerName = QStringLiteral("Ravi & Sons <VIP>");
  in.bill.customerPhone = QStringLiteral("9000000001");
  in.bill.paymentMode = QStringLiteral("Credit");
  // At 17 characters the name is one too long for the 16 of the item column, so "<XL>" wraps onto
  // its own line.
  in.bill.items = {line("Fish & Chips <XL>", 150, 2)};
  in.bill.subtotal = 300;
  in.bill.grandTotal = 300;
  in.currentGrandTotal = 300;
  // The bill itself is among the stored orders here, as when it is printed again after the sale.
  in.orders = {order(QStringLiteral("ZT-0041"), kNow.addSecs(-3600)), order(QStringLiteral("ZT-0042"), kNow.addSecs(-300))};
  in.credit.previousCreditDue = 450.5;
  in.credit.previousCreditDate = QDateTime(QDate(2026, 12, 10), QTime(18, 5));
  in.credit.currentCredit = 300;
  in.credit.isCurrentCredit = true;
  const QString text = buildWebThermalReceipt(in);
  EXPECT_TRUE(sameText(loadTextFixture("credit-42.txt"), text));

  // Read as HTML, every line but the marked ones is back to 42 columns.
  QTextDocument doc;
  // Wrapping and padding must count the characters as typed: "&amp;" is five characters in the
  // text but takes one column on paper. The pre element keeps the runs of spaces that form the
  // columns.
  doc.setHtml(QStringLiteral("<pre>") + text + QStringLiteral("</pre>"));
  const QStringList shown = doc.toPlainText().split(QLatin1Char('\n'));
  EXPECT_TRUE(shown.contains(QStringLiteral("Fish & Chips      2        150      300.00"))) << doc.toPlainText().toStdString();
  // The continuation line is padded to the item column: 4 characters and 12 spaces.
  EXPECT_TRUE(shown.contains(QStringLiteral("<XL>            ")));
}

// The receipt for the rest of an earlier bill: 1000 less the 400 already paid is 600, the price of
// its only line and the cash received. The tags mark the kind of receipt and carry the date of the
// first bill.
TEST(WebReceiptText, BalanceReceipt) {
  WebReceiptInput in = baseInput();
  in.bill.isBalanceReceipt = true;
  CartItem balance = line("Invoice ZT-0040", 600, 1, 5);
  balance.category = QStringLiteral("Balance");
  balance.customText = QStringLiteral("Happy Anniversary");
  in.bill.items = {balance};
  in.bill.grandTotal = 1000;
  in.bill.advancePaid = 400;
  in.bill.cashReceived = 600;
  in.bill.specialInstructions = QStringLiteral("BALANCE_DUE_RECEIPT|ORIG_DATE:2026-12-01T10:15:00");
  in.currentGrandTotal = 1000;
  EXPECT_TRUE(sameText(loadTextFixture("balance-42.txt"), buildWebThermalReceipt(in)));
}

// The rows between a receipt's goods and its grand total, each as a person
// reads it ("GST (18%) 212.40"), rules left out.
QStringList rowsUnderTheGoods(const QStringList& lines, const QString& goods, const QString& total) {
  // Collects rows from the one after the goods line up to the total or a rule of "=". Blank lines
  // and dashed rules are skipped, and padding is collapsed so that receipts with different columns
  // compare equal. If the goods line is not found the result is empty.
  QStringList rows;
  bool inside = false;
  for (const QString& raw : lines) {
    const QString t = raw.simplified();
    // Tested before the end condition, so a line that starts with the goods text opens the section
    // and is not collected itself.
    if (t.startsWith(goods)) {
      inside = true;
    } else if (inside && (t.contains(total, Qt::CaseInsensitive) || t.contains(QRegularExpression(QStringLiteral("^=+$"))))) {
      break;
    } else if (inside && !t.isEmpty() && !t.contains(QRegularExpression(QStringLiteral("^-+$")))) {
      rows << t;
    }
  }
  return rows;
}

// The text receipt shares the paper's rows under the goods, in the paper's
// order, the instant offer given on the receipt last.
TEST(WebReceiptText, RowsUnderTheGoodsAreThePapersRows) {
  struct Case {
    const char* what;
    QString taxSettings;
    QString tags;
    double total;
    QStringList rows;
  };
  // 1180 of goods, 10 % off (118), 18 % tax on the goods (212.40): 1274.40;
  // then 7 % off on the receipt (89.21): 1185.19.
  const Case cases[] = {
      {"offer and tax", "GST (18%)", "", 1274.40, {"Festive 10% -118.00", "GST (18%) 212.40"}},
      {"an instant offer too", "GST (18%)", "INSTANT_OFFER:89.21|PERCENT:7", 1185.19,
       {"Festive 10% -118.00", "GST (18%) 212.40", "Instant Offer (7%) -89.21"}},
      {"halves and an instant offer", "CGST & SGST (18%)", "TABLE:T4|INSTANT_OFFER:89.21|PERCENT:7", 1185.19,
       {"Festive 10% -118.00", "CGST (9%) 106.20", "SGST (9%) 106.20", "Instant Offer (7%) -89.21"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty string in the table means no special instructions at all, not an empty text.
    const std::optional<QString> tags = c.tags.isEmpty() ? std::nullopt : std::optional<QString>(c.tags);
    WebReceiptInput web = baseInput();
    web.receipt.showDecimal = true;
    web.enableGst = true;
    web.taxSettings = c.taxSettings;
    web.bill.items = {line("Black Forest Cake", 590, 2)};
    web.bill.subtotal = 1180;
    web.bill.discount = 118;
    web.bill.offerName = QStringLiteral("Festive 10%");
    // The tax is given as an amount, as with a stored bill. It must agree with the rate named in
    // the tax settings: 18 % of 1180 is 212.40.
    web.bill.gst = 212.40;
    web.bill.specialInstructions = tags;
    web.currentGrandTotal = c.total;

    // The paper input repeats the same figures under its own field names. A change to the bill
    // above has to be made here too, or the two receipts describe different sales.
    ReceiptInput paper;
    paper.paperWidth = QStringLiteral("80mm");
    paper.now = kNow;
    paper.receipt = web.receipt;
    paper.orderNumber = web.bill.orderNumber;
    ReceiptLine cake;
    cake.item = web.bill.items.first();
    paper.lines = {cake};
    paper.enableGst = true;
    paper.taxSettings = c.taxSettings;
    paper.subtotal = 1180;
    paper.discount = 118;
    paper.discountName = web.bill.offerName;
    paper.gst = 212.40;
    paper.grandTotal = c.total;
    paper.specialInstructions = paper.currentSpecialInstructions = tags;

    // The paper's section opens at its quantity line and the text's at its subtotal, the last line
    // of the goods on each.
    const QStringList printed =
        rowsUnderTheGoods(test::printedTexts(renderScreenReceipt(paper)), QStringLiteral("Total Qty:"), QStringLiteral("Grand Total"));
    const QString text = buildWebThermalReceipt(web);
    // Both are held against the same written rows and not against each other, so a failure tells
    // which of the two receipts moved.
    EXPECT_EQ(printed, c.rows);
    EXPECT_EQ(rowsUnderTheGoods(text.split(QLatin1Char('\n')), QStringLiteral("Subtotal"), QStringLiteral("Grand Total")), c.rows)
        << text.toStdString();
  }
}

// On a bill that is not on credit, an older due is printed beneath the grand total and not added
// to it: the total stays 50 and does not become 170.
TEST(WebReceiptText, OtherwiseTotalsShowAPreviousDueAfterTheGrandTotal) {
  WebReceiptInput in = baseInput();
  in.bill.items = {line("Veg Puff", 25, 2)};
  in.currentGrandTotal = 50;
  in.credit.previousCreditDue = 120;
  const QString text = buildWebThermalReceipt(in);
  const QString dash(42, QLatin1Char('-'));
  // The brackets are empty because no date is given for the older due. The span closes right after
  // the last figure, so the mark adds nothing to the visible width.
  EXPECT_TRUE(text.contains(QStringLiteral("GRAND TOTAL                             50</span>\n") + QString(42, QLatin1Char('=')) +
                            QStringLiteral("\nCredit Due ()                          120\n") + dash))
      << text.toStdString();
  // No loyalty line while the setting is off, and none for unknown points.
  EXPECT_FALSE(text.contains("Loyalty"));
  in.receipt.showLoyaltyPoints = true;
  in.loyaltyPoints = -1;
  EXPECT_FALSE(buildWebThermalReceipt(in).contains("Loyalty"));
}

// ---- As a text-mode printer shows it ------------------------------------------

TEST(WebReceiptPlainText, DropsOnlyOurMarksAndKeepsTheColumns) {
  // Carries all the marks at once: an escaped name, a wrapped item, a note that looks like markup,
  // and a credit total in red.
  WebReceiptInput in = baseInput();
  in.bill.customerName = QStringLiteral("Ravi & Sons");
  in.bill.paymentMode = QStringLiteral("Credit");
  CartItem fish = line("Fish & Chips <XL>", 150, 2);
  // The tags and the entities were typed by a person and must come through unchanged. That takes a
  // single decoding pass: the typed "&lt;" is stored as "&amp;lt;", and a second pass would turn
  // it into "<".
  fish.note = QStringLiteral("<b>no salt</b> &lt;really&gt;");
  in.bill.items = {fish};
  in.bill.grandTotal = in.currentGrandTotal = 300;
  in.credit.currentCredit = 300;
  in.credit.isCurrentCredit = true;
  const QString marked = buildWebThermalReceipt(in);
  // Makes sure the text has something to strip; without marks the checks below would pass for the
  // wrong reason.
  ASSERT_TRUE(marked.contains("<b>") && marked.contains("color: red;") && marked.contains("&amp;"));
  const QString plain = webReceiptPlainText(marked);
  const QStringList lines = plain.split(QLatin1Char('\n'));

  // What a browser would show of our own text, and the bill's "<…>" as typed.
  QTextDocument doc;
  doc.setHtml(QStringLiteral("<pre>") + marked + QStringLiteral("</pre>"));
  EXPECT_TRUE(sameText(doc.toPlainText(), plain));
  EXPECT_TRUE(lines.contains(QStringLiteral("Note: <b>no salt</b> &lt;really&gt;"))) << plain.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("Fish & Chips      2        150         300")));
  EXPECT_TRUE(lines.contains(QStringLiteral("<XL>            ")));
  for (const char* mark : {"<span", "</span>", "&amp;"}) EXPECT_FALSE(plain.contains(QLatin1String(mark))) << mark;
  // Rows and rules are full width once the marks are gone, the bold and large ones too.
  const QString customer = QStringLiteral("Name: Ravi & Sons (Mob: 9812345678)");
  // The line has 35 characters, so it is indented by (42 - 35) / 2 = 3. Measured with "&amp;" it
  // would count 39 and get only 1.
  EXPECT_EQ(lines.indexOf(QString((42 - customer.size()) / 2, QLatin1Char(' ')) + customer), 3);
  // Anchored at both ends, so a leftover mark before or after the row makes the search return -1.
  const qsizetype due = lines.indexOf(QRegularExpression(QStringLiteral("^TOTAL CREDIT DUE +300$")));
  ASSERT_GE(due, 0) << plain.toStdString();
  EXPECT_EQ(lines[due].size(), 42);
  // Rows with text at both edges and dashed rules must end exactly at column 42, which shows that
  // nothing visible went with the marks.
  for (const QString& l : lines)
    if (l.startsWith(QLatin1String("Date:")) || l.startsWith(QLatin1String("Token No:")) || l.startsWith(QLatin1Char('-')))
      EXPECT_EQ(l.size(), 42) << l.toStdString();
}

}  // namespace
}  // namespace tallimor
