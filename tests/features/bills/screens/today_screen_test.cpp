// The today screen as the shop owner uses it at the end of a day: reading the
// day's money, entering the opening and the counted cash, and closing the day.
#include "features/bills/screens/today_screen.h"

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/settings_fields.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "core/widgets/pin_dialog.h"
#include "core/widgets/placeholder_page.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/bills/today/day_cash.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/credits/providers/settled_credits_provider.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/expenses/screens/expense_bills_screen.h"
#include "core/services/app_cache_service.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/orders_provider.h"
#include "features/shell/screens/shell_links.h"
#include "support/held_bill_writes.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

const QDate kToday(2026, 3, 10);

QJsonObject order(qint64 id, const QString& number, double total, const QString& mode, const QDate& day,
                  const QString& tags = {}) {
  return {{"id", id},           {"order_number", number},
          {"total", total},     {"payment_mode", mode},
          {"status", "Completed"},
          {"special_instructions", tags},
          {"created_at", day.toString("yyyy-MM-dd") + " 11:30:00"}};
}

class TodayScreenTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(kToday, QTime(20, 0))));
    backend.on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
  }

  TodayScreen* open(const QJsonArray& orders, TodayLinks links = {}) {
    backend.on("GET", "/api/orders", ScriptedResponse::json(orders));
    nav->setRoot([&](Navigator& n) { return screen = new TodayScreen(*ref, n, std::move(links)); });
    nav->resize(520, 1250);
    test::waitUntil([&] { return ref->read(ordersProvider).state().hasData() &&
                                 ref->read(ordersProvider).state().value().size() == orders.size(); });
    return screen;
  }
  QString text(const char* name) const {
    QLabel* l = screen->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
  }
  QString money(const QString& amount) const { return activeCurrencySymbol + amount; }
  template <typename D>
  D* dialog() {
    D* d = nullptr;
    test::waitUntil([&] {
      for (D* c : nav->findChildren<D*>())
        if (c->isVisible()) d = c;
      return d != nullptr;
    });
    return d;
  }
  static void press(AppDialog* d, const QString& button) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == button) return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no button " << button.toStdString();
  }
  void tap(const char* valueName) {
    QWidget* card = screen->findChild<QLabel*>(valueName)->parentWidget();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
  }
  // Types into the cash edit dialog that `open` brings up and saves it.
  QString editCash(const std::function<void()>& openIt, const QString& typed, const char* button = "Save") {
    openIt();
    AppDialog* d = dialog<AppDialog>();
    if (!d) return "<no dialog>";
    auto* field = d->findChild<QLineEdit*>("DayCashField");
    test::saveShot(*d, "today_cash_edit");
    const QString start = field->text();
    field->clear();
    QTest::keyClicks(field, typed);
    press(d, button);
    test::waitUntil([&] { return !d->isVisible(); });
    QApplication::processEvents();
    return start;
  }
  void editActual(const QString& typed) {
    editCash([&] { QTest::mouseClick(screen->findChild<QToolButton*>("EditActualCashButton"), Qt::LeftButton); },
             typed);
  }
  void closeDay() { QTest::mouseClick(screen->findChild<QPushButton*>("CloseDayButton"), Qt::LeftButton); }

  TodayScreen* screen = nullptr;
};

TEST_F(TodayScreenTest, ShowsTheDaysMoneyAndFollowsTheOrderStore) {
  const QDate earlier = kToday.addDays(-2);
  TodayLinks links;
  links.expenses = [] {
    return QList<DayExpense>{{"e1", 200, "Cash", QDateTime(kToday, QTime(9, 0))},
                             {"e2", 45, "UPI", QDateTime(kToday, QTime(9, 0))}};
  };
  open(QJsonArray{order(1, "B1", 1200, "Cash", kToday), order(2, "B2", 300, "UPI", kToday),
                  order(3, "B3", 500, "Credit", kToday), order(4, "B4", 800, "Cash", earlier, "ADVANCE:100")},
       links);
  ASSERT_TRUE(test::waitUntil([&] { return text("SalesValue") == money("1500"); })) << text("SalesValue").toStdString();
  EXPECT_EQ(text("SalesTitle"), "Collected Today (3 Bills)");
  EXPECT_EQ(text("CashSalesValue"), money("1200"));
  EXPECT_EQ(text("DigitalSalesValue"), money("300"));
  EXPECT_EQ(text("CreditAmountValue"), money("500"));
  EXPECT_EQ(text("ExpensesValue"), money("245"));
  EXPECT_EQ(text("NetCashValue"), money("1000"));
  EXPECT_EQ(text("NetDigitalValue"), money("255"));
  EXPECT_EQ(text("ExpectedCashValue"), money("1000"));
  // Of today's three bills the credit one is still owed for; B4, two days
  // old, is in the credit figure, not in today's counts.
  EXPECT_EQ(text("OrdersCount"), "3");
  EXPECT_EQ(text("CompletedCount"), "2");
  EXPECT_EQ(text("PendingCount"), "1");
  EXPECT_EQ(text("CustomersCount"), "1");
  // Nothing counted yet: the whole expected cash is missing.
  EXPECT_EQ(text("DifferenceValue"), money("-1000"));
  EXPECT_TRUE(screen->findChild<QLabel*>("MissingBanner")->isVisible());
  EXPECT_EQ(screen->findChild<QPushButton*>("DateChip")->text(), "\U0001F4C5 10 Mar 2026 \u25BE");
  shot("today_screen");

  // A bill cancelled elsewhere leaves the figures at once.
  backend.on("PUT", "/api/orders/2/status", ScriptedResponse::json(QJsonObject{}));
  test::runTask(ref->read(ordersProvider).cancelOrder(2));
  ASSERT_TRUE(test::waitUntil([&] { return text("SalesValue") == money("1200"); }));
  EXPECT_EQ(text("OrdersCount"), "2");

  // Counting more cash than expected shows the surplus in green without the banner.
  editActual("1150");
  EXPECT_EQ(text("DifferenceValue"), "+" + money("150"));
  EXPECT_FALSE(screen->findChild<QLabel*>("MissingBanner")->isVisible());
}

TEST_F(TodayScreenTest, OpeningCashIsEditedAndKeptForTheDay) {
  open({});
  EXPECT_EQ(editCash([&] { tap("OpeningCashValue"); }, "500"), "");  // starts empty at 0
  EXPECT_EQ(text("OpeningCashValue"), money("500"));
  EXPECT_EQ(prefs().getDouble(openingCashKey(kToday), -1), 500);

  // Cancel writes nothing.
  EXPECT_EQ(editCash([&] { tap("OpeningCashValue"); }, "90", "Cancel"), "500");
  EXPECT_EQ(prefs().getDouble(openingCashKey(kToday), -1), 500);
  // The float is in the drawer too: it is expected back.
  EXPECT_EQ(text("ExpectedCashValue"), money("500"));

  // The disk refuses the write: the figure stays, and why is said in red.
  const QString lock = dataPath(QStringLiteral(".tallimor_prefs.json.lock"));
  QFile::remove(lock);
  ASSERT_TRUE(QDir().mkpath(lock));
  editCash([&] { tap("OpeningCashValue"); }, "700");
  ASSERT_TRUE(QDir().rmdir(lock));
  const QString reason = PreferencesStore::instance()->lastError();
  ASSERT_FALSE(reason.isEmpty());
  EXPECT_EQ(snackText(), "Could not save the cash value: " + reason);
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_EQ(text("OpeningCashValue"), money("500"));
  EXPECT_EQ(prefs().getDouble(openingCashKey(kToday), -1), 500);
}

// A float of 500 and a cash sale of 1000: 1200 counted is 300 short, in red;
// amounts with cents keep them through the edit field, the cards and the close.
TEST_F(TodayScreenTest, TheDrawerIsCountedAgainstTheFloatAndTheSalesToTheCent) {
  QJsonObject sale = order(1, "B1", 1000, "Cash", kToday);
  sale.insert("items_summary", "3x Rasmalai, 1x Tea");
  open(QJsonArray{sale});
  ASSERT_TRUE(test::waitUntil([&] { return text("SalesValue") == money("1000"); }));
  EXPECT_EQ(text("BestSellerValue"), "Rasmalai");
  editCash([&] { tap("OpeningCashValue"); }, "500.50");
  editActual("1200");
  EXPECT_EQ(text("OpeningCashValue"), money("500.50"));
  EXPECT_EQ(text("ExpectedCashValue"), money("1500.50"));
  EXPECT_EQ(text("DifferenceValue"), money("-300.50"));
  EXPECT_TRUE(screen->findChild<QLabel*>("DifferenceValue")->styleSheet().contains("#d32f2f"));
  EXPECT_TRUE(screen->findChild<QLabel*>("MissingBanner")->isVisible());

  // Saved untouched, the float stays what it was.
  EXPECT_EQ(editCash([&] { tap("OpeningCashValue"); }, "500.50"), "500.50");
  EXPECT_EQ(prefs().getDouble(openingCashKey(kToday), -1), 500.5);

  // Counted right, the day closes at once and carries the cents over.
  editActual("1500.50");
  EXPECT_EQ(text("DifferenceValue"), money("0"));
  closeDay();
  ASSERT_TRUE(test::waitUntil([&] { return screen->selectedDate() == kToday.addDays(1); }));
  EXPECT_EQ(snackText(), "Day Closed successfully! Moved to tomorrow with opening cash " + money("1500.50"));
  EXPECT_EQ(text("BestSellerValue"), "-");
}

// A count that does not read as an amount keeps the dialog open with the
// reason in red; nothing is stored until it reads.
TEST_F(TodayScreenTest, ACashCountThatDoesNotReadStaysInTheDialog) {
  open({});
  editCash([&] { tap("OpeningCashValue"); }, "500");
  const struct {
    const char* typed;
    const char* reason;
  } cases[] = {{"5OO", "Enter an amount like 1500 or 1500.50."},
               {"1,000", "Type the amount without commas."},
               {"1e17", "Enter an amount like 1500 or 1500.50."},
               {"-5", "The amount cannot be negative."},
               {"500.555", "Use at most two decimal places."},
               {"10000000.01", "The amount cannot be above 10,000,000."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    tap("OpeningCashValue");
    AppDialog* d = dialog<AppDialog>();
    ASSERT_TRUE(d);
    auto* field = d->findChild<QLineEdit*>("DayCashField");
    field->clear();
    QTest::keyClicks(field, c.typed);
    press(d, "Save");
    QApplication::processEvents();
    EXPECT_TRUE(d->isVisible());
    auto* reason = d->findChild<QLabel*>("DayCashError");
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), c.reason);
    press(d, "Cancel");
    test::waitUntil([&] { return !d->isVisible(); });
    QApplication::processEvents();
    EXPECT_EQ(prefs().getDouble(openingCashKey(kToday), -1), 500);
  }
  // The largest count reads, and so does an emptied field (the value stays).
  EXPECT_EQ(editCash([&] { tap("OpeningCashValue"); }, "10000000"), "500");
  EXPECT_EQ(prefs().getDouble(openingCashKey(kToday), -1), 10000000);
  editCash([&] { tap("OpeningCashValue"); }, "");
  EXPECT_EQ(prefs().getDouble(openingCashKey(kToday), -1), 10000000);
}

TEST_F(TodayScreenTest, AMismatchedDayClosesOnlyWithTheAccountantPin) {
  test::runTask(ref->read(permissionsProvider).setAccountantPin("1234"));
  open({});
  editCash([&] { tap("OpeningCashValue"); }, "500");
  editActual("700");
  EXPECT_EQ(text("DifferenceValue"), "+" + money("200"));

  // Cancel at the warning, then a wrong PIN: the day stays open.
  closeDay();
  AppDialog* warning = dialog<AppDialog>();
  ASSERT_TRUE(warning);
  EXPECT_EQ(warning->text(), "Amount is missing or extra. Are you sure you want to close the day?");
  test::saveShot(*warning, "today_close_warning");
  press(warning, "Cancel");
  closeDay();
  press(dialog<AppDialog>(), "Proceed");
  PinDialog* pin = dialog<PinDialog>();
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->windowTitle(), "Enter Accountant PIN");
  QTest::keyClicks(pin->field()->lineEdit(), "9999");
  QTest::mouseClick(pin->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(snackText(), "Incorrect PIN!");
  EXPECT_TRUE(pin->isVisible());
  EXPECT_EQ(screen->selectedDate(), kToday);

  pin->field()->lineEdit()->clear();
  QTest::keyClicks(pin->field()->lineEdit(), "1234");
  QTest::mouseClick(pin->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return screen->selectedDate() == kToday.addDays(1); }));
  EXPECT_EQ(snackText(), "Day Closed successfully! Moved to tomorrow with opening cash " + money("700"));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  EXPECT_EQ(text("OpeningCashValue"), money("700"));
  EXPECT_EQ(text("ActualCashValue"), money("0"));
  EXPECT_EQ(prefs().getDouble(actualCashKey(kToday), -1), 700);  // the closed day keeps its count
}

TEST_F(TodayScreenTest, ABalancedDayClosesAtOnceAndAnUnsetPinLetsAnyEntryThrough) {
  open({});
  // Nothing sold, nothing counted: no dialog at all.
  closeDay();
  ASSERT_TRUE(test::waitUntil([&] { return screen->selectedDate() == kToday.addDays(1); }));
  EXPECT_TRUE(nav->findChildren<AppDialog*>().isEmpty() ||
              !nav->findChildren<AppDialog*>().constLast()->isVisible());

  // The next day counted short, no accountant PIN set: the empty entry unlocks.
  editActual("40");
  closeDay();
  press(dialog<AppDialog>(), "Proceed");
  PinDialog* pin = dialog<PinDialog>();
  ASSERT_TRUE(pin);
  QTest::mouseClick(pin->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return screen->selectedDate() == kToday.addDays(2); }));
  EXPECT_EQ(prefs().getDouble(openingCashKey(kToday.addDays(2)), -1), 40);
}

TEST_F(TodayScreenTest, APastDayShowsItsOwnFiguresAndCashAndClosesIntoTheDayAfter) {
  const QDate past(2026, 2, 14);
  saveActualCash(prefs(), past, 75);
  TodayLinks links;
  QList<std::pair<QDate, bool>> bills;
  links.openBills = [&](Navigator&, const QDate& day, bool pendingOnly) { bills.append({day, pendingOnly}); };
  open(QJsonArray{order(1, "B1", 75, "Cash", past), order(2, "B2", 30, "Cash", kToday)}, links);
  ASSERT_TRUE(test::waitUntil([&] { return text("SalesValue") == money("30"); }));

  QTest::mouseClick(screen->findChild<QPushButton*>("DateChip"), Qt::LeftButton);
  AppDialog* picker = dialog<AppDialog>();
  ASSERT_TRUE(picker);
  auto* calendar = picker->findChild<QCalendarWidget*>();
  EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
  calendar->setSelectedDate(past);
  press(picker, "OK");
  ASSERT_TRUE(test::waitUntil([&] { return screen->selectedDate() == past; }));
  EXPECT_EQ(text("SalesValue"), money("75"));
  EXPECT_EQ(text("ActualCashValue"), money("75"));
  EXPECT_EQ(text("DifferenceValue"), money("0"));

  tap("SalesValue");
  tap("PendingCount");
  EXPECT_EQ(bills, (QList<std::pair<QDate, bool>>{{past, false}, {past, true}}));

  closeDay();
  ASSERT_TRUE(test::waitUntil([&] { return screen->selectedDate() == past.addDays(1); }));
  EXPECT_EQ(prefs().getDouble(openingCashKey(past.addDays(1)), -1), 75);
  EXPECT_EQ(text("SalesValue"), money("0"));

  // A way the home screen has not filled opens a placeholder page.
  tap("CreditAmountValue");
  QApplication::processEvents();
  EXPECT_EQ(nav->count(), 2);
  EXPECT_TRUE(nav->top()->findChild<PlaceholderPage*>());
}

// The back end answers only its newest bills: a day they no longer reach shows
// its figures from the bills this till kept, also when the write of them was
// still out as the day's bills left the store, and after a restart.
TEST_F(TodayScreenTest, ADayOlderThanTheBackEndsAnswerShowsItsFiguresFromTheKeptBills) {
  const QDate past(2026, 2, 14);
  // The back end's newest 1,000, all of today.
  QJsonArray newest;
  for (int i = 0; i < 1000; ++i) newest.append(order(100 + i, QStringLiteral("N%1").arg(i), 10, "Cash", kToday));
  QJsonArray first = newest;
  first.append(order(1, "B1", 75, "Cash", past));
  first.append(order(2, "B2", 40, "UPI", past));
  auto expectPastFigures = [&] {
    EXPECT_EQ(text("SalesTitle"), "Collected Today (2 Bills)");
    EXPECT_EQ(text("CashSalesValue"), money("75"));
    EXPECT_EQ(text("DigitalSalesValue"), money("40"));
    EXPECT_EQ(text("CompletedCount"), "2");
  };
  test::HeldBillWrites held;
  open(first);
  screen->selectDate(past);
  ASSERT_TRUE(test::waitUntil([&] { return text("SalesValue") == money("115"); })) << text("SalesValue").toStdString();

  backend.on("GET", "/api/orders", ScriptedResponse::json(newest));
  // The page's own first refresh may still be out with the older answer.
  ASSERT_TRUE(test::waitUntil([&] {
    OrdersNotifier& store = ref->read(ordersProvider);
    if (!store.isFetching()) store.fetchOrders();
    return store.state().value().size() == 1000;
  }));
  ASSERT_TRUE(test::waitUntil([&] { return held.entered() >= 1; }));
  EXPECT_EQ(text("SalesValue"), money("0")) << "nothing was kept yet";
  held.release();
  EXPECT_TRUE(test::waitUntil([&] { return text("SalesValue") == money("115"); })) << text("SalesValue").toStdString();
  expectPastFigures();

  // A restart with the back end out of reach.
  QPointer<TodayScreen> gone(screen);
  nav->setRoot([&](Navigator& n) { return new QWidget(&n); });
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return gone.isNull() && BillHistory::instance().idle();
  }));
  ref = std::make_unique<ProviderContainer>();
  DatabaseHelper::resetForTests();
  backend.on("GET", "/api/orders", ScriptedResponse::dropped());
  nav->setRoot([&](Navigator& n) { return screen = new TodayScreen(*ref, n, {}); });
  screen->selectDate(past);
  EXPECT_TRUE(test::waitUntil([&] { return text("SalesValue") == money("115"); })) << text("SalesValue").toStdString();
  expectPastFigures();
}

// Closing a day moves to the day after with that day's kept bills: a day the
// back end's newest answer no longer reaches shows what was sold on it.
TEST_F(TodayScreenTest, ClosingAPastDayShowsTheKeptBillsOfTheDayAfter) {
  const QDate past(2026, 2, 14);
  QJsonArray newest;
  for (int i = 0; i < 1000; ++i) newest.append(order(100 + i, QStringLiteral("N%1").arg(i), 10, "Cash", kToday));
  OrderModel kept;
  kept.id = 7;
  kept.orderNumber = "K7";
  kept.total = kept.subtotal = 60;
  kept.paymentMode = "Cash";
  kept.createdAt = QDateTime(past.addDays(1), QTime(11, 0));
  test::runTask(BillHistory::instance().keep({kept}));
  open(newest);
  screen->selectDate(past);
  ASSERT_TRUE(test::waitUntil([&] { return screen->selectedDate() == past && text("SalesValue") == money("0"); }));
  closeDay();
  ASSERT_TRUE(test::waitUntil([&] { return screen->selectedDate() == past.addDays(1); }));
  EXPECT_TRUE(test::waitUntil([&] { return text("SalesValue") == money("60"); })) << text("SalesValue").toStdString();
  EXPECT_EQ(text("CashSalesValue"), money("60"));
}

// A bill deleted in the back office leaves this till once an answer that
// should hold it lacks it: from the list, the cache and the kept bills alike,
// so neither today's figures nor the history bring it back when newer bills
// have pushed it out of the cache.
TEST_F(TodayScreenTest, ABillDeletedInTheBackOfficeLeavesTheDaysFigures) {
  auto at = [](qint64 id, const QString& number, double total, QTime time) {
    QJsonObject o = order(id, number, total, "Cash", kToday);
    o["created_at"] = kToday.toString("yyyy-MM-dd ") + time.toString("HH:mm:ss");
    return o;
  };
  const QJsonObject zt1 = at(1, "ZT-1", 100, QTime(8, 0));
  const QJsonObject zt2 = at(2, "ZT-2", 500, QTime(8, 5));
  open(QJsonArray{zt1, zt2});
  ASSERT_TRUE(test::waitUntil([&] { return text("CashSalesValue") == money("600"); }));
  ASSERT_TRUE(test::waitUntil([] { return BillHistory::instance().idle(); }));

  // Deleted there; 201 newer bills of 10 push it out of the till's cache.
  QJsonArray after{zt1};
  qint64 paise = 10000;
  for (int i = 0; i < 201; ++i) {
    after.append(at(10 + i, QStringLiteral("ZT-%1").arg(10 + i), 10, QTime(9, 0).addSecs(i * 30)));
    paise += 1000;
  }
  backend.on("GET", "/api/orders", ScriptedResponse::json(after));
  ASSERT_TRUE(test::waitUntil([&] {
    OrdersNotifier& store = ref->read(ordersProvider);
    if (!store.isFetching()) store.fetchOrders();
    return store.state().value().size() == after.size();
  }));
  const QString right = money(QString::number(paise / 100));
  EXPECT_TRUE(test::waitUntil([&] {
    return BillHistory::instance().idle() && text("CashSalesValue") == right && text("SalesValue") == right;
  })) << text("CashSalesValue").toStdString() << " for " << right.toStdString();
  EXPECT_EQ(text("ExpectedCashValue"), right);
  QStringList kept;
  for (const OrderModel& b : test::runTask(BillHistory::instance().billsOf(kToday))) kept << b.orderNumber;
  EXPECT_FALSE(kept.contains("ZT-2"));
  EXPECT_TRUE(kept.contains("ZT-1"));
  EXPECT_FALSE(AppCacheService::getOrdersJsonString().contains("ZT-2\""));
}

// The links the home screen gives the page, over the real expense store: the
// day's expenses by mode, credit expenses and a part-paid credit bill in the
// outstanding credit, and the two cards opening the credit book and the day's
// expenses.
TEST_F(TodayScreenTest, ExpensesOfTheRealStoreCountByDayAndMode) {
  auto expense = [](const char* id, double rate, const char* mode, const QDate& day) {
    return QJsonObject{{"id", id}, {"name", "Shop"}, {"product", "Milk"}, {"rate", rate}, {"payment_mode", mode},
                       {"created_at", day.toString("yyyy-MM-dd") + "T09:15:00"}};
  };
  backend.on("GET", "/api/expenses",
             ScriptedResponse::json(QJsonArray{expense("e1", 200, "Cash", kToday), expense("e2", 45, "UPI", kToday),
                                               expense("e3", 300, "Credit", kToday.addDays(-5)),
                                               expense("e4", 70, "Cash", kToday.addDays(-1)),
                                               expense("e5", 10, "Split Pay", kToday),
                                               expense("e6", 25, "Credit", kToday)}));
  backend.on("POST", "/api/expenses", ScriptedResponse::dropped());
  open(QJsonArray{order(1, "B1", 1200, "Cash", kToday),
                  order(2, "B2", 500, "Credit", kToday.addDays(-3),
                        "PHONE:9 | PARTIAL_PAYMENT:₹200 via Cash on 2026-03-08 10:00:00 (Remaining: ₹300)")},
       shellTodayLinks(*ref));
  ASSERT_TRUE(test::waitUntil([&] { return text("ExpensesValue") == money("245"); }))
      << text("ExpensesValue").toStdString();
  EXPECT_EQ(text("CashExpensesValue"), money("200"));
  EXPECT_EQ(text("DigitalExpensesValue"), money("45"));
  EXPECT_EQ(text("NetCashValue"), money("1000"));
  EXPECT_EQ(text("CreditAmountValue"), money("625")) << "300 left on B2, and the credit expenses e3 and e6";

  // A credit expense paid back in the credit book leaves the outstanding credit.
  ref->read(settledCreditsProvider).settleCredit("e6");
  ASSERT_TRUE(test::waitUntil([&] { return text("CreditAmountValue") == money("600"); }));

  // An expense added without a connection is counted at once.
  test::runTask(ref->read(expensesProvider)
                    .addExpense(ExpenseModel("Cash", QDateTime(kToday, QTime(18, 0)), std::nullopt, "Tea", "Tea", 30)));
  ASSERT_TRUE(test::waitUntil([&] { return text("ExpensesValue") == money("275"); }));
  EXPECT_EQ(text("CashExpensesValue"), money("230"));

  tap("ExpensesValue");
  auto* expenses = waitForTop<ExpenseBillsScreen>();
  ASSERT_NE(expenses, nullptr);
  EXPECT_EQ(expenses->selectedDate(), QDateTime(kToday, QTime(0, 0)));
  nav->pop();
  QApplication::processEvents();
  tap("CreditAmountValue");
  auto* book = waitForTop<CashFlowScreen>();
  ASSERT_NE(book, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return book->book().rows.size() == 2; }));
  EXPECT_DOUBLE_EQ(book->book().earlierCredit, 600) << "the book and the page agree on what is owed";
}

}  // namespace
}  // namespace tallimor
