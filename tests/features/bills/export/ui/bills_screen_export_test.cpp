// The bills screen's export buttons, pressed as a person would, hand over the
// rows the screen lists at that moment.
#include "features/bills/screens/bills_screen.h"

#include "features/auth/screens/auth_screen_fixture.h"
#include "features/bills/export/export_decoders.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "support/recording_share_service.h"
#include "support/screen_shots.h"

#include "core/widgets/snack_bar.h"

#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

// 10 March 2026: a cash bill, an advance bill with a cake to pick up at a
// time, a cancelled bill, and a bill of another day on credit partly paid
// today (a settlement row).
class BillsScreenExportTest : public test::ScreenTest {
 protected:
  // The cached bills behind each test. Opened for 10 March the All filter is expected to list four
  // rows: INV-1, INV-2, INV-3 and the payment on INV-0, whose own bill is of the 9th. The Advance
  // filter is expected to list two, INV-2 and INV-0.
  static QJsonArray dayBills() {
    const QString cake =
        R"([{"id":"c1","name":"Black Forest","price":1200,"quantity":1,"pickupDate":"2026-03-12T00:00:00.000","pickupTime":"10:00 AM"}])";
    return QJsonArray{
        QJsonObject{{"id", 1}, {"order_number", "INV-1"}, {"total", 150}, {"subtotal", 150}, {"payment_mode", "Cash"},
                    {"token_number", "3"}, {"items_summary", "1x Bread"}, {"created_at", "2026-03-10 10:00:00"}},
        QJsonObject{{"id", 2}, {"order_number", "INV-2"}, {"total", 1200}, {"subtotal", 1200},
                    {"payment_mode", "Cash"}, {"advance_payment", 500}, {"customer_id", "Asha"},
                    {"special_instructions", "ADVANCE:500|PHONE:9876543210"}, {"items_json", cake},
                    {"created_at", "2026-03-10 11:00:00"}},
        QJsonObject{{"id", 3}, {"order_number", "INV-3"}, {"total", 250}, {"status", "Cancelled"},
                    {"token_number", "2"}, {"created_at", "2026-03-10 12:00:00"}},
        QJsonObject{{"id", 5}, {"order_number", "INV-0"}, {"total", 800}, {"subtotal", 800},
                    {"payment_mode", "Credit"}, {"items_summary", "2x Ladoo Box"},
                    {"created_at", "2026-03-09 18:00:00"}},
    };
  }
  void SetUp() override {
    ScreenTest::SetUp();
    // The recorder has to be in place before a button is pressed, since press() learns of an
    // export only through share->requests.
    ShareService::setInstance(share);
    test::startWithCachedOrders(dayBills());
    // 300 paid and 500 left make up the 800 of INV-0, and the payment is dated the 10th though the
    // bill is of the 9th.
    CreditPaymentTransactionModel paid;
    paid.id = 9;
    paid.orderNumber = QStringLiteral("INV-0");
    paid.amountPaid = 300;
    paid.remainingBalance = 500;
    paid.paymentMode = QStringLiteral("UPI");
    paid.paymentDate = paid.createdAt = QDateTime(QDate(2026, 3, 10), QTime(13, 0));
    // The fetch of orders is dropped, so the cached bills stay the only source of the rows.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("GET", "/api/credit-payment-transactions", test::ScriptedResponse::json(QJsonArray{paid.toJson()}));
    backend.on("GET", "/api/credit-settlements", test::ScriptedResponse::json(QJsonArray{}));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  void TearDown() override {
    // The instance is set through a static call and would outlast this test, so the recorder is
    // taken out before the base fixture is torn down.
    ShareService::setInstance(nullptr);
    ScreenTest::TearDown();
  }

  // Waits until the table holds exactly `rows` rows, so a test cannot export a half-filled list.
  // The check is an EXPECT because a function that returns a value cannot use ASSERT; after a miss
  // the screen is still returned.
  BillsScreen* open(QString filter, int rows) {
    nav->push([this, filter](Navigator& n) -> QWidget* {
      return new BillsScreen(*ref, n, QDateTime(QDate(2026, 3, 10), QTime(9, 0)), filter);
    });
    auto* screen = top<BillsScreen>();
    EXPECT_TRUE(test::waitUntil([screen, rows] { return screen->table()->model()->rowCount() == rows; }));
    return screen;
  }
  // Clears the earlier requests first, so requests[0] belongs to this press. The result points
  // into share->requests and is good only until the next press; it is null when no request arrives
  // in time.
  const SharedFile* press(QToolButton* button) {
    share->requests.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    if (!test::waitUntil([this] { return !share->requests.isEmpty(); })) return nullptr;
    return &share->requests[0].files[0];
  }

  std::shared_ptr<test::RecordingShareService> share = std::make_shared<test::RecordingShareService>();
};

TEST_F(BillsScreenExportTest, SpreadsheetHoldsTheListedRowsInTheirOrder) {
  BillsScreen* s = open(QStringLiteral("All"), 4);
  // Sorted before the press, so the file is held against an order chosen on the screen.
  s->setSort(QStringLiteral("Token"));
  const SharedFile* file = press(s->excelButton());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, "Bills_2026-03-10.xlsx");
  EXPECT_EQ(share->requests[0].text, "Bills for 2026-03-10");
  QStringList numbers;
  for (const OrderModel& o : s->listed().rows) numbers << o.orderNumber;
  const QJsonArray rows = test::workbook(file->bytes)[QStringLiteral("rows")].toArray();
  // Row 0 of the sheet is the heading, so four bills make five rows. This is an ASSERT because the
  // loop below indexes rows[i + 1].
  ASSERT_EQ(rows.size(), numbers.size() + 1);
  for (int i = 0; i < numbers.size(); ++i) EXPECT_EQ(test::rowValues(rows[i + 1])[1], numbers[i]);
  for (int i = 1; i < rows.size(); ++i) {
    const QStringList r = test::rowValues(rows[i]);
    // Compares the whole row: "-" stands for the missing token, and the amount is the full
    // 1200.00, not the 700 left after the advance of 500.
    if (r[1] == "INV-2") EXPECT_EQ(r, QStringList({"-", "INV-2", "11:00 AM", "Asha", "1200.00", "Cash", "10/03/2026",
                                                   "12/03/2026 10:00 AM"}));
    // A cancelled bill shows its status where the amount would be, so its 250 is not in that
    // column.
    if (r[1] == "INV-3") EXPECT_EQ(r[4], "CANCELLED");
  }
  EXPECT_TRUE(numbers.contains("INV-0 (Settlement)"));
}

// The amount on each row of the screen is the amount in both files, to the
// paisa: a total of 180.585 is 180.59 everywhere, 1107.60 keeps its paise.
TEST_F(BillsScreenExportTest, FilesHoldTheAmountsTheScreenShows) {
  QJsonArray bills = dayBills();
  bills << QJsonObject{{"id", 6}, {"order_number", "INV-6"}, {"total", 180.585}, {"payment_mode", "UPI"},
                       {"created_at", "2026-03-10 15:00:00"}}
        << QJsonObject{{"id", 7}, {"order_number", "INV-7"}, {"total", 1107.6}, {"payment_mode", "Cash"},
                       {"created_at", "2026-03-10 16:00:00"}};
  // Starts again with the longer list in place of the one from SetUp; the two added bills turn the
  // four rows into six.
  test::startWithCachedOrders(bills);
  BillsScreen* s = open(QStringLiteral("All"), 6);
  // "₹1,107.60", "1107.60", "Rs. 180.59" in paise; -1 for a status.
  const auto paise = [](const QString& text) -> qint64 {
    // Commas go first, so "1,107.60" gives 1107 * 100 + 60 = 110760. Without decimals the second
    // group is empty and counts as 0, so "250" gives 25000.
    static const QRegularExpression figure(QStringLiteral("(\\d+)(?:\\.(\\d\\d))?"));
    const auto m = figure.match(QString(text).remove(QLatin1Char(',')));
    return m.hasMatch() ? m.captured(1).toLongLong() * 100 + m.captured(2).toLongLong() : -1;
  };
  const QAbstractItemModel* table = s->table()->model();
  const SharedFile* sheet = press(s->excelButton());
  ASSERT_TRUE(sheet);
  // Decoded before the PDF button is pressed, because that press clears the request `sheet` points
  // into.
  const QJsonArray rows = test::workbook(sheet->bytes)[QStringLiteral("rows")].toArray();
  ASSERT_EQ(rows.size(), table->rowCount() + 1);
  const SharedFile* report = press(s->pdfButton());
  ASSERT_TRUE(report);
  // Runs of spaces and line breaks become single spaces, so "Rs. " and its figure are found
  // together even when the PDF text breaks between them.
  const QString pdf = test::pdfText(report->bytes).simplified();
  QStringList sheetAmounts;
  for (int r = 0; r < table->rowCount(); ++r) {
    const QString onScreen = table->index(r, 4).data().toString();
    const QString inSheet = test::rowValues(rows[r + 1])[4];
    SCOPED_TRACE(table->index(r, 1).data().toString().toStdString() + ": " + onScreen.toStdString());
    EXPECT_EQ(paise(inSheet), paise(onScreen)) << inSheet.toStdString();
    // A status reads -1 on the screen and in the sheet, which passes the comparison above, and has
    // no "Rs." figure to look for in the PDF.
    if (paise(inSheet) >= 0) EXPECT_TRUE(pdf.contains(QStringLiteral("Rs. ") + inSheet)) << pdf.toStdString();
    sheetAmounts << inSheet;
  }
  // The loop shows only that screen and files agree; these two figures also catch a rounding that
  // is wrong in the same way in all of them.
  EXPECT_TRUE(sheetAmounts.contains(QStringLiteral("180.59"))) << sheetAmounts.join(' ').toStdString();
  EXPECT_TRUE(sheetAmounts.contains(QStringLiteral("1107.60"))) << sheetAmounts.join(' ').toStdString();
}

// A share sheet that fails: its reason in red over the bills.
TEST_F(BillsScreenExportTest, AFailedShareSaysWhy) {
  BillsScreen* s = open(QStringLiteral("All"), 4);
  share->failures = 1;
  // The recorder notes the request even when the share is set to fail, so press() still returns a
  // file here.
  ASSERT_TRUE(press(s->pdfButton()));
  ASSERT_TRUE(test::waitUntil([s] { return SnackBar::current(s) != nullptr; }));
  EXPECT_EQ(SnackBar::current(s)->text(), "Error generating PDF: share sheet unavailable");
  test::saveShot(*s->window(), QStringLiteral("bills_export_failed"));
}

TEST_F(BillsScreenExportTest, AdvanceViewReportIsNamedForAllDates) {
  // Advance bills and bills on credit of every day; nothing of the day's cash.
  BillsScreen* s = open(QStringLiteral("Advance"), 2);
  const SharedFile* file = press(s->pdfButton());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, "BillsReport_All_Advance.pdf");
  const QString text = test::pdfText(file->bytes);
  EXPECT_TRUE(text.contains("Advance Bills Report (All Dates)"));
  EXPECT_TRUE(text.contains("INV-2"));
  // INV-0 is a credit bill of 9 March, so its presence shows that the report is not held to the
  // day the screen was opened on.
  EXPECT_TRUE(text.contains("INV-0"));
  EXPECT_FALSE(text.contains("INV-1"));
  EXPECT_FALSE(text.contains("INV-3"));
}

}  // namespace
}  // namespace tallimor
