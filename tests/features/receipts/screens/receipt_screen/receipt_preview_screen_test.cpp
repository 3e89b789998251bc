/*
 * Opens the receipt screen on a bill from the history and checks its preview card: the texts in
 * order, the map link of a delivery address, and when the card is built anew. The fixture seeds
 * two cached orders, drops the order request so that the cache has to serve, and puts a recorder
 * in place of the URL launcher. Tests that depend on settings first wait until the stored ones are
 * loaded, then push the screen and wait for the staff list, which arrives later.
 */
#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "features/receipts/widgets/receipt_preview_card.h"
#include "support/recording_url_launcher.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>

namespace tallimor {
namespace {

// Holds what the tests share: cached orders, a recorded launcher, a sample bill and known
// settings. The bill's number, ZT-0041, matches the second cached order, so the two must be
// changed together.
class ReceiptPreviewScreenTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The token stored as "7" on ZT-0041 is the one the card shows as 07.
    const QJsonArray orders{
        QJsonObject{{"id", 40}, {"order_number", "ZT-0040"}, {"total", 90}, {"status", "Completed"},
                    {"payment_mode", "Cash"}, {"created_at", "2026-03-10 09:00:00"}},
        QJsonObject{{"id", 41}, {"order_number", "ZT-0041"}, {"total", 880}, {"status", "Completed"},
                    {"payment_mode", "Cash"}, {"created_at", "2026-03-10 12:00:00"}, {"token_number", "7"}}};
    test::startWithCachedOrders(orders);
    // With the request dropped, the orders in the store can only be the cached ones.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    // An empty page lies at the bottom, so a receipt screen can be popped without leaving the
    // navigator bare.
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    auto& store = ref->read(ordersProvider);
    // The store fills asynchronously. A screen opened earlier could be built without the orders,
    // so the test stops here if they do not arrive.
    ASSERT_TRUE(test::waitUntil([&] { return store.state().valueOrNull().has_value() && !store.state().value().isEmpty(); }));
    launcher = std::make_shared<test::RecordingUrlLauncher>();
    UrlLauncher::setInstance(launcher);
  }
  void TearDown() override {
    // The launcher is set through a static call and outlives the test object, so it is taken out
    // before the base fixture goes down.
    UrlLauncher::setInstance(nullptr);
    ScreenTest::TearDown();
  }

  // A delivered birthday cake with a message, taxed at 5 %, half paid ahead.
  static ReceiptArgs richBill(const QString& address) {
    CartItem cake;
    cake.id = "a";
    cake.name = "Chocolate Truffle Cake";
    cake.price = 800;
    cake.quantity = 1;
    cake.customText = "Happy Birthday Asha";
    cake.taxPercentage = 5;
    cake.pickupDate = QDateTime(QDate(2026, 3, 12), QTime(0, 0));
    cake.pickupTime = "6:30 PM";
    CartItem candles;
    candles.id = "b";
    candles.name = "Candles";
    candles.price = 40;
    candles.quantity = 2;
    ReceiptArgs a;
    // The candles come first here, yet the card is expected to list the cake first.
    a.items = {candles, cake};
    // 880 of goods and 5 % on the 800 cake: 920.
    a.subtotal = 880;
    a.grandTotal = 920;
    a.advancePaid = 400;
    a.cashReceived = 400;
    a.orderNumber = "ZT-0041";
    a.customerName = "Asha";
    a.customerPhone = "98765 43210";
    // The tags are parted by "|", so an address passed in must not contain one.
    a.specialInstructions = "DELIVERY_ADDRESS:" + address + "|PHONE:98765 43210";
    a.isFromHistory = true;
    return a;
  }
  // The bill is copied into the page builder, so the caller's object need not outlive the call.
  // Pending events are handled before the new top page is returned.
  ReceiptScreen* open(const ReceiptArgs& a) {
    nav->push([this, a](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, a); });
    QApplication::processEvents();
    return top<ReceiptScreen>();
  }
  // Settings set before their stored copies are read would be overwritten.
  void settingsLoaded() {
    ref->read(businessSettingsProvider);
    auto& receipt = ref->read(receiptSettingsProvider);
    ASSERT_TRUE(test::waitUntil([&receipt] { return receipt.isLoaded(); }));
    // The wait above covers the receipt settings only; the business settings get a fixed pause
    // instead.
    QTest::qWait(100);
  }
  void settings() {
    settingsLoaded();
    // Works on a copy of the loaded state and publishes it whole, so the fields not named here
    // keep their stored values.
    ReceiptSettingsModel rs = ref->read(receiptSettingsProvider).state();
    rs.businessName = "Cake Corner";
    rs.phoneNumber = "0484 222 333";
    rs.address = "MG Road, Kochi";
    rs.gstin = "32AAAPL1234C1Z5";
    rs.showCashier = true;
    rs.showDecimal = false;
    ref->read(receiptSettingsProvider).setState(rs);
    BusinessSettingsModel bs = ref->read(businessSettingsProvider).state();
    bs.enableGst = true;
    bs.taxSettings = "CGST & SGST (Customized)";  // tax by each line's rate
    ref->read(businessSettingsProvider).setState(bs);
  }

  std::shared_ptr<test::RecordingUrlLauncher> launcher;
};

TEST_F(ReceiptPreviewScreenTest, TheCardShowsTheBillAndTheMapLinkOpens) {
  settings();
  ReceiptScreen* s = open(richBill("https://maps.example.com/?q=9.97,76.28"));
  ASSERT_NE(s, nullptr);
  // The staff list fills after the screen opens. Waiting for it keeps the card from changing
  // between the checks.
  ASSERT_TRUE(test::waitUntil([s] { return !s->staffChoices().isEmpty(); }));
  EXPECT_EQ(s->staffChoices().first(), "None (Blank)");
  // The cake is shown with its tax, 800 + 40 = 840, and the candles at 2 × 40 = 80, which makes
  // the subtotal 920. The 40 of tax therefore appears as two included halves of 20 and is not
  // added again. After the advance of 400, both the grand total and the balance read 520. The item
  // count adds up quantities: 1 + 2 = 3.
  const QStringList expected{
      // The stored general settings keep the four-digit year: the pick-up date shows it, the date line does not.
      "Cake Corner", "0484 222 333", "MG Road, Kochi", "GSTIN: 32AAAPL1234C1Z5", "---",
      "Name: Asha (Mob: 98765 43210)", "---", "Date: 10-03-26 2:00 PM", "Delivery: Check Google Map Link",
      // The cashier is shown, but nobody is picked yet: no name is made up.
      "Bill No.: ZT-0041", "Token No: 07", "Payment: Cash", "Name", "Price", "Qty", "Total",
      "Chocolate Truffle Cake", "Rs. 840", "1", "Rs. 840", "Writing: Happy Birthday Asha", "Candles", "Rs. 40", "2",
      "Rs. 80", "===", "Subtotal", "Rs. 920", "800.00@ CGST@2.5 2.5% (incl.)", "20.00",
      "800.00@ SGST@2.5 2.5% (incl.)", "20.00",
      "---", "Advance Paid", "-Rs. 400", "Grand Total", "Rs. 520", "Total Items", "3", "Balance Due", "Rs. 520",
      "Pick-up: 12-03-2026 at 6:30 PM", "Customer Sign", "Authorized Sign", "Thank You , Visit Again.",
      "Powered by Tallimor"};
  EXPECT_EQ(s->previewCard()->texts(), expected);
  EXPECT_TRUE(s->previewCard()->staffPicker()->isVisibleTo(s->previewCard()));
  shot(QStringLiteral("receipt-preview-rich"));
  test::saveShot(*s->previewCard(), QStringLiteral("receipt-preview-card"));
  const QImage card = s->previewCard()->grab().toImage();
  EXPECT_EQ(card.width(), ReceiptPreviewCard::kWidth);
  EXPECT_GT(card.height(), 400);

  CustomerDetailsBox* box = s->customerDetailsBox();
  ASSERT_TRUE(box->isVisible());
  auto* link = box->findChild<QPushButton*>("MapLink");
  ASSERT_NE(link, nullptr);
  // A real mouse click goes through the button's own wiring, and the recorder then holds the
  // address that would have been opened.
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(launcher->opened, QList<QUrl>{QUrl("https://maps.example.com/?q=9.97,76.28")});
}

TEST_F(ReceiptPreviewScreenTest, AnAddressThatIsNoWebAddressStaysText) {
  // Each address contains "http" without being a web address with a host, so a plain search for
  // that word would wrongly offer a link.
  for (const QString& address : {QStringLiteral("http:/nohost"), QStringLiteral("javascript:alert('http')"),
                                 QStringLiteral("file:///etc/http")}) {
    SCOPED_TRACE(address.toStdString());
    ReceiptScreen* s = open(richBill(address));
    CustomerDetailsBox* box = s->customerDetailsBox();
    EXPECT_EQ(box->findChild<QPushButton*>("MapLink"), nullptr);
    QStringList shown;
    for (QLabel* l : box->findChildren<QLabel*>()) shown << l->text();
    EXPECT_TRUE(shown.contains(address));
    // Takes this round's screen away, so the next one is opened on the empty page again.
    nav->pop();
    QApplication::processEvents();
  }
  EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(ReceiptPreviewScreenTest, TheCardIsRebuiltOnlyWhenItsInputsChange) {
  // Stored settings that arrive late would rebuild the card and upset the count, so both they and
  // the staff list have to be in before the count is taken.
  settingsLoaded();
  ReceiptScreen* s = open(richBill("12 MG Road"));
  ASSERT_TRUE(test::waitUntil([s] { return !s->staffChoices().isEmpty(); }));
  const int builds = s->previewBuilds();
  auto& receipt = ref->read(receiptSettingsProvider);
  // Publishing an equal state still notifies the listeners, if at all, with nothing new to draw;
  // the number of builds must stay the same.
  receipt.setState(receipt.state());  // the same settings published again
  EXPECT_EQ(s->previewBuilds(), builds);
  EXPECT_TRUE(s->previewCard()->texts().contains("Total Items"));

  ReceiptSettingsModel rs = receipt.state();
  rs.showItemCount = false;
  receipt.setState(rs);
  // Exactly one more build for one changed setting. The card is asked for again below and not kept
  // from before, since the rebuild may have replaced it.
  EXPECT_EQ(s->previewBuilds(), builds + 1);
  EXPECT_FALSE(s->previewCard()->texts().contains("Total Items"));
}

}  // namespace
}  // namespace tallimor
