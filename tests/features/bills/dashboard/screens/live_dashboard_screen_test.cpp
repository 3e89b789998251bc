#include "features/bills/dashboard/screens/live_dashboard_screen.h"

#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/own_process_starter.h"
#include "core/utils/global_args.h"
#include "core/utils/second_ticker.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/bills/board/daily_orders_category.h"
#include "features/bills/dashboard/dashboard_providers.h"
#include "features/bills/dashboard/screens/dashboard_lists.h"
#include "features/bills/screens/live_dashboard_setup_screen.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"
#include "features/shell/providers/navigation_providers.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QPaintEngine>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QToolButton>

#include "support/screen_rules.h"
#include "support/contrast.h"
#include "support/screen_shots.h"

namespace tallimor {
namespace {

QString lines(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// 10 March 2026, 14:00: a pending cake order placed at 13:55, a pending drinks
// order, a ready order and yesterday's pending order; one hall booking today.
// For its lifetime the test runs as the dashboard process beside a till.
struct AsDashboardProcess {
  QStringList args = globalAppArgs();
  AsDashboardProcess() { globalAppArgs() = {QStringLiteral("tallimor"), QStringLiteral("--dashboard")}; }
  ~AsDashboardProcess() { globalAppArgs() = args; }
};

class LiveDashboardScreenTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    const QJsonArray cake{QJsonObject{{"name", "Black Forest"}, {"quantity", 1}, {"category", "Cakes"}}};
    const QJsonArray drinks{QJsonObject{{"name", "Cola"}, {"quantity", 2}, {"category", "Drinks"}}};
    const QJsonArray orders{
        QJsonObject{{"id", 1}, {"order_number", "ORD-0001"}, {"status", "Pending"}, {"total", 900},
                    {"customer_name", "Asha"}, {"token_number", "7"}, {"items_json", lines(cake)},
                    {"created_at", "2026-03-10 13:55:00"}},
        QJsonObject{{"id", 2}, {"order_number", "ORD-0002"}, {"status", "Pending"}, {"total", 80},
                    {"items_json", lines(drinks)}, {"created_at", "2026-03-10 13:50:00"}},
        QJsonObject{{"id", 3}, {"order_number", "ORD-0003"}, {"status", "Ready"}, {"total", 300},
                    {"items_json", lines(cake)}, {"created_at", "2026-03-10 11:00:00"}},
        QJsonObject{{"id", 4}, {"order_number", "ORD-0004"}, {"status", "Pending"}, {"total", 120},
                    {"items_json", lines(cake)}, {"created_at", "2026-03-09 11:00:00"}},
    };
    test::startWithCachedOrders(orders);
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 0)));
    Clock::setInstance(clock);
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("PUT", "/api/orders/1/status", test::ScriptedResponse::json(QJsonObject{{"ok", true}}));
    backend.on("GET", "/api/categories",
               test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Cakes"}},
                                                       QJsonObject{{"id", 2}, {"name", "Drinks"}}}));
    backend.on("GET", "/api/party-halls/all-bookings",
               test::ScriptedResponse::json(QJsonArray{
                   QJsonObject{{"booking_date", "2026-03-10"}, {"start_time", "18:30"}, {"customer_name", "Ravi"},
                               {"customer_phone", "9876543210"}},
                   QJsonObject{{"booking_date", "2026-03-11"}, {"customer_name", "Later"}}}));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    auto& store = ref->read(ordersProvider);
    ASSERT_TRUE(test::waitUntil([&] { return store.state().hasData() && !store.state().value().isEmpty(); }));
    ASSERT_TRUE(test::waitUntil([&] { return ref->read(categoriesProvider).state().hasData(); }));
  }
  void TearDown() override {
    Clock::setInstance(nullptr);
    ScreenTest::TearDown();
  }

  LiveDashboardScreen* open() {
    nav->push([this](Navigator&) -> QWidget* { return new LiveDashboardScreen(*ref); });
    QApplication::processEvents();
    // The store's own first reload redraws the sections once it ends.
    test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
    QApplication::processEvents();
    return top<LiveDashboardScreen>();
  }
  // Presses a ticket's Finish where its tile draws it, once the board's
  // timed redraw (which a busy machine delays) has drawn the ticket.
  static bool pressFinish(QWidget* s, const QString& ticket) {
    QModelIndex at;
    auto* view = s->findChild<QListView*>("kitchenTickets");
    test::waitUntil([&] {
      if (!view || !view->isVisibleTo(s)) return false;
      for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, 0).data() == ticket) at = view->model()->index(r, 0);
      return at.isValid();
    });
    if (!at.isValid()) return false;
    view->scrollTo(at);
    auto* tiles = static_cast<DashboardTileDelegate*>(view->itemDelegate());
    const QRect button = tiles->buttonRect(view->visualRect(at), view->font(), at);
    if (!view->viewport()->rect().contains(button)) return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    return true;
  }
  // The tiles of the list `name` on show: their labels, top to bottom.
  static QStringList tiles(QWidget* s, const char* name) {
    QStringList out;
    auto* view = s->findChild<QListView*>(name);
    if (!view || !view->isVisibleTo(s)) return out;
    for (int r = 0; r < view->model()->rowCount(); ++r) out << view->model()->index(r, 0).data().toString();
    return out;
  }
  // Every text on show: the labels', and those each list's tiles draw.
  static QStringList labels(QWidget* w) {
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>())
      if (l->isVisibleTo(w)) out << l->text();
    for (auto* v : w->findChildren<QListView*>())
      if (v->isVisibleTo(w))
        for (int r = 0; r < v->model()->rowCount(); ++r) out << v->model()->index(r, 0).data(kTileTextsRole).toStringList();
    return out;
  }
  void tick() {
    SecondTicker::instance().fire();
    QApplication::processEvents();
  }

  std::shared_ptr<FixedClock> clock;
};

TEST_F(LiveDashboardScreenTest, TicketsFromOrdersAndTimersAdvance) {
  auto* s = open();
  ASSERT_TRUE(s->isWide());  // 900 wide
  // Oldest first; yesterday's pending order is not a ticket. The board's timed
  // redraw fills the tiles; a busy machine may take a few turns of the loop.
  EXPECT_TRUE(test::waitUntil([&] { return tiles(s, "kitchenTickets") == QStringList({"#0002", "#7"}); }));
  EXPECT_EQ(tiles(s, "kitchenTickets"), QStringList({"#0002", "#7"}));
  EXPECT_TRUE(test::waitUntil([&] { return labels(s).contains("5 min"); }));
  EXPECT_TRUE(labels(s).contains("#0003"));  // the ready order's chip
  EXPECT_TRUE(test::waitUntil([&] { QApplication::processEvents(); return labels(s).contains("Ravi"); }));
  EXPECT_FALSE(labels(s).contains("Later"));
  shot("live_dashboard_wide");

  clock->advanceSecs(6 * 60);
  tick();
  EXPECT_TRUE(labels(s).contains("11 min"));
  EXPECT_TRUE(labels(s).contains("16 min"));

}

TEST_F(LiveDashboardScreenTest, CategoryFilterAndNarrowLayout) {
  ref->read(dailyOrdersCategoryProvider).setCategories({"Cakes"});
  nav->resize(801, 760);
  auto* s = open();
  EXPECT_TRUE(s->isWide());
  EXPECT_TRUE(test::waitUntil([&] { return tiles(s, "kitchenTickets") == QStringList({"#7"}); }));
  nav->resize(800, 760);
  QApplication::processEvents();
  EXPECT_FALSE(s->isWide());
  EXPECT_TRUE(labels(s).contains("DASHBOARD"));
  // The narrow tiles are built on the next turn of the loop; a busy machine may need a few.
  EXPECT_TRUE(test::waitUntil([&] { return tiles(s, "kitchenTickets") == QStringList({"#7"}) && labels(s).contains("Asha"); }));
  EXPECT_EQ(tiles(s, "kitchenTickets"), QStringList({"#7"}));
  EXPECT_TRUE(labels(s).contains("Asha"));  // narrow tiles name the customer

  ref->read(dailyOrdersCategoryProvider).setCategories({category_selection::kNone});
  QApplication::processEvents();
  EXPECT_TRUE(tiles(s, "kitchenTickets").isEmpty());
  EXPECT_TRUE(labels(s).contains("No Pending KOT Orders"));
}

// The till holds the narrow dashboard beside its cart under a name of its
// own; the white title must still stand on the dark page.
TEST_F(LiveDashboardScreenTest, TheTitleReadsOnItsDarkPageUnderTheTillsName) {
  nav->resize(380, 760);
  auto* s = open();
  ASSERT_FALSE(s->isWide());
  s->setObjectName("RightDashboardPanel");
  s->setStyleSheet(s->styleSheet());  // the rules are looked at again, as on a first show
  QApplication::processEvents();
  auto* title = s->findChild<QLabel*>("dashboardTitle");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "DASHBOARD");
  const QImage shot = s->grab().toImage();
  test::saveShot(*s, "orders-live_dashboard-narrow_panel");
  const QRect r(title->mapTo(s, QPoint(0, 0)), title->size());
  const QColor page = shot.pixelColor(r.right() - 2, r.center().y());
  EXPECT_LT(test::luminance(page), 0.05) << page.name().toStdString();
  EXPECT_GE(test::strongestContrast(shot, r, page), 4.5);
}

TEST_F(LiveDashboardScreenTest, ParkedBillsAgeWithTheClock) {
  CartItem line;
  line.name = "Samosa";
  line.quantity = 3;
  ref->read(holdOrderProvider).holdCart({line}, "Table 4", "", 60, std::nullopt, {}, QStringLiteral("4"));
  nav->resize(420, 900);
  auto* s = open();
  ASSERT_FALSE(s->isWide());
  EXPECT_EQ(tiles(s, "parkedBills"), QStringList({"Table 4"}));
  EXPECT_TRUE(labels(s).contains("1 item"));
  EXPECT_TRUE(labels(s).contains(QStringLiteral("⏱ 0m")));
  clock->advanceSecs(11 * 60);
  // A late answer of the first load may rebuild the tiles after a tick.
  EXPECT_TRUE(test::waitUntil([&] {
    tick();
    return labels(s).contains(QStringLiteral("⏱ 11m"));
  })) << labels(s).join('|').toStdString();
  shot("live_dashboard_narrow");

  // Enough tickets to scroll: the second's redraw keeps the place.
  auto& store = ref->read(ordersProvider);
  QList<OrderModel> many = store.state().value();
  for (int i = 0; i < 12; ++i) {
    OrderModel o = many.first();
    o.id = 100 + i;
    o.tokenNumber = QString::number(100 + i);
    many << o;
  }
  store.setState(OrdersState::data(many));
  QApplication::processEvents();
  auto kotList = [&] { return s->findChild<QWidget*>("section0")->findChild<QListView*>(); };
  ASSERT_NE(kotList(), nullptr);
  ASSERT_GT(kotList()->verticalScrollBar()->maximum(), 100);
  kotList()->verticalScrollBar()->setValue(100);
  tick();
  EXPECT_TRUE(test::waitUntil([&] { QApplication::processEvents(); return kotList()->verticalScrollBar()->value() == 100; }));
  ref->read(holdOrderProvider).clearAll();
}

// A kitchen with hundreds of tickets and a counter with dozens of parked
// bills: each section is one list over a model, and what the board does at
// each change (a minute passing, tickets finished elsewhere, new ones in
// between) reaches the view as the rows that changed, never a new list: a
// person's place and the rows on show stay as they were.
TEST_F(LiveDashboardScreenTest, HundredsOfTicketsAreOneListFollowedByWhatChanged) {
  auto& store = ref->read(ordersProvider);
  QList<OrderModel> orders = store.state().value();
  const OrderModel cake = orders.first();  // #7, pending, 13:55
  auto ticket = [&](int id, const QDateTime& at) {
    OrderModel o = cake;
    o.id = id;
    o.orderNumber = QStringLiteral("ORD-%1").arg(id);
    o.tokenNumber = QString::number(id);
    o.createdAt = at;
    return o;
  };
  const QDateTime one = cake.createdAt.addSecs(-55 * 60);  // 13:00
  for (int i = 0; i < 500; ++i) orders << ticket(1000 + i, one.addSecs(i));
  for (int i = 0; i < 40; ++i) {
    CartItem line;
    line.name = QStringLiteral("Tea");
    line.quantity = 1;
    ref->read(holdOrderProvider).holdCart({line}, QStringLiteral("Hold %1").arg(i), "", 20, std::nullopt, {});
  }
  auto* s = open();
  store.setState(OrdersState::data(orders));
  QApplication::processEvents();
  QWidget* kitchen = s->findChild<QWidget*>("section0");
  QWidget* counter = s->findChild<QWidget*>("section1");
  ASSERT_TRUE(kitchen && counter);
  for (QWidget* section : {kitchen, counter}) {
    auto* view = section->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr) << section->objectName().toStdString();
    EXPECT_TRUE(view->isVisibleTo(s));
    // The view and its scroll bars; a widget per tile would make thousands.
    EXPECT_LT(section->findChildren<QWidget*>().size(), 30);
  }
  EXPECT_EQ(tiles(s, "parkedBills").size(), 40);
  auto* view = kitchen->findChild<QAbstractItemView*>();
  QAbstractItemModel* model = view->model();
  QAbstractItemModelTester check(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto expected = [](const QList<int>& ids) {
    QStringList out;
    for (int id : ids) out << QStringLiteral("#%1").arg(id);
    return out << "#0002" << "#7";
  };
  QList<int> ids;
  for (int i = 0; i < 500; ++i) ids << 1000 + i;
  ASSERT_TRUE(test::waitUntil([&] { return tiles(s, "kitchenTickets") == expected(ids); }));

  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  const QPersistentModelIndex seven = model->index(501, 0);
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
  const int place = view->verticalScrollBar()->value();
  ASSERT_GT(place, 0);

  // A second with nothing new tells the view nothing.
  tick();
  EXPECT_EQ(resets.count() + inserted.count() + removed.count() + changed.count(), 0);

  // A minute on: the timers move, rows stay.
  clock->advanceSecs(60);
  tick();
  EXPECT_GT(changed.count(), 0);
  EXPECT_EQ(resets.count() + inserted.count() + removed.count(), 0);
  EXPECT_TRUE(labels(s).contains("6 min"));  // #7, placed at 13:55
  EXPECT_EQ(view->verticalScrollBar()->value(), place);

  // A hundred finished on the till, two new ones among the old and one after #7.
  for (OrderModel& o : orders)
    if (o.id >= 1100 && o.id < 1200) o.status = QStringLiteral("Completed");
  orders << ticket(2000, one.addSecs(300).addMSecs(500)) << ticket(2001, one.addSecs(300).addMSecs(600))
         << ticket(2002, cake.createdAt.addSecs(30));
  store.setState(OrdersState::data(orders));
  QApplication::processEvents();
  ids.clear();
  for (int i = 0; i < 500; ++i) {
    if (i < 100 || i >= 200) ids << 1000 + i;
    if (i == 300) ids << 2000 << 2001;
  }
  QStringList want = expected(ids);
  want << "#2002";
  EXPECT_EQ(tiles(s, "kitchenTickets"), want);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_GT(removed.count(), 0);
  EXPECT_GT(inserted.count(), 0);
  ASSERT_TRUE(seven.isValid());
  EXPECT_EQ(seven.data().toString(), "#7");
  EXPECT_EQ(seven.row(), 403);
  tick();
  EXPECT_EQ(view->verticalScrollBar()->value(), place);
  ref->read(holdOrderProvider).clearAll();
}

// A hall day with hundreds of bookings is one list over a model; a booking
// made, cancelled or delivered, or an invoice made for one, moves only its
// own row. Bookings carry no key of their own the list could follow: a
// booking kept here keeps a local id until the back end gives it its own.
TEST_F(LiveDashboardScreenTest, AHallDayOfHundredsOfBookingsIsOneListFollowedByWhatChanged) {
  auto* s = open();
  ASSERT_TRUE(test::waitUntil([&] { QApplication::processEvents(); return labels(s).contains("Ravi"); }));
  auto booking = [](int i, qint64 id) {
    return QJsonObject{{"id", id}, {"hall_id", 1 + i % 3}, {"booking_date", "2026-03-10"},
                       {"start_time", QTime(8, 0).addSecs(i * 60).toString("HH:mm:ss")},
                       {"end_time", "23:00:00"}, {"customer_name", QStringLiteral("Guest %1").arg(i)},
                       {"customer_phone", QStringLiteral("98765%1").arg(i, 5, 10, QLatin1Char('0'))}};
  };
  QList<QJsonObject> day;
  for (int i = 0; i < 300; ++i) day << booking(2 * i, 1000 + i);
  auto& bookings = ref->read(partyHallBookingsProvider);
  bookings.setState(BookingsState::data(day));
  QApplication::processEvents();

  QWidget* hall = s->findChild<QWidget*>("section2");
  ASSERT_TRUE(hall);
  auto* view = hall->findChild<QListView*>("hallBookings");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisibleTo(s));
  EXPECT_LT(hall->findChildren<QWidget*>().size(), 30);
  QAbstractItemModel* model = view->model();
  QAbstractItemModelTester check(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(model->rowCount(), 300);
  EXPECT_EQ(model->index(7, 0).data(kTileTextsRole).toStringList(),
            QStringList({"8:14 AM", "Guest 14", "9876500014"}));

  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  auto moves = [&] { return resets.count() + inserted.count() + removed.count() + moved.count() + changed.count(); };
  // First and last row of each signal caught: a row signal's, or a change's.
  auto rowsAt = [](const QSignalSpy& spy) {
    QList<int> out;
    for (const auto& args : spy) {
      if (args.at(0).metaType() == QMetaType::fromType<QModelIndex>() &&
          args.at(1).metaType() == QMetaType::fromType<QModelIndex>())
        out << args.at(0).value<QModelIndex>().row() << args.at(1).value<QModelIndex>().row();
      else
        out << args.at(1).toInt() << args.at(2).toInt();
    }
    return out;
  };
  const QPersistentModelIndex last = model->index(299, 0);
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
  const int place = view->verticalScrollBar()->value();
  ASSERT_GT(place, 0);

  struct Step {
    const char* what;
    std::function<void()> change;
    QSignalSpy* spy;
    QList<int> rows;  // first and last of each signal the step sends; none for a step that moves nothing
  };
  QList<QJsonObject> next = day;
  const Step steps[] = {
      {"a booking made among the others", [&] { next.insert(100, booking(201, -1765000000000)); }, &inserted, {100, 100}},
      {"the same booking, delivered, under the back end's id", [&] { next[100] = booking(201, 5000); }, nullptr, {}},
      {"a booking cancelled", [&] { next.removeAt(40); }, &removed, {40, 40}},
      {"the bookings read again, the same", [] {}, nullptr, {}},
      {"the next second", [&] { SecondTicker::instance().fire(); }, nullptr, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    for (QSignalSpy* spy : {&resets, &inserted, &removed, &moved, &changed}) spy->clear();
    step.change();
    bookings.setState(BookingsState::data(next));
    QApplication::processEvents();
    if (step.spy) {
      EXPECT_EQ(rowsAt(*step.spy), step.rows);
      EXPECT_EQ(moves(), 1);
    } else {
      EXPECT_EQ(moves(), 0);
    }
    EXPECT_EQ(view->verticalScrollBar()->value(), place);
  }
  EXPECT_EQ(model->rowCount(), 300);
  ASSERT_TRUE(last.isValid());
  EXPECT_EQ(last.data().toString(), "Guest 598");

  // Guest 20's invoice made on the till names it on her row, and only there.
  for (QSignalSpy* spy : {&resets, &inserted, &removed, &moved, &changed}) spy->clear();
  auto& store = ref->read(ordersProvider);
  QList<OrderModel> orders = store.state().value();
  OrderModel invoice = orders.first();
  invoice.id = 77;
  invoice.orderNumber = QStringLiteral("ORD-0077");
  invoice.customerId = QStringLiteral("Guest 20");
  invoice.status = QStringLiteral("Completed");
  invoice.specialInstructions = order_tags::kPartyHallText + QStringLiteral("Main Hall");
  store.setState(OrdersState::data(orders << invoice));
  QApplication::processEvents();
  EXPECT_EQ(rowsAt(changed), QList<int>({10, 10}));
  EXPECT_EQ(moves(), 1);
  EXPECT_EQ(model->index(10, 0).data().toString(), "Guest 20 - invoice(ORD-0077)");

  // The keyboard reaches the list and the arrows choose a booking to be read.
  nav->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
  s->setFocus();
  for (int i = 0; i < 60 && QApplication::focusWidget() != view; ++i)
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), view);
  ASSERT_TRUE(view->currentIndex().isValid());
  const int chosen = view->currentIndex().row();
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(view->currentIndex().row(), chosen + 1);
}

TEST_F(LiveDashboardScreenTest, HeaderButtons) {
  auto* s = open();
  auto* sync = s->findChild<QToolButton*>("syncButton");
  ASSERT_NE(sync, nullptr);
  sync->click();
  EXPECT_EQ(snackText(), "Syncing live dashboard orders...");
  const auto before = backend.requestsTo("GET", "/api/orders").size();
  QApplication::processEvents();
  EXPECT_EQ(backend.requestsTo("GET", "/api/orders").size(), before);  // the reload waits for the note
  EXPECT_TRUE(test::waitUntil([&] { return backend.requestsTo("GET", "/api/orders").size() > before; }, 3000));

  auto& full = ref->read(dashboardFullscreenProvider);
  EXPECT_FALSE(full.state());  // not the "--dashboard" instance
  auto* button = s->findChild<QToolButton*>("fullscreenButton");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->toolTip(), "Toggle Fullscreen");
  button->click();
  EXPECT_TRUE(full.state());
  EXPECT_TRUE(button->property("leavesFullscreen").toBool());
  // The window itself goes full screen, and Esc brings it back.
  EXPECT_TRUE(test::waitUntil([&] { return s->window()->isFullScreen(); }));
  QTest::keyClick(s, Qt::Key_Escape);
  EXPECT_FALSE(full.state());
  EXPECT_TRUE(test::waitUntil([&] { return !s->window()->isFullScreen(); }));
  button->click();
  EXPECT_TRUE(test::waitUntil([&] { return s->window()->isFullScreen(); }));
  button->click();
  EXPECT_TRUE(test::waitUntil([&] { return !s->window()->isFullScreen(); }));
}

// Records the starts instead of starting anything, answering as told.
class RecordingStarter : public OwnProcessStarter {
 public:
  bool start(const QStringList& arguments) override {
    starts << arguments;
    return answer;
  }
  QList<QStringList> starts;
  bool answer = true;
};

TEST_F(LiveDashboardScreenTest, SetupStartsADashboardInstanceEachVisit) {
  auto starter = std::make_shared<RecordingStarter>();
  OwnProcessStarter::setInstance(starter);
  for (int visit = 0; visit < 2; ++visit) {
    nav->push([this](Navigator& n) -> QWidget* { return new LiveDashboardInstructionScreen(*ref, n); });
    QApplication::processEvents();
    auto* s = top<LiveDashboardInstructionScreen>();
    ASSERT_NE(s, nullptr);
    if (visit == 0) {
      EXPECT_TRUE(labels(s).contains("Extend the Display"));
      shot("live_dashboard_setup");
    }
    s->findChild<QPushButton*>("activateDashboard")->click();
    QApplication::processEvents();
    EXPECT_EQ(top<LiveDashboardInstructionScreen>(), nullptr);
    EXPECT_FALSE(ref->read(showRightDashboardProvider).state());
    ref->read(showRightDashboardProvider).setState(true);
  }
  EXPECT_EQ(starter->starts, QList<QStringList>({{"--dashboard"}, {"--dashboard"}}));
  OwnProcessStarter::setInstance(nullptr);
}

// A dashboard that could not be started says so; the panel beside the till
// and the set-up screen stay.
TEST_F(LiveDashboardScreenTest, AFailedStartIsShownAndKeepsThePanel) {
  auto starter = std::make_shared<RecordingStarter>();
  starter->answer = false;
  OwnProcessStarter::setInstance(starter);
  ref->read(showRightDashboardProvider).setState(true);
  nav->push([this](Navigator& n) -> QWidget* { return new LiveDashboardInstructionScreen(*ref, n); });
  QApplication::processEvents();
  auto* s = top<LiveDashboardInstructionScreen>();
  ASSERT_NE(s, nullptr);
  s->findChild<QPushButton*>("activateDashboard")->click();
  QApplication::processEvents();
  EXPECT_EQ(starter->starts.size(), 1);
  EXPECT_EQ(top<LiveDashboardInstructionScreen>(), s);
  EXPECT_TRUE(ref->read(showRightDashboardProvider).state());
  EXPECT_EQ(snackText(), "Could not start the dashboard");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  OwnProcessStarter::setInstance(nullptr);
}

// The dashboard process without a connection: finishing a ticket fails
// aloud, the ticket stays to be finished again, and nothing is queued or
// written for the till to send later.
TEST_F(LiveDashboardScreenTest, AnOfflineFinishInTheDashboardSaysSoAndKeepsTheTicket) {
  backend.on("PUT", "/api/orders/1/status", test::ScriptedResponse::dropped());
  const AsDashboardProcess asDashboard;
  const QByteArray prefsBefore = readBytes(prefs().filePath());
  auto* s = open();
  ASSERT_TRUE(pressFinish(s, "#7"));
  EXPECT_TRUE(test::waitUntil([&] { return snackText().startsWith("Could not finish the order: "); }))
      << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
  // The board redraws on its own beat: the ticket is back once it has.
  EXPECT_TRUE(test::waitUntil([&] { return tiles(s, "kitchenTickets").contains("#7"); }));
  EXPECT_EQ(readBytes(prefs().filePath()), prefsBefore);
}

// The dashboard process shows what the till beside it parks later, read from
// the till's own file, and writes nothing of its own meanwhile.
TEST_F(LiveDashboardScreenTest, TheDashboardProcessShowsABillTheTillParksLater) {
  const AsDashboardProcess asDashboard;
  const QByteArray prefsBefore = readBytes(prefs().filePath());
  auto* s = open();
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(tiles(s, "parkedBills").contains("Table 9"));

  HoldOrder parked;
  parked.id = QStringLiteral("H101");
  parked.customerName = QStringLiteral("Table 9");
  CartItem line;
  line.name = "Samosa";
  line.quantity = 3;
  parked.items = {line};
  parked.totalAmount = 50;
  parked.createdAt = clock->now();
  const QString holdsFile = QDir(AppPaths::applicationSupportDir()).filePath("cache/held_bills.json");
  QDir().mkpath(QFileInfo(holdsFile).absolutePath());
  QSaveFile f(holdsFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(QJsonObject{{"holds", QJsonArray{parked.toJson()}}}).toJson(QJsonDocument::Compact));
  ASSERT_TRUE(f.commit());

  EXPECT_TRUE(test::waitUntil(
      [&] {
        QApplication::processEvents();
        return tiles(s, "parkedBills").contains("Table 9");
      },
      20000))
      << tiles(s, "parkedBills").join('|').toStdString();
  test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); });
  EXPECT_EQ(readBytes(prefs().filePath()), prefsBefore);
}

TEST_F(LiveDashboardScreenTest, FinishMovesTheTicketToReady) {
  auto* s = open();
  ASSERT_TRUE(test::waitUntil([&] { return tiles(s, "kitchenTickets").size() == 2; }));
  // The day's bookings in and drawn: the board at rest.
  ASSERT_TRUE(test::waitUntil([&] { QApplication::processEvents(); return labels(s).contains("Ravi"); }));
  tick();
  // The board's sections and their lists stay where they are as a ticket
  // goes from the kitchen to the ready queue and the orders are read again.
  test::KeptPlaces places(s);
  ASSERT_TRUE(pressFinish(s, "#7"));
  ASSERT_TRUE(test::waitUntil([&] { QApplication::processEvents(); return tiles(s, "kitchenTickets") == QStringList{"#0002"}; }));
  places.look(QStringLiteral("a ticket finished"));
  shot("live_dashboard_finished");
  QStringList chips;
  for (auto* c : s->findChildren<QLabel*>("readyChip"))
    if (c->isVisibleTo(s)) chips << c->text();
  EXPECT_EQ(chips, QStringList({"#7", "#0003"}));  // newest first, as the store lists them
  // The change and the reload after it end here, not in the next test.
  EXPECT_TRUE(test::waitUntil([&] { return backend.requestsTo("PUT", "/api/orders/1/status").size() == 1; }));
  auto reloadedAfterThePut = [&] {
    bool put = false;
    for (const auto& r : backend.requests()) {
      if (r.method == "PUT" && r.path == "/api/orders/1/status") put = true;
      if (put && r.method == "GET" && r.path == "/api/orders") return true;
    }
    return false;
  };
  EXPECT_TRUE(test::waitUntil([&] { return reloadedAfterThePut() && !ref->read(ordersProvider).isFetching(); }));
  QApplication::processEvents();
  places.look(QStringLiteral("the orders read again"));
  EXPECT_EQ(places.moved(), QStringList());
}

// A keyboard user finishes a ticket as they pressed its button before it was
// drawn: Tab reaches the tickets, an arrow chooses one, its Finish is ringed
// while the list has the focus, and Enter finishes that one only, once
// however long the key is held.
TEST_F(LiveDashboardScreenTest, TheKeyboardReachesAndFinishesTheChosenTicket) {
  auto* s = open();
  nav->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
  auto* view = s->findChild<QListView*>("kitchenTickets");
  ASSERT_TRUE(test::waitUntil([&] { return tiles(s, "kitchenTickets") == QStringList({"#0002", "#7"}); }));
  for (int i = 0; i < 60 && QApplication::focusWidget() != view; ++i)
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : nav, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(view->currentIndex().data().toString(), "#0002");
  QTest::keyClick(view, Qt::Key_Down);
  const QModelIndex seven = view->currentIndex();
  ASSERT_EQ(seven.data().toString(), "#7");

  auto ringed = [&](const QModelIndex& at) {
    view->scrollTo(at);
    const auto* tiles = static_cast<DashboardTileDelegate*>(view->itemDelegate());
    const QRect button = tiles->buttonRect(view->visualRect(at), view->font(), at);
    const QColor above(view->viewport()->grab().toImage().pixel(button.center().x(), button.top() - 2));
    return above.blue() > 150 && above.red() < 60;
  };
  EXPECT_TRUE(ringed(seven));
  EXPECT_FALSE(ringed(view->model()->index(0, 0)));
  view->clearFocus();
  EXPECT_FALSE(ringed(seven));
  view->setFocus(Qt::TabFocusReason);

  QTest::keyClick(view, Qt::Key_Return);
  QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(view, &held);
  EXPECT_TRUE(test::waitUntil([&] { return tiles(s, "kitchenTickets") == QStringList{"#0002"}; }));
  EXPECT_TRUE(test::waitUntil([&] { return backend.requestsTo("PUT", "/api/orders/1/status").size() == 1; }));
  EXPECT_TRUE(test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); }));
  QApplication::processEvents();
  EXPECT_EQ(backend.requestsTo("PUT", "/api/orders/1/status").size(), 1);
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/2/status").isEmpty());
}

// A paint device that keeps the texts drawn on it and the fonts they were
// drawn in.
class TextRecorder : public QPaintDevice {
 public:
  struct Drawn {
    QString text;
    QFont font;
  };
  QList<Drawn> drawn;
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 400;
      case PdmHeight: return 400;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      case PdmDepth: return 32;
      default: return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(TextRecorder* d) : d_(d) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { d_->drawn.append({item.text(), item.font()}); }
    Type type() const override { return User; }

   private:
    TextRecorder* d_;
  };
  mutable Engine engine_{this};
};

// A customer's name on a narrow ticket is read whole a little smaller before
// it is cut, and cut only at the smallest size that still reads. The names
// grow a letter at a time through all three, on a ticket 260 wide.
TEST(DashboardTileDelegateTest, ALongNameIsDrawnSmallerBeforeItIsCut) {
  const QString longest = QStringLiteral("Asha Ramakrishnan Iyer Venkatasubramanian Subrahmanyam");
  KitchenTicketsModel model(false, nullptr);
  DashboardTileDelegate tiles(DashboardTileDelegate::Kind::Ticket, false, nullptr);
  QFont base;
  base.setPixelSize(13);
  int wholeAndSmaller = 0;
  int cut = 0;
  for (int length = 4; length <= longest.size(); ++length) {
    const QString name = longest.left(length);
    KitchenTicket t;
    t.order.id = 7;
    t.label = QStringLiteral("#7");
    t.customer = name;
    t.items = QStringLiteral("1x Black Forest");
    t.timer = QStringLiteral("5m");
    model.setRows({t});
    QStyleOptionViewItem option;
    option.font = base;
    option.rect = QRect(0, 0, 260, 0);
    option.rect.setHeight(tiles.sizeHint(option, model.index(0)).height());
    TextRecorder device;
    {
      QPainter painter(&device);
      tiles.paint(&painter, option, model.index(0));
    }
    const QChar ellipsis(0x2026);
    const auto it = std::find_if(device.drawn.begin(), device.drawn.end(), [&](const TextRecorder::Drawn& d) {
      return d.text == name || (d.text.size() > 1 && d.text.endsWith(ellipsis) && name.startsWith(d.text.chopped(1)));
    });
    ASSERT_NE(it, device.drawn.end()) << name.toStdString();
    const int px = it->font.pixelSize();
    if (length == 4) EXPECT_EQ(px, 13);
    if (it->text == name) {
      EXPECT_GE(px, 9) << name.toStdString();  // three quarters of 13
      if (px < 13) ++wholeAndSmaller;
    } else {
      EXPECT_EQ(px, 9) << it->text.toStdString() << " cut while it could be drawn smaller";
      ++cut;
    }
  }
  EXPECT_GT(wholeAndSmaller, 0);
  EXPECT_GT(cut, 0);
}

}  // namespace
}  // namespace tallimor
