/*
 * Renders sample bills to ESC/POS bytes and checks the paper they would give, either byte for byte
 * against hand-written fixtures or line by line. Builder functions make the bills, most of them
 * starting from baseBill(), and the tests change single fields before calling
 * renderScreenReceipt() or renderQueuedReceipt(). The helpers printedTexts(), printedLines() and
 * rasterImages() turn the bytes back into lines and pictures. Sale times are fixed in the input,
 * so the expected dates do not depend on the day of the run. Many expectations compare whole lines
 * with their padding, so a change of a column width shows up in several tests at once.
 */
#include "features/receipts/logic/receipt_renderer.h"

#include "features/receipts/logic/esc_pos_encoder.h"

#include "support/escpos_notation.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

namespace tallimor {
namespace {

using test::loadEscPosFixture;
using test::printedLines;
using test::printedTexts;
using test::sameEscPos;

ReceiptLine line(const QString& name, double price, qint64 qty) {
  ReceiptLine l;
  l.item.name = name;
  l.item.price = price;
  l.item.quantity = qty;
  return l;
}

// A plain bill of the shop "Sweet Crumbs" at 14:35 on 14 Dec 2026, on a
// walk-in customer, without signature or powered-by lines.
ReceiptInput baseBill(const QString& paper) {
  ReceiptInput in;
  in.paperWidth = paper;
  // A fixed print time: the bills that set no sale time of their own are expected to show this one
  // as their date.
  in.now = QDateTime(QDate(2026, 12, 14), QTime(14, 35));
  in.is24HourFormat = true;
  in.receipt.businessName = QStringLiteral("Sweet Crumbs");
  in.receipt.showCustomerSign = false;
  in.receipt.showPoweredByTallimor = false;
  in.customerName = QStringLiteral("Walk-in Customer");
  in.orderNumber = QStringLiteral("ZT-0042");
  return in;
}

// The fullest bill here: table, pick-up, cake message, cash and a kitchen ticket. Many tests below
// start from it, so a changed value touches their expectations as well as the fixtures.
ReceiptInput cashBill(const QString& paper) {
  ReceiptInput in = baseBill(paper);
  in.receipt.phoneNumber = QStringLiteral("9876543210");
  in.receipt.address = QStringLiteral("12 Baker Street, Pune");
  in.receipt.showCustomerSign = true;
  in.receipt.showPoweredByTallimor = true;
  in.receipt.printKotWithReceipt = true;
  ReceiptLine puff = line(QStringLiteral("Veg Puff"), 25, 3);
  ReceiptLine cake = line(QStringLiteral("Chocolate Cake"), 500, 1);
  cake.item.customText = QStringLiteral("Happy Birthday");
  cake.item.pickupDate = QDateTime(QDate(2026, 12, 15), QTime(0, 0));
  cake.item.pickupTime = QStringLiteral("5:00 PM");
  in.lines = {puff, cake};
  in.customerName = QStringLiteral("Asha");
  in.customerPhone = QStringLiteral("9812345678");
  in.specialInstructions = QStringLiteral("TABLE:T4");
  in.paymentMode = QStringLiteral("Cash");
  in.cashReceived = 600;
  in.isCashEntered = true;
  // 3 puffs at 25 and one cake at 500 make 575, so 25 of the 600 received goes back. The totals
  // are handed over as they are here and have to be kept in step with the lines by hand.
  in.grandTotal = 575;
  in.subtotal = 575;
  return in;
}

// A bill paid in part: 300 of 800 is paid, which leaves 500, the amount balanceReceipt() then
// collects.
ReceiptInput advanceBill(const QString& paper) {
  ReceiptInput in = baseBill(paper);
  in.orderNumber = QStringLiteral("ZT-0050");
  in.lines = {line(QStringLiteral("Black Forest Cake"), 800, 1)};
  in.grandTotal = 800;
  in.advancePaid = 300;
  return in;
}

ReceiptInput balanceReceipt(const QString& paper) {
  ReceiptInput in = baseBill(paper);
  in.orderNumber = QStringLiteral("ZT-0051");
  in.isBalanceReceipt = true;
  // The only line is the earlier invoice itself, at what was still owed: 800 - 300 = 500. The
  // grand total and the advance remain those of the original sale.
  in.lines = {line(QStringLiteral("Invoice ZT-0050"), 500, 1)};
  in.grandTotal = 800;
  in.advancePaid = 300;
  in.cashReceived = 500;
  in.isCashEntered = true;
  in.customerName = QStringLiteral("Asha");
  in.customerPhone = QStringLiteral("9812345678");
  // The facts of the original sale travel as tagged fields separated by bars. They agree with the
  // fields set above: advance 300, total 800 and the same phone number.
  in.specialInstructions = QStringLiteral(
      "BALANCE_DUE_RECEIPT|ORIG_INV:ZT-0050|ORIG_ADV:300|ORIG_TOT:800|PHONE:9812345678|ORIG_DATE:2026-12-10T11:05:00");
  return in;
}

ReceiptInput creditBill(const QString& paper) {
  ReceiptInput in = baseBill(paper);
  in.orderNumber = QStringLiteral("ZT-0060");
  in.lines = {line(QStringLiteral("Veg Puff"), 25, 2), line(QStringLiteral("Paneer Roll"), 80, 5)};
  in.paymentMode = QStringLiteral("Credit");
  in.customerName = QStringLiteral("Ravi");
  in.customerPhone = QStringLiteral("9800011122");
  // 2 puffs at 25 and 5 rolls at 80 make 50 + 400 = 450.
  in.grandTotal = 450;
  CreditSettlementModel earlier;
  earlier.orderNumber = QStringLiteral("ZT-0031");
  earlier.customerName = QStringLiteral("Ravi");
  // The same ten digits as the bill's phone, here with country code and blanks, so the two numbers
  // are not equal as plain strings.
  earlier.customerPhone = QStringLiteral("+91 98000 11122");
  earlier.totalAmount = 1500;
  // 1500 less 300 leaves 1200 open from before this bill.
  earlier.settledAmount = 300;
  earlier.createdAt = QDateTime(QDate(2026, 12, 1), QTime(16, 7));
  // The summary is worked out from the bill's own name, number, mode, phone and total, so all of
  // these have to be set before this call.
  in.credit = getCustomerCreditSummary(in.customerName, in.orderNumber, in.paymentMode, in.customerPhone,
                                       in.grandTotal, {}, {earlier});
  return in;
}

ReceiptInput gstBill(const QString& paper, const QString& receiptTemplate) {
  ReceiptInput in = baseBill(paper);
  in.orderNumber = QStringLiteral("ZT-0070");
  in.enableGst = true;
  // Tax by each line's rate: the shop's tax type says so.
  in.taxSettings = QStringLiteral("CGST & SGST (Customized)");
  in.receipt.taxReceiptTemplate = receiptTemplate;
  ReceiptLine cake = line(QStringLiteral("Plum Cake"), 105, 1);
  cake.item.taxPercentage = 5;
  // Tax held in the price: of 105 at 5 %, 100 is goods and 5 is tax.
  cake.item.isTaxInclusive = true;
  ReceiptLine coffee = line(QStringLiteral("Cold Coffee"), 100, 2);
  coffee.item.taxPercentage = 18;
  // Tax on top of the price: 2 at 100 make 200, and 18 % of that adds 36.
  coffee.item.internalNotes = QStringLiteral("[exclusive:true]");
  coffee.item.isTaxInclusive = true;  // the note's tag wins
  in.lines = {coffee, cake};
  // 200 + 36 for the coffee and 105 for the cake, whose tax is inside already. The bill's whole
  // tax is 36 + 5 = 41.
  in.grandTotal = 341;
  return in;
}

struct FixtureCase {
  const char* fixture;
  // A function rather than finished bytes, so that each bill is rendered inside the loop, under
  // the trace that names its fixture.
  std::function<QByteArray()> render;
};

// Compares the complete byte stream, so a changed feed, alignment or size command fails here even
// when the words stay the same. The number in a fixture's name is its characters per line; 76.2 mm
// paper shares the 32 of 58 mm.
TEST(ReceiptRenderer, PrintsExactlyTheHandWrittenReceipts) {
  const QList<FixtureCase> cases = {
      {"cash-bill-48.escpos", [] { return renderScreenReceipt(cashBill("80mm")); }},
      {"cash-bill-32.escpos", [] { return renderScreenReceipt(cashBill("58mm")); }},
      {"advance-bill-48.escpos", [] { return renderScreenReceipt(advanceBill("80mm")); }},
      {"advance-bill-32.escpos", [] { return renderScreenReceipt(advanceBill("58mm")); }},
      {"balance-receipt-48.escpos", [] { return renderScreenReceipt(balanceReceipt("80mm")); }},
      {"balance-receipt-32.escpos", [] { return renderScreenReceipt(balanceReceipt("58mm")); }},
      {"credit-bill-48.escpos", [] { return renderScreenReceipt(creditBill("80mm")); }},
      {"credit-bill-32.escpos", [] { return renderScreenReceipt(creditBill("58mm")); }},
      {"gst-simple-48.escpos", [] { return renderScreenReceipt(gstBill("80mm", "simple")); }},
      {"gst-simple-32.escpos", [] { return renderScreenReceipt(gstBill("58mm", "simple")); }},
      {"gst-advance-48.escpos", [] { return renderScreenReceipt(gstBill("80mm", "advance")); }},
      {"gst-advance-32.escpos", [] { return renderScreenReceipt(gstBill("76.2mm", "advance")); }},
      {"queued-cash-bill-48.escpos", [] { return renderQueuedReceipt(cashBill("80mm")); }},
      {"queued-cash-bill-32.escpos", [] { return renderQueuedReceipt(cashBill("58mm")); }},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_TRUE(sameEscPos(loadEscPosFixture(QString::fromLatin1(c.fixture)), c.render()));
  }
}

// On 32 columns a value never splits: with the 12-hour clock and the cashier
// shown, the date keeps its time beside the order type, the bill number its
// label on a line of its own, and the totals of both tax kinds their words.
TEST(ReceiptRenderer, On32ColumnsLabelsDatesAndBillNumbersStayWhole) {
  ReceiptInput in = gstBill(QStringLiteral("58mm"), QStringLiteral("advance"));
  in.orderNumber = QStringLiteral("ZT-0042");
  in.is24HourFormat = false;
  in.receipt.showCashier = true;
  in.cashierName = QStringLiteral("Admin");
  const QStringList t = printedTexts(renderScreenReceipt(in));
  const QString all = t.join('\n');
  // The list's contains() matches a whole line, padding included. The date text has 22 characters,
  // padded to 26, and "Pickup" fills the last 6 of the 32.
  EXPECT_TRUE(t.contains(QStringLiteral("Date: 14-12-26 2:35 PM").leftJustified(26) + QStringLiteral("Pickup"))) << all.toStdString();
  const qsizetype cashier = t.indexOf(QStringLiteral("Cashier: Admin").leftJustified(32));
  ASSERT_GE(cashier, 0) << all.toStdString();
  // The bill number has to be on the very next line, pushed to the right edge with its label still
  // in front of it.
  EXPECT_EQ(t.value(cashier + 1), QStringLiteral("Bill No.: ZT-0042").rightJustified(32));
  EXPECT_TRUE(t.contains(QStringLiteral("Total GST (Inc + Exc)").leftJustified(27) + QStringLiteral("41.00"))) << all.toStdString();
  // 36 is the coffee's tax alone; the line above adds the 5 held in the cake's price.
  EXPECT_TRUE(t.contains(QStringLiteral("Total GST (Exclusive)").leftJustified(27) + QStringLiteral("36.00"))) << all.toStdString();
  // Half a line is 16 columns. A label or value split inside such a half would leave its tail as a
  // line of its own, right-aligned to 16, and none of these tails may exist.
  for (const char* fragment : {"PM", "ZT-0042", "Exc)", "(Exclusive)", "(Inclusive)", "Bill No.:"})
    EXPECT_FALSE(t.contains(QString::fromLatin1(fragment).rightJustified(16))) << fragment;
  for (const QString& l : t) EXPECT_LE(l.size(), 32) << l.toStdString();
}

// Lines of `bytes` that contain `needle`.
QList<test::PrintedLine> linesWith(const QByteArray& bytes, const QString& needle) {
  // Matches keep their printing order and the search is case-sensitive. Callers often take
  // value(0), which gives a default-made line when nothing matched, so the check fails instead of
  // reading past the end.
  QList<test::PrintedLine> out;
  for (const auto& l : printedLines(bytes))
    if (l.text.contains(needle)) out << l;
  return out;
}

// A table's bill is stored under "Dine-in" when nobody was named: its reprint
// is the paper of the sale, the placeholder naming nobody.
TEST(ReceiptRenderer, AReprintUnderAPlaceholderNamePrintsThePaperOfTheSale) {
  for (const QString& placeholder : {QStringLiteral("Dine-in"), QStringLiteral("Walk-in Customer")}) {
    SCOPED_TRACE(placeholder.toStdString());
    ReceiptInput sale = cashBill(QStringLiteral("58mm"));
    // The sale has no name at all, though its phone number stays. The reprint differs from it in
    // the name field only.
    sale.customerName.reset();
    ReceiptInput reprint = sale;
    reprint.customerName = placeholder;
    EXPECT_TRUE(sameEscPos(renderScreenReceipt(sale), renderScreenReceipt(reprint)));
    EXPECT_TRUE(sameEscPos(renderQueuedReceipt(sale), renderQueuedReceipt(reprint)));
    // Equal bytes alone would also pass if both papers carried the word, so its absence is checked
    // separately.
    EXPECT_TRUE(linesWith(renderScreenReceipt(reprint), placeholder).isEmpty());
  }
}

TEST(ReceiptRenderer, LayoutEdgeCases) {
  struct Case {
    const char* what;
    // Applied to a fresh cash bill on 80 mm paper, so a case states only what it changes and
    // cannot affect the next one.
    std::function<void(ReceiptInput&)> change;
    std::function<void(const QByteArray&)> check;
  };
  const QList<Case> cases = {
      {"76.2 mm paper prints 32 characters a line",
       [](ReceiptInput& in) { in.paperWidth = QStringLiteral("76.2mm"); },
       [](const QByteArray& b) {
         // Whole lines are compared, so a rule of 48 dashes does not count as one of 32.
         EXPECT_TRUE(printedTexts(b).contains(QString(32, QLatin1Char('-'))));
         EXPECT_FALSE(printedTexts(b).contains(QString(48, QLatin1Char('-'))));
       }},
      {"a 16-character shop name prints double width",
       [](ReceiptInput& in) { in.receipt.businessName = QStringLiteral("Sixteen Letters!"); },
       [](const QByteArray& b) { EXPECT_EQ(linesWith(b, QStringLiteral("SIXTEEN")).value(0).size, 0x11); }},
      {"a 17-character shop name prints normal width, double height",
       [](ReceiptInput& in) { in.receipt.businessName = QStringLiteral("Seventeen Letters"); },
       [](const QByteArray& b) { EXPECT_EQ(linesWith(b, QStringLiteral("SEVENTEEN")).value(0).size, 0x01); }},
      {"a long delivery address moves the order type onto its own right-aligned line",
       [](ReceiptInput& in) { in.specialInstructions = QStringLiteral("DELIVERY_ADDRESS:42 Long Garden Road"); },
       [](const QByteArray& b) {
         // The date text takes 20 characters and this one 29. Together they are 49, one more than
         // the line holds, even before a blank between them.
         const auto type = linesWith(b, QStringLiteral("Delivery: 42 Long Garden Road"));
         ASSERT_EQ(type.size(), 1);
         EXPECT_EQ(type[0].text, QStringLiteral("Delivery: 42 Long Garden Road"));
         // 2 is the right alignment of the ESC a command. The text therefore carries no padding of
         // its own.
         EXPECT_EQ(type[0].align, 2);
         EXPECT_EQ(linesWith(b, QStringLiteral("Date: ")).value(0).text, QStringLiteral("Date: 14-12-26 14:35"));
       }},
      {"a design charge on two cakes prints and counts once, as the cart charged it",
       [](ReceiptInput& in) {
         ReceiptLine cake = line(QStringLiteral("Truffle Cake"), 500, 2);
         // Charged once for the line, not per cake: 2 * 500 + 150 = 1150, where a charge on each
         // cake would make 1300.
         cake.item.designingCharge = 150;
         in.lines = {cake};
       },
       [](const QByteArray& b) {
         const QStringList t = printedTexts(b);
         // The columns of the 48-character table are 22 for the item, 6 for the quantity, 8 for
         // the price and 12 for the amount.
         EXPECT_TRUE(t.contains(QStringLiteral("Design Charge").leftJustified(22) + QStringLiteral("  1   ") +
                                QStringLiteral("150").rightJustified(8) + QStringLiteral("150").rightJustified(12)));
         // The charge has a quantity of 1 in its own row, yet the total still counts the 2 cakes
         // only.
         EXPECT_TRUE(t.contains(QStringLiteral(" Total Qty: 2").leftJustified(24) + QStringLiteral("Sub 1150").rightJustified(24)));
       }},
      {"a map link prints as a link word",
       [](ReceiptInput& in) { in.specialInstructions = QStringLiteral("DELIVERY_ADDRESS:https://maps.example/x"); },
       [](const QByteArray& b) { EXPECT_EQ(linesWith(b, QStringLiteral("Check Google Map Link")).size(), 1); }},
      {"without the rate the item column widens to 30",
       [](ReceiptInput& in) { in.receipt.showRate = false; },
       [](const QByteArray& b) {
         // The 8 columns of the price go to the item, 22 + 8 = 30, so quantity and amount keep
         // their places at the right edge.
         EXPECT_TRUE(printedTexts(b).contains(QStringLiteral("Item").leftJustified(30) + QStringLiteral(" Qty  ") +
                                              QStringLiteral("Amount").rightJustified(12)));
         EXPECT_TRUE(printedTexts(b).contains(QStringLiteral("Veg Puff").leftJustified(30) + QStringLiteral("  3   ") +
                                              QStringLiteral("75").rightJustified(12)));
       }},
      {"a word wider than the item column takes whole lines, cut only at the paper's edge",
       [](ReceiptInput& in) {
         // "Ultra " with 30 letters is 36 characters, too wide for the item column of 22 but
         // within the line of 48. The second word has 50 letters, so it leaves 2 for another line.
         in.lines = {line(QStringLiteral("Ultra ") + QString(30, QLatin1Char('W')), 10, 1),
                     line(QString(50, QLatin1Char('V')), 10, 1)};
       },
       [](const QByteArray& b) {
         const QStringList t = printedTexts(b);
         EXPECT_TRUE(t.contains(QStringLiteral("Ultra ") + QString(30, QLatin1Char('W'))));
         EXPECT_TRUE(t.contains(QString(48, QLatin1Char('V'))));
         EXPECT_TRUE(t.contains(QStringLiteral("VV")));
         // The figures follow on a line of their own.
         EXPECT_TRUE(t.contains((QStringLiteral("  1   ") + QStringLiteral("10").rightJustified(8) +
                                 QStringLiteral("10").rightJustified(12))
                                    .rightJustified(48)))
             << t.join('\n').toStdString();
       }},
      {"a 4,000-character word never runs past the paper",
       [](ReceiptInput& in) { in.lines = {line(QString(4000, QLatin1Char('x')), 10, 1)}; },
       [](const QByteArray& b) {
         const auto xs = linesWith(b, QStringLiteral("xxx"));
         EXPECT_EQ(xs.size(), 84);  // 4000 / 48, rounded up
         // 83 full lines hold 3984 letters, and the last line has the other 16. It is long enough
         // for the "xxx" searched for above, so it is counted too.
         for (const auto& l : xs) EXPECT_LE(l.text.size(), 48);
       }},
      {"only the cashier's signature ends at the right edge",
       [](ReceiptInput& in) {
         in.receipt.showCashier = true;
         in.receipt.showCustomerSign = false;
       },
       [](const QByteArray& b) {
         // 33 blanks and the 15 characters of the text fill the 48 columns.
         EXPECT_EQ(linesWith(b, QStringLiteral("Authorized Sign")).value(0).text,
                   QString(33, QLatin1Char(' ')) + QStringLiteral("Authorized Sign"));
       }},
      {"an empty thank-you note prints the default",
       [](ReceiptInput& in) { in.receipt.thankYouNote.clear(); },
       [](const QByteArray& b) { EXPECT_EQ(linesWith(b, QStringLiteral("Thank You , Visit Again.")).size(), 1); }},
      {"a Hindi customer name prints as a picture of its line, not question marks",
       [](ReceiptInput& in) { in.customerName = QString::fromUtf8("\u0930\u093E\u092E"); },
       [](const QByteArray& b) {
         // The whole line becomes the picture, its Latin label included, so "Name: " may not be
         // found as text either.
         EXPECT_TRUE(linesWith(b, QStringLiteral("Name: ")).isEmpty());
         EXPECT_TRUE(linesWith(b, QStringLiteral("?")).isEmpty());
         // One picture only: lines that can be printed as text remain text.
         EXPECT_EQ(test::rasterImages(b).size(), 1);
       }},
      {"control characters from the back end never reach the printer",
       [](ReceiptInput& in) {
         // The letters after the control characters would complete printer commands: ESC p pulses
         // the cash drawer, ESC t selects a code page and GS V cuts the paper. 0x9B stands for the
         // control range above 0x7F.
         in.customerName = QStringLiteral("Asha\x1bp\x00\x19\x7f") + QChar(0x9B) + QStringLiteral("K");
         in.receipt.thankYouNote = QStringLiteral("Bye\x1b") + QStringLiteral("t\x10");
         in.specialInstructions = QStringLiteral("TABLE:T\x1d") + QStringLiteral("V4");
       },
       [](const QByteArray& b) {
         EXPECT_FALSE(b.contains(QByteArray("\x1bp")));
         // This looks through the entire job, so the renderer may not send an ESC t of its own on
         // this bill either.
         EXPECT_FALSE(b.contains(QByteArray("\x1bt")));
         // The digit matters: the job ends with its own GS V 0, which a search for GS V alone
         // would find.
         EXPECT_FALSE(b.contains(QByteArray("\x1dV4")));
         // Only the control characters go; the "p" and the "K" around them stay in the name.
         EXPECT_EQ(linesWith(b, QStringLiteral("Name: ")).value(0).text, QStringLiteral("Name: AshapK (Mob: 9812345678)"));
       }},
      {"no shop name and no profile prints My Shop",
       [](ReceiptInput& in) { in.receipt.businessName = QStringLiteral("No Shop Selected"); },
       [](const QByteArray& b) { EXPECT_EQ(linesWith(b, QStringLiteral("MY SHOP")).size(), 1); }},
      {"an empty bill prints its header, table and totals",
       [](ReceiptInput& in) {
         in.lines.clear();
         in.receipt.printKotWithReceipt = false;
       },
       [](const QByteArray& b) {
         EXPECT_EQ(linesWith(b, QStringLiteral(" Total Qty: 0")).size(), 1);
         // Five line feeds move the last printed line past the cutter before the cut command ends
         // the job.
         EXPECT_TRUE(b.endsWith(QByteArray("\n\n\n\n\n\x1dV0")));
       }},
      {"a line without a name still prints its quantity and amount",
       [](ReceiptInput& in) { in.lines = {line(QString(), 40, 2)}; },
       [](const QByteArray& b) {
         // The item column is filled with 22 blanks, so the figures stay under their headings: 2
         // at 40 is 80.
         EXPECT_TRUE(printedTexts(b).contains(QString(22, QLatin1Char(' ')) + QStringLiteral("  2   ") +
                                              QStringLiteral("40").rightJustified(8) + QStringLiteral("80").rightJustified(12)));
       }},
      {"an unreadable logo gives way to the next, and none at all prints [ LOGO ]",
       [](ReceiptInput& in) {
         in.receipt.showLogo = true;
         // A null image is a source that could not be read. As it is the only source, the text
         // mark has to take its place.
         in.logoSources = {QImage()};
       },
       [](const QByteArray& b) { EXPECT_EQ(linesWith(b, QStringLiteral("[ LOGO ]")).size(), 1); }},
      {"garbage QR and reference images are left out, the print goes on",
       [](ReceiptInput& in) {
         in.receipt.showQrCode = true;
         // Two kinds of bad data: this text is not base64, while the reference image below decodes
         // well but to bytes that are no picture.
         in.receipt.qrCodeBase64 = QStringLiteral("not*base64!");
         in.lines[1].item.referenceImageBase64 = QStringLiteral("aGVsbG8=");  // "hello", not an image
       },
       [](const QByteArray& b) {
         EXPECT_TRUE(test::rasterImages(b).isEmpty());
         // This line comes from the receipt settings, not from the images, and shows that the rest
         // of the paper was still rendered.
         EXPECT_EQ(linesWith(b, QStringLiteral("Powered by Tallimor")).size(), 1);
       }},
      {"on 32 columns with decimals a big price keeps its paise, a blank between figures, every line in width",
       [](ReceiptInput& in) {
         in.paperWidth = QStringLiteral("58mm");
         in.receipt.showDecimal = true;
         // Two lines that strain different columns: the first has the widest price and amount, the
         // second the widest quantity, 100 at 20.00 making 2000.00.
         in.lines = {line(QStringLiteral("Wedding Cake 5"), 24999.50, 1), line(QStringLiteral("Masala Tea"), 20, 100)};
       },
       [](const QByteArray& b) {
         // Size 0x11 is double width, so such a line holds half as many characters, 16 in place of
         // 32.
         for (const auto& l : printedLines(b))
           if (!l.text.startsWith(QStringLiteral("[image")))
             EXPECT_LE(l.text.size(), l.size == 0x11 ? 16 : 32) << l.text.toStdString();
         const auto cake = linesWith(b, QStringLiteral("24999.50"));
         ASSERT_FALSE(cake.isEmpty());
         // Each figure has 8 characters and a blank before it. Price and amount therefore take 18
         // of the 32 columns, and 14 remain for the name and the quantity.
         EXPECT_TRUE(cake[0].text.endsWith(QStringLiteral(" 24999.50 24999.50"))) << cake[0].text.toStdString();
         // 25000 would be the price rounded to whole rupees.
         EXPECT_TRUE(linesWith(b, QStringLiteral("25000")).isEmpty());
         const auto tea = linesWith(b, QStringLiteral("2000.00"));
         ASSERT_FALSE(tea.isEmpty());
         EXPECT_TRUE(tea[0].text.contains(QStringLiteral(" 100 "))) << tea[0].text.toStdString();
         // The widened columns are the header's too: each figure ends where its heading does.
         const auto headers = linesWith(b, QStringLiteral("Amount"));
         // "Amount" may also occur in other rows, so the table's heading is told apart by its
         // beginning.
         const auto header = std::find_if(headers.cbegin(), headers.cend(),
                                          [](const auto& l) { return l.text.startsWith(QStringLiteral("Item ")); });
         ASSERT_NE(header, headers.cend());
         const QString h = header->text;
         // The column just after the first occurrence of a word. In the cake's row the same figure
         // stands twice, and the first one is the price.
         const auto endOf = [](const QString& text, const QString& word) { return text.indexOf(word) + word.size(); };
         EXPECT_EQ(endOf(h, QStringLiteral("Price")), endOf(cake[0].text, QStringLiteral(" 24999.50"))) << h.toStdString();
         // The leading blank keeps the search off longer figures: " 20.00" is not part of
         // "2000.00".
         EXPECT_EQ(endOf(h, QStringLiteral("Price")), endOf(tea[0].text, QStringLiteral(" 20.00"))) << h.toStdString();
         EXPECT_EQ(h.size(), 32);
         EXPECT_EQ(cake[0].text.size(), 32);
         EXPECT_EQ(tea[0].text.size(), 32);
         const qsizetype qty = tea[0].text.indexOf(QStringLiteral(" 100 "));
         // The heading has to lie within the five columns taken by " 100 ", though it need not
         // start where the number does.
         EXPECT_TRUE(h.indexOf(QStringLiteral("Qty")) >= qty && endOf(h, QStringLiteral("Qty")) <= qty + 5)
             << h.toStdString() << " / " << tea[0].text.toStdString();
       }},
      {"an offer mark on a line is not taken off the subtotal the cart charged",
       [](ReceiptInput& in) {
         in.receipt.showDecimal = true;
         ReceiptLine scanned = line(QStringLiteral("Gift Box"), 200, 1);
         // 10 % of 200 would be 20. The cart has already settled what the line costs, so the
         // subtotal must remain 200 and not become 180.
         scanned.item.itemOffer = 10;
         scanned.isCartLine = true;
         in.lines = {scanned};
         in.grandTotal = 200;
       },
       [](const QByteArray& b) {
         EXPECT_EQ(linesWith(b, QStringLiteral("Sub 200.00")).size(), 1);
         EXPECT_TRUE(linesWith(b, QStringLiteral("Sub 180")).isEmpty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiptInput in = cashBill(QStringLiteral("80mm"));
    in.receipt.printKotWithReceipt = false;  // the ticket repeats names; these cases look at the receipt
    c.change(in);
    c.check(renderScreenReceipt(in));
  }
}

// 5 % on 250.20 is 12.51: its halves print 6.25 and 6.26, never 6.25 twice
// under a total of 12.51.
// Whether any dot in columns [from, to) of the picture is black.
bool inkBetween(const QImage& img, int from, int to) {
  // The range is limited to the picture, so a span beyond an edge looks at fewer columns instead
  // of asking for pixels outside the image. A span that lies wholly outside gives false.
  for (int y = 0; y < img.height(); ++y)
    for (int x = std::max(from, 0); x < std::min(to, img.width()); ++x)
      if (qGray(img.pixel(x, y)) < 128) return true;
  return false;
}

TEST(ReceiptRenderer, NamesBeyondTheCodePagePrintAsPicturesOfTheirLineAndATabAsABlank) {
  const QString paneer = QString::fromUtf8("\u092A\u0928\u0940\u0930 \u091F\u093F\u0915\u094D\u0915\u093E");
  const QString chilli = QStringLiteral("Chilli ") + QString::fromUtf8("\U0001F336");
  for (const int cpl : {32, 48}) {
    SCOPED_TRACE(cpl);
    ReceiptInput in = cashBill(cpl == 32 ? QStringLiteral("58mm") : QStringLiteral("80mm"));
    in.lines = {line(paneer, 180, 1), line(chilli, 60, 2), line(QStringLiteral("Tea\tMasala"), 20, 1)};
    // 180 + 2 * 60 + 20 = 320.
    in.grandTotal = in.subtotal = 320;
    const QByteArray b = renderScreenReceipt(in);  // receipt and kitchen ticket

    // The paneer and the chilli on the receipt, then on the ticket.
    const QList<QImage> pictures = test::rasterImages(b);
    // Two names on two papers. The tea stays text, because its tab becomes a blank and every other
    // character is in the code page.
    ASSERT_EQ(pictures.size(), 4);
    for (const QImage& p : pictures) {
      // A character cell is 12 dots wide and 24 high, so a line of 32 makes a picture 384 dots
      // wide and one of 48 makes 576.
      EXPECT_EQ(p.width(), cpl * 12);
      EXPECT_EQ(p.height(), 24);
    }
    // The receipt's rows keep their figures at the right edge; the name is drawn at the left.
    for (int i : {0, 1}) {
      EXPECT_TRUE(inkBetween(pictures[i], 0, 5 * 12)) << "name of row " << i;
      // The amounts 180 and 120 have three digits and so fill the last three cells: on 32 columns
      // those are dots 348 to 383.
      EXPECT_TRUE(inkBetween(pictures[i], (cpl - 3) * 12, cpl * 12)) << "amount of row " << i;
    }
    // On the ticket the name follows the quantity.
    for (int i : {2, 3}) EXPECT_TRUE(inkBetween(pictures[i], cpl / 6 * 12, cpl / 6 * 12 + 5 * 12)) << "ticket " << i;

    // Once on the receipt and once on the ticket, where the quantity takes the first cpl / 6
    // cells: 5 on narrow paper, 8 on wide.
    EXPECT_EQ(linesWith(b, QStringLiteral("Tea Masala")).size(), 2);
    // Dropping the tab as a control character would run the two words together.
    EXPECT_TRUE(linesWith(b, QStringLiteral("TeaMasala")).isEmpty());
    EXPECT_TRUE(linesWith(b, QStringLiteral("?")).isEmpty());
    for (const auto& l : printedLines(b))
      if (!l.text.startsWith(QStringLiteral("[image")))
        EXPECT_LE(l.text.size(), l.size == 0x11 ? cpl / 2 : cpl) << l.text.toStdString();

    // The emoji is drawn, not dropped: ink in its cells after "Chilli ", on the receipt and the ticket.
    in.lines = {line(chilli, 60, 2)};
    const QList<QImage> chilliPictures = test::rasterImages(renderScreenReceipt(in));
    ASSERT_EQ(chilliPictures.size(), 2);
    // "Chilli " fills cells 0 to 6, so the emoji begins at cell 7. Two cells are searched, dots 84
    // to 107.
    EXPECT_TRUE(inkBetween(chilliPictures[0], 7 * 12, 9 * 12));
    // On the ticket the quantity comes first: with 32 columns the emoji starts at cell 5 + 7 = 12,
    // dot 144.
    EXPECT_TRUE(inkBetween(chilliPictures[1], (cpl / 6 + 7) * 12, (cpl / 6 + 9) * 12));
  }
}

// A word longer than the line (a cake message of emoji typed without a blank, a
// long Hindi word) is cut between whole characters: half an emoji, or a vowel
// sign away from its letter, draws as nothing or as a stray mark.
TEST(ReceiptRenderer, AWordLongerThanTheLineIsCutBetweenWholeCharacters) {
  // Two UTF-16 units. After the 5 letters of "Happy" a cut at 16 would fall inside the sixth
  // emoji, so the first line has to end at 15.
  const QString cake = QString::fromUtf8("\U0001F382");
  // Three emoji and two joiners make 8 units that show as one character. With "Hi" in front, a
  // width of 16 has room for one family only, as 2 + 8 + 8 is 18.
  const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  struct Case {
    const char* what;
    QString word;
  };
  const QList<Case> cases = {
      {"emoji after an odd number of letters", QStringLiteral("Happy") + cake.repeated(15)},
      {"emoji joined into one", QStringLiteral("Hi") + family.repeated(6)},
      {"Devanagari", QString::fromUtf8("\u0938\u094D\u0935\u093E\u0926\u093F\u0937\u094D\u091F").repeated(5)},
  };
  for (const Case& c : cases) {
    for (const int width : {16, 32, 48}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(width));
      const QStringList lines = wrapTextNative(c.word, width);
      // The pieces joined give the word again, so wrapping neither drops characters nor adds
      // hyphens.
      EXPECT_EQ(lines.join(QString()), c.word);
      // Boundaries are looked up in the uncut word, since a piece alone cannot tell whether its
      // end split a character.
      QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, c.word);
      qsizetype at = 0;
      for (const QString& l : lines) {
        EXPECT_LE(l.size(), width);
        // `at` is the place of the cut in the whole word, counted in the same UTF-16 units that
        // the finder uses.
        at += l.size();
        whole.setPosition(at);
        EXPECT_TRUE(whole.isAtBoundary()) << "cut inside a character at " << at;
      }
    }
  }
}

// A till whose printer is slow at pictures spells other scripts in Latin
// letters; what has no spelling (emoji) is still drawn, and Latin-1 text keeps
// its accents.
TEST(ReceiptRenderer, ATillSetToLatinLettersSpellsOtherScriptsAndDrawsOnlyWhatHasNoSpelling) {
  const QString paneer = QString::fromUtf8("\u092A\u0928\u0940\u0930 \u091F\u093F\u0915\u094D\u0915\u093E");
  for (const int cpl : {32, 48}) {
    SCOPED_TRACE(cpl);
    ReceiptInput in = cashBill(cpl == 32 ? QStringLiteral("58mm") : QStringLiteral("80mm"));
    // The switch under test. The same paneer name becomes two pictures in the test above, where it
    // is not set.
    in.latinLetters = true;
    in.customerName = QString::fromUtf8("\u0930\u0935\u093F");
    in.lines = {line(paneer, 180, 1), line(QString::fromUtf8("Caf\u00E9 Latte"), 60, 1)};
    in.grandTotal = in.subtotal = 240;
    const QByteArray b = renderScreenReceipt(in);  // receipt and kitchen ticket
    EXPECT_TRUE(test::rasterImages(b).isEmpty());
    // The spelling goes letter by letter and gives "panira", not the usual English "paneer". It is
    // expected on the receipt and on the ticket.
    EXPECT_EQ(linesWith(b, QStringLiteral("panira tikka")).size(), 2);
    EXPECT_FALSE(linesWith(b, QStringLiteral("ravi")).isEmpty());
    // The accent is in Latin-1, so the name is printed unchanged and not reduced to "Cafe".
    EXPECT_EQ(linesWith(b, QString::fromUtf8("Caf\u00E9 Latte")).size(), 2);
    EXPECT_TRUE(linesWith(b, QStringLiteral("?")).isEmpty());
    for (const auto& l : printedLines(b))
      EXPECT_LE(l.text.size(), l.size == 0x11 ? cpl / 2 : cpl) << l.text.toStdString();

    in.lines = {line(QStringLiteral("Chilli ") + QString::fromUtf8("\U0001F336"), 60, 1)};
    // One picture for the receipt and one for the ticket: the emoji has no spelling even with
    // Latin letters chosen.
    EXPECT_EQ(test::rasterImages(renderScreenReceipt(in)).size(), 2);
  }
}

TEST(ReceiptRenderer, TaxHalvesAddUpToTheTaxPrintedUnderThem) {
  for (const char* receiptTemplate : {"detailed", "simple"}) {
    SCOPED_TRACE(receiptTemplate);
    ReceiptInput in = gstBill(QStringLiteral("80mm"), QString::fromLatin1(receiptTemplate));
    ReceiptLine box = line(QStringLiteral("Dry Fruit Box"), 250.20, 1);
    box.item.taxPercentage = 5;
    // The tax comes on top of the price, so the total below is 250.20 + 12.51 = 262.71.
    box.item.internalNotes = QStringLiteral("[exclusive:true]");
    in.lines = {box};
    in.grandTotal = 262.71;
    const QStringList texts = printedTexts(renderScreenReceipt(in));
    // Searches inside the lines, unlike the list's own contains(), because the figures stand in
    // padded rows of different layouts.
    const auto has = [&](const QString& fragment) {
      return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(fragment); });
    };
    EXPECT_TRUE(has(QStringLiteral("6.25"))) << texts.join('\n').toStdString();
    EXPECT_TRUE(has(QStringLiteral("6.26"))) << texts.join('\n').toStdString();
    if (QLatin1String(receiptTemplate) == QLatin1String("detailed")) EXPECT_TRUE(has(QStringLiteral("12.51")));
  }
}

TEST(ReceiptRenderer, EstimatesKeepTheAdvanceTemplatesTaxRowButNoSummary) {
  ReceiptInput in = gstBill(QStringLiteral("80mm"), QStringLiteral("advance"));
  // The order number is all that changes against the bill of the "gst-advance-48" fixture, so its
  // EST part alone makes this an estimate.
  in.orderNumber = QStringLiteral("ZT-EST-0003");
  const QByteArray b = renderScreenReceipt(in);
  EXPECT_TRUE(linesWith(b, QStringLiteral("Summary")).isEmpty());
  // The 5 held in the prices is marked: Sub holds it already. With decimals
  // off the share is written as every other figure of the bill (41, not 41.00).
  EXPECT_EQ(linesWith(b, QStringLiteral("Total GST")).value(0).text,
            QStringLiteral("Total GST (5 incl.)").leftJustified(24) + QStringLiteral("41").rightJustified(24));
}

TEST(ReceiptRenderer, QueuedJobDiffersOnlyWhereItsDataDoes) {
  const ReceiptInput in = cashBill(QStringLiteral("80mm"));
  const QStringList screen = printedTexts(renderScreenReceipt(in));
  const QStringList queued = printedTexts(renderQueuedReceipt(in));
  // The shop header, up to the website.
  const qsizetype head = screen.indexOf(QString(48, QLatin1Char('-')));
  // A rule on the very first line would leave two empty headers, which compare equal and prove
  // nothing.
  ASSERT_GT(head, 0);
  EXPECT_EQ(queued.mid(0, head), screen.mid(0, head));
  // The item table.
  auto between = [](const QStringList& l, const QString& from, const QString& to) {
    const qsizetype a = l.indexOf(from);
    qsizetype z = a;
    while (z < l.size() && !l[z].startsWith(to)) ++z;
    // Both ends are included. If no line starts with `to`, the slice runs to the end of the list.
    return l.mid(a, z - a + 1);
  };
  // The list's indexOf() wants the expression to match the whole line, hence the ".*" after the
  // heading's first word.
  const qsizetype headerAt = screen.indexOf(QRegularExpression(QStringLiteral("Item .*")));
  ASSERT_GE(headerAt, 0);
  const QString header = screen.at(headerAt);
  EXPECT_EQ(between(queued, header, QStringLiteral(" Total Qty")), between(screen, header, QStringLiteral(" Total Qty")));
  // Everything from the pick-up line to the end of the kitchen ticket.
  const QString pickup = QStringLiteral("Pick-up: 15-12-26 at 5:00 PM");
  // Compares everything down to the last line, so a row added after the pick-up line in only one
  // of the two jobs fails here.
  EXPECT_EQ(queued.mid(queued.indexOf(pickup)), screen.mid(screen.indexOf(pickup)));
  // Where they differ: the queued job has no cash rows, the screen no title line.
  EXPECT_TRUE(screen.contains(QStringLiteral("Cash Received").leftJustified(24) + QStringLiteral("600").rightJustified(24)));
  // Joined into one text first, so that the words are found anywhere in a line, whatever the
  // padding.
  EXPECT_FALSE(queued.join(QLatin1Char('\n')).contains(QStringLiteral("Cash Received")));
  EXPECT_TRUE(queued.contains(QStringLiteral("Bill No. ZT-0042")));
}

TEST(ReceiptRenderer, QueuedItemRowsShowModifierAndOffer) {
  ReceiptInput in = baseBill(QStringLiteral("80mm"));
  ReceiptLine pizza = line(QStringLiteral("Pizza"), 100, 2);
  pizza.item.selectedModifier = QStringLiteral("Extra Cheese");
  pizza.item.modifierPrice = 30;
  pizza.item.itemOffer = 10;
  in.lines = {pizza};
  // The lines themselves come to 260 - 26 = 234. The odd figure shows that the subtotal is taken
  // from the input and not added up again.
  in.subtotal = 999;  // handed over, printed as it is
  const QStringList t = printedTexts(renderQueuedReceipt(in));
  // The modifier's price is part of the unit price: 100 + 30 = 130, and 260 for two.
  EXPECT_TRUE(t.contains(QStringLiteral("Pizza + Extra Cheese").leftJustified(22) + QStringLiteral("  2   ") +
                         QStringLiteral("130").rightJustified(8) + QStringLiteral("260").rightJustified(12)));
  // The modifier row wraps in the item column like every item text.
  EXPECT_TRUE(t.contains(QStringLiteral("    + Extra Cheese")));
  // "    + Extra Cheese" has 18 characters and the price with its blank 9 more. That is 27, over
  // the 22 of the item column, so the price moves to the next line.
  EXPECT_TRUE(t.contains(QStringLiteral("(Rs. 30)")));
  // 10 % of the 260 that includes the modifier, not of the bare 200.
  EXPECT_TRUE(t.contains(QStringLiteral("    - Offer (10%)").leftJustified(36) + QStringLiteral("-26").rightJustified(12)));
  EXPECT_TRUE(t.contains(QStringLiteral(" Total Qty: 2").leftJustified(24) + QStringLiteral("Sub 999").rightJustified(24)));
}

TEST(ReceiptRenderer, TokenComesFromTheDaysOrders) {
  // An order without a token has to get its number from its place in the day, while one with a
  // token keeps it.
  auto order = [](const QString& number, const QDateTime& at, const QString& status, std::optional<QString> token) {
    OrderModel o;
    o.orderNumber = number;
    o.createdAt = at;
    o.status = status;
    o.tokenNumber = std::move(token);
    return o;
  };
  const QDateTime now(QDate(2026, 12, 14), QTime(18, 0));
  // Newest first, so the place in this list is not the place in the day. The cancelled order lies
  // between the two that count.
  const QList<OrderModel> orders = {
      order("A-3", QDateTime(QDate(2026, 12, 14), QTime(12, 0)), "Completed", std::nullopt),
      order("A-2", QDateTime(QDate(2026, 12, 14), QTime(11, 0)), "cancelled", std::nullopt),
      order("A-1", QDateTime(QDate(2026, 12, 14), QTime(10, 0)), "Completed", QStringLiteral("7")),
      order("Y-1", QDateTime(QDate(2026, 12, 13), QTime(10, 0)), "Completed", std::nullopt),
  };
  EXPECT_EQ(receiptTokenNumber(orders, "A-1", now), 7);   // its own token
  EXPECT_EQ(receiptTokenNumber(orders, "A-3", now), 2);   // its place, the cancelled one not counted
  EXPECT_EQ(receiptTokenNumber(orders, "Y-1", now), 1);   // its own day
  // Two orders of 14 December count, A-1 and A-3. A number that is not in the list comes after
  // them.
  EXPECT_EQ(receiptTokenNumber(orders, "NEW", now), 3);   // today's count + 1
}

// The shop's tax type taxes the goods, not the lines: the paper shows the tax
// the bill was charged, with the discount, between the goods and the total.
TEST(ReceiptRenderer, TaxChargedByTheShopsRatePrintsBetweenGoodsAndTotal) {
  struct Case {
    const char* what;
    QString taxSettings;
    QString orderNumber;
    QStringList rows;  // label, then the figure, as printed
  };
  // 1180 of goods at 18 % = 212.40; 10 % off = 118.00 (its ".00" dropped, as
  // decimals are off); 1180 + 212.40 - 118 = 1274.40.
  // Halves of 212.40: 106.20 each.
  const Case cases[] = {
      {"one rate", "GST (18%)", "ZT-0090", {"Festive 10%", "-118", "GST (18%)", "212.40"}},
      {"halves", "CGST & SGST (18%)", "ZT-0090",
       {"Festive 10%", "-118", "CGST (9%)", "106.20", "SGST (9%)", "106.20"}},
      {"an estimate too", "GST (18%)", "ZT-EST004", {"Festive 10%", "-118", "GST (18%)", "212.40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiptInput in = baseBill(QStringLiteral("80mm"));
    in.orderNumber = c.orderNumber;
    in.enableGst = true;
    in.taxSettings = c.taxSettings;
    in.lines = {line(QStringLiteral("Black Forest Cake"), 590, 2)};
    // The line alone gives 590 * 2 = 1180. Discount, tax and total are handed over as the bill was
    // charged, and the item carries no tax rate.
    in.subtotal = 1180;
    in.discount = 118;
    in.discountName = QStringLiteral("Festive 10%");
    in.gst = 212.40;
    in.grandTotal = 1274.40;
    const QStringList texts = printedTexts(renderScreenReceipt(in));
    QStringList between;
    bool inside = false;
    // Collects the words between the "Total Qty" row and the next rule of equals signs, leaving
    // out the rules of dashes. The "Total Qty" row only opens the range and is not collected
    // itself.
    for (const QString& t : texts) {
      if (t.trimmed().startsWith(QStringLiteral("Total Qty:"))) inside = true;
      else if (t.startsWith(QStringLiteral("="))) inside = false;
      else if (inside && !t.startsWith(QStringLiteral("-"))) between << t.simplified().split(' ');
    }
    QStringList rows;
    // Joins words until a figure ends the row: "CGST", "(9%)", "106.20" become "CGST (9%)" and
    // "106.20". "10%" is not a figure for the pattern because of its percent sign, so "Festive
    // 10%" stays one label.
    for (qsizetype i = 0; i < between.size(); ++i) {
      // Labels of more than one word come back whole.
      if (!rows.isEmpty() && !rows.last().contains(QRegularExpression(QStringLiteral("^-?[\\d.]+$"))) &&
          !between[i].contains(QRegularExpression(QStringLiteral("^-?[\\d.]+$"))))
        rows.last() += QLatin1Char(' ') + between[i];
      else
        rows << between[i];
    }
    EXPECT_EQ(rows, c.rows) << texts.join('\n').toStdString();
    EXPECT_EQ(linesWith(renderScreenReceipt(in), QStringLiteral("Grand Total")).value(0).text.simplified(),
              QStringLiteral("Grand Total 1274.40"));
    EXPECT_TRUE(linesWith(renderScreenReceipt(in), QStringLiteral("Summary")).isEmpty()) << "no per-rate table";
  }
}

// A reprint shows when the bill was sold, not when it is printed; the
// cashier row follows its setting and names who served; a phone or address
// the receipt settings leave empty is the shop profile's.
TEST(ReceiptRenderer, SaleTimeCashierAndTheProfilesPhoneAndAddress) {
  ReceiptInput in = baseBill(QStringLiteral("80mm"));
  in.is24HourFormat = false;
  in.lines = {line(QStringLiteral("Veg Puff"), 25, 1)};
  in.grandTotal = 25;
  in.soldAt = QDateTime(QDate(2026, 12, 14), QTime(2, 2));
  // Six minutes after the sale, so each time can be told from the other on the paper.
  in.now = QDateTime(QDate(2026, 12, 14), QTime(2, 8));
  in.profilePhone = QStringLiteral("044 2345 6789");
  in.profileAddress = QStringLiteral("4 Mill Road, Pune");
  in.cashierName = QStringLiteral("Meena");
  struct Case {
    bool showCashier;
    QString cashierRowStart;
  };
  for (const Case& c : {Case{true, QStringLiteral("Cashier: Meena")}, Case{false, QString()}}) {
    SCOPED_TRACE(c.showCashier);
    in.receipt.showCashier = c.showCashier;
    const QStringList texts = printedTexts(renderScreenReceipt(in));
    const QString joined = texts.join('\n');
    EXPECT_TRUE(joined.contains(QStringLiteral("Date: 14-12-26 2:02 AM"))) << joined.toStdString();
    EXPECT_FALSE(joined.contains(QStringLiteral("2:08"))) << joined.toStdString();
    EXPECT_FALSE(joined.contains(QStringLiteral("Admin")));
    const QString row = linesWith(renderScreenReceipt(in), QStringLiteral("Bill No.")).value(0).text;
    // Without a cashier the bill number stands alone at the right, so its row has to begin with a
    // blank.
    EXPECT_TRUE(row.startsWith(c.cashierRowStart.isEmpty() ? QStringLiteral(" ") : c.cashierRowStart)) << row.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("044 2345 6789"))) << joined.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("4 Mill Road, Pune")));
  }
  // The settings' own phone wins over the profile's; unticked, neither prints.
  in.receipt.phoneNumber = QStringLiteral("98111 22233");
  EXPECT_TRUE(printedTexts(renderScreenReceipt(in)).contains(QStringLiteral("98111 22233")));
  in.receipt.showPhone = false;
  // "2345" occurs only in the profile's number. Finding it would mean that the hidden phone had
  // been replaced by the profile's.
  EXPECT_FALSE(printedTexts(renderScreenReceipt(in)).join('\n').contains(QStringLiteral("2345")));
}

TEST(ReceiptRenderer, EqualLinesKeepTheBillsOrder) {
  ReceiptInput in = baseBill(QStringLiteral("80mm"));
  // No reordering by name is expected here: Zeta stays ahead of Alpha, as on the bill. The cake
  // still moves up from third place to the front, so lines are grouped first and keep their order
  // within a group.
  in.receipt.orderBy = QStringLiteral("added");
  in.lines = {line("Zeta Bun", 1, 1), line("Alpha Bun", 1, 1), line("Rum Cake", 1, 1), line("Mid Bun", 1, 1)};
  QStringList names;
  for (const QString& t : printedTexts(renderScreenReceipt(in)))
    if (t.contains(QStringLiteral("Bun")) || t.contains(QStringLiteral("Cake"))) names << t.left(9).trimmed();
  EXPECT_EQ(names, (QStringList{"Rum Cake", "Zeta Bun", "Alpha Bun", "Mid Bun"}));
}

// A bill without a number (a queued estimate that has not got one yet) prints
// no title with nothing after it, on the receipt nor on the queued kitchen copy.
TEST(ReceiptRenderer, ABillWithoutANumberPrintsNoBareTitle) {
  // A number made only of blanks has to count as missing, the same as an empty one.
  for (const QString& number : {QString(), QStringLiteral("   ")}) {
    ReceiptInput in = cashBill(QStringLiteral("80mm"));
    in.orderNumber = number;
    const QString title = in.receipt.receiptTitle.trimmed();
    // An empty title would equal every blank line once trimmed, and the check below would then
    // fail for the wrong reason.
    ASSERT_FALSE(title.isEmpty());
    const std::pair<const char*, QByteArray> printed[] = {{"receipt", renderScreenReceipt(in)},
                                                          {"queued", renderQueuedReceipt(in)}};
    for (const auto& [kind, bytes] : printed) {
      SCOPED_TRACE(std::string(kind) + " with number '" + number.toStdString() + "'");
      for (const QString& t : printedTexts(bytes)) {
        const QString bare = t.trimmed();
        // Trimmed first, so a bare title is found whether it is centred, padded or followed by a
        // colon. The cash bill also prints a kitchen ticket, so those lines are covered too.
        EXPECT_FALSE(bare == title || bare == title + QLatin1Char(':')) << t.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace tallimor
