#include "features/reports/screens/reports_screen.h"

#include "core/platform/clock.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/providers/language_provider.h"
#include "core/widgets/shown_texts.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/orders/providers/bill_history.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "features/reports/widgets/report_charts.h"
#include "support/held_bill_reads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>


namespace tallimor {
namespace {

using test::ScriptedResponse;

// 10 March 2026 14:00: two sales today (1500 in all), one returned bill, a
// repayment of 250 and three expenses today.
class ReportsScreenTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    const QString lines = QString::fromUtf8(QJsonDocument(QJsonArray{
        QJsonObject{{"name", "Black Forest ( )"}, {"quantity", 2}, {"price", 400}},
        QJsonObject{{"name", "Samosa"}, {"quantity", 10}, {"price", 20}}}).toJson(QJsonDocument::Compact));
    test::startWithCachedOrders(QJsonArray{
        QJsonObject{{"id", 1}, {"order_number", "B1"}, {"total", 1000}, {"status", "Completed"},
                    {"payment_mode", "Cash"}, {"items_json", lines}, {"created_at", "2026-03-10 09:30:00"}},
        QJsonObject{{"id", 2}, {"order_number", "B2"}, {"total", 500}, {"status", "Completed"},
                    {"payment_mode", "UPI"}, {"created_at", "2026-03-10 12:10:00"}},
        QJsonObject{{"id", 3}, {"order_number", "B3"}, {"total", 80}, {"status", "Returned"},
                    {"created_at", "2026-03-10 11:00:00"}}});
    backend.on("GET", "/api/orders", ScriptedResponse::dropped());
    backend.on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/credit-payment-transactions",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"order_number", "C7"}, {"amount_paid", 250},
                                                             {"payment_date", "2026-03-10 13:00:00"}}}));
    backend.on("GET", "/api/expenses",
               ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"id", "a"}, {"name", "Milk"}, {"product", "Dairy"}, {"rate", 300}, {"created_at", "2026-03-10T08:00:00"}},
                   QJsonObject{{"id", "b"}, {"name", "Gas"}, {"product", "Fuel"}, {"rate", 900}, {"created_at", "2026-03-10T10:00:00"}},
                   QJsonObject{{"id", "c"}, {"name", ""}, {"product", ""}, {"rate", 150}, {"created_at", "2026-03-10T12:00:00"}}}));
    backend.on("GET", "/api/products", ScriptedResponse::json(QJsonArray{}));
    nav->setRoot([this](Navigator&) -> QWidget* { return new ReportsScreen(*ref); });
    screen = top<ReportsScreen>();
  }
  QString label(const QString& name) {
    auto* l = screen->findChild<QLabel*>(name);
    return l ? l->text() : QString();
  }
  void waitForSales(const QString& total) {
    ASSERT_TRUE(test::waitUntil([&] {
      QApplication::processEvents();
      return label("headerTotal") == total && label("summary_Transactions").isEmpty();
    })) << label("headerTotal").toStdString();
  }
  ReportsScreen* screen = nullptr;
};

TEST_F(ReportsScreenTest, SalesAndExpensesOfToday) {
  waitForSales("₹1,750");
  EXPECT_EQ(label("headerTitle"), "Today Sales");
  // B1 and B2 sold today; the repayment of C7 is money in, not a bill.
  EXPECT_EQ(label("summary_Bills"), "2 + 1 credit paid");
  EXPECT_EQ(label("summary_Collected"), "₹1,750");
  EXPECT_EQ(label("summary_Avg Order Value"), "₹583.33");
  ASSERT_NE(screen->findChild<QWidget*>("removedRow"), nullptr);
  EXPECT_TRUE(screen->findChild<QWidget*>("removedRow")->findChild<QLabel*>()->text().contains("1 bill removed/returned"));
  EXPECT_TRUE(screen->findChild<QWidget*>("netRow")->property("positive").toBool());
  const auto tops = screen->findChildren<QWidget*>("topItem");
  ASSERT_GE(tops.size(), 2);
  QStringList topTexts;
  for (QLabel* l : tops[0]->findChildren<QLabel*>()) topTexts << l->text();
  EXPECT_EQ(topTexts, (QStringList{"1", "Samosa", "10 Sold (₹200)"}));
  EXPECT_EQ(tops[1]->findChildren<QLabel*>()[1]->text(), "Black Forest");
  ASSERT_NE(screen->chart(), nullptr);
  EXPECT_EQ(screen->chart()->points().size(), 24);
  // A rebuilt chart is laid out a turn of the event loop later: touch it once it has its width.
  ASSERT_TRUE(test::waitUntil([&] { return screen->chart()->isVisible() && screen->chart()->width() > 100; }));
  // A quarter step left of the middle: the middle itself lies between 11 AM and
  // noon, and which one it is nearer to depends on the chart's width.
  const QPoint middle = screen->chart()->rect().center();
  screen->chart()->touchAt(QPoint(middle.x() - screen->chart()->width() / 92, middle.y()));
  ASSERT_TRUE(screen->chart()->touched());
  EXPECT_TRUE(screen->chart()->tooltipText(*screen->chart()->touched()).startsWith("11 AM\n₹"));
  shot("reports_sales");

  screen->onTimeFilterChanged(TimeFilter::Weekly);
  screen->selectTab(true);
  QApplication::processEvents();
  EXPECT_NE(label("headerTitle"), "Today Expenses") << "the expense header follows the period";
  EXPECT_TRUE(label("headerTitle").endsWith(" Expenses")) << label("headerTitle").toStdString();
  EXPECT_EQ(label("headerTotal"), "₹1,350.00");
  EXPECT_EQ(label("summary_Transactions"), "3");
  EXPECT_EQ(screen->findChildren<QWidget*>("recentExpense").size(), 3);
  EXPECT_EQ(screen->findChildren<QWidget*>("recentExpense")[0]->findChild<QLabel*>("expenseTime")->text(),
            "Today, 12:00 PM");
  shot("reports_expenses");
}

// In French an expense of today reads "Aujourd'hui" before its time, on the
// French clock; an older one its day.
TEST_F(ReportsScreenTest, AnExpensesMomentReadsInTheShownLanguage) {
  shown_texts::follow(*ref, screen);
  ref->read(languageProvider).changeLanguage(QStringLiteral("Française"));
  waitForSales("₹1,750");
  screen->selectTab(true);
  QStringList times;
  ASSERT_TRUE(test::waitUntil([&] {
    QApplication::processEvents();
    times.clear();
    for (QWidget* row : screen->findChildren<QWidget*>("recentExpense"))
      times << row->findChild<QLabel*>("expenseTime")->text();
    return times.size() == 3;
  })) << times.join(" | ").toStdString();
  EXPECT_EQ(times, (QStringList{"Aujourd'hui, 12:00", "Aujourd'hui, 10:00", "Aujourd'hui, 08:00"}));
  shot("reports_expenses-fr");
}

TEST_F(ReportsScreenTest, CustomRangeIsTakenOnlyWhenConfirmed) {
  waitForSales("₹1,750");
  screen->onTimeFilterChanged(TimeFilter::Custom);
  ASSERT_NE(screen->rangePicker(), nullptr);
  screen->rangePicker()->reject();
  QApplication::processEvents();
  EXPECT_EQ(screen->period(), TimeFilter::Daily);

  screen->onTimeFilterChanged(TimeFilter::Custom);
  screen->confirmCustomRange({QDate(2026, 3, 3), QDate(2026, 3, 9)});
  ASSERT_TRUE(test::waitUntil([&] {
    QApplication::processEvents();
    return label("headerTitle") == "Mar 3 - Mar 9 Sales";
  }));
  EXPECT_EQ(label("headerTotal"), "₹0");
  EXPECT_EQ(screen->findChild<QWidget*>("removedRow"), nullptr);
  EXPECT_TRUE(screen->chart()->points().isEmpty());
  shot("reports_sales_empty_range");
}

// A month of bills kept by day is read on the history's worker: until it
// lands the screen shows its busy ring and no figure of the month (the day's
// figures, or the month's without its kept bills, would be wrong); then the
// month's figures count every kept bill, one written during the read too.
TEST_F(ReportsScreenTest, AMonthReadAsideShowsTheRingThenFiguresWithTheBillsWrittenMeanwhile) {
  waitForSales("₹1,750");
  auto kept = [](qint64 id, QDate day, double total) {
    OrderModel b;
    b.id = id;
    b.orderNumber = QStringLiteral("K%1").arg(id);
    b.total = b.subtotal = total;
    b.status = QStringLiteral("Completed");
    b.paymentMode = QStringLiteral("Cash");
    b.createdAt = QDateTime(day, QTime(11, 0));
    return b;
  };
  test::runTask(BillHistory::instance().keep({kept(901, QDate(2026, 3, 2), 300), kept(902, QDate(2026, 3, 9), 200)}));
  test::HeldBillReads held;

  QTest::mouseClick(screen->findChild<QPushButton*>("chip_Monthly"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return held.entered() == 1; }));
  QApplication::processEvents();
  auto* ring = screen->findChild<BusyRing*>();
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  auto* total = screen->findChild<QLabel*>("headerTotal");
  EXPECT_FALSE(total && total->isVisible()) << total->text().toStdString();

  // Written while the month is read: an edit of one kept bill, a new one.
  BillHistory::instance().keep({kept(901, QDate(2026, 3, 2), 350), kept(903, QDate(2026, 3, 9), 150)});
  held.release();
  // 1,750 of today's store and repayment, 350 + 200 + 150 kept.
  waitForSales("₹2,450");
  EXPECT_EQ(label("headerTitle"), "Monthly Sales");
  EXPECT_EQ(label("summary_Bills"), "5 + 1 credit paid");
  EXPECT_FALSE(ring->isVisible());
}

}  // namespace
}  // namespace tallimor
