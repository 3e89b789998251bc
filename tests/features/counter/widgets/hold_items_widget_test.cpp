// The held-bills strip driven as a cashier would: it follows the bills and
// the table being served, and its cards tick, fold and resume.
#include "features/counter/widgets/hold_items_widget.h"

#include "core/network/not_delivered.h"
#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/utils/second_ticker.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/not_delivered_panel.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/widgets/hold_order_card.h"
#include "support/backend_test.h"

#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

CartItem line(const QString& name, qint64 qty = 1, double price = 10) {
  CartItem l;
  l.id = name;
  l.name = name;
  l.quantity = qty;
  l.price = price;
  return l;
}

class HoldItemsWidgetTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
    Clock::setInstance(clock);
    nav->setRoot([this](Navigator&) -> QWidget* {
      auto* page = new QWidget;
      auto* column = new QVBoxLayout(page);
      strip = new HoldItemsWidget(*ref, page);
      column->addWidget(strip);
      column->addStretch();
      return page;
    });
  }
  void TearDown() override {
    Clock::setInstance(nullptr);
    ScreenTest::TearDown();
  }
  HoldOrderNotifier& holds() { return ref->read(holdOrderProvider); }
  void serve(std::optional<QString> table) { ref->read(activeTableProvider).setState(std::move(table)); }
  AppDialog* dialog(const QString& name) {
    AppDialog* d = nullptr;
    test::waitUntil([&] { return (d = nav->window()->findChild<AppDialog*>(name)) && d->isVisible(); }, 2000);
    return d;
  }
  static void press(AppDialog* d, const QString& text) {
    for (auto* b : d->findChildren<AppButton*>()) {
      if (b->text() == text) return QTest::mouseClick(b, Qt::LeftButton);
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  }

  std::shared_ptr<FixedClock> clock;
  HoldItemsWidget* strip = nullptr;
};

TEST_F(HoldItemsWidgetTest, TheStripFollowsTheBillsAndTheServedTable) {
  EXPECT_FALSE(strip->isVisible());  // nothing held takes no room

  holds().holdCart({line("Tea", 2), line("Bun ()", 1, 4.5)}, "Main Space Table-01", "", 24.5);
  clock->advanceSecs(60);
  holds().holdCart({line("A"), line("B"), line("C"), line("D"), line("E")}, "Main Space Table-01 • Ann (9876543210)",
                   "", 50);
  clock->advanceSecs(60);
  holds().holdCart({line("Cake")}, "Walk-in", "", 10);
  ASSERT_TRUE(strip->isVisible());
  EXPECT_EQ(strip->headerText(), "🕒 Hold Items (3)");
  EXPECT_FALSE(strip->isExpanded());

  serve(QString("Main Space Table-01"));
  EXPECT_TRUE(strip->isExpanded());
  auto cards = strip->cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_TRUE(cards[0]->showsAllItems());
  EXPECT_TRUE(cards[1]->showsAllItems());
  EXPECT_FALSE(cards[2]->showsAllItems());
  EXPECT_EQ(cards[1]->lineTexts().size(), 5);
  EXPECT_EQ(cards[0]->lineTexts().value(1), "1x Bun  " + activeCurrencySymbol + "4.50");
  EXPECT_EQ(cards[1]->phoneText(), "9876543210");
  EXPECT_EQ(cards[2]->phoneText(), "N/A");
  EXPECT_EQ(cards[0]->countText(), "3 Items");  // the units, not the lines
  EXPECT_EQ(cards[2]->countText(), "1 Item");
  shot("pos-hold_items-three_bills");

  serve(QString("Main Space Table-010"));  // a longer name is another table
  EXPECT_FALSE(cards[0]->showsAllItems());
  EXPECT_EQ(cards[1]->lineTexts().size(), 3);
  EXPECT_EQ(cards[1]->moreText(), "+ 2 more items...");
  EXPECT_TRUE(strip->isExpanded());

  QTest::mouseClick(cards[1], Qt::LeftButton);
  EXPECT_EQ(cards[1]->lineTexts().size(), 5);
  EXPECT_EQ(cards[1]->moreText(), "");
  QTest::mouseClick(cards[1], Qt::LeftButton);
  EXPECT_EQ(cards[1]->lineTexts().size(), 3);
}

TEST_F(HoldItemsWidgetTest, CardClocksRunPastADay) {
  holds().holdCart({line("Tea")}, "Walk-in", "", 10);
  strip->setExpanded(true);
  HoldOrderCard* card = strip->cards().value(0);
  ASSERT_TRUE(card);
  ASSERT_TRUE(test::waitUntil([&] { return SecondTicker::instance().isRunning(); }, 2000));
  clock->advanceSecs(3723);
  SecondTicker::instance().fire();
  EXPECT_EQ(card->elapsedText(), "01:02:03");
  clock->set(clock->now().addSecs(25 * 3600 - 3723));
  SecondTicker::instance().fire();
  EXPECT_EQ(card->elapsedText(), "25:00:00");
}

TEST_F(HoldItemsWidgetTest, ResumingOverAFullCartAsksFirst) {
  holds().holdCart({line("Tea", 2)}, "Table-02", "", 20);
  strip->setExpanded(true);
  ref->read(cartProvider).restoreCart({line("Coffee")});

  QTest::mouseClick(strip->cards().value(0)->resumeButton(), Qt::LeftButton);
  AppDialog* d = dialog("resumeHoldDialog");
  ASSERT_TRUE(d);
  press(d, "Cancel");
  ASSERT_TRUE(test::waitUntil([&] { return !nav->window()->findChild<AppDialog*>("resumeHoldDialog"); }, 2000));
  EXPECT_EQ(ref->read(cartProvider).state().value(0).name, "Coffee");
  EXPECT_EQ(holds().state().size(), 1);

  QTest::mouseClick(strip->cards().value(0)->resumeButton(), Qt::LeftButton);
  d = dialog("resumeHoldDialog");
  ASSERT_TRUE(d);
  press(d, "Resume");
  ASSERT_TRUE(test::waitUntil([&] { return holds().state().isEmpty(); }, 2000));
  EXPECT_EQ(ref->read(cartProvider).state().size(), 1);
  EXPECT_EQ(ref->read(cartProvider).state().value(0).name, "Tea");
  EXPECT_EQ(ref->read(activeTableProvider).state(), "Table-02");
  EXPECT_FALSE(strip->isVisible());
}

TEST_F(HoldItemsWidgetTest, ALongPressDeletesTheBillAfterConfirming) {
  holds().holdCart({line("Tea")}, "Walk-in", "", 10);
  strip->setExpanded(true);
  HoldOrderCard* card = strip->cards().value(0);
  const QString id = card->hold().id;
  card->confirmDelete();
  AppDialog* d = dialog("deleteHoldDialog");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->text(), "Are you sure you want to delete hold item \"" + id + "\"?");
  press(d, "Yes, Delete");
  ASSERT_TRUE(test::waitUntil([&] { return holds().state().isEmpty(); }, 2000));
  EXPECT_EQ(snackText(), "Hold item " + id + " deleted.");
}

// A parked bill the back end refuses for good is listed on the strip with its
// words. Other bills' changes go on; the same bill's later change waits behind
// it until a person sends it again (the bill as it stands goes once) or lets
// it go (its later change goes on).
TEST_F(HoldItemsWidgetTest, ABillTheBackEndRefusesIsListedAndHoldsUpOnlyItsOwnLaterChanges) {
  struct Case {
    const char* label;
    bool sendAgain;
    QStringList table1After;  // the requests of table 1's bill after the person's answer
  };
  const QList<Case> cases{
      {"sent again", true, {"POST Tea,Bun"}},
      {"let go", false, {"DELETE"}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    backend.clearRequests();
    prefs().setString("device_hold_till_id", "5001");
    prefs().setString("shop_token", test::tokenWith(R"({"sub":"owner","shopId":"7"})"));
    bool table1Closed = true;
    QStringList table1;  // what reached the back end of table 1's bill
    backend.setFallback([&](const test::RecordedRequest& r) {
      const QJsonObject bill = r.json().toObject();
      const bool ofTable1 = r.path == "/api/hold-orders/H5001001" || bill.value("customer_name") == "Table 1";
      if (ofTable1 && r.method == "POST") {
        if (table1Closed) return test::ScriptedResponse::json(422, QJsonObject{{"error", "Table 1 is closed for the day"}});
        QStringList lines;
        for (const QJsonValue& l : bill.value("items").toArray()) lines << l.toObject().value("name").toString();
        table1 << "POST " + lines.join(',');
      } else if (ofTable1) {
        table1 << r.method;
      }
      return test::ScriptedResponse::json(QJsonObject{});
    });
    const auto settled = [&] { return test::waitUntil([&] { return !holds().isSending(); }); };

    holds().holdCart({line("Tea")}, "Table 1", "", 10);
    holds().holdCart({line("Cake")}, "Walk-in", "", 10);
    ASSERT_TRUE(settled()) << c.label;
    EXPECT_EQ(backend.requestsTo("POST", "/api/hold-orders").size(), 2) << c.label << ": the walk-in bill went";
    auto* panel = strip->findChild<NotDeliveredPanel*>();
    ASSERT_NE(panel, nullptr) << c.label << ": the strip lists nothing";
    ASSERT_TRUE(panel->isVisible()) << c.label;
    ASSERT_EQ(panel->list()->model()->rowCount(), 1) << c.label;
    const QString row = panel->list()->model()->index(0, 0).data().toString();
    EXPECT_TRUE(row.contains("Table 1") && row.contains("Table 1 is closed for the day")) << row.toStdString();

    // The refused bill's next change waits behind it, through another flush.
    table1Closed = false;
    if (c.sendAgain) holds().holdCart({line("Bun")}, "Table 1", "", 5);
    else holds().removeHold("H5001001");
    ASSERT_TRUE(settled());
    test::runTask(holds().flushOwed());
    EXPECT_EQ(table1, QStringList()) << c.label;
    EXPECT_EQ(holds().owedCount(), 1) << c.label;

    QTest::mouseClick(c.sendAgain ? panel->sendAgainButton() : panel->letGoButton(), Qt::LeftButton);
    ASSERT_TRUE(settled()) << c.label;
    EXPECT_EQ(table1, c.table1After) << c.label;
    EXPECT_EQ(holds().owedCount(), 0) << c.label;
    EXPECT_TRUE(not_delivered::all().isEmpty()) << c.label;
    EXPECT_FALSE(panel->isVisible()) << c.label;
    backend.setFallback({});
  }
}

}  // namespace
}  // namespace tallimor
