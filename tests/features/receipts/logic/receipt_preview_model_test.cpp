/*
 * Checks the on-screen receipt by building a ReceiptPreviewModel and comparing its flat list of
 * texts with the expected one. Bill supplies a valid cash bill that a test alters before build()
 * ties arguments, settings and context together and calls buildReceiptPreviewModel(). Smaller
 * tests look at the tag parsers, the optional sections and the pictures. The last one hands the
 * same inputs to ReceiptPreviewMemo, which must build again only when something shown could have
 * changed.
 */
#include "features/receipts/logic/receipt_preview_model.h"

#include "core/utils/image_processing.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// A fixed clock keeps the printed dates and the day's token numbers the same on every run.
const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 0));

// The rate defaults to 0, so a line is untaxed unless a case gives it a percentage.
CartItem line(const char* name, double price, qint64 qty, double rate = 0) {
  CartItem c;
  c.id = QString::fromLatin1(name);
  c.name = QString::fromLatin1(name);
  c.price = price;
  c.quantity = qty;
  c.taxPercentage = rate;
  return c;
}

OrderModel order(const char* number, const QDateTime& at, const char* mode = "Cash", double total = 530) {
  OrderModel o;
  o.orderNumber = QString::fromLatin1(number);
  o.createdAt = at;
  o.paymentMode = QString::fromLatin1(mode);
  o.total = total;
  return o;
}

// A cash bill for Asha: a cake and two breads, paid 600.
struct Bill {
  ReceiptArgs args;
  // build() stores a pointer to args in here, so the inputs are usable only while this Bill lives
  // and must not be carried over to a copy of it.
  ReceiptPreviewInputs in;

  Bill() {
    // Bread comes first here, yet kLines expects the cake first: the rows follow the receipt's
    // orderBy setting, not the order of the cart.
    args.items = {line("Bread", 40, 2), line("Black Forest Cake", 450, 1)};
    // 2 x 40 + 450 = 530, and the 600 paid leaves the change of 70 seen in the first case.
    args.subtotal = args.grandTotal = 530;
    args.cashReceived = 600;
    args.isCashEntered = true;
    args.customerName = QStringLiteral("Asha");
    args.customerPhone = QStringLiteral("98765 43210");
    args.orderNumber = QStringLiteral("ZT-0041");
    in.receipt.businessName = QStringLiteral("Cake Corner");
    in.receipt.showCustomerSign = false;
    // Two bills on the same day make ZT-0041 the second one, hence the token 02 that head()
    // expects by default.
    in.orders = {order("ZT-0040", QDateTime(QDate(2026, 3, 10), QTime(9, 0))),
                 order("ZT-0041", QDateTime(QDate(2026, 3, 10), QTime(12, 0)))};
    in.staffLoading = false;
    in.context.now = kNow;
    // This is a copy made once. A case that changes args.grandTotal has to set this value too,
    // because build() does not refresh it.
    in.context.currentGrandTotal = args.grandTotal;
  }

  ReceiptPreviewModel build() {
    // Set at build time and not in the constructor, so that the pointer and the two context values
    // below reflect what the test changed in between. Those two are overwritten on every call.
    in.args = &args;
    in.context.currentSpecialInstructions = args.specialInstructions;
    in.context.orderBy = in.receipt.orderBy;
    return buildReceiptPreviewModel(in);
  }
};

QStringList head(const QString& customer = QStringLiteral("Name: Asha (Mob: 98765 43210)"),
                 const QString& date = QStringLiteral("Date: 10-03-26 2:00 PM"), const QString& token = "02",
                 const QString& type = QStringLiteral("Pickup"), const QString& mode = QStringLiteral("Cash")) {
  QStringList out{"Cake Corner", "---"};
  // Without a customer the rule after the name goes as well, or two rules would follow each other.
  if (!customer.isEmpty()) out << customer << "---";
  // The cashier's cell stays empty while the settings do not show the cashier.
  out << date << type << "" << "Bill No.: ZT-0041" << "Token No: " + token << "Payment: " + mode;
  out << "Name" << "Price" << "Qty" << "Total";
  return out;
}

// The same head for a bill that carries no number.
QStringList unnumbered(QStringList head) {
  // Depends on the exact text head() writes; if that changes, indexOf() gives -1, which replace()
  // does not accept. The cell is emptied and not removed, since the grid keeps its place.
  head.replace(head.indexOf(QStringLiteral("Bill No.: ZT-0041")), QString());
  return head;
}

// Four cells for each item, closed by the "===" rule. The texts assume that prices are shown and
// decimals are off, so cases with other settings spell out their own rows.
const QStringList kLines{"Black Forest Cake", "Rs. 450", "1", "Rs. 450", "Bread", "Rs. 40", "2", "Rs. 80", "==="};
const QStringList kEnd{"Thank You , Visit Again.", "Powered by Tallimor"};

TEST(ReceiptPreviewModel, ShowsEachKindOfBillSectionBySection) {
  struct Case {
    const char* name;
    std::function<void(Bill&)> change;
    QStringList texts;
  };
  const QString clearedTags =
      QStringLiteral("BALANCE_CLEARED|BALANCE_CLEARED_BY:ZT-0050|CLEARED_AT:2026-03-11T09:30:00.000");
  const Case cases[] = {
      {"cash with change", [](Bill&) {},
       head() + kLines +
           QStringList{"Subtotal", "Rs. 530", "Grand Total", "Rs. 530", "Total Items", "3", "---", "Cash Received",
                       "Rs. 600", "Change Amount", "Rs. 70"} +
           kEnd},
      {"split pay",
       [](Bill& b) {
         // 300 in cash and 230 by UPI cover the 530 exactly; the rows show both parts and no
         // change.
         b.args.paymentMode = "Split Pay";
         b.args.cashReceived = 300;
         b.args.upiAmount = 230;
       },
       head("Name: Asha (Mob: 98765 43210)", "Date: 10-03-26 2:00 PM", "02", "Pickup", "Split Pay") + kLines +
           QStringList{"Subtotal", "Rs. 530", "Grand Total", "Rs. 530", "Total Items", "3", "---", "Cash Received",
                       "Rs. 300", "UPI Received", "Rs. 230"} +
           kEnd},
      {"credit with previous credit: no Grand Total row",
       [](Bill& b) {
         b.args.paymentMode = "Credit";
         OrderModel earlier = order("ZT-0030", QDateTime(QDate(2026, 3, 8), QTime(10, 5)), "Credit", 200);
         // Written with +91 although the bill has the bare number: both must be taken as the same
         // customer, or the earlier 200 would be missing from the 200 + 530 = 730 due.
         earlier.customerPhone = "+91 98765 43210";
         // Dated two days earlier, so the added bill does not move today's token, which stays 02.
         b.in.orders << earlier;
       },
       head("Name: Asha (Mob: 98765 43210)", "Date: 10-03-26 2:00 PM", "02", "Pickup", "Credit") + kLines +
           QStringList{"Subtotal", "Rs. 530", "Total Items", "3", "Credit Due (until 08-03-26, 10:05 AM)", "Rs. 200",
                       "Current Bill Credit (10-03-26)", "Rs. 530", "Total Credit Due", "Rs. 730"} +
           kEnd},
      {"advance not cleared",
       [](Bill& b) {
         // The total in args stays 530. The preview takes the advance off itself, and 530 - 200 =
         // 330 appears both as Grand Total and as Balance Due.
         b.args.advancePaid = 200;
         b.args.cashReceived = 200;
         b.args.isCashEntered = false;
       },
       head() + kLines +
           QStringList{"Subtotal", "Rs. 530", "Advance Paid", "-Rs. 200", "Grand Total", "Rs. 330", "Total Items", "3",
                       "Balance Due", "Rs. 330"} +
           kEnd},
      {"advance cleared",
       [&](Bill& b) {
         b.args.advancePaid = 200;
         b.args.isCashEntered = false;
         // The same amounts as in the case before, but the cleared tags replace the Balance Due
         // rows with the line that names the clearing invoice and its time.
         b.args.specialInstructions = clearedTags;
       },
       head() + kLines +
           QStringList{"Subtotal", "Rs. 530", "Advance Paid", "-Rs. 200", "Grand Total", "Rs. 330", "Total Items", "3",
                       "Cleared via Invoice ZT-0050 on 11-03-26 9:30 AM"} +
           kEnd},
      {"balance receipt: Grand Total is the balance paid",
       [](Bill& b) {
         b.args.items = {line("Invoice ZT-0041", 330, 1)};
         b.args.isBalanceReceipt = true;
         b.args.advancePaid = 200;
         b.args.cashReceived = 330;
         b.args.orderNumber = "ZT-0051";
         OrderModel receipt = order("ZT-0051", QDateTime(QDate(2026, 3, 10), QTime(13, 0)));
         // The receipt's stored order names the bill it settles. The date beside "Advance Paid"
         // comes from that bill, ZT-0041, and not from the receipt.
         receipt.specialInstructions = "BALANCE_DUE_RECEIPT|ORIG_INV:ZT-0041";
         // Moved to 8 March, which gives the advance its date and leaves ZT-0040 and ZT-0051 as
         // the only bills of 10 March, so the receipt's token is 02.
         b.in.orders[1].createdAt = QDateTime(QDate(2026, 3, 8), QTime(11, 0));
         b.in.orders << receipt;
       },
       QStringList{"Cake Corner", "---", "Name: Asha (Mob: 98765 43210)", "---", "Date: 10-03-26 2:00 PM", "Pickup",
                   "", "Bill No.: ZT-0051", "Token No: 02", "Payment: Cash", "Name", "Price", "Qty",
                   "Total", "ZT-0041 (Balance)", "Rs. 330", "1", "Rs. 330", "===", "---", "Total Invoice Amount",
                   "Rs. 530", "Advance Paid (08-03-26 11:00 AM)", "Rs. 200", "Balance Paid", "Rs. 330", "Grand Total",
                   "Rs. 330", QString::fromUtf8("\u2705 Your due is cleared.")} +
           kEnd},
      {"GST, simple template: tax-added prices and halves per rate",
       [](Bill& b) {
         // 5 % of 450 is 22.50. The simple template adds it to the price shown, 472.50, and then
         // lists it as two halves of 11.25, marked as included.
         b.args.items[1].taxPercentage = 5;
         // Charged once although the bread has quantity 2, and shown as a row of its own with
         // quantity 1. It adds no tax here because the bread's rate is 0.
         b.args.items[0].designingCharge = 30;
         b.in.business.enableGst = true;
         b.in.business.taxSettings = "CGST & SGST (Customized)";
         // Goods 530 and the design charge 30; 5 % on the cake, 22.50: 582.50.
         b.args.subtotal = 560;
         // The rows add up to it: 472.50 + 80 + 30 = 582.50, which is also the Subtotal this
         // template shows.
         b.in.context.currentGrandTotal = b.args.grandTotal = 582.5;
         b.args.isCashEntered = false;
       },
       head() +
           QStringList{"Black Forest Cake", "Rs. 472.50", "1", "Rs. 472.50", "Bread", "Rs. 40", "2", "Rs. 80",
                       "Design Charge", "Rs. 30", "1", "Rs. 30", "===", "Subtotal", "Rs. 582.50",
                       "450.00@ CGST@2.5 2.5% (incl.)", "11.25", "450.00@ SGST@2.5 2.5% (incl.)", "11.25", "---",
                       "Grand Total",
                       "Rs. 582.50", "Total Items", "3"} +
           kEnd},
      {"GST, detailed template",
       [](Bill& b) {
         b.args.items[1].taxPercentage = 5;
         b.args.items[0].taxPercentage = 18;
         // Here the tax is already inside the 80: 80 / 1.18 = 67.80 taxable and 12.20 tax. Only
         // the cake's 22.50 raises the total, while the summary counts both, 22.50 + 12.20 =
         // 34.70.
         b.args.items[0].isTaxInclusive = true;
         b.in.business.enableGst = true;
         b.in.business.taxSettings = "GST (Customized)";
         // This template leaves the item rows at their plain prices, so kLines fits again, and
         // puts the tax into a table with one row per rate, 5% before 18%.
         b.in.receipt.taxReceiptTemplate = "advance";
         // 530 of goods, 22.50 of tax on top of the cake: 552.50.
         b.in.context.currentGrandTotal = b.args.grandTotal = 552.5;
         b.args.isCashEntered = false;
       },
       head() + kLines +
           QStringList{"Subtotal", "Rs. 530", "GST Summary", "GST Rate", "Taxable", "Total GST", "---", "5%",
                       "Rs. 450.00", "Rs. 22.50", "18%", "Rs. 67.80", "Rs. 12.20", "---", "Total GST (12.20 incl.)", "Rs. 34.70",
                       "---", "Grand Total", "Rs. 552.50", "Total Items", "3"} +
           kEnd},
      {"tax at the shop's rate: the tax charged, with its paise, as the total holds it",
       [](Bill& b) {
         // 18 % of 530 = 95.40; 530 + 95.40 = 625.40.
         b.in.business.enableGst = true;
         b.in.business.taxSettings = "GST (18%)";
         b.args.gst = 95.40;
         b.in.context.currentGrandTotal = b.args.grandTotal = 625.40;
         b.args.isCashEntered = false;
       },
       head() + kLines +
           QStringList{"Subtotal", "Rs. 530", "GST (18%)", "Rs. 95.40", "Grand Total", "Rs. 625.40", "Total Items", "3"} +
           kEnd},
      {"GST on without a taxed line: no tax summary",
       [](Bill& b) {
         b.in.business.enableGst = true;
         // The rate named in the settings is not enough for a tax row: no tax was charged on this
         // bill, since args.gst is not set and the lines have no rate.
         b.in.business.taxSettings = "CGST & SGST (5%)";
         b.args.isCashEntered = false;
       },
       head() + kLines + QStringList{"Subtotal", "Rs. 530", "Grand Total", "Rs. 530", "Total Items", "3"} + kEnd},
      {"customer phone off: neither name nor phone",
       [](Bill& b) {
         b.in.receipt.showCustomerPhone = false;
         b.args.isCashEntered = false;
       },
       head("") + kLines + QStringList{"Subtotal", "Rs. 530", "Grand Total", "Rs. 530", "Total Items", "3"} + kEnd},
      {"map link delivery",
       [](Bill& b) {
         // The link itself is not printed; the type cell shows a fixed hint instead. The number
         // under PHONE stands in for the customer phone that is reset below.
         b.args.specialInstructions = "DELIVERY_ADDRESS:https://maps.example.com/?q=9.9,76.2|PHONE:90000 00001";
         b.args.customerPhone.reset();
         // A placeholder and not a person, so the head shows the phone alone, without "Name:".
         b.args.customerName = "Walk-in Customer";
         b.args.isCashEntered = false;
       },
       head("(Mob: 90000 00001)", "Date: 10-03-26 2:00 PM", "02", "Delivery: Check Google Map Link") + kLines +
           QStringList{"Subtotal", "Rs. 530", "Grand Total", "Rs. 530", "Total Items", "3"} + kEnd},
      {"a reopened table bill's \"Dine-in\" is no name: the phone alone",
       [](Bill& b) {
         b.args.customerName = "Dine-in";
         b.args.isCashEntered = false;
       },
       head("(Mob: 98765 43210)") + kLines +
           QStringList{"Subtotal", "Rs. 530", "Grand Total", "Rs. 530", "Total Items", "3"} + kEnd},
      {"reopened next day: today's date, the token of its own day",
       [](Bill& b) {
         b.in.context.now = kNow.addDays(1);
         // The token counts the bills of the bill's own day up to its time: ZT-0039, ZT-0040, then
         // ZT-0041 as the third, hence 03.
         b.in.orders.prepend(order("ZT-0039", QDateTime(QDate(2026, 3, 10), QTime(8, 0))));
         OrderModel cancelled = order("ZT-0038", QDateTime(QDate(2026, 3, 10), QTime(7, 0)));
         // Neither of the two other bills may count: ZT-0038 is earlier that day but cancelled,
         // and ZT-0042 belongs to 11 March, the day the clock now shows.
         cancelled.status = "Cancelled";
         b.in.orders << cancelled << order("ZT-0042", QDateTime(QDate(2026, 3, 11), QTime(7, 0)));
         b.args.isCashEntered = false;
       },
       head("Name: Asha (Mob: 98765 43210)", "Date: 11-03-26 2:00 PM", "03") + kLines +
           QStringList{"Subtotal", "Rs. 530", "Grand Total", "Rs. 530", "Total Items", "3"} + kEnd},
      {"a bill without a number: no title with nothing after it", [](Bill& b) { b.args.orderNumber = "  "; },
       // Not among the day's numbered bills, it takes the next token.
       unnumbered(head("Name: Asha (Mob: 98765 43210)", "Date: 10-03-26 2:00 PM", "03")) + kLines +
           QStringList{"Subtotal", "Rs. 530", "Grand Total", "Rs. 530", "Total Items", "3", "---", "Cash Received",
                       "Rs. 600", "Change Amount", "Rs. 70"} +
           kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Bill for each case, so that no change leaks into the next one.
    Bill b;
    c.change(b);
    EXPECT_EQ(b.build().texts(), c.texts);
  }
}

TEST(ReceiptPreviewModel, TheCustomerBoxComesFromTheTags) {
  struct Case {
    std::optional<QString> tags;
    std::optional<CustomerDetails> box;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"TABLE:4|INSTANT_OFFER:10", std::nullopt},
      {"PHONE:111| PHONE: 222 ", CustomerDetails{"222", "", false}},
      {"DELIVERY_ADDRESS:12 MG Road", CustomerDetails{"", "12 MG Road", false}},
      {"PHONE:9|DELIVERY_ADDRESS:HTTPS://maps.example.com/x", CustomerDetails{"9", "HTTPS://maps.example.com/x", true}},
  };
  // When a tag is repeated the last one wins, so PHONE gives 222, trimmed. Without a phone or an
  // address there is no box at all, and a web address is recognised in capitals too, which sets
  // the last field.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags.value_or("none").toStdString());
    EXPECT_EQ(receiptCustomerDetails(c.tags), c.box);
  }
}

TEST(ReceiptPreviewModel, SaysHowTheBalanceWasCleared) {
  struct Case {
    const char* tags;
    const char* text;
  };
  const Case cases[] = {
      {"BALANCE_CLEARED", "Balance Cleared"},
      {"BALANCE_CLEARED|BALANCE_CLEARED_BY:ZT-0050", "Cleared via Invoice ZT-0050"},
      {"BALANCE_CLEARED|BALANCE_CLEARED_BY:ZT-0050|CLEARED_AT:yesterday noon", "Cleared via Invoice ZT-0050"},
      {"BALANCE_CLEARED|BALANCE_CLEARED_BY:ZT-0050|CLEARED_AT:", "Cleared via Invoice ZT-0050"},
      {"BALANCE_CLEARED_BY:ZT-0049|BALANCE_CLEARED|BALANCE_CLEARED_BY:ZT-0050|CLEARED_AT:2026-03-11T21:05:00",
       "Cleared via Invoice ZT-0050 on 11-03-26 9:05 PM"},
  };
  // A time that cannot be read is dropped together with its "on", so the stored text never reaches
  // the receipt. Of two BALANCE_CLEARED_BY tags the later one, ZT-0050, is shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    EXPECT_EQ(balanceClearedText(QString::fromLatin1(c.tags)), QString::fromLatin1(c.text));
  }
}

TEST(ReceiptPreviewModel, ThePriceColumnKeepsItsPaise) {
  Bill b;
  b.args.items = {line("Bun", 12.5, 2)};
  b.in.receipt.showDecimal = true;
  QStringList texts = b.build().texts();
  EXPECT_EQ(texts.mid(texts.indexOf("Bun"), 4), (QStringList{"Bun", "Rs. 12.50", "2", "Rs. 25.00"}));

  b.in.receipt.showRate = false;
  texts = b.build().texts();
  // With the rate off, both the heading and the cell disappear. Six texts now cover three headings
  // and three cells, so a leftover price would shift the list and fail.
  EXPECT_EQ(texts.mid(texts.indexOf("Name"), 6), (QStringList{"Name", "Qty", "Total", "Bun", "2", "Rs. 25.00"}));
}

TEST(ReceiptPreviewModel, ShowsTheOptionalSectionsWhenAskedFor) {
  Bill b;
  CartItem cake = line("Truffle", 500, 1);
  // The saving is the list price less the price charged, 600 - 500 = 100.
  cake.mrp = 600;
  cake.customText = "Happy Birthday";
  cake.note = "Less sugar";
  cake.selectedModifier = "Eggless";
  // Only the day is taken from this value; the time printed comes from pickupTime, so midnight
  // does not show.
  cake.pickupDate = QDateTime(QDate(2026, 3, 12), QTime(0, 0));
  cake.pickupTime = "5:00 PM";
  cake.reference = "Catalogue page 4";
  b.args.items = {cake};
  b.args.subtotal = b.args.grandTotal = b.in.context.currentGrandTotal = 500;
  b.args.isCashEntered = false;
  b.in.referenceText = "Catalogue page 4\n";
  // Zero points are still a known balance and get their row.
  b.in.loyaltyPoints = 0;
  ReceiptSettingsModel& rs = b.in.receipt;
  // This name stands for no shop at all, so the head takes the name from the shop profile set
  // below.
  rs.businessName = "No Shop Selected";
  b.in.shopProfile = ShopProfileModel{};
  b.in.shopProfile->name = "Profile Bakes";
  b.in.shopProfile->phone = "0484 11";
  rs.address = "Kochi";
  rs.gstin = "32ABC";
  rs.website = "bakes.example";
  rs.showWebsite = rs.showListPrice = rs.showSavings = rs.showCashier = rs.showCustomerSign = true;
  rs.showLoyaltyPoints = rs.showInstagram = rs.showFacebook = true;
  rs.instagramUsername = "bakes";
  rs.facebookPage = "bakespage";
  // An empty note falls back to the standard closing line, which the expected texts contain.
  rs.thankYouNote = "";
  b.in.staffLoading = true;
  const ReceiptPreviewModel m = b.build();
  const QStringList texts = m.texts();
  EXPECT_EQ(texts.mid(0, 5), (QStringList{"Profile Bakes", "0484 11", "Kochi", "GSTIN: 32ABC", "bakes.example"}));
  const qsizetype at = texts.indexOf("Truffle + Eggless");
  // Stops here if the name is missing: mid() with -1 would otherwise compare unrelated texts.
  ASSERT_GE(at, 0);
  EXPECT_EQ(texts.mid(at, 7), (QStringList{"Truffle + Eggless", "Rs. 500", "1", "Rs. 500", "MRP: Rs. 600",
                                           "Writing: Happy Birthday", "Note: Less sugar"}));
  const qsizetype savings = texts.indexOf("Total Savings");
  ASSERT_GE(savings, 0);
  // Without a length, mid() runs to the end, so these texts also prove the order of the closing
  // sections and that nothing follows them.
  EXPECT_EQ(texts.mid(savings), (QStringList{"Total Savings", "Rs. 100", "Total Items", "1",
                                             "Pick-up: 12-03-26 at 5:00 PM", "Customer Sign", "Authorized Sign",
                                             "Catalogue page 4", "Loyalty Points: 0", "Thank You , Visit Again.",
                                             "Insta: bakes", "FB: bakespage", "Powered by Tallimor"}));
  const auto sign = std::find_if(m.rows.begin(), m.rows.end(),
                                 [](const PreviewRow& r) { return r.kind == PreviewRow::Kind::Signature; });
  // The iterator is read next, so a missing signature row has to end the test first. The flag lets
  // the row itself carry that the staff list is still loading.
  ASSERT_NE(sign, m.rows.end());
  EXPECT_TRUE(sign->staffLoading);
}

QString pngBase64(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::red);
  return QString::fromLatin1(test::encodedImage(img, "PNG").toBase64());
}

TEST(ReceiptPreviewModel, ImagesThatDoNotDecodeLeaveNoGap) {
  const auto images = [](const ReceiptPreviewModel& m) {
    QList<PreviewImage> out;
    for (const PreviewRow& r : m.rows)
      if (r.kind == PreviewRow::Kind::Image) out << r.image;
    return out;
  };
  Bill b;
  b.in.receipt.showQrCode = true;
  b.in.receipt.qrCodeBase64 = "data:image/png;base64," + pngBase64(30, 30);
  b.in.receipt.showLogo = true;
  // A stored logo that cannot be decoded is left out and not replaced by the app's own; only a
  // missing one is, as shown further down.
  b.in.receipt.logoBase64 = "not an image";
  b.args.items[0].referenceImageBase64 = "%%%";
  b.args.items[1].referenceImageBase64 = pngBase64(40, 20);
  QList<PreviewImage> shown = images(b.build());
  ASSERT_EQ(shown.size(), 2);  // the damaged logo and reference image are left out
  // The item's reference picture comes first and the QR code second. 220 is the height to show it
  // at, while the decoded picture keeps its 40x20 pixels.
  EXPECT_EQ(shown[0].height, 220);
  EXPECT_EQ(shown[0].image.size(), QSize(40, 20));
  EXPECT_EQ(shown[1].width, 100);
  EXPECT_EQ(shown[1].height, 100);

  // No stored logo: the app's own; a profile picture wins over both.
  b.in.receipt.logoBase64.reset();
  shown = images(b.build());
  EXPECT_EQ(shown[0].source, PreviewImage::Source::Asset);
  b.in.shopProfile = ShopProfileModel{};
  // The blanks must be trimmed, since the address is handed on as the URL to load.
  b.in.shopProfile->profileImage = "  https://cdn.example.com/shop.png ";
  shown = images(b.build());
  EXPECT_EQ(shown[0].source, PreviewImage::Source::Url);
  EXPECT_EQ(shown[0].url, "https://cdn.example.com/shop.png");
}

TEST(ReceiptPreviewModel, RebuildsOnlyWhenAnInputChanged) {
  Bill b;
  // Called for its side effect: it sets in.args and the context values, which memo.model() below
  // needs and does not fill in itself.
  b.build();
  ReceiptPreviewMemo memo;
  memo.model(b.in);
  b.in.context.now = b.in.context.now.addSecs(20);  // the same minute
  memo.model(b.in);
  EXPECT_EQ(memo.builds(), 1);

  const std::function<void(Bill&)> changes[] = {
      [](Bill& x) { x.in.orders = QList<OrderModel>(x.in.orders.begin(), x.in.orders.end()); },  // a new list
      [](Bill& x) { x.in.settlements = {CreditSettlementModel{}}; },
      [](Bill& x) { x.in.receipt.showItemCount = false; },
      [](Bill& x) { x.in.business.enableGst = true; },
      [](Bill& x) { x.in.context.currentGrandTotal = 500; },
      [](Bill& x) { x.in.context.currentSpecialInstructions = "INSTANT_OFFER:30|PERCENT:5"; },
      [](Bill& x) { x.in.shopProfile = ShopProfileModel{}; },
      [](Bill& x) { x.in.loyaltyPoints = 7; },
      [](Bill& x) { x.in.staffLoading = true; },
      [](Bill& x) { x.in.context.now = x.in.context.now.addSecs(60); },  // the minute shown moves
      [](Bill& x) { x.in.context.is24HourFormat = true; },
      [](Bill& x) { x.in.context.orderBy = "added"; },
  };
  // Starts at the one build already made above.
  int expected = 1;
  for (const auto& change : changes) {
    change(b);
    // The inputs go straight to the memo. Calling b.build() here would write the tags and orderBy
    // back from args and the settings and so undo two of the changes.
    memo.model(b.in);
    EXPECT_EQ(memo.builds(), ++expected);
    // Asking again with the same inputs must be answered from the stored model, so each change
    // costs exactly one build.
    memo.model(b.in);
    EXPECT_EQ(memo.builds(), expected);
  }
  // The changes pile up on one Bill, so the item count switched off early in the list is still
  // off. The missing row shows that the memo returns the rebuilt model and not the first one.
  EXPECT_FALSE(memo.model(b.in).texts().contains("Total Items"));
}

}  // namespace
}  // namespace tallimor
