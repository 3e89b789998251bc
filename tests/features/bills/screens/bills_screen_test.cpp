#include "features/bills/screens/bills_screen.h"

#include "features/checkout/logic/bill_completion.h"
#include "features/orders/providers/bill_history.h"

#include "core/database/database_helper.h"
#include "core/network/not_delivered.h"
#include "core/platform/preferences_store.h"
#include "core/providers/permissions_provider.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/widgets/pin_dialog.h"
#include "features/auth/data/logout.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/counter/providers/cart_provider.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "features/receipts/widgets/receipt_preview_card.h"
#include "support/bills.h"
#include "support/screen_rules.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

// 10 March 2026: a cash bill, an advance bill with a cake to pick up, a
// cancelled and a deleted bill, a bill of another day on credit that was
// partly paid today, and an online order that never shows.
class BillsScreenTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    const QString cake =
        R"([{"id":"c1","name":"Black Forest","price":1200,"quantity":1,"pickupDate":"2026-03-12T00:00:00.000","pickupTime":"10:00 AM"}])";
    const QJsonArray orders{
        QJsonObject{{"id", 1}, {"order_number", "INV-1"}, {"total", 150}, {"subtotal", 150}, {"payment_mode", "Cash"},
                    {"customer_name", "Ravi Kumar Sharma"}, {"token_number", "3"}, {"items_summary", "1x Bread"},
                    {"created_at", "2026-03-10 00:05:00"}},
        QJsonObject{{"id", 2}, {"order_number", "INV-2"}, {"total", 1200}, {"subtotal", 1200},
                    {"payment_mode", "Cash"}, {"advance_payment", 500}, {"customer_name", "Asha"},
                    {"special_instructions", "ADVANCE:500|PHONE:9876543210"}, {"items_json", cake},
                    {"token_number", "1"}, {"created_at", "2026-03-10 11:00:00"}},
        QJsonObject{{"id", 3}, {"order_number", "INV-3"}, {"total", 90}, {"status", "Cancelled"},
                    {"token_number", "2"}, {"created_at", "2026-03-10 12:00:00"}},
        QJsonObject{{"id", 4}, {"order_number", "INV-4"}, {"total", 60}, {"status", "deleted"},
                    {"token_number", "4"}, {"created_at", "2026-03-10 12:30:00"}},
        QJsonObject{{"id", 5}, {"order_number", "INV-0"}, {"total", 800}, {"subtotal", 800},
                    {"payment_mode", "Credit"}, {"customer_name", "Gopal"}, {"items_summary", "2x Ladoo Box"},
                    {"created_at", "2026-03-09 18:00:00"}},
        QJsonObject{{"id", 6}, {"order_number", "ONL-7"}, {"total", 75}, {"created_at", "2026-03-10 09:00:00"}},
    };
    test::startWithCachedOrders(orders);
    CreditPaymentTransactionModel paid;
    paid.id = 9;
    paid.orderNumber = QStringLiteral("INV-0");
    paid.customerName = QStringLiteral("Gopal");
    paid.amountPaid = 300;
    paid.remainingBalance = 500;
    paid.paymentMode = QStringLiteral("UPI");
    paid.paymentDate = paid.createdAt = QDateTime(QDate(2026, 3, 10), QTime(13, 0));
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("PUT", "/api/orders/4", test::ScriptedResponse::dropped());
    backend.on("GET", "/api/credit-payment-transactions", test::ScriptedResponse::json(QJsonArray{paid.toJson()}));
    backend.on("GET", "/api/credit-settlements", test::ScriptedResponse::json(QJsonArray{}));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }

  BillsScreen* open(std::optional<QDateTime> day = std::nullopt, QString filter = QStringLiteral("All"), int rows = 5) {
    nav->push([this, day, filter](Navigator& n) -> QWidget* { return new BillsScreen(*ref, n, day, filter); });
    auto* screen = top<BillsScreen>();
    // The settlement row comes with the credit payments.
    test::waitUntil([screen, rows] { return screen->table()->model()->rowCount() == rows; });
    return screen;
  }
  static QStringList column(BillsScreen* s, int col) {
    QStringList out;
    for (int r = 0; r < s->table()->model()->rowCount(); ++r) out << s->table()->model()->index(r, col).data().toString();
    return out;
  }
  static void tapCell(BillsScreen* s, int row, int col) {
    const QRect cell = s->table()->visualRect(s->table()->model()->index(row, col));
    QTest::mouseClick(s->table()->viewport(), Qt::LeftButton, {}, cell.center());
  }
  void tapRow(BillsScreen* s, int row) { tapCell(s, row, 1); }
  // The row's action button.
  void tapAction(BillsScreen* s, int row) { tapCell(s, row, 8); }
  bool answer(const QString& button) {
    AppDialog* found = nullptr;
    test::waitUntil([&] {
      for (AppDialog* d : nav->findChildren<AppDialog*>())
        if (d->isVisible()) found = d;
      return found != nullptr;
    });
    if (!found) return false;
    for (QPushButton* b : found->findChildren<QPushButton*>())
      if (b->text() == button) {
        QTest::mouseClick(b, Qt::LeftButton);
        return true;
      }
    return false;
  }
  bool pin(const QString& entry, bool confirm) { return test::answerPin(nav, entry, confirm); }
  // Pops the screen and waits until it is gone, so that nothing of it runs
  // against a container the test replaces next.
  void closeScreen(BillsScreen* s) {
    QPointer<BillsScreen> gone(s);
    nav->pop();
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return gone.isNull();
    }));
  }
};

TEST_F(BillsScreenTest, DayOfBillsWithSettlementRowAndKeptSort) {
  prefs().setString(BillsScreen::kSortKey, QStringLiteral("Token"));
  BillsScreen* s = open();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->bar()->title(), "10 Mar Bills");
  EXPECT_TRUE(s->chip("All")->isChecked());
  EXPECT_EQ(s->sortBox()->currentText(), "Sort: Token");
  // Tokens in number order; the settlement row has none and comes after them.
  EXPECT_EQ(column(s, 1), (QStringList{"INV-2", "INV-3", "INV-1", "INV-4", "INV-0 (Settlement)"}));
  EXPECT_EQ(column(s, 3)[2], "Ravi Kum...");
  // Twelve-hour times keep their half of the day, either side of midnight and noon.
  EXPECT_EQ(column(s, 2)[4], "1:00 PM");  // paid at 13:00
  EXPECT_EQ(column(s, 2)[0], "11:00 AM");
  EXPECT_EQ(column(s, 2)[1], "12:00 PM");
  EXPECT_EQ(column(s, 2)[2], "12:05 AM");
  const QStringList amounts = column(s, 4);
  EXPECT_TRUE(amounts[1].contains("Cancelled"));
  EXPECT_TRUE(amounts[0].contains("Paid: ₹500")) << amounts[0].toStdString();
  EXPECT_TRUE(amounts[0].contains("Due: ₹700"));
  const QStringList pickup = column(s, 7);
  EXPECT_EQ(pickup[4], "Due: ₹500");
  // A bill's day reads as on its receipt: "12-03-26", not "12/3/26".
  EXPECT_EQ(pickup[0], "12-03-26 10:00 AM");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d-\\d\\d$")).match(column(s, 6)[0]).hasMatch())
      << column(s, 6)[0].toStdString();
  EXPECT_EQ(column(s, 5)[4], "UPI (Credit Partial)");
  // The cancelled and the deleted bill are rows but count nowhere; the credit
  // paid on yesterday's bill is money in, not a bill of the day.
  EXPECT_TRUE(s->totalsLabel()->text().contains("Total Bills: 2")) << s->totalsLabel()->text().toStdString();
  EXPECT_TRUE(s->totalsLabel()->text().contains("Credit Payments: 1"));
  EXPECT_TRUE(s->totalsLabel()->text().contains("Billed: ₹1350"));
  EXPECT_TRUE(s->totalsLabel()->text().contains("Collected: ₹950"));
  EXPECT_TRUE(s->totalsLabel()->text().contains("Credit Due: ₹700"));
  EXPECT_EQ(s->table()->model()->index(4, 8).data(Qt::ToolTipRole).toString(), "View Settlement Receipt");
  EXPECT_EQ(s->table()->model()->index(0, 8).data(Qt::ToolTipRole).toString(), "Edit");
  shot(QStringLiteral("bills_screen"));

  s->sortBox()->setCurrentIndex(2);
  emit s->sortBox()->activated(2);
  EXPECT_EQ(column(s, 1), (QStringList{"INV-0 (Settlement)", "INV-1", "INV-2", "INV-3", "INV-4"}));
  EXPECT_EQ(prefs().getString(BillsScreen::kSortKey), "Invoice Number");

  s->searchField()->setText(QStringLiteral("150"));
  EXPECT_EQ(column(s, 1), QStringList{"INV-1"});
  EXPECT_EQ(s->table()->model()->index(0, 4).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xF5, 0x9D));
  s->searchField()->setText(QStringLiteral("nobody"));
  EXPECT_EQ(s->messageLabel()->text(), "No bills found.");
  EXPECT_TRUE(s->totalsLabel()->text().contains("Total Bills: 0"));
  EXPECT_FALSE(s->totalsLabel()->text().contains("Credit Due"));
}

TEST_F(BillsScreenTest, TappingABillOpensItsReceipt) {
  BillsScreen* s = open();
  ASSERT_TRUE(s);
  const int advanceRow = int(column(s, 1).indexOf("INV-2"));
  tapRow(s, advanceRow);
  auto* receipt = waitForTop<ReceiptScreen>();
  ASSERT_TRUE(receipt);
  EXPECT_TRUE(receipt->args().isFromHistory);
  EXPECT_EQ(receipt->args().orderNumber, "INV-2");
  EXPECT_EQ(receipt->args().advancePaid, 500.0);
  EXPECT_EQ(receipt->args().customerPhone, "9876543210");
  ASSERT_EQ(receipt->args().items.size(), 1);
  EXPECT_EQ(receipt->args().items[0].name, "Black Forest");
  nav->pop();

  tapAction(s, 0);
  receipt = waitForTop<ReceiptScreen>();
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->args().orderNumber, "INV-0 (Settlement)");
  EXPECT_TRUE(receipt->args().isBalanceReceipt);
  EXPECT_EQ(receipt->args().grandTotal, 300);
}

TEST_F(BillsScreenTest, DeletedBillIsRestoredBehindConfirmation) {
  BillsScreen* s = open();
  ASSERT_TRUE(s);
  QTest::mouseClick(s->chip("Deleted"), Qt::LeftButton);
  ASSERT_EQ(column(s, 1), QStringList{"INV-4"});
  tapAction(s, 0);
  ASSERT_TRUE(answer(QStringLiteral("Restore")));
  EXPECT_TRUE(test::waitUntil([&] { return snackText() == "Bill restored successfully."; }));
  EXPECT_EQ(s->messageLabel()->text(), "No bills found.");
}

// A restore whose local write fails says so instead of reporting success.
TEST_F(BillsScreenTest, FailedRestoreIsReportedAsAFailure) {
  const QJsonObject queued{{"id", 4}, {"order_number", "INV-4"}, {"total", 60}, {"status", "deleted"},
                           {"created_at", "2026-03-10 12:30:00"}};
  prefs().setString(OrdersNotifier::kPendingOrdersKey, test::queueText(QJsonArray{queued}));
  BillsScreen* s = open(std::nullopt, QStringLiteral("Deleted"), 1);
  ASSERT_TRUE(s);
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(prefs().filePath()));
  tapAction(s, 0);
  ASSERT_TRUE(answer(QStringLiteral("Restore")));
  EXPECT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_TRUE(snackText().startsWith("Failed to restore order: ")) << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
}

// A restore the back end refuses says in red what the back end said, and the
// bill stays deleted.
TEST_F(BillsScreenTest, ARestoreTheBackEndRefusesSaysItsReason) {
  backend.on("PUT", "/api/orders/4", test::ScriptedResponse::json(422, QJsonObject{{"error", "Bill was closed with the day"}}));
  BillsScreen* s = open(std::nullopt, QStringLiteral("Deleted"), 1);
  ASSERT_TRUE(s);
  tapAction(s, 0);
  ASSERT_TRUE(answer(QStringLiteral("Restore")));
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), "Failed to restore order: Bill was closed with the day");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_TRUE(test::waitUntil([&] { return column(s, 1) == QStringList{"INV-4"}; }));
}

TEST_F(BillsScreenTest, EditLoadsTheBillIntoTheCartAndCloses) {
  BillsScreen* s = open();
  ASSERT_TRUE(s);
  const int row = int(column(s, 1).indexOf("INV-1"));
  tapAction(s, row);
  EXPECT_EQ(ref->read(editingOrderIdProvider).state(), 1);
  ASSERT_EQ(ref->read(cartProvider).state().size(), 1);
  EXPECT_EQ(ref->read(cartProvider).state()[0].name, "Bread");
  EXPECT_EQ(snackText(), "Order loaded into Cart. Go back to POS to edit.");
  EXPECT_FALSE(top<BillsScreen>());
}

// A bill kept only by day is not the store's: its edit, or its restore, is
// refused before the PIN, with nothing loaded or sent, rather than saved as
// a new bill or restored without its stock and wallet money.
TEST_F(BillsScreenTest, EditOrRestoreOfABillKeptOnlyByDayIsRefusedBeforeThePin) {
  struct Case {
    const char* status;
    const char* filter;
  };
  for (const Case& c : {Case{"Completed", "All"}, Case{"deleted", "Deleted"}}) {
    SCOPED_TRACE(c.filter);
    OrderModel old;
    old.id = 501;
    old.orderNumber = QStringLiteral("ZT-0501");
    old.status = QString::fromLatin1(c.status);
    old.total = old.subtotal = 40;
    old.paymentMode = QStringLiteral("Cash");
    old.createdAt = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    test::runTask(BillHistory::instance().keep({old}));
    ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
    SnackBar::hideCurrent(nav);
    BillsScreen* s = open(QDateTime(QDate(2026, 3, 1), QTime(9, 0)), QString::fromLatin1(c.filter), 1);
    ASSERT_TRUE(s);
    ASSERT_EQ(column(s, 1), QStringList{"ZT-0501"});
    tapAction(s, 0);
    ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), kEditedBillNotHeld);
    EXPECT_EQ(nav->findChild<PinDialog*>(), nullptr);
    EXPECT_FALSE(ref->read(editingOrderIdProvider).state().has_value());
    EXPECT_TRUE(ref->read(cartProvider).state().isEmpty());
    EXPECT_TRUE(top<BillsScreen>());
    EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/501").isEmpty());
    EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/501/status").isEmpty());
    nav->pop();
  }
}

// Taking a bill back over a cart in progress: the PIN, then a question
// naming what is replaced; the cart in progress stays one undo away, and the
// bill's customer and advance come with its lines.
TEST_F(BillsScreenTest, EditOverACartInProgressAsksFirstAndCanBeUndone) {
  // A shop whose back end holds no rules: read before a PIN is set over them.
  backend.on("GET", "/api/app_settings", test::ScriptedResponse::json(QJsonObject{}));
  backend.on("PUT", "/api/app_settings", test::ScriptedResponse::json(QJsonObject{}));
  test::runTask(ref->read(permissionsProvider).loadState());
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  auto& cart = ref->read(cartProvider);
  for (const char* name : {"Tea", "Bun", "Samosa"}) {
    CartItem line;
    line.id = name;
    line.name = name;
    line.price = 10;
    cart.addItem(line);
  }
  const auto names = [&] {
    QStringList out;
    for (const CartItem& l : cart.state()) out << l.name;
    return out;
  };
  // In the cart's own order, whatever that is.
  const QStringList inProgress = names();
  ASSERT_EQ(inProgress.size(), 3);
  auto& editing = ref->read(editingOrderIdProvider);
  BillsScreen* s = open();
  const int row = int(column(s, 1).indexOf("INV-2"));

  // The PIN refused, then the question declined: nothing changes.
  tapAction(s, row);
  ASSERT_TRUE(pin("", false));
  tapAction(s, row);
  ASSERT_TRUE(pin("1234", true));
  AppDialog* question = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    for (AppDialog* d : nav->findChildren<AppDialog*>())
      if (d->isVisible() && !qobject_cast<PinDialog*>(d)) question = d;
    return question != nullptr;
  }));
  QStringList texts;
  for (QLabel* l : question->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("Replace the 3 lines in the cart?")) << texts.join('|').toStdString();
  test::saveShot(*question, "bills-edit-replace_cart");
  ASSERT_TRUE(answer("Cancel"));
  QApplication::processEvents();
  EXPECT_EQ(names(), inProgress);
  EXPECT_FALSE(editing.state().has_value());
  EXPECT_TRUE(top<BillsScreen>());

  tapAction(s, row);
  ASSERT_TRUE(pin("1234", true));
  ASSERT_TRUE(answer("Replace"));
  ASSERT_TRUE(test::waitUntil([&] { return !top<BillsScreen>(); }));
  EXPECT_EQ(names(), QStringList{"Black Forest"});
  EXPECT_EQ(editing.state(), std::optional<qint64>(2));
  const auto draft = ref->read(draftCustomerProvider).state();
  ASSERT_TRUE(draft.has_value());
  EXPECT_EQ(draft->customerName, "Asha");
  EXPECT_EQ(draft->customerPhone, "9876543210");
  EXPECT_EQ(draft->advance, std::optional<double>(500));

  cart.undo();
  EXPECT_EQ(names(), inProgress);
}

// A long customer label is cut after eight whole characters: an emoji made of
// several code points is never split into a broken glyph.
TEST(BillsTableModel, ShortLabelsCutBetweenWholeCharacters) {
  const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  const struct {
    QString label, shown;
  } cases[] = {
      {"Ravi Kumar Sharma", "Ravi Kum..."},
      {"Asha", "Asha"},
      {"12345678", "12345678"},
      {"1234567" + family + "x", "1234567" + family + "..."},
      {family.repeated(9), family.repeated(8) + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(BillsTableModel::shortLabel(c.label), c.shown) << c.label.toStdString();
}

// The list's own cut of a customer's name is the one cut a wide window lets
// through: the name reads whole on the bill a tap on its row opens.
TEST_F(BillsScreenTest, TheCustomerColumnsOwnCutPassesTheWideWindowAndTheBillShowsTheWholeName) {
  nav->resize(1366, 800);
  BillsScreen* s = open();
  ASSERT_TRUE(s);
  const int ravi = int(column(s, 3).indexOf("Ravi Kum..."));
  ASSERT_GE(ravi, 0) << column(s, 3).join(u'|').toStdString();
  EXPECT_EQ(test::cutCells(QStringLiteral("bills"), s), QStringList());
  tapRow(s, ravi);
  auto* receipt = waitForTop<ReceiptScreen>();
  ASSERT_TRUE(receipt);
  auto* paper = receipt->findChild<ReceiptPreviewCard*>();
  ASSERT_TRUE(paper);
  EXPECT_TRUE(paper->texts().join(u'|').contains("Ravi Kumar Sharma")) << paper->texts().join(u'|').toStdString();
}

// Only that column of that list, and only its own 8-character cut, which
// must still fit its room: any other cut is still a cut.
TEST(BillsListCut, OnlyTheBillsListsCustomerColumnMayEndItsOwnCutShort) {
  const struct {
    const char* list;
    int column;
    QString text;
    int width;
    bool fault;
  } cases[] = {
      {"BillsTable", 3, "Ravi Kum...", 300, false},
      {"BillsTable", 3, "Ravi Kumar...", 300, true},   // not the list's 8 characters
      {"BillsTable", 2, "Ravi Kum...", 300, true},     // another column of the list
      {"BookingsTable", 3, "Ravi Kum...", 300, true},  // another list
      {"BillsTable", 3, "Ravi Kum...", 30, true},      // its own cut, but no room for it
      {"BillsTable", 3, "Ravi Kum\u2026", 300, true},
  };
  for (const auto& c : cases) {
    QWidget window;
    window.resize(1400, 300);
    auto* view = new QTableView(&window);
    view->setObjectName(QString::fromLatin1(c.list));
    view->setWordWrap(false);  // as the bills list draws its cells
    view->setGeometry(0, 0, 1400, 300);
    QStandardItemModel model(1, 4);
    model.setItem(0, c.column, new QStandardItem(c.text));
    view->setModel(&model);
    for (int col = 0; col < 4; ++col) view->setColumnWidth(col, c.width);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(!test::cutCells(QStringLiteral("list"), &window).isEmpty(), c.fault)
        << c.list << " column " << c.column << " " << c.text.toStdString() << " at " << c.width;
  }
}

TEST_F(BillsScreenTest, AdvanceViewAndAnotherDay) {
  BillsScreen* s = open(QDateTime(QDate(2026, 3, 10), QTime(9, 0)), QStringLiteral("Advance"), 2);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->bar()->title(), "Advance Bills");
  EXPECT_TRUE(s->chip("Advance")->isChecked());
  EXPECT_EQ(column(s, 1), (QStringList{"INV-2", "INV-0"}));
  s->chooseDay(QDate(2026, 3, 9));
  EXPECT_EQ(s->activeFilter(), "All");
  EXPECT_EQ(s->bar()->title(), "09 Mar Bills");
  EXPECT_EQ(column(s, 1), QStringList{"INV-0"});
}

// 150 bills a day for the eight days up to 10 March: a week ago the back end
// answered with the first 1,000; now its newest 1,000 leave out the oldest
// day and part of the next. The till lists both days from what it kept, after
// a restart too, and forgets them at a logout.
TEST_F(BillsScreenTest, OlderDaysThanTheBackEndsAnswerAreListedFromWhatTheTillKept) {
  QJsonArray all;
  for (int i = 0; i < 1200; ++i) {
    const QDateTime at(QDate(2026, 3, 3).addDays(i / 150), QTime(8, 0).addSecs((i % 150) * 60));
    all.append(QJsonObject{{"id", 1001 + i}, {"order_number", QStringLiteral("INV-%1").arg(1001 + i)},
                           {"total", 100 + i % 7}, {"subtotal", 100 + i % 7}, {"payment_mode", "Cash"},
                           {"created_at", at.toString("yyyy-MM-dd HH:mm:ss")}});
  }
  auto answer = [&](int from) {
    QJsonArray newest;
    for (int i = from + 999; i >= from; --i) newest.append(all[i]);
    return test::ScriptedResponse::json(newest);
  };
  auto storeHolds = [&](qint64 id) {
    const auto& list = ref->read(ordersProvider).state().valueOrNull();
    return list && std::any_of(list->cbegin(), list->cend(), [id](const OrderModel& o) { return o.id == id; });
  };
  backend.on("GET", "/api/orders", answer(0));
  ref->read(ordersProvider).fetchOrders();
  ASSERT_TRUE(test::waitUntil([&] { return storeHolds(1001) && !ref->read(ordersProvider).isFetching(); }));

  backend.on("GET", "/api/orders", answer(200));
  BillsScreen* s = open(QDateTime(QDate(2026, 3, 3), QTime(9, 0)), QStringLiteral("All"), 150);
  ASSERT_TRUE(s);
  ASSERT_TRUE(test::waitUntil([&] { return storeHolds(2200) && !storeHolds(1001); }));
  // The first answer's bills may still be on their way to the history.
  EXPECT_TRUE(test::waitUntil([&] { return s->table()->model()->rowCount() == 150; }));
  EXPECT_TRUE(s->totalsLabel()->text().contains("Total Bills: 150"));
  // Half of this day is in the answer, half only on this till: each once.
  s->chooseDay(QDate(2026, 3, 4));
  EXPECT_TRUE(test::waitUntil([&] { return s->table()->model()->rowCount() == 150; }));
  EXPECT_EQ(column(s, 1).removeDuplicates(), 0);
  closeScreen(s);

  // A restart with the back end out of reach; the exit lets the writes out land.
  ref = std::make_unique<ProviderContainer>();
  ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));
  DatabaseHelper::resetForTests();
  backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
  s = open(QDateTime(QDate(2026, 3, 3), QTime(9, 0)), QStringLiteral("All"), 150);
  ASSERT_TRUE(s);
  EXPECT_TRUE(column(s, 1).contains("INV-1001"));
  closeScreen(s);

  ASSERT_EQ(test::runTask(logout::performLogout(*ref)), std::nullopt);
  ref = std::make_unique<ProviderContainer>();
  s = open(QDateTime(QDate(2026, 3, 3), QTime(9, 0)), QStringLiteral("All"), 0);
  ASSERT_TRUE(s);
  EXPECT_TRUE(test::waitUntil([&] { return s->messageLabel()->text() == "No bills on this device for 03 Mar 2026"; }))
      << s->messageLabel()->text().toStdString();
}

// Bills and changes refused for good are shown with the back end's reason and
// resolved one by one: sent again they are queued, let go they are gone.
TEST_F(BillsScreenTest, RefusedBillsAreShownUntilAPersonSendsThemAgainOrLetsThemGo) {
  backend.on("POST", "/api/orders", test::ScriptedResponse::dropped());
  NotDelivered bill;
  bill.queue = kBillsNotDelivered;
  bill.key = "INV-9_1700000000009";
  bill.what = "Bill INV-9";
  bill.amountCents = 29505;
  bill.reason = "Table 9 is closed";
  bill.status = 422;
  bill.body = test::sampleBill(9);
  NotDelivered change;
  change.queue = kBillChangesNotDelivered;
  change.key = "PUT /api/orders/7/status";
  change.what = "Cancelled of bill 7";
  change.reason = "No such order";
  change.body = QJsonObject{{"method", "PUT"}, {"path", "/api/orders/7/status"}, {"body", QJsonObject{{"status", "Cancelled"}}}};
  ASSERT_TRUE(not_delivered::add(bill));
  ASSERT_TRUE(not_delivered::add(change));

  BillsScreen* s = open();
  NotDeliveredPanel* panel = s->notDeliveredPanel();
  ASSERT_TRUE(panel->isVisible());
  QAbstractItemModel* rows = panel->list()->model();
  ASSERT_EQ(rows->rowCount(), 2);
  EXPECT_EQ(rows->index(0, 0).data().toString(), QString::fromUtf8("Bill INV-9 \u00B7 295.05 \u2014 Table 9 is closed"));

  panel->list()->setCurrentIndex(rows->index(0, 0));
  QTest::mouseClick(panel->sendAgainButton(), Qt::LeftButton);
  const QJsonArray queued =
      QJsonDocument::fromJson(PreferencesStore::instance()->getString("pending_orders", "[]").toUtf8()).array();
  ASSERT_EQ(queued.size(), 1);
  EXPECT_EQ(queued[0].toObject().value("order_number").toString(), "INV-9");
  ASSERT_EQ(rows->rowCount(), 1);

  panel->list()->setCurrentIndex(rows->index(0, 0));
  QTest::mouseClick(panel->letGoButton(), Qt::LeftButton);
  EXPECT_TRUE(not_delivered::all().isEmpty());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(PreferencesStore::instance()->getString("pending_order_updates", "[]"), "[]");
}

}  // namespace
}  // namespace tallimor
