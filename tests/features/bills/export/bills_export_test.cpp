/*
 * Builds bills by hand and checks what the export makes of them, from one row to the finished
 * files. Row tests compare the fields of exportRow directly, while file tests turn rows into PDF
 * or spreadsheet bytes and read those back through outside decoders. They therefore need
 * pdftotext, pdfinfo and Python with openpyxl on the machine. The expected times and dates rest on
 * the fixed moment that the bill helper stamps on its orders.
 */
#include "features/bills/export/bills_export.h"

#include "features/bills/export/export_decoders.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace tallimor;
using namespace tallimor::bills_export;
using namespace tallimor::test;

namespace {

// Created at 14:05 on 14 December 2026, which is why rows expect "02:05 PM" and "14/12/2026".
// Token number and payment mode stay unset, so a test that needs them sets them itself.
OrderModel bill(const QString& number, double total, const QString& status = QStringLiteral("Completed")) {
  OrderModel o;
  o.orderNumber = number;
  o.total = total;
  o.status = status;
  o.customerId = QStringLiteral("Walk-in");
  o.createdAt = QDateTime(QDate(2026, 12, 14), QTime(14, 5));
  return o;
}

// Date and time are independent, so a line can carry a time without a date. An unset time and a
// time set to a null string are different inputs here.
CartItem line(std::optional<QDate> pickup, std::optional<QString> time = std::nullopt) {
  CartItem c;
  c.name = QStringLiteral("Cake");
  if (pickup) c.pickupDate = QDateTime(*pickup, QTime(0, 0));
  c.pickupTime = std::move(time);
  return c;
}

}  // namespace

TEST(BillsExportRow, ValuesOfOneBill) {
  const QDate d(2026, 12, 20);
  struct Case {
    const char* what;
    OrderModel bill;
    QList<CartItem> lines;
    QString amount;
    bool voided;
    QString pickup;
  };
  // A cancelled, deleted or returned bill shows its status in capitals in place of the amount,
  // whatever the stored letter case; a pending one still shows its total, even 0.00. In INV-7 the
  // first line has a time but no date and is passed over, the second gives 20/12/2026 10:30 AM,
  // and the third, a day later, is ignored. In INV-6 the null time must leave no trailing space.
  const QList<Case> cases = {
      {"normal amount, two decimals", bill("INV-1", 1250.5), {}, "1250.50", false, "-"},
      {"cancelled shows its status", bill("INV-2", 250, "cancelled"), {}, "CANCELLED", true, "-"},
      {"deleted, stored capitalised", bill("INV-3", 90, "Deleted"), {}, "DELETED", true, "-"},
      {"returned", bill("INV-4", 90, "RETURNED"), {}, "RETURNED", true, "-"},
      {"pending is an amount", bill("INV-5", 0, "Pending"), {}, "0.00", false, "-"},
      {"pickup date without time", bill("INV-6", 10), {line(std::nullopt), line(d, QString())}, "10.00", false,
       "20/12/2026"},
      {"first line with a date wins", bill("INV-7", 10),
       {line(std::nullopt, QStringLiteral("09:00 AM")), line(d, QStringLiteral("10:30 AM")), line(d.addDays(1))},
       "10.00", false, "20/12/2026 10:30 AM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The payment mode comes from the argument: the bill itself has none, yet the row must say
    // UPI.
    const BillExportRow r = exportRow(c.bill, QStringLiteral("UPI"), c.lines);
    EXPECT_EQ(r.amount, c.amount);
    EXPECT_EQ(r.voided, c.voided);
    EXPECT_EQ(r.pickup, c.pickup);
    EXPECT_EQ(r.time, QStringLiteral("02:05 PM"));
    EXPECT_EQ(r.date, QStringLiteral("14/12/2026"));
    EXPECT_EQ(r.paymentMode, QStringLiteral("UPI"));
    EXPECT_EQ(r.customer, QStringLiteral("Walk-in"));
  }
  OrderModel tokened = bill("INV-8", 5);
  EXPECT_EQ(exportRow(tokened, {}, {}).tokenNumber, QStringLiteral("-"));
  tokened.tokenNumber = QStringLiteral("12");
  EXPECT_EQ(exportRow(tokened, {}, {}).tokenNumber, QStringLiteral("12"));
}

TEST(BillsExportShare, NamesTitlesAndTextsFollowTheView) {
  BillsExportInput input;
  input.rows << exportRow(bill("INV-1", 100), QStringLiteral("Cash"), {});
  input.day = QDate(2026, 3, 5);

  ShareRequest pdf = pdfShare(input);
  ShareRequest xlsx = excelShare(input);
  // The checks below index files[0], so a wrong count has to stop the test here.
  ASSERT_EQ(pdf.files.size(), 1);
  ASSERT_EQ(xlsx.files.size(), 1);
  EXPECT_EQ(pdf.files[0].name, QStringLiteral("BillsReport_2026-03-05.pdf"));
  EXPECT_EQ(pdf.files[0].mimeType, QStringLiteral("application/pdf"));
  EXPECT_EQ(pdf.text, QStringLiteral("Bills Report for 2026-03-05"));
  EXPECT_TRUE(pdfText(pdf.files[0].bytes).contains(QStringLiteral("Daily Bills Report - 05 Mar 2026")));
  EXPECT_EQ(xlsx.files[0].name, QStringLiteral("Bills_2026-03-05.xlsx"));
  EXPECT_EQ(xlsx.files[0].mimeType, kXlsxMime);
  EXPECT_EQ(xlsx.text, QStringLiteral("Bills for 2026-03-05"));

  // The day stays set on purpose: in the advance view it must no longer appear in names, texts or
  // the title.
  input.advanceView = true;
  pdf = pdfShare(input);
  xlsx = excelShare(input);
  EXPECT_EQ(pdf.files[0].name, QStringLiteral("BillsReport_All_Advance.pdf"));
  EXPECT_EQ(pdf.text, QStringLiteral("Bills Report for All_Advance"));
  EXPECT_TRUE(pdfText(pdf.files[0].bytes).contains(QStringLiteral("Advance Bills Report (All Dates)")));
  EXPECT_EQ(xlsx.files[0].name, QStringLiteral("Bills_All_Advance.xlsx"));
  EXPECT_EQ(xlsx.text, QStringLiteral("Advance Bills Report"));
}

// The listed order (here not sorted by number), text cells only, the blank
// first sheet kept and "Bills" opening first; markup and a control character
// in a customer id do not spoil the package.
TEST(BillsExportXlsx, ReadsBackAsTheListedRows) {
  OrderModel odd = bill("INV-9", 75.25);
  // XML 1.0 does not allow the character U+0001, so it has to be dropped, while the ampersand,
  // angle brackets and quotes must come back unchanged.
  odd.customerId = QStringLiteral("A&B <cakes> \"x\"\x01");
  odd.tokenNumber = QStringLiteral("7");
  odd.paymentMode = QStringLiteral("Split");
  // Serves only as a flag: the lines function below returns a pickup line for a bill that has a
  // summary, so just this bill gets a pickup.
  odd.itemsSummary = QStringLiteral("pickup");
  // The list's own reading rules stand in as plain functions of the bill.
  const auto mode = [](const OrderModel& o) { return o.paymentMode.value_or(QStringLiteral("Cash")); };
  const auto lines = [](const OrderModel& o) {
    return o.itemsSummary ? QList<CartItem>{line(QDate(2026, 12, 24), "5 PM")} : QList<CartItem>{};
  };
  const QList<BillExportRow> rows =
      exportInput({bill("INV-3", 250, "Cancelled"), odd, bill("INV-1", 1000)}, false, QDate(2026, 12, 14), mode, lines)
          .rows;
  const QJsonObject wb = workbook(billsXlsx(rows));
  EXPECT_EQ(wb[QStringLiteral("sheets")].toArray(), QJsonArray({QStringLiteral("Sheet1"), QStringLiteral("Bills")}));
  EXPECT_EQ(wb[QStringLiteral("active")].toString(), QStringLiteral("Bills"));
  const QJsonArray r = wb[QStringLiteral("rows")].toArray();
  // One heading row plus three bills; the indexing below relies on it.
  ASSERT_EQ(r.size(), 4);
  // rowValues also checks that openpyxl sees each cell as a str, so an amount stored as a number
  // would fail even if it looked the same.
  EXPECT_EQ(rowValues(r[0]), QStringList({"Token No", "Bill No", "Time", "Customer ID", "Amount", "Payment Mode",
                                          "Date", "Pickup"}));
  EXPECT_EQ(rowValues(r[1]),
            QStringList({"-", "INV-3", "02:05 PM", "Walk-in", "CANCELLED", "Cash", "14/12/2026", "-"}));
  EXPECT_EQ(rowValues(r[2]), QStringList({"7", "INV-9", "02:05 PM", "A&B <cakes> \"x\"", "75.25", "Split",
                                          "14/12/2026", "24/12/2026 5 PM"}));
  EXPECT_EQ(rowValues(r[3]), QStringList({"-", "INV-1", "02:05 PM", "Walk-in", "1000.00", "Cash", "14/12/2026", "-"}));
}

TEST(BillsExportPdf, GridWithoutTokenAndPrefixedAmounts) {
  OrderModel tokened = bill("INV-1", 1250.5);
  // An unusual token, so that finding it in the text could only mean the report printed it.
  tokened.tokenNumber = QStringLiteral("T-77");
  const QList<BillExportRow> rows = {exportRow(tokened, QStringLiteral("UPI"), {}),
                                     exportRow(bill("INV-2", 250, "cancelled"), QStringLiteral("Cash"), {})};
  const QString text = pdfText(billsPdf(QStringLiteral("Daily Bills Report - 14 Dec 2026"), rows));
  for (const char* expected : {"Daily Bills Report - 14 Dec 2026", "Bill No", "Time", "Customer", "Amount", "Mode",
                               "Date", "Pickup", "INV-1", "Rs. 1250.50", "UPI", "INV-2", "CANCELLED", "14/12/2026"}) {
    EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
  }
  EXPECT_FALSE(text.contains(QLatin1String("T-77")));
  EXPECT_FALSE(text.contains(QLatin1String("Token")));
  // The cancelled bill's total must not show beside its status. The other amount, 1250.50, does
  // not contain this text, so the check cannot trip over it.
  EXPECT_FALSE(text.contains(QLatin1String("250.00")));
  // indexOf gives -1 for a missing number, which would pass as the earlier one; the loop above is
  // what proves that both are present.
  EXPECT_TRUE(text.indexOf(QLatin1String("INV-1")) < text.indexOf(QLatin1String("INV-2")));
}

// A day longer than a page goes on to further pages; no bill is cut off.
TEST(BillsExportPdf, LongDayContinuesOnFurtherPages) {
  QList<BillExportRow> rows;
  for (int i = 1; i <= 150; ++i) {
    // Padding to four digits keeps one number from being found inside another, as B1 would be in
    // B150. The total equals the index, so the last bill reads Rs. 150.00.
    rows << exportRow(bill(QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')), i), QStringLiteral("Cash"), {});
  }
  const QByteArray pdf = billsPdf(QStringLiteral("Daily Bills Report - 14 Dec 2026"), rows);
  // pdfPages returns -1 when pdfinfo prints no page count, so that fails here too.
  EXPECT_GT(pdfPages(pdf), 1);
  const QString text = pdfText(pdf);
  // First, middle and last bill: a cut at a page break or at the end would lose one of them.
  for (const char* n : {"B0001", "B0075", "B0150", "Rs. 150.00"}) EXPECT_TRUE(text.contains(QLatin1String(n))) << n;
}
