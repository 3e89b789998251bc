/*
 * Drives the daily orders board as a cashier would and checks what it shows, stores and sends. The
 * fixture seeds a cached order list and scripts the back end's answers; open() then puts the page
 * on the navigator and waits until its first fetch has ended. Tests tap parts of cards by line
 * name and compare four places that must agree: the card, the orders store, the cached copy and
 * the requests the back end received. Changes run asynchronously, so a test waits for the fetch or
 * the message before it reads a result. Helpers look cards up afresh on each call, because a
 * publish or a chip tap can move or remove rows.
 */
#include "features/bills/screens/daily_orders_screen.h"

#include "core/platform/preferences_store.h"
#include "core/providers/permissions_provider.h"
#include "core/services/app_cache_service.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/pin_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/bills/widgets/reference_image_viewer.h"
#include "features/bills/widgets/voice_note_player_dialog.h"
#include "features/checkout/logic/bill_completion.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "support/fake_network_printer.h"
#include "support/fake_voice_note_player.h"
#include "support/test_images.h"

#include <QCalendarWidget>
#include <QGraphicsView>
#include <QPointer>
#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

namespace tallimor {
namespace {

// An order carries its items as JSON text inside the order's own JSON, so the array is turned into
// a compact string here instead of being nested.
QString lines(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// 10 March 2026: a pending cake order of two lines (one for the 11th), a
// finished snack order, and an online order the board never shows.
class DailyOrdersScreenTest : public test::ScreenTest {
 protected:
  // The order of steps matters: the cache is filled and the answers are scripted before the store
  // is first read, and both stores hold data before a test opens the page.
  void SetUp() override {
    ScreenTest::SetUp();
    // Black Forest has no pickup date and so falls on the day its order was made, the 10th. Red
    // Velvet has its own date and leaves that day's board although its order stays on it. Its
    // category is the id 1, which the category list below gives to Cakes.
    const QJsonArray cakeLines{
        QJsonObject{{"name", "Black Forest"}, {"category", "Cakes"}, {"pickupTime", "5:00 PM"},
                    {"note", "Less cream"}, {"voiceNoteUrl", "uploads/notes/n1.m4a"}},
        QJsonObject{{"name", "Red Velvet"}, {"category", "1"}, {"pickupDate", "2026-03-11T00:00:00.000"}},
    };
    const QJsonArray snackLines{QJsonObject{{"name", "Samosa"}, {"category", "Snacks"}, {"quantity", 4}}};
    // The first order's special_instructions hold tagged parts divided by bars. Tests find PHONE
    // and PARTY_HALL_TEXT again on the card, and ADVANCE as 300.0 on the receipt.
    const QJsonArray orders{
        QJsonObject{{"id", 1}, {"order_number", "INV-0001"}, {"status", "Pending"}, {"total", 900},
                    {"customer_name", "Asha"}, {"token_number", "7"},
                    {"special_instructions", "PHONE:9876543210|ADVANCE:300.0|PARTY_HALL_TEXT:Hall A, 6 pm"},
                    {"items_json", lines(cakeLines)}, {"created_at", "2026-03-10 09:00:00"}},
        QJsonObject{{"id", 2}, {"order_number", "INV-0002"}, {"status", "Completed"}, {"total", 80},
                    {"items_json", lines(snackLines)}, {"created_at", "2026-03-10 08:00:00"}},
        QJsonObject{{"id", 3}, {"order_number", "ONL-0003"}, {"status", "Pending"}, {"total", 80},
                    {"items_json", lines(snackLines)}, {"created_at", "2026-03-10 07:00:00"}},
    };
    test::startWithCachedOrders(orders);
    // Fetching the list gets no answer, so the seeded orders stay in the store and a refetch
    // cannot replace what a test has just changed.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    // The default is acceptance; a test that needs a refusal or a delay scripts its own answer for
    // this path.
    backend.on("PUT", "/api/orders/1/status", test::ScriptedResponse::json(QJsonObject{{"ok", true}}));
    backend.on("GET", "/api/categories",
               test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Cakes"}},
                                                       QJsonObject{{"id", 2}, {"name", "Snacks"}}}));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    auto& store = ref->read(ordersProvider);
    // Having data is not enough, since an empty list counts as data too; the wait ends once the
    // seeded orders are in.
    ASSERT_TRUE(test::waitUntil([&] { return store.state().hasData() && !store.state().value().isEmpty(); }));
    auto& categories = ref->read(categoriesProvider);
    ASSERT_TRUE(test::waitUntil([&] { return categories.state().hasData(); }));
  }

  // Events are processed twice: first so that the page is built and starts its fetch, then so that
  // the redraw after that fetch is done before a test reads a card.
  DailyOrdersScreen* open() {
    nav->push([this](Navigator& n) -> QWidget* { return new DailyOrdersScreen(*ref, n); });
    QApplication::processEvents();
    // The page's own fetch at opening redraws the board once it ends.
    auto& store = ref->read(ordersProvider);
    test::waitUntil([&] { return !store.isFetching(); });
    QApplication::processEvents();
    return top<DailyOrdersScreen>();
  }
  // Names come in the board's own order, after the day, the category choice and the status chip
  // have been applied, so comparing the whole list checks filter and order together.
  static QStringList shownNames(DailyOrdersScreen* s) {
    QStringList out;
    for (const DailyOrderItem& l : s->shownLines()) out.append(l.item.name);
    return out;
  }
  // The card is found by its caption with spaces turned into underscores: "Total Orders" is looked
  // up as summary_Total_Orders. A missing card gives -1, which no expected count can match, while
  // 0 means the card is there and counts nothing.
  static int count(DailyOrdersScreen* s, const QString& card) {
    auto* frame = s->findChild<QFrame*>(QStringLiteral("summary_") + QString(card).replace(' ', '_'));
    return frame ? frame->findChild<QLabel*>("count")->text().toInt() : -1;
  }
  // Gives the first row with that name, or -1. Lines in these tests have distinct names; with a
  // repeated name the later card could not be reached.
  static int rowOf(DailyOrdersScreen* s, const QString& lineName) {
    for (int i = 0; i < s->cards().rowCount(); ++i)
      if (s->cards().line(i).item.name == lineName) return i;
    return -1;
  }
  // A line that is not listed gives an invalid QVariant, which reads as 0, false or an empty
  // string. Where one of those is the expected value, check first that the card exists.
  static QVariant cardData(DailyOrdersScreen* s, const QString& lineName, int role) {
    const int row = rowOf(s, lineName);
    return row < 0 ? QVariant() : s->cards().data(s->cards().index(row), role);
  }
  // Where a part of a card lies on the list, brought into view first; empty when there is no such card or part.
  static QRect partOf(DailyOrdersScreen* s, const QString& lineName, CardPart part) {
    const int row = rowOf(s, lineName);
    if (row < 0) return {};
    s->cardList()->scrollTo(s->cards().index(row));
    return s->cardPartRect(row, part);
  }
  // Cards are areas of one list, not widgets, so the click goes to the list's viewport at the
  // centre of the part. True means that the click was sent, not that the board acted on it: a tap
  // on a switched-off button also returns true.
  static bool tap(DailyOrdersScreen* s, const QString& lineName, CardPart part) {
    const QRect r = partOf(s, lineName, part);
    if (r.isEmpty()) return false;
    QTest::mouseClick(s->cardList()->viewport(), Qt::LeftButton, {}, r.center());
    return true;
  }
  // Reads the store and not the card, so a test can tell a change that was stored from one that
  // was merely drawn. An unknown id gives an empty string.
  QString statusOf(qint64 id) {
    for (const OrderModel& o : ref->read(ordersProvider).state().value())
      if (o.id == id) return o.status;
    return {};
  }
};

// What the store did to stock, order by order.
class RecordingStockEffects : public OrderStockEffects {
 public:
  // Ids are appended on each call and not merged, so goods moved twice for order 1 would show as
  // 1, 1 and fail a comparison with a single 1.
  void putBack(const OrderModel& order) override { back << order.id; }
  void takeAgain(const OrderModel& order) override { taken << order.id; }
  QList<qint64> back;
  QList<qint64> taken;
};

// Cancelling from the board puts the goods back, so it asks the accountant
// PIN (a wrong one changes nothing) and goes through the store's cancel; a
// cancelled order taken back to Pending asks again and takes the goods once
// more; a returned order's buttons change nothing.
TEST_F(DailyOrdersScreenTest, CancellingAndLeavingCancelledAskThePinAndMoveStockOnce) {
  auto stock = std::make_shared<RecordingStockEffects>();
  ref->overrideWithValue<OrderStockEffects>(orderStockEffectsProvider, stock);
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  backend.on("PUT", "/api/orders/1", test::ScriptedResponse::json(QJsonObject{{"ok", true}}));
  backend.on("PUT", "/api/orders/2", test::ScriptedResponse::json(QJsonObject{{"ok", true}}));
  // Collects the status from each body sent to exactly this path. The order's own path and its
  // /status path are told apart, which matters below because leaving Cancelled uses both.
  const auto statusPuts = [&](const QString& path) {
    QStringList out;
    for (const auto& r : backend.requestsTo("PUT", path)) out << r.json().toObject().value("status").toString();
    return out;
  };
  DailyOrdersScreen* s = open();
  ASSERT_NE(s, nullptr);

  ASSERT_TRUE(tap(s, "Black Forest", CardPart::Cancelled));
  ASSERT_TRUE(test::answerPin(nav, "9999", true));
  QApplication::processEvents();
  EXPECT_EQ(statusOf(1), "Pending");
  EXPECT_TRUE(stock->back.isEmpty());
  // The same dialog waits for the right PIN.
  ASSERT_TRUE(test::answerPin(nav, "1234", true));
  ASSERT_TRUE(test::waitUntil([&] { return statusPuts("/api/orders/1/status") == QStringList{"Cancelled"}; }));
  EXPECT_EQ(statusOf(1), "Cancelled");
  // The stock call is waited for on its own, because the request having reached the back end does
  // not mean that the store has finished its part.
  ASSERT_TRUE(test::waitUntil([&] { return stock->back == QList<qint64>{1}; }));
  test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
  QApplication::processEvents();

  ASSERT_TRUE(tap(s, "Black Forest", CardPart::Pending));
  ASSERT_TRUE(test::answerPin(nav, "1234", true));
  ASSERT_TRUE(test::waitUntil([&] { return stock->taken == QList<qint64>{1}; }));
  // Leaving Cancelled takes two writes: the order's own path gets Completed, and then the status
  // path gets Pending. That second path therefore holds Cancelled from the first half of the test
  // followed by Pending.
  EXPECT_EQ(statusPuts("/api/orders/1"), QStringList{"Completed"});
  ASSERT_TRUE(test::waitUntil(
      [&] { return statusPuts("/api/orders/1/status") == QStringList({"Cancelled", "Pending"}); }));
  EXPECT_EQ(statusOf(1), "Pending");
  // Still a single entry: going back to Pending takes goods and must not put any back a second
  // time.
  EXPECT_EQ(stock->back, QList<qint64>{1});

  // Returned elsewhere: every button is off and none is marked.
  ASSERT_EQ(test::runTask(ref->read(ordersProvider).refundOrder(2)), std::nullopt);
  test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
  ASSERT_TRUE(test::waitUntil([&] {
    QApplication::processEvents();
    // Validity is checked first because a missing card's invalid value would also read as false
    // and end the wait too early.
    const QVariant enabled = cardData(s, "Samosa", BoardCardsModel::ButtonsEnabledRole);
    return enabled.isValid() && !enabled.toBool();
  }));
  // A missing card would read as 0 here, so -1 can come only from a card that is listed and has no
  // button marked.
  EXPECT_EQ(cardData(s, "Samosa", BoardCardsModel::SelectedStatusRole).toInt(), -1);
  // A tap on a button of the returned order changes nothing.
  ASSERT_TRUE(tap(s, "Samosa", CardPart::Finished));
  QApplication::processEvents();
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/2/status").isEmpty());
  EXPECT_EQ(statusOf(2), "returned");
  shot("bills-daily_orders-returned_order");
  // Lets a running fetch end before the fixture and its back end are taken down.
  test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
}

// A bill of the day that only this till's history still holds (the store's
// newest bills went past it) is on the board and in its counts, as on the
// other views of the day.
TEST_F(DailyOrdersScreenTest, TheDaysKeptBillsAreOnTheBoard) {
  OrderModel kept;
  kept.id = 9;
  kept.orderNumber = "INV-0009";
  kept.total = 50;
  kept.status = "Pending";
  kept.itemsJson = lines(QJsonArray{QJsonObject{{"name", "Plum Cake"}, {"category", "Cakes"}}});
  kept.createdAt = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
  // The bill must be in the history before the page opens; the store's own list is left as seeded.
  test::runTask(BillHistory::instance().keep({kept}));
  DailyOrdersScreen* s = open();
  ASSERT_TRUE(test::waitUntil([&] { return shownNames(s).contains("Plum Cake"); })) << shownNames(s).join(", ").toStdString();
  // Orders 1 and 2 and the kept bill 9 make three; the online order is left out of the count as
  // well as off the board. Pending counts orders 1 and 9.
  EXPECT_EQ(count(s, "Total Orders"), 3) << "two orders of the store, one kept";
  EXPECT_EQ(count(s, "Pending"), 2);

  // Shown, not the store's: a change would reach the back end without the
  // bill's stock or wallet money following it. Refused before the PIN.
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  for (const CardPart part : {CardPart::Finished, CardPart::Cancelled}) {
    // Clears the message of the previous pass, which would otherwise end the wait below at once
    // and hide a tap that said nothing.
    SnackBar::hideCurrent(nav);
    ASSERT_TRUE(tap(s, "Plum Cake", part));
    ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), kEditedBillNotHeld);
    EXPECT_EQ(nav->findChild<PinDialog*>(), nullptr);
  }
  QApplication::processEvents();
  // Both write paths are checked, as a status change can use either the order's own path or the
  // one ending in /status.
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/9/status").isEmpty());
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/9").isEmpty());
  EXPECT_EQ(cardData(s, "Plum Cake", BoardCardsModel::SelectedStatusRole).toInt(), int(BoardStatus::Pending));
}

TEST_F(DailyOrdersScreenTest, ShowsTheDayAndChangesStatusThroughTheStore) {
  DailyOrdersScreen* s = open();
  ASSERT_NE(s, nullptr);
  // Four lines are seeded and two are shown: Red Velvet belongs to the 11th and the online order's
  // Samosa is left out, so Samosa appears once.
  EXPECT_EQ(shownNames(s), (QStringList{"Black Forest", "Samosa"}));
  EXPECT_EQ(count(s, "Total Orders"), 2);
  EXPECT_EQ(count(s, "Finished"), 1);
  EXPECT_EQ(count(s, "Pending"), 1);
  EXPECT_EQ(count(s, "Cancelled"), 0);
  EXPECT_EQ(s->findChild<QPushButton*>("chip_All")->text(), "All (2)");

  ASSERT_GE(rowOf(s, "Black Forest"), 0);
  EXPECT_EQ(cardData(s, "Black Forest", BoardCardsModel::TokenRole).toString(), "#7");
  EXPECT_EQ(cardData(s, "Black Forest", BoardCardsModel::MessageRole).toString(), "Phone: 9876543210");
  EXPECT_EQ(cardData(s, "Black Forest", BoardCardsModel::NoteRole).toString(), "Less cream");
  EXPECT_EQ(cardData(s, "Black Forest", BoardCardsModel::HallRole).toString(), "Hall A, 6 pm");
  // No token: the position in the shown list.
  EXPECT_EQ(cardData(s, "Samosa", BoardCardsModel::TokenRole).toString(), "#2");
  shot("bills-daily_orders-wide");

  // The selected button writes nothing.
  ASSERT_TRUE(tap(s, "Black Forest", CardPart::Pending));
  QApplication::processEvents();
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/1/status").isEmpty());
  EXPECT_EQ(statusOf(1), "Pending");

  ASSERT_TRUE(tap(s, "Black Forest", CardPart::Finished));
  // Read straight after the tap with no wait: the store takes the new status before the back end
  // has answered. The summary counts and the request are waited for below.
  EXPECT_EQ(statusOf(1), "Completed");  // shown at once
  ASSERT_TRUE(test::waitUntil([&] { return count(s, "Finished") == 2; }));
  EXPECT_EQ(count(s, "Pending"), 0);
  ASSERT_TRUE(test::waitUntil([&] { return !backend.requestsTo("PUT", "/api/orders/1/status").isEmpty(); }));
  EXPECT_EQ(backend.requestsTo("PUT", "/api/orders/1/status").first().json().toObject().value("status").toString(),
            "Completed");

  // The status chip narrows the list and renumbers tokenless cards.
  QTest::mouseClick(s->findChild<QPushButton*>("chip_Finished"), Qt::LeftButton);
  EXPECT_EQ(s->statusFilter(), "Finished");
  // Order 1 has just been finished, so it now stands beside order 2 under this chip, and Pending
  // is left with nothing to show.
  EXPECT_EQ(shownNames(s), (QStringList{"Black Forest", "Samosa"}));
  QTest::mouseClick(s->findChild<QPushButton*>("chip_Pending"), Qt::LeftButton);
  EXPECT_TRUE(shownNames(s).isEmpty());
  EXPECT_EQ(s->cards().rowCount(), 0);

  // Another day: the cake's second line is picked up on the 11th.
  QTest::mouseClick(s->findChild<QPushButton*>("chip_All"), Qt::LeftButton);
  // The call returns while the calendar is still open, which lets the test find it, choose a day
  // and accept the dialog itself.
  s->selectDate();
  auto* calendar = nav->window()->findChild<QCalendarWidget*>("BoardCalendar");
  ASSERT_NE(calendar, nullptr);
  calendar->setSelectedDate(QDate(2026, 3, 11));
  // The dialog holding the calendar, a window of its own or drawn inside this one.
  QDialog* dialog = nullptr;
  for (QWidget* w = calendar; w && !dialog; w = w->parentWidget()) dialog = qobject_cast<QDialog*>(w);
  ASSERT_NE(dialog, nullptr);
  dialog->accept();
  QApplication::processEvents();
  EXPECT_EQ(s->selectedDay(), QDate(2026, 3, 11));
  EXPECT_EQ(shownNames(s), QStringList{"Red Velvet"});
  // The token belongs to the order, so its second line shows the same number on another day,
  // although it is now the first card.
  EXPECT_EQ(cardData(s, "Red Velvet", BoardCardsModel::TokenRole).toString(), "#7");
}

// Pending and Finished wait for the back end's answer with the card's buttons
// off, so a second tap sends nothing over the first. A refusal is said in red
// and the card keeps its old status; a change the till keeps to send later
// stands and says nothing red.
TEST_F(DailyOrdersScreenTest, AStatusChangeWaitsForItsAnswerAndARefusalKeepsTheOldStatus) {
  // One round of the loop: the HTTP status the back end answers with, and whether it counts as a
  // refusal that undoes the change or as a failure after which the change is kept.
  struct Case {
    int answer;
    bool refused;
  };
  DailyOrdersScreen* s = open();
  ASSERT_NE(s, nullptr);
  auto& store = ref->read(ordersProvider);
  // The change kept to send later is last: it leaves the order finished.
  for (const Case& c : {Case{422, true}, Case{404, true}, Case{503, false}}) {
    SCOPED_TRACE(c.answer);
    SnackBar::hideCurrent(nav);
    test::ScriptedResponse answer = test::ScriptedResponse::json(c.answer, QJsonObject{{"error", "Order is locked"}});
    // Holds the answer back for 200 ms so that the two further taps below land while the change is
    // still running.
    answer.delayMs = 200;
    // Scripted for a single request, so each round gets its own answer.
    backend.once("PUT", "/api/orders/1/status", answer);
    // The recorded requests add up over the rounds, so each round compares with the number before
    // its own tap.
    const qsizetype sentBefore = backend.requestsTo("PUT", "/api/orders/1/status").size();
    // Each round starts from Pending, which also proves that the refusal before it was fully
    // undone in the store.
    ASSERT_EQ(statusOf(1), "Pending");

    ASSERT_TRUE(tap(s, "Black Forest", CardPart::Finished));
    EXPECT_EQ(statusOf(1), "Completed");  // shown at once
    EXPECT_FALSE(cardData(s, "Black Forest", BoardCardsModel::ButtonsEnabledRole).toBool());
    ASSERT_TRUE(tap(s, "Black Forest", CardPart::Pending));
    ASSERT_TRUE(tap(s, "Black Forest", CardPart::Cancelled));
    EXPECT_EQ(nav->window()->findChild<QDialog*>(), nullptr) << "no PIN asked while the change runs";

    // The buttons coming back on marks the end of the change; the rest is read after the following
    // fetch and redraw, so a late overwrite would be noticed.
    ASSERT_TRUE(test::waitUntil(
        [&] { return cardData(s, "Black Forest", BoardCardsModel::ButtonsEnabledRole).toBool(); }));
    test::waitUntil([&] { return !store.isFetching(); });
    QApplication::processEvents();
    // Three taps, one request: Pending and Cancelled were tapped while the buttons were off and
    // sent nothing.
    EXPECT_EQ(backend.requestsTo("PUT", "/api/orders/1/status").size(), sentBefore + 1);
    if (c.refused) {
      EXPECT_EQ(statusOf(1), "Pending");
      EXPECT_EQ(cardData(s, "Black Forest", BoardCardsModel::SelectedStatusRole).toInt(), int(BoardStatus::Pending));
      EXPECT_EQ(count(s, "Pending"), 1);
      ASSERT_NE(SnackBar::current(nav), nullptr);
      EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
      EXPECT_TRUE(snackText().contains("Order is locked")) << snackText().toStdString();
      // The cached copy a restart reads is put back too.
      bool cachedPending = false;
      // The flag starts false, so an order missing from the cached list fails the check just as a
      // wrong status does.
      for (const QJsonValue& v : AppCacheService::getOrdersList())
        if (v.toObject().value("id").toInteger() == 1) cachedPending = v.toObject().value("status").toString() == "Pending";
      EXPECT_TRUE(cachedPending);
    } else {
      EXPECT_EQ(statusOf(1), "Completed");
      EXPECT_EQ(snackText(), "Saved on this device; will sync when online.");
      EXPECT_EQ(snackKind(), SnackBar::Kind::Warning);
    }
  }
}

// A cancel the back end refuses says in red what the back end said; the card
// stays Pending and no goods go back.
TEST_F(DailyOrdersScreenTest, ARefusedCancelSaysTheBackEndsReason) {
  auto stock = std::make_shared<RecordingStockEffects>();
  ref->overrideWithValue<OrderStockEffects>(orderStockEffectsProvider, stock);
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  // Takes the place of the fixture's accepting answer for this path, so the cancel gets past the
  // PIN and is refused only by the back end.
  backend.on("PUT", "/api/orders/1/status",
             test::ScriptedResponse::json(422, QJsonObject{{"error", "The kitchen has started it"}}));
  DailyOrdersScreen* s = open();
  ASSERT_NE(s, nullptr);
  SnackBar::hideCurrent(nav);
  ASSERT_TRUE(tap(s, "Black Forest", CardPart::Cancelled));
  ASSERT_TRUE(test::answerPin(nav, "1234", true));
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(snackText(), "Failed to cancel order: The kitchen has started it");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  // The checks below say that nothing moved, so they wait for the fetch to end; read earlier, they
  // could pass before a late change arrived.
  test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
  QApplication::processEvents();
  EXPECT_EQ(statusOf(1), "Pending");
  EXPECT_EQ(cardData(s, "Black Forest", BoardCardsModel::SelectedStatusRole).toInt(), int(BoardStatus::Pending));
  EXPECT_TRUE(stock->back.isEmpty());
}

// With the back end stopped, a change from the board is kept on this device:
// the card keeps its new status and says so in orange, neither red nor
// silent; a cancel still puts the goods back once; and the change waits in
// the queue a restart sends.
TEST_F(DailyOrdersScreenTest, AChangeKeptOnThisDeviceKeepsItsNewStatusAndSaysSo) {
  auto stock = std::make_shared<RecordingStockEffects>();
  ref->overrideWithValue<OrderStockEffects>(orderStockEffectsProvider, stock);
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  DailyOrdersScreen* s = open();
  ASSERT_NE(s, nullptr);
  // The address is changed only after the page is open, so its first fetch still goes to the
  // scripted back end and only the changes below meet a closed port.
  qputenv("TALLIMOR_API_BASE", QString("http://127.0.0.1:%1").arg(test::FakeNetworkPrinter::closedPort()).toUtf8());
  // Names one order by its line and its id, since the card is found by the first and the store by
  // the second. The status is held twice too: the store's word Completed is the board's Finished.
  struct Case {
    const char* line;
    qint64 id;
    CardPart part;
    bool asksPin;
    const char* stored;
    BoardStatus shown;
  };
  for (const Case& c : {Case{"Black Forest", 1, CardPart::Finished, false, "Completed", BoardStatus::Finished},
                        Case{"Samosa", 2, CardPart::Cancelled, true, "Cancelled", BoardStatus::Cancelled}}) {
    SCOPED_TRACE(c.line);
    SnackBar::hideCurrent(nav);
    ASSERT_TRUE(tap(s, c.line, c.part));
    if (c.asksPin) ASSERT_TRUE(test::answerPin(nav, "1234", true));
    ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), "Saved on this device; will sync when online.");
    EXPECT_EQ(snackKind(), SnackBar::Kind::Warning);
    // A kept change counts as ended, so the buttons are on again and the card can be changed
    // further while still offline.
    EXPECT_TRUE(cardData(s, c.line, BoardCardsModel::ButtonsEnabledRole).toBool());
    EXPECT_EQ(statusOf(c.id), c.stored);
    EXPECT_EQ(cardData(s, c.line, BoardCardsModel::SelectedStatusRole).toInt(), int(c.shown));
    QString cached;
    for (const QJsonValue& v : AppCacheService::getOrdersList())
      if (v.toObject().value("id").toInteger() == c.id) cached = v.toObject().value("status").toString();
    EXPECT_EQ(cached, c.stored);
  }
  // Only the cancelled order 2 gave goods back; finishing order 1 moved none.
  EXPECT_EQ(stock->back, QList<qint64>{2});
  // Order 1 went from Pending to Finished and order 2 from Finished to Cancelled, so each count
  // ends at one.
  EXPECT_EQ(count(s, "Finished"), 1);
  EXPECT_EQ(count(s, "Cancelled"), 1);
  QStringList waiting;
  // The queue is kept in the preferences as JSON text, one entry with path and body for each
  // change, in the order they were made. With nothing stored the default reads as an empty list.
  const QJsonArray queue =
      QJsonDocument::fromJson(PreferencesStore::instance()->getString("pending_order_updates", "[]").toUtf8()).array();
  for (const QJsonValue& v : queue)
    waiting << v.toObject().value("path").toString() + " " +
                   v.toObject().value("body").toObject().value("status").toString();
  EXPECT_EQ(waiting, (QStringList{"/api/orders/1/status Completed", "/api/orders/2/status Cancelled"}));
  test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
}

// The board keeps each card's texts between publishes and chip taps: a card
// whose order changes shows the change under every chip, and leaves or joins
// the chip's list with it.
TEST_F(DailyOrdersScreenTest, ACardFollowsItsOrderUnderEveryChip) {
  DailyOrdersScreen* s = open();
  ASSERT_NE(s, nullptr);
  // Reads the text the board keeps for the card, which is what could go stale. The row is looked
  // up each time because chips change it, and an unlisted line gives an empty string.
  const auto timeOf = [&](const QString& line) {
    const int row = rowOf(s, line);
    return row < 0 ? QString() : s->cards().textsOf(row).time;
  };
  EXPECT_EQ(timeOf("Samosa"), "8:00 AM");
  QTest::mouseClick(s->findChild<QPushButton*>("chip_Finished"), Qt::LeftButton);
  EXPECT_EQ(shownNames(s), QStringList{"Samosa"});

  auto& store = ref->read(ordersProvider);
  // This is a copy: edits to it reach the board only through setState, which publishes the whole
  // list at once.
  QList<OrderModel> list = store.state().value();
  for (OrderModel& o : list) {
    if (o.id != 2) continue;
    // Adds 1800 seconds, so 8:00 AM becomes 8:30 AM. The status changes in the same publish, so
    // the card leaves the Finished chip and its new time must still be there when All shows it
    // again.
    o.createdAt = o.createdAt.addSecs(30 * 60);
    o.status = "Cancelled";
  }
  store.setState(OrdersState::data(list));
  QApplication::processEvents();
  EXPECT_TRUE(shownNames(s).isEmpty());
  EXPECT_EQ(count(s, "Cancelled"), 1);

  QTest::mouseClick(s->findChild<QPushButton*>("chip_All"), Qt::LeftButton);
  EXPECT_EQ(shownNames(s), (QStringList{"Black Forest", "Samosa"}));
  EXPECT_EQ(timeOf("Samosa"), "8:30 AM");
  EXPECT_EQ(cardData(s, "Samosa", BoardCardsModel::SelectedStatusRole).toInt(), int(BoardStatus::Cancelled));
  EXPECT_EQ(cardData(s, "Black Forest", BoardCardsModel::NoteRole).toString(), "Less cream");

  // In place, under the chip that shows it.
  list = store.state().value();
  for (OrderModel& o : list)
    if (o.id == 2) o.status = "Ready";
  store.setState(OrdersState::data(list));
  QApplication::processEvents();
  EXPECT_EQ(cardData(s, "Samosa", BoardCardsModel::SelectedStatusRole).toInt(), int(BoardStatus::Finished));
  EXPECT_EQ(count(s, "Finished"), 1);
  EXPECT_EQ(count(s, "Cancelled"), 0);
}

TEST_F(DailyOrdersScreenTest, NarrowWindowPutsTheStatusButtonsInTheirOwnRow) {
  // The window is sized before the page opens, so the narrow layout is the first one built;
  // widening it later checks that an open page lays its cards out again.
  nav->resize(699, 760);
  DailyOrdersScreen* s = open();
  QApplication::processEvents();
  ASSERT_FALSE(s->isWide());
  QRect name = partOf(s, "Black Forest", CardPart::Name);
  QRect pending = partOf(s, "Black Forest", CardPart::Pending);
  ASSERT_FALSE(name.isEmpty());
  EXPECT_GT(pending.top(), name.bottom());
  shot("bills-daily_orders-narrow");

  nav->resize(900, 760);
  QApplication::processEvents();
  ASSERT_TRUE(s->isWide());
  // The rectangles are values from the narrow layout and do not follow the resize, so both are
  // asked for again.
  name = partOf(s, "Black Forest", CardPart::Name);
  pending = partOf(s, "Black Forest", CardPart::Pending);
  EXPECT_LT(pending.top(), name.bottom());
}

TEST_F(DailyOrdersScreenTest, CategoryFilterIsChosenInTheSheetAndKept) {
  DailyOrdersScreen* s = open();
  AppBottomSheet* sheet = s->showCategoryFilter();
  QApplication::processEvents();
  auto* all = sheet->findChild<QCheckBox*>("allCategories");
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->isChecked());

  // A tick lands on the box itself, as a finger would, not on the empty row.
  auto tick = [](QCheckBox* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); };
  // Boxes share one object name and are told apart by their text; a name not on the sheet gives
  // null.
  auto box = [&](const QString& name) -> QCheckBox* {
    for (QCheckBox* b : sheet->findChildren<QCheckBox*>("category"))
      if (b->text() == name) return b;
    return nullptr;
  };
  test::saveShot(*sheet, "bills-daily_orders-category_sheet");
  // Everything was ticked, so removing Snacks leaves the list with Cakes alone. It is written to
  // the preferences and applied to the board at once, before Done is pressed.
  tick(box("Snacks"));
  QApplication::processEvents();
  EXPECT_EQ(ref->read(dailyOrdersCategoryProvider).state(), QStringList{"Cakes"});
  EXPECT_EQ(prefs().getStringList(DailyOrdersCategoryNotifier::kKey), QStringList{"Cakes"});
  EXPECT_FALSE(all->isChecked());
  EXPECT_EQ(shownNames(s), QStringList{"Black Forest"});

  tick(box("Cakes"));
  QApplication::processEvents();
  // With the last box unticked a marker is stored in place of an empty list, and the board shows
  // nothing.
  EXPECT_EQ(ref->read(dailyOrdersCategoryProvider).state(), QStringList{"__NONE__"});
  EXPECT_TRUE(shownNames(s).isEmpty());

  tick(all);
  QApplication::processEvents();
  // The all box stores its marker together with each category name. Unticking Snacks after this
  // brings the choice back to Cakes, which the reopened page below relies on.
  EXPECT_EQ(ref->read(dailyOrdersCategoryProvider).state(), (QStringList{"__ALL__", "Cakes", "Snacks"}));
  EXPECT_TRUE(box("Snacks")->isChecked());
  tick(box("Snacks"));
  QTest::mouseClick(sheet->findChild<QPushButton*>("categoryFilterDone"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(AppBottomSheet::current(nav), nullptr);

  // Leaving the page keeps the choice; a new page shows it at once.
  nav->pop();
  QApplication::processEvents();
  s = open();
  EXPECT_EQ(shownNames(s), QStringList{"Black Forest"});
}

TEST_F(DailyOrdersScreenTest, ViewReceiptReopensTheWholeOrder) {
  DailyOrdersScreen* s = open();
  ASSERT_TRUE(tap(s, "Black Forest", CardPart::ViewReceipt));
  auto* receipt = waitForTop<ReceiptScreen>();
  ASSERT_NE(receipt, nullptr);
  // The receipt is built from the order and not from the tapped card, so it has both cake lines
  // along with the advance and hall text read out of the instructions.
  const ReceiptArgs& a = receipt->args();
  EXPECT_EQ(a.items.size(), 2);  // the line for another day too
  EXPECT_TRUE(a.isFromHistory);
  EXPECT_EQ(a.orderNumber, "INV-0001");
  EXPECT_EQ(a.advancePaid, 300.0);
  EXPECT_EQ(a.partyHallText, "Hall A, 6 pm");
  EXPECT_EQ(a.customerName, "Asha");
  EXPECT_TRUE(a.orderId.has_value());
}

TEST_F(DailyOrdersScreenTest, PlayButtonOpensThePlayerWithTheFullAddress) {
  // The script is shared with the fake player, so the addresses it was given can be read here. It
  // is installed before the tap, which is when the player is made.
  auto script = std::make_shared<test::FakeVoiceNotePlayer::Script>();
  test::FakeVoiceNotePlayer::install(script);
  DailyOrdersScreen* s = open();
  ASSERT_TRUE(tap(s, "Black Forest", CardPart::PlayVoiceNote));
  auto* dialog = s->findChild<VoiceNotePlayerDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_EQ(script->sources.size(), 1);
  // The order holds a relative path, so the base address and a slash must be put in front of
  // uploads/notes/n1.m4a.
  EXPECT_EQ(script->sources.first().toString(), backend.baseUrl() + "/uploads/notes/n1.m4a");
  dialog->close();
  // The factory is set on the class and not on this page, so it would outlast the test if it were
  // not cleared.
  VoiceNotePlayer::setFactory(nullptr);
}

TEST_F(DailyOrdersScreenTest, ReferencePictureOpensInAZoomableViewer) {
  QImage red(120, 60, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QJsonArray pictured{
      QJsonObject{{"name", "Photo Cake"}, {"referenceImageBase64", QString::fromLatin1(test::encodedImage(red, "PNG").toBase64())}},
      QJsonObject{{"name", "Broken Photo"}, {"referenceImageBase64", "%%not base64%%"}},
  };
  auto& store = ref->read(ordersProvider);
  QList<OrderModel> list = store.state().value();
  list.prepend(OrderModel::fromJson(QJsonObject{{"id", 9}, {"order_number", "INV-0009"}, {"status", "Pending"},
                                                {"items_json", lines(pictured)}, {"created_at", "2026-03-10 12:00:00"}}));
  DailyOrdersScreen* s = open();
  // Published after open() has returned, so the new order arrives on a board whose own first fetch
  // has already ended.
  store.setState(OrdersState::data(list));
  QApplication::processEvents();

  // Unreadable text: the grey placeholder, and nothing to open.
  ASSERT_GE(rowOf(s, "Broken Photo"), 0);
  EXPECT_TRUE(s->cards().thumbnailOf(rowOf(s, "Broken Photo"), 95).isNull());
  // The placeholder still has an area, so the tap is sent; what is checked is that no viewer comes
  // of it.
  ASSERT_TRUE(tap(s, "Broken Photo", CardPart::Picture));
  EXPECT_EQ(s->findChild<ReferenceImageViewer*>(), nullptr);

  ASSERT_GE(rowOf(s, "Photo Cake"), 0);
  EXPECT_FALSE(s->cards().thumbnailOf(rowOf(s, "Photo Cake"), 95).isNull());
  // The source is 120 by 60, yet its place on the card is a square of 95, the same size the
  // thumbnail is asked for.
  EXPECT_EQ(partOf(s, "Photo Cake", CardPart::Picture).size(), QSize(95, 95));
  ASSERT_TRUE(tap(s, "Photo Cake", CardPart::Picture));
  auto* viewer = s->findChild<ReferenceImageViewer*>();
  ASSERT_NE(viewer, nullptr);
  QTest::mouseClick(viewer->findChild<QToolButton*>("zoomIn"), Qt::LeftButton);
  QTest::mouseClick(viewer->findChild<QToolButton*>("zoomIn"), Qt::LeftButton);
  QTest::mouseClick(viewer->findChild<QToolButton*>("zoomOut"), Qt::LeftButton);
  // Each step multiplies the scale: 1.2 times 1.2 times 0.8 is 1.152. The tolerance allows for
  // floating-point rounding.
  EXPECT_NEAR(viewer->view()->transform().m11(), 1.2 * 1.2 * 0.8, 1e-9);
  QPointer<ReferenceImageViewer> alive(viewer);
  QTest::mouseClick(viewer->findChild<QToolButton*>("closeImage"), Qt::LeftButton);
  // An object deleted later is destroyed only when its DeferredDelete event is delivered, which
  // processEvents() does not do here, so those events are sent by hand. The QPointer turns null
  // once the viewer is gone.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(DailyOrdersScreenTest, StoreStatesReplaceTheBody) {
  DailyOrdersScreen* s = open();
  ref->read(ordersProvider).setState(OrdersState::error("offline"));
  QLabel* error = nullptr;
  // Only a visible label counts, as one that exists but is hidden would tell the user nothing. The
  // store's bare message gets the "Error: " prefix from the page.
  for (QLabel* l : s->findChildren<QLabel*>())
    if (l->isVisible() && l->text() == "Error: offline") error = l;
  EXPECT_NE(error, nullptr);
  EXPECT_TRUE(s->shownLines().isEmpty());
}

}  // namespace
}  // namespace tallimor
