/*
 * Drives the receipt screen over a small store of cached orders, to check how collecting the rest
 * of an advance and giving an instant discount change the stored bills. A test pushes a
 * ReceiptScreen built from ReceiptArgs, clicks its action buttons and the dialogs they open, then
 * reads the outcome from ordersProvider, the settings, the snack bar and the navigator. The args
 * are a snapshot while the store moves on, and some checks rest on that difference. SetUp fixes
 * the orders, the number prefix and the server replies before a screen opens, and the expected
 * values follow from them.
 */
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/counter/dialogs/instant_discount_dialog.h"
#include "features/orders/providers/order_uploads.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "features/settings/providers/device_print_settings_provider.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

namespace tallimor {
namespace {

// An advance bill of 1000 with 400 paid, its cake to be picked up later, and
// a few other bills that numbering and tokens must look past or count.
class ReceiptScreenBillsTest : public test::ScreenTest {
 protected:
  // The order of steps matters: the orders are cached before this method reads ordersProvider, and
  // the wait at the end lets them load. The tests call orders(), which takes the value without
  // asking whether there is one.
  void SetUp() override {
    ScreenTest::SetUp();
    const QString items =
        R"([{"id":"c1","name":"Black Forest","price":1000,"quantity":1,"pickupDate":"2026-03-12T00:00:00.000","pickupTime":"10:00 AM"}])";
    // With the clock on 10 March, INV-0050 alone counts for today's counter tokens, so 5 makes the
    // next one 6. ONL-0007 holds 90 on the same day but in another number series, and INV-0010
    // holds 40 from the day before. INV-0050 is also the highest INV number, which makes the next
    // one INV-0051.
    const QJsonArray orders{
        QJsonObject{{"id", 42}, {"order_number", "INV-0042"}, {"total", 1000}, {"discount", 20},
                    {"advance_payment", 400}, {"status", "Completed"}, {"payment_mode", "Cash"},
                    {"special_instructions", "ADVANCE:400.0|PHONE:9876543210"}, {"items_json", items},
                    {"token_number", 2}, {"created_at", "2026-03-08 11:30:00"}},
        QJsonObject{{"id", 50}, {"order_number", "INV-0050"}, {"total", 90}, {"token_number", 5},
                    {"created_at", "2026-03-10 10:00:00"}},
        QJsonObject{{"id", 51}, {"order_number", "ONL-0007"}, {"total", 90}, {"token_number", 90},
                    {"created_at", "2026-03-10 11:00:00"}},
        QJsonObject{{"id", 10}, {"order_number", "INV-0010"}, {"total", 90}, {"token_number", 40},
                    {"created_at", "2026-03-09 11:00:00"}},
    };
    test::startWithCachedOrders(orders);
    // With the order requests dropped, what the tests read back comes from the app's own storage,
    // not from a server's reply.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("POST", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("PUT", "/api/orders/42", test::ScriptedResponse::dropped());
    auto& settings = ref->read(businessSettingsProvider);
    ASSERT_FALSE(test::runTask(settings.saveSettings(settings.state().copyWith({.receiptIdPrefix = "INV-0001"}))));
    // A blank root page: nav->count() is 1 with it alone and 2 with one receipt above it, which
    // the tests use to tell a replaced screen from a pushed or closed one.
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    auto& store = ref->read(ordersProvider);
    ASSERT_TRUE(test::waitUntil([&] { return store.state().valueOrNull().has_value() && !store.state().value().isEmpty(); }));
  }

  // The same bill as stored order 42, as a history list would hand it over: 1000 less 400 leaves
  // 600 to collect. It carries no phone field and no date, so those can reach a balance receipt
  // only from the PHONE tag and the stored order.
  static ReceiptArgs advanceBill() {
    ReceiptArgs a;
    CartItem cake;
    cake.id = "c1";
    cake.name = "Black Forest";
    cake.price = 1000;
    a.items = {cake};
    a.subtotal = a.grandTotal = 1000;
    a.advancePaid = 400;
    a.orderNumber = "INV-0042";
    a.orderId = 42;
    a.customerName = "Asha";
    a.isFromHistory = true;
    a.specialInstructions = "ADVANCE:400.0|PHONE:9876543210";
    return a;
  }
  ReceiptScreen* open(const ReceiptArgs& a) {
    nav->push([this, a](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, a); });
    QApplication::processEvents();
    return top<ReceiptScreen>();
  }
  // Waits for a visible D under the navigator and returns null if none shows in time, so callers
  // must check. Asking for visibility passes over closed dialogs that are not deleted yet.
  template <typename D = AppDialog>
  D* openDialog() {
    D* found = nullptr;
    test::waitUntil([&] {
      for (D* d : nav->findChildren<D*>())
        if (d->isVisible()) found = d;
      return found != nullptr;
    });
    return found;
  }
  // Looks once and does not wait, which suits checking that a dialog has gone; openDialog would
  // sit out its whole wait for one to appear.
  template <typename D>
  D* openDialogNow() {
    for (D* d : nav->findChildren<D*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
  // Matches the button by its exact text. False means no dialog opened or it has no such button,
  // so tests assert on the result before they wait for an effect.
  bool answer(const QString& button) {
    AppDialog* d = openDialog();
    if (!d) return false;
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == button) {
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
      }
    return false;
  }
  QList<OrderModel> orders() { return ref->read(ordersProvider).state().value(); }
  std::optional<OrderModel> order(const QString& number) {
    for (const OrderModel& o : orders())
      if (o.orderNumber == number) return o;
    return std::nullopt;
  }
  // Counts by the leading tag. A bill without instructions falls back to an empty string and is
  // not counted, nor is the cleared first bill, whose text starts with ADVANCE.
  int balanceReceipts() {
    int n = 0;
    for (const OrderModel& o : orders())
      n += o.specialInstructions.value_or(QString()).startsWith("BALANCE_DUE_RECEIPT") ? 1 : 0;
    return n;
  }
  QString prefix() { return ref->read(businessSettingsProvider).state().receiptIdPrefix; }
  void click(ReceiptScreen* s, const QString& label) { QTest::mouseClick(s->actionButton(label), Qt::LeftButton); }
};

TEST_F(ReceiptScreenBillsTest, CollectingTheBalanceMakesTheReceiptAndClearsTheFirstBill) {
  ReceiptScreen* s = open(advanceBill());
  ASSERT_TRUE(s->actionButton("BALANCE DUE")->isVisibleTo(s));

  // Declined: nothing at all.
  click(s, "BALANCE DUE");
  ASSERT_TRUE(answer("Cancel"));
  // Gives work queued by the Cancel a chance to run, so that the unchanged state below is not
  // merely seen too early.
  QApplication::processEvents();
  EXPECT_EQ(top<ReceiptScreen>(), s);
  EXPECT_EQ(balanceReceipts(), 0);
  EXPECT_EQ(prefix(), "INV-0001");
  EXPECT_TRUE(s->actionButton("BALANCE DUE")->isEnabled());

  // A second press while the first runs is ignored: one dialog, one receipt.
  click(s, "BALANCE DUE");
  click(s, "BALANCE DUE");
  QApplication::processEvents();
  int dialogs = 0;
  // Only visible dialogs count, since the one cancelled above may still exist as a hidden child.
  for (AppDialog* d : nav->findChildren<AppDialog*>()) dialogs += d->isVisible() ? 1 : 0;
  EXPECT_EQ(dialogs, 1);
  ASSERT_TRUE(answer("Clear Balance"));
  ASSERT_TRUE(test::waitUntil([&] { return top<ReceiptScreen>() && top<ReceiptScreen>() != s; }));
  // The blank root plus one receipt makes 2; a screen pushed on top of the first bill would make
  // 3.
  EXPECT_EQ(nav->count(), 2);  // in the first bill's place
  EXPECT_EQ(balanceReceipts(), 1);

  // The balance receipt's screen.
  const ReceiptArgs& next = top<ReceiptScreen>()->args();
  EXPECT_EQ(next.orderNumber, "INV-0051");
  ASSERT_EQ(next.items.size(), 1);
  EXPECT_EQ(next.items[0].name, "INV-0042 (Balance)");
  // 1000 less the 400 advance. The screen keeps the full 1000 as its grand total, while the stored
  // receipt's total is only the 600 taken now.
  EXPECT_EQ(next.items[0].price, 600);
  EXPECT_EQ(next.grandTotal, 1000);
  EXPECT_EQ(next.cashReceived, 600);
  EXPECT_EQ(next.advancePaid, std::optional<double>(400));
  EXPECT_EQ(next.customerPhone, std::optional<QString>("9876543210"));
  EXPECT_TRUE(next.isBalanceReceipt);
  EXPECT_FALSE(next.isFromHistory);
  EXPECT_FALSE(top<ReceiptScreen>()->actionButton("BALANCE DUE")->isVisibleTo(top<ReceiptScreen>()));

  // The stored receipt: next number, today's next counter token, the tags.
  const std::optional<OrderModel> receipt = order("INV-0051");
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->total, 600);
  // Today's highest counter token is 5, so this is 6: neither the 90 of the ONL order nor
  // yesterday's 40 raises it.
  EXPECT_EQ(receipt->tokenNumber, std::optional<QString>("6"));
  // ORIG_DATE is the created_at of stored order 42, as the args hold no date. The ORIG amounts
  // keep the first bill's figures, which the 600 total alone would not show.
  EXPECT_EQ(receipt->specialInstructions,
            std::optional<QString>("BALANCE_DUE_RECEIPT|ORIG_INV:INV-0042|ORIG_ADV:400.0|ORIG_TOT:1000.0|"
                                   "PHONE:9876543210|ORIG_DATE:2026-03-08T11:30:00.000"));
  // The setting moves one past the number just used, although it stood at INV-0001 before.
  EXPECT_EQ(prefix(), "INV-0052");

  // The first bill: cleared by the receipt, its amounts kept, no pick-up left.
  const std::optional<OrderModel> first = order("INV-0042");
  ASSERT_TRUE(first);
  // The new tags are added after the old ones, so the advance and the phone stay readable.
  // CLEARED_AT is the fixed clock's time.
  EXPECT_EQ(first->specialInstructions,
            std::optional<QString>("ADVANCE:400.0|PHONE:9876543210|BALANCE_CLEARED|BALANCE_CLEARED_BY:INV-0051|"
                                   "CLEARED_AT:2026-03-10T14:00:00.000"));
  EXPECT_EQ(first->total, 1000);
  EXPECT_EQ(first->discount, 20);
  const QJsonObject line = QJsonDocument::fromJson(first->itemsJson.value_or("").toUtf8()).array().at(0).toObject();
  // isNull() holds for a JSON null but not for a missing key, so the keys must stay in the line
  // with null values.
  EXPECT_TRUE(line.value("pickupDate").isNull());
  EXPECT_TRUE(line.value("pickupTime").isNull());
  EXPECT_EQ(line.value("name").toString(), "Black Forest");

  // Reopened from a list read before the collection: the stored receipt
  // still keeps the balance from being collected twice.
  ReceiptScreen* again = open(advanceBill());
  // The args still lack the BALANCE_CLEARED tag, so the button can be hidden only by looking at
  // the store.
  EXPECT_FALSE(again->actionButton("BALANCE DUE")->isVisibleTo(again));
}

// Storage is broken only inside this test, after SetUp has saved its orders and settings and the
// store has loaded them.
TEST_F(ReceiptScreenBillsTest, AReceiptThatCannotBeStoredChangesNothing) {
  ReceiptScreen* s = open(advanceBill());
  const std::optional<OrderModel> before = order("INV-0042");
  // Neither the preferences file nor the vault can be written.
  QFile::remove(AppPaths::preferencesFilePath());
  // A folder in the file's place cannot be opened for writing. The file has to go first, because
  // mkpath cannot make a folder where a file stands.
  QDir().mkpath(AppPaths::preferencesFilePath());
  QDir(dataPath("vault")).removeRecursively();
  // The reverse for the vault: a plain file where its folder belongs, so nothing can be created
  // inside.
  writeBytes(dataPath("vault"), "not a folder");
  OfflineVaultService::resetForTesting();

  click(s, "BALANCE DUE");
  ASSERT_TRUE(answer("Clear Balance"));
  ASSERT_TRUE(test::waitUntil([&] { return snackText().startsWith("Could not collect balance: "); }));
  EXPECT_TRUE(snackText().startsWith("Could not collect balance: Failed to save order: ")) << snackText().toStdString();
  // Leaves time for a late screen change or store update, which the checks below would otherwise
  // miss.
  QTest::qWait(200);
  EXPECT_EQ(top<ReceiptScreen>(), s);
  EXPECT_EQ(order("INV-0042"), before);
  EXPECT_EQ(balanceReceipts(), 0);
  // A failed attempt uses up no number.
  EXPECT_EQ(prefix(), "INV-0001");
  // It may be tried again.
  EXPECT_TRUE(s->actionButton("BALANCE DUE")->isVisibleTo(s));
  EXPECT_TRUE(s->actionButton("BALANCE DUE")->isEnabled());
}

TEST_F(ReceiptScreenBillsTest, TheDiscountDialogRefusesBadAmountsAndAppliesAGoodOne) {
  ReceiptScreen* s = open(advanceBill());
  // Where each action shown before the discount lies: SAVE appearing with
  // the changed bill must move none of them.
  QCoreApplication::processEvents();
  ASSERT_FALSE(s->actionButton("SAVE")->isVisibleTo(s));
  QHash<QString, QRect> actionsBefore;
  // Takes the buttons that share a parent with EDIT, keyed by object name so that actionButton can
  // find them again later. Positions are mapped to the screen, so a shift of the parent counts as
  // a move too.
  for (QPushButton* b : s->findChildren<QPushButton*>())
    if (b->parentWidget() == s->actionButton("EDIT")->parentWidget() && b->isVisibleTo(s))
      actionsBefore.insert(b->objectName(), QRect(b->mapTo(s, QPoint(0, 0)), b->size()));
  ASSERT_TRUE(actionsBefore.contains("EDIT"));
  click(s, "INSTANT DISCOUNT");
  auto* d = openDialog<InstantDiscountDialog>();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->shownLines(), QStringList{"Grand Total: Rs. 1000"});
  QCoreApplication::processEvents();
  const QPoint applyAt = d->applyButton()->mapTo(nav->window(), QPoint(0, 0));
  // The field takes only an amount while typing, and says why it refused a key.
  struct Typed {
    const char* keys;
    const char* held;
    const char* why;
  };
  // Each row gives the keys, what the field then holds and its error. In "1e2" the e is refused
  // but the 2 after it is accepted, which leaves "12" and clears the message.
  for (const Typed& t : {Typed{"5O", "5", "Enter the offer amount as a number"},
                         Typed{"100,", "100", "Type the amount without commas"},
                         Typed{"10.005", "10.00", "Enter the offer amount with at most 2 digits after the point"},
                         Typed{"1e2", "12", ""}, Typed{"-", "", "Enter the offer amount as a number"}}) {
    d->amountField()->lineEdit()->clear();
    QTest::keyClicks(d->amountField()->lineEdit(), t.keys);
    EXPECT_EQ(d->amountField()->text(), t.held) << t.keys;
    EXPECT_EQ(d->amountField()->error(), t.why) << t.keys;
  }
  // What it takes may still be refused: nothing, or more than the bill.
  for (const char* bad : {"", "1000.5"}) {
    // Emptied first, so that neither the last row's text nor a refused amount runs into the next.
    // The bill is 1000, so 1000.5 is just over it.
    d->amountField()->lineEdit()->clear();
    QTest::keyClicks(d->amountField()->lineEdit(), bad);
    QTest::mouseClick(d->applyButton(), Qt::LeftButton);
    EXPECT_EQ(d->amountField()->error(), "Invalid offer amount") << bad;
    EXPECT_TRUE(d->isVisible()) << bad;
  }
  test::saveShot(*d, "pos-instant_discount_dialog-refused");
  d->amountField()->lineEdit()->clear();
  QTest::keyClicks(d->amountField()->lineEdit(), "100");
  EXPECT_EQ(d->amountField()->error(), "");
  // 100 of 1000 is 10.0%, which leaves 900.
  EXPECT_EQ(d->shownLines(), (QStringList{"Grand Total: Rs. 1000", "Discount: 10.0%", "New Grand Total: Rs. 900"}));
  // Showing the extra lines can take more than one round of layout; comparing the position earlier
  // could miss a late move.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  // The new figures take room kept for them: APPLY stays under the pointer.
  EXPECT_EQ(d->applyButton()->mapTo(nav->window(), QPoint(0, 0)), applyAt);
  test::saveShot(*d, "pos-instant_discount_dialog");
  test::saveShot(*nav->window(), "pos-instant_discount_dialog-over_receipt");
  QTest::mouseClick(d->applyButton(), Qt::LeftButton);
  // Closed: drawn inside the window, it is deleted once an event loop runs.
  ASSERT_TRUE(test::waitUntil([&] { return !openDialogNow<InstantDiscountDialog>(); }));
  EXPECT_EQ(s->currentGrandTotal(), 900);
  ASSERT_TRUE(s->actionButton("SAVE")->isVisibleTo(s));
  QCoreApplication::processEvents();
  for (auto it = actionsBefore.cbegin(); it != actionsBefore.cend(); ++it) {
    QPushButton* b = s->actionButton(it.key());
    ASSERT_TRUE(b) << it.key().toStdString();
    EXPECT_EQ(QRect(b->mapTo(s, QPoint(0, 0)), b->size()), it.value()) << it.key().toStdString() << " moved as SAVE appeared";
  }

  // SAVE asks no PIN and writes the offer to the stored bill by its id.
  click(s, "SAVE");
  // Only the blank root is left, so a successful save closes the receipt.
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  EXPECT_EQ(snackText(), "Order saved successfully!");
  const std::optional<OrderModel> saved = order("INV-0042");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->total, 900);
  // The offer adds to the discount the bill already had: 20 + 100 = 120. The total falls by the
  // offer alone, from 1000 to 900.
  EXPECT_EQ(saved->discount, 120);
  EXPECT_EQ(saved->specialInstructions, std::optional<QString>("ADVANCE:400.0|PHONE:9876543210|INSTANT_OFFER:100|PERCENT:10"));
}

// The bill here is not among the stored orders and its args give no order id. That lets the dialog
// be checked with an advance, and then shows what SAVE does when it finds no order.
TEST_F(ReceiptScreenBillsTest, ABalanceReceiptDialogShowsTheBalanceAndAnUnstoredBillIsNotSaved) {
  ReceiptArgs a;
  a.orderNumber = "INV-0099";
  a.grandTotal = 1000;
  a.advancePaid = 300;
  a.isBalanceReceipt = true;
  a.isFromHistory = true;
  ReceiptScreen* s = open(a);
  click(s, "INSTANT DISCOUNT");
  auto* d = openDialog<InstantDiscountDialog>();
  ASSERT_TRUE(d);
  // An offer above the balance would store a receipt of negative money: the
  // advance is already taken. The whole balance may go.
  QTest::keyClicks(d->amountField()->lineEdit(), "700.5");
  QTest::mouseClick(d->applyButton(), Qt::LeftButton);
  // The limit is the balance, 1000 - 300 = 700, so 700.5 is refused although it is below the
  // invoice total.
  EXPECT_EQ(d->amountField()->error(), "Invalid offer amount");
  EXPECT_TRUE(d->isVisible());
  d->amountField()->lineEdit()->clear();
  QTest::keyClicks(d->amountField()->lineEdit(), "12.5");
  // The percentage is of the whole invoice: 12.5 of 1000 is 1.25, shown as 1.3%. The same 12.5
  // comes off both figures, 1000 to 987.50 and 700 to 687.50.
  EXPECT_EQ(d->shownLines(), (QStringList{"Total Invoice: Rs. 1000", "Advance Paid: Rs. 300", "Balance Paid: Rs. 700",
                                          "Discount: 1.3%", "New Total Invoice: Rs. 987.50",
                                          "New Balance Paid: Rs. 687.50"}));
  QTest::mouseClick(d->applyButton(), Qt::LeftButton);
  // Closed: drawn inside the window, it is deleted once an event loop runs.
  ASSERT_TRUE(test::waitUntil([&] { return !openDialogNow<InstantDiscountDialog>(); }));
  // The screen's grand total stays that of the full invoice, not of the balance.
  EXPECT_EQ(s->currentGrandTotal(), 987.5);
  click(s, "SAVE");
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Order not found"; }));
  // A failed save leaves the receipt open.
  EXPECT_EQ(top<ReceiptScreen>(), s);
}

}  // namespace
}  // namespace tallimor
