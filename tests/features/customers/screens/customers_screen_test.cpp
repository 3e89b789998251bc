// The customers area as the shop uses it: the list with its row actions, the
// birthday calendar, the due customers with their settlement, the template
// settings, the customer forms and the printable code pass.
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/utils/pref_queue.h"
#include "core/widgets/not_delivered_panel.h"
#include "features/customers/providers/customer_provider.h"
#include "features/customers/screens/customers_screen.h"
#include "features/customers/screens/customers_table_model.h"
#include "features/customers/screens/due_customers_model.h"

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/choice_chip.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/credits/dialogs/settle_credit_dialog.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/customers/dialogs/customer_code_dialog.h"
#include "features/customers/dialogs/settle_due_bill_dialog.h"
#include "features/customers/dialogs/whatsapp_settings_dialog.h"
#include "features/customers/providers/customer_provider.h"
#include "features/customers/screens/customer_form_screen.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/order_delivery.h"
#include "features/orders/providers/orders_provider.h"
#include "support/held_bill_reads.h"
#include "support/recording_share_service.h"
#include "support/recording_url_launcher.h"

#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QListView>
#include <QTableView>
#include <QToolButton>


namespace tallimor {
namespace {

using test::ScriptedResponse;

// The fixture's clock stands at this day, 09:00, so every expected date follows from it:
// tomorrow's cake order is picked up on 31/5/2025, and the birthday picker allows no later day
// than this one. Moving it changes those expected texts.
const QDate kToday(2025, 5, 30);

// Builds one customer as the back end lists it. The four fixed fields are inserted last, so a key
// of the same name in `more` is overwritten by the arguments; use `more` for further fields such
// as "id_no" or "msg".
QJsonObject apiCustomer(qint64 id, const QString& phone, const QString& name, QJsonObject more = {}) {
  more.insert("id", id);
  more.insert("phone", phone);
  more.insert("name", name);
  more.insert("created_at", "2025-05-01 10:00:00");
  return more;
}

// An order with one cake line. The lines travel as JSON text inside the "items_json" string, not
// as a nested array, and the phone appears nowhere but inside the "customer_id" text, for example
// "Asha - 9876543210". A test that filters by pick-up day therefore also exercises finding the
// number in that text.
QJsonObject cakeOrder(qint64 id, const QString& customer, const QString& text, const QDateTime& pickup) {
  const QJsonArray lines{QJsonObject{{"name", "Cake"}, {"customText", text}, {"pickupDate", pickup.toString(Qt::ISODate)}}};
  return {{"id", id},
          {"order_number", QString("C%1").arg(id)},
          {"customer_id", customer},
          {"total", 600},
          {"payment_mode", "Cash"},
          {"status", "Completed"},
          {"items_json", QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact))},
          {"created_at", "2025-05-29 10:00:00"}};
}

// A credit bill whose date follows from its id, so a higher id is a newer bill: id 1 gives
// 2025-05-11 11:15:00 and id 12 gives 2025-05-22 12:15:00. The day is 10 + id, so ids must stay at
// 21 or below to remain a date in May. `tags` goes into the special instructions, where the marks
// of a settled bill are kept.
QJsonObject creditOrder(qint64 id, const QString& number, double total, const QString& phone, const QString& name,
                        const QString& tags = {}) {
  return {{"id", id},
          {"order_number", number},
          {"total", total},
          {"payment_mode", "Credit"},
          {"customer_phone", phone},
          {"customer_name", name},
          {"items_summary", "Black Forest 1kg x1"},
          {"special_instructions", tags},
          {"status", "Completed"},
          {"created_at", QString("2025-05-%1 1%2:15:00").arg(10 + id).arg(id % 10)}};
}

// What zbarimg reads in the image; `binary` takes the bytes as they are
// instead of letting zbar guess their character set.
QString zbarRead(const QString& path, bool binary = false) {
  QProcess zbar;
  QStringList args{"--raw", "-q", path};
  if (binary) args.prepend("-Sbinary");
  zbar.start("zbarimg", args);
  // An empty text also comes back when zbarimg cannot be started or runs past 30 seconds, so a
  // machine without the tool fails at the caller's comparison with the expected code. The trim at
  // the end takes off the line end that follows the printed code.
  if (!zbar.waitForFinished(30000)) return {};
  return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The customers screen over a scripted back end, with a fixed clock and with recorders in place of
// the URL launcher and the share service. A test first scripts its answers, then calls open(),
// then clicks painted cells through the helpers and reads back what the tables, the recorders and
// the back end's request log hold. The helpers read `screen`, so they need a built page.
class CustomersScreenTest : public test::ScreenTest {
 protected:
  // Puts the recorders in place before a test can build a screen, then gives each commonly read
  // path an empty answer. A test that needs data scripts the same path again, and the later answer
  // takes the place of the one given here.
  void SetUp() override {
    ScreenTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(kToday, QTime(9, 0))));
    launcher = std::make_shared<test::RecordingUrlLauncher>();
    UrlLauncher::setInstance(launcher);
    share = std::make_shared<test::RecordingShareService>();
    ShareService::setInstance(share);
    backend.on("POST", "/api/sync-log", ScriptedResponse::json(QJsonObject{}));
    backend.on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/orders", ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{}));
  }
  // The recorders are taken out of the shared instances first, then the base fixture is torn down,
  // so the next test does not inherit this one's launcher or share service.
  void TearDown() override {
    UrlLauncher::setInstance(nullptr);
    ShareService::setInstance(nullptr);
    ScreenTest::TearDown();
  }

  // Builds the screen as the root page on the given tab (0 the whole list, 1 the birthday
  // calendar, 2 the due customers) and returns once the screen has loaded and the orders have
  // arrived. The credit settlements are not waited for: a test that counts part payments waits for
  // them itself. EXPECT is used because a fatal assertion cannot stand in a function that returns
  // a value.
  CustomersScreen* open(int tab = 0) {
    nav->resize(1000, 720);
    nav->setRoot([&](Navigator& n) { return screen = new CustomersScreen(*ref, n, tab); });
    EXPECT_TRUE(test::waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(test::waitUntil([&] { return ref->read(ordersProvider).state().hasData(); }));
    QApplication::processEvents();
    return screen;
  }
  // The customers ALL CUSTOMERS shows, in its order.
  QList<Customer> rows() const {
    // Pending events run first, so a change already published to the screen reaches the table
    // before the rows are read. What is still on its way from the back end is not covered; callers
    // wrap this in waitUntil for that.
    QApplication::processEvents();
    return screen->shownCustomers();
  }
  // The cell's display text as the model gives it, before painting. A name with a second line
  // holds a newline, and an index outside the model gives an empty text.
  QString cell(int row, int column) const {
    return screen->allTable()->model()->index(row, column).data().toString();
  }
  // A click where a person would press the cell's painted button.
  void click(int row, int column) {
    // The cells hold painted buttons and no widgets, so the press goes to the viewport at the
    // centre of the cell's rectangle. scrollTo comes first because the rectangle of a row outside
    // the view lies outside the viewport too. The assertion leaves this helper only; the calling
    // test runs on.
    QTableView* t = screen->allTable();
    const QModelIndex at = t->model()->index(row, column);
    ASSERT_TRUE(at.isValid());
    t->scrollTo(at);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(at).center());
  }
  // False both when no child has that name and when it is hidden, and a child of a tab that is not
  // in front counts as hidden. A misspelt name therefore makes an EXPECT_FALSE pass.
  bool shown(const char* name) const {
    auto* w = screen->findChild<QWidget*>(name);
    return w && w->isVisible();
  }
  // Waits for a visible dialog or sheet of type D under the navigator. With several visible the
  // last one found is returned, so sheets left open should be closed before the next is looked
  // for. The result is null when none shows in time, which callers check before use wherever they
  // keep the pointer.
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
  // Presses the first visible button with exactly this text and stops there; hidden buttons with
  // the same text are passed over. With no match the test is marked failed, but it runs on.
  static void press(QWidget* d, const QString& text) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // Each DUE CUSTOMER row as shown, its cells up to the reminder joined by
  // "|" (the phone under the name as a cell of its own).
  QStringList dueRows() const {
    QApplication::processEvents();
    QStringList out;
    // A hidden table counts as no rows, so an empty result can mean the busy ring, the empty text
    // or another tab in front. Tests that need to tell these apart look at the widget itself.
    if (!screen->dueTable()->isVisible()) return out;
    const QAbstractItemModel* m = screen->dueTable()->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      QStringList cells;
      // Columns before Share are read, and the newline between name and phone becomes a separator
      // too. Asha's row with two open bills reads "Asha Rao|98765-43210|2|₹700|0|2": name, phone,
      // bills, due, settled, pending.
      for (int c = 0; c < DueCustomersModel::Share; ++c) cells << m->index(r, c).data().toString().replace('\n', '|');
      out << cells.join("|");
    }
    return out;
  }
  // Looks the cell up afresh at each call. A model index is good only until the model changes, so
  // tests ask again after a payment or a reload and do not keep one.
  QModelIndex dueCell(int row, int column) const {
    QApplication::processEvents();
    return screen->dueTable()->model()->index(row, column);
  }
  // A click where a person would press the due row's cell.
  void dueClick(int row, int column) {
    QTableView* t = screen->dueTable();
    const QModelIndex at = dueCell(row, column);
    ASSERT_TRUE(at.isValid());
    t->scrollTo(at);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(at).center());
  }

  // Set by the builder that makes the page, in open() or in a test that sets the root itself.
  // Until then it is null and the helpers above must not be called.
  CustomersScreen* screen = nullptr;
  // Held here and by the launcher's shared instance, so a test can read `opened` in the order of
  // the presses while the screen writes to the same object.
  std::shared_ptr<test::RecordingUrlLauncher> launcher;
  std::shared_ptr<test::RecordingShareService> share;
};

// Two customers cover the full and the bare row: one with id, card code, map link and notes, one
// with no name and a phone stored with +91. The clicks run in a fixed order, since later checks
// count the links opened so far.
TEST_F(CustomersScreenTest, TheListShowsEachCustomerAndItsRowActionsWork) {
  backend.on("GET", "/api/customers",
             ScriptedResponse::json(QJsonArray{
                 apiCustomer(1, "9876543210", "Asha Rao",
                             {{"id_no", "R-17"}, {"rfid_qr_code", "RF017"}, {"location_url", "maps.app.goo.gl/xyz"},
                              {"message", "VIP"}, {"msg", "Cake Msg: Happy 5th"}}),
                 apiCustomer(2, "+919123456780", "", {}),
             }));
  backend.on("DELETE", "/api/customers/2", ScriptedResponse::json(QJsonObject{}));
  // The template is stored before the screen opens, so the greeting below is built from it: "Hi
  // {customer_name}: {msg}" becomes "Hi Asha Rao: Happy 5th".
  prefs().setString("whatsapp_template", "Hi {customer_name}: {msg}");
  open();
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 2; }));
  using Col = CustomersTableModel;
  EXPECT_EQ(cell(0, Col::Name), QString::fromUtf8("Asha Rao\nID: R-17 \u2022 RFID/QR: RF017"));
  EXPECT_EQ(cell(1, Col::Name), "Customer");
  EXPECT_EQ(cell(0, Col::Message), "VIP");
  EXPECT_EQ(cell(1, Col::Message), "-");
  EXPECT_EQ(cell(1, Col::Location), "") << "no map link, no pin";
  click(1, Col::Location);
  EXPECT_TRUE(launcher->opened.isEmpty()) << "an empty pin cell is no button";
  shot("customers-customers_screen-all");

  click(0, Col::Location);
  ASSERT_EQ(launcher->opened.size(), 1);
  EXPECT_EQ(launcher->opened[0].toString(), "https://maps.app.goo.gl/xyz");

  // The greeting takes the cake text from the notes and goes to 91 + the ten digits.
  click(0, Col::Share);
  ASSERT_TRUE(test::waitUntil([&] { return launcher->opened.size() == 2; }));
  // The "VIP" shown in the message column is not what is sent: {msg} is filled from the "msg"
  // notes with the leading "Cake Msg: " taken off. The comparison is on the encoded address, where
  // a space is %20 and the colon %3A.
  EXPECT_EQ(launcher->opened[1].toEncoded(), "https://wa.me/919876543210?text=Hi%20Asha%20Rao%3A%20Happy%205th");
  ASSERT_TRUE(test::waitUntil([&] { return cell(0, Col::Share).contains("Sent"); }));
  // The mark that a greeting was sent is kept in the preferences under "cust_" and the phone's
  // digits, so it belongs to the number and not to the customer's id.
  EXPECT_EQ(prefs().getStringList("whatsapp_sent_orders").value_or(QStringList()), QStringList({"cust_9876543210"}));
  // Sent, yet still a button: a second press sends again.
  click(0, Col::Share);
  ASSERT_TRUE(test::waitUntil([&] { return launcher->opened.size() == 3; }));
  click(1, Col::Share);
  ASSERT_TRUE(test::waitUntil([&] { return launcher->opened.size() == 4; }));
  EXPECT_TRUE(launcher->opened[3].toEncoded().startsWith("https://wa.me/919123456780?text=Hi%20Customer%3A%20Best"))
      << "a + number loses its plus: " << launcher->opened[3].toEncoded().toStdString();

  // Delete asks first; Cancel keeps the customer.
  click(1, Col::Delete);
  AppDialog* ask = dialog<AppDialog>();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->text(), "Are you sure you want to delete this customer?");
  QTest::qWait(50);
  test::saveShot(*ask, "customers-customers_screen-delete_dialog");
  press(ask, "Cancel");
  // The result is not checked: this only gives the dialog up to half a second to close, so a
  // request wrongly sent on Cancel has time to show in the log before the next line looks.
  test::waitUntil([&] { return !ask->isVisible(); }, 500);
  EXPECT_TRUE(backend.requestsTo("DELETE", "/api/customers/2").isEmpty());
  // Refused: said in the back end's words, in red, and the customer stays listed.
  backend.once("DELETE", "/api/customers/2", ScriptedResponse::json(422, QJsonObject{{"error", "Has bills on credit"}}));
  click(1, Col::Delete);
  press(dialog<AppDialog>(), "Delete");
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "Has bills on credit"; })) << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_EQ(rows().size(), 2);
  // The list without the deleted customer is scripted only after the refusal has been checked. Set
  // earlier, a reload could drop the row and hide whether the refusal kept it.
  backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{apiCustomer(1, "9876543210", "Asha Rao")}));
  click(1, Col::Delete);
  press(dialog<AppDialog>(), "Delete");
  // Two requests: the refused one and this one. The cancelled dialog added none.
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("DELETE", "/api/customers/2").size() == 2; }));
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 1; }));
}

// The search is typed key by key against three phones stored in different shapes: with +91, with a
// dash and plain. The test checks the names shown and their order.
TEST_F(CustomersScreenTest, TheSearchIconFiltersAllCustomersByNameOrPhoneDigits) {
  backend.on("GET", "/api/customers",
             ScriptedResponse::json(QJsonArray{apiCustomer(1, "+919876543210", "Asha Rao"),
                                               apiCustomer(2, "98450-12111", "Ravi"),
                                               apiCustomer(3, "9000000099", "Room 12")}));
  open();
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 3; }));
  EXPECT_FALSE(screen->allSearch()->isVisible());
  // The test moves to the due tab first, so the press has to do both things: bring the whole list
  // to the front and open the search field.
  screen->tabs()->setCurrentIndex(2);
  QTest::mouseClick(screen->findChild<QToolButton*>("SearchButton"), Qt::LeftButton);
  EXPECT_EQ(screen->tabs()->currentIndex(), 0);
  ASSERT_TRUE(screen->allSearch()->isVisible());

  struct Case { const char* typed; QStringList names; };
  const Case cases[] = {
      {"asha", {"Asha Rao"}},
      {"98765 43210", {"Asha Rao"}},          // spaced as people write it
      {"+91 98765", {"Asha Rao"}},            // with the country code
      {"12111", {"Ravi"}},                    // a stored dash does not hide the digits
      {"room 12", {"Room 12"}},               // a name with a digit stays a name, not a phone search
      {"9", {"Asha Rao", "Ravi", "Room 12"}},
      {"zzz", {}},
      {"", {"Asha Rao", "Ravi", "Room 12"}},
  };
  for (const Case& c : cases) {
    // keyClicks adds to what the field holds, so it is emptied before each case. The last case
    // types nothing and leaves the field empty, which the reload check below relies on when it
    // types "ravi".
    screen->allSearch()->clear();
    QTest::keyClicks(screen->allSearch(), c.typed);
    QStringList names;
    for (const Customer& r : rows()) names << r.fullName;
    EXPECT_EQ(names, c.names) << c.typed;
  }
  // A reload that brings the same customers keeps the typed filter.
  QTest::keyClicks(screen->allSearch(), "ravi");
  test::runTask(screen->loadCustomers());
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows()[0].fullName, "Ravi");
}

// Rows are painted by the table view and must not each bring a widget. Counting the screen's child
// widgets at 100 and at 20,000 customers shows a per-row button or label at once, where a timing
// would depend on the machine.
TEST_F(CustomersScreenTest, AllCustomersCostsTheSameWidgetsForAHundredOrTwentyThousand) {
  open();
  // A reload still on its way would put the back end's empty list over the rows set below.
  test::runTask(ref->read(customerProvider).fetchCustomers());
  const auto widgetsWith = [&](int count) {
    QList<Customer> many;
    for (int i = 0; i < count; ++i) {
      Customer c;
      c.id = i + 1;
      c.fullName = QStringLiteral("Customer %1").arg(i);
      // The number is padded to eight digits, so i = 42 gives 9800000042 and no two customers
      // share a phone.
      c.mobileNumber = QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'));
      many << c;
    }
    // The list goes straight into the store, past the back end, so 20,000 customers cost no
    // request and no JSON.
    ref->read(customerProvider).setState(AsyncValue<QList<Customer>>::data(many));
    // Waiting for the exact count matters: the widgets must be counted after the screen has taken
    // this list, not while it still shows the one before.
    EXPECT_TRUE(test::waitUntil([&] { return screen->shownCustomers().size() == count; }))
        << count << " set, " << screen->shownCustomers().size() << " shown";
    QApplication::processEvents();
    return screen->findChildren<QWidget*>().size();
  };
  const qsizetype few = widgetsWith(100);
  EXPECT_EQ(widgetsWith(20000), few);
}

TEST_F(CustomersScreenTest, TheDueTabCostsTheSameWidgetsForAHundredOrFiveThousandCustomersOnCredit) {
  open(2);
  // A load still on its way would put the back end's empty list over the bills set below.
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); }));
  const auto widgetsWith = [&](int count) {
    QList<OrderModel> bills;
    for (int i = 0; i < count; ++i) {
      OrderModel o;
      o.id = i + 1;
      o.orderNumber = QStringLiteral("B%1").arg(i);
      o.status = QStringLiteral("Completed");
      o.paymentMode = QStringLiteral("Credit");
      o.total = 100 + i;
      o.customerName = QStringLiteral("Customer %1").arg(i);
      // Each bill has a phone of its own, so grouping by customer gives one row per bill and the
      // row count equals `count`. All bills are unpaid credit with a total of at least 100.
      o.customerPhone = QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'));
      o.createdAt = QDateTime(kToday, QTime(8, 0));
      bills << o;
    }
    ref->read(ordersProvider).setState(OrdersState::data(bills));
    EXPECT_TRUE(test::waitUntil([&] { return dueRows().size() == count; })) << count << " set, " << dueRows().size() << " shown";
    QApplication::processEvents();
    return screen->findChildren<QWidget*>().size();
  };
  const qsizetype few = widgetsWith(100);
  EXPECT_EQ(widgetsWith(5000), few);
}

// A sync pass renames the tab's bills a few at a time, those delivered close
// together in one publish: after each publish the tab shows what a reading
// of every bill shows, each bill under its last name, a bill a credit record
// joins and a whole new list between the renames included.
TEST_F(CustomersScreenTest, TheDueTabFollowsASyncPassToWhatAReadingOfEveryBillShows) {
  // This record joins bill 5 of the list built below, with the same order id, number, total and
  // phone. With 40 of 105 paid, the tab has to combine both sources for that bill, also after the
  // bill has been renamed.
  backend.on("GET", "/api/credit-settlements",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 70},
                                                           {"order_id", 1005},
                                                           {"order_number", "L-5"},
                                                           {"total_amount", 105},
                                                           {"settled_amount", 40},
                                                           {"status", "Partially Paid"},
                                                           {"customer_phone", "9000000005"},
                                                           {"customer_name", "Customer 5"},
                                                           {"created_at", "2025-05-11 10:15:00"}}}));
  open(2);
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(creditSettlementsProvider).state().hasData(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); }));
  auto& store = ref->read(ordersProvider);
  QList<OrderModel> bills;
  for (int i = 0; i < 24; ++i) {
    OrderModel o;
    o.id = 1000 + i;
    o.orderNumber = QStringLiteral("L-%1").arg(i);
    o.status = QStringLiteral("Completed");
    // Every fifth bill (4, 9, 14, 19) is paid in cash and stays off the tab, leaving 20 credit
    // bills. The phones repeat every six bills, and each of the six has at least one credit bill,
    // hence six rows.
    o.paymentMode = i % 5 == 4 ? QStringLiteral("Cash") : QStringLiteral("Credit");
    o.total = 100 + i;
    o.customerPhone = QStringLiteral("90000000%1").arg(i % 6, 2, 10, QLatin1Char('0'));
    o.customerName = QStringLiteral("Customer %1").arg(i % 6);
    o.createdAt = QDateTime(kToday.addDays(-i), QTime(8, 0));
    bills << o;
  }
  store.setState(OrdersState::data(bills));
  // Groups the store's bills and the credit records from scratch, with no search text and no
  // pending filter. It reads the store at each call, so it gives the expected rows for whatever
  // list stands at that moment.
  const auto whole = [&] {
    const QList<CreditSettlementModel> credits = ref->read(creditSettlementsProvider).state().value();
    return due_customers::filterRows(
        due_customers::groupBills(due_customers::collectBills(store.state().value(), credits), screen->customers()),
        QString(), false);
  };
  ASSERT_TRUE(test::waitUntil([&] { return screen->dueRows().size() == 6; }));
  ASSERT_EQ(screen->dueRows(), whole());

  int publishes = 0;
  // The receiver object ends the connection when it is destroyed. It is declared after
  // `publishes`, so it goes first and the lambda cannot write to a counter that is already gone.
  QObject counter;
  QObject::connect(&store, &OrdersNotifier::changed, &counter, [&] { ++publishes; });
  // Announces bills as delivered, each with its old id, new id and new number: bill 5 goes from
  // 1005 to 5005 and from L-5 to S-5. Bills passed in one call arrive in one signal; separate
  // calls are separate signals.
  const auto deliver = [](std::initializer_list<int> which) {
    QList<OrderDelivery::Held> held;
    for (const int i : which)
      held << OrderDelivery::Held{QString::number(1000 + i), QString::number(5000 + i), QStringLiteral("S-%1").arg(i)};
    emit OrderDelivery::instance().delivered(held);
  };
  // Looks in the store and not on the tab, so a test can wait for the rename to be published and
  // then check on its own whether the tab followed.
  const auto named = [&](int i) {
    const QList<OrderModel>& now = store.state().value();
    return std::any_of(now.begin(), now.end(), [i](const OrderModel& o) {
      return o.id == 5000 + i && o.orderNumber == QStringLiteral("S-%1").arg(i);
    });
  };
  // Compares the tab with the full grouping and returns how many shown bills carry an S- number.
  // Cash bills are in no row, so renaming one changes the store but not this count.
  const auto shownAsAWholeReading = [&](const char* step) {
    SCOPED_TRACE(step);
    QApplication::processEvents();
    const QList<due_customers::DueCustomerEntry> want = whole();
    EXPECT_EQ(screen->dueRows(), want);
    int renamed = 0;
    for (const auto& row : screen->dueRows())
      for (const auto& bill : row.bills) renamed += bill.billNo.startsWith("S-");
    return renamed;
  };

  deliver({0});
  ASSERT_TRUE(named(0)) << "the first shows at once";
  EXPECT_EQ(shownAsAWholeReading("one bill renamed"), 1);
  // Delivered within the wait: one publish shows them all, the one a credit
  // record joins among them.
  deliver({1});
  deliver({2, 3});
  deliver({5});
  deliver({4});
  ASSERT_TRUE(test::waitUntil([&] { return named(4); }, 5000));
  // One publish for the first rename and one for the four signals after it. Bills 0, 1, 2, 3 and 5
  // now show new numbers; bill 4 was renamed too but is paid in cash, so the count below is 5 and
  // not 6.
  EXPECT_EQ(publishes, 2);
  EXPECT_EQ(shownAsAWholeReading("renames shown together"), 5);

  // A whole new list between two renames: a bill part paid, one more bill.
  QList<OrderModel> next = store.state().value();
  next[7].specialInstructions = QStringLiteral("PARTIAL_PAYMENT:UPI:30.00");
  // The copy is taken before the prepend, which shifts every index by one. Bill 8 is a credit
  // bill, so the added L-24 shows on the tab under the same customer.
  OrderModel more = next[8];
  more.id = 1024;
  more.orderNumber = QStringLiteral("L-24");
  next.prepend(more);
  store.setState(OrdersState::data(next));
  EXPECT_EQ(shownAsAWholeReading("a whole new list"), 5);
  // Bills 7 and 24 are on credit and add two to the five already renamed; bill 9 is cash and adds
  // none, which gives the 7 expected below.
  deliver({7, 9});
  deliver({24});
  ASSERT_TRUE(test::waitUntil([&] { return named(7) && named(24); }, 5000));
  EXPECT_EQ(shownAsAWholeReading("renames after the whole list"), 7);
}

// A new customer the back end refused for good is listed on ALL CUSTOMERS
// with its reason until a person sends it again or lets it go.
TEST_F(CustomersScreenTest, RefusedCustomersWaitOnTheListUntilSentAgainOrLetGo) {
  // The entries are stored before the screen opens, so the panel has to find them by itself. The
  // last digit of the phone makes the key: 9000000001 gets "-1", a negative number like the other
  // ids made on this device.
  for (const char* phone : {"9000000001", "9000000002"}) {
    NotDelivered refused;
    refused.queue = customer_sync::kNotDeliveredQueue;
    refused.key = QString::number(-QString(phone).right(1).toInt());
    refused.what = QStringLiteral("Customer ") + phone;
    refused.reason = "Phone not valid";
    refused.status = 422;
    // The stored body wraps the customer: the outer object carries the key and local id for the
    // queue, the inner "body" the fields for the back end. The request checked below has "phone"
    // at its top level, so the inner part is what was sent.
    refused.body = QJsonObject{{"key", refused.key},
                               {"local_id", refused.key.toInt()},
                               {"body", QJsonObject{{"name", "Asha"}, {"phone", phone}}}};
    ASSERT_TRUE(not_delivered::add(refused));
  }
  open();
  NotDeliveredPanel* panel = screen->notDeliveredPanel();
  ASSERT_TRUE(test::waitUntil([&] { return panel->isVisible(); }));
  QAbstractItemModel* m = panel->list()->model();
  ASSERT_EQ(m->rowCount(), 2);
  EXPECT_TRUE(m->index(0, 0).data().toString().contains("Customer 9000000001")) << m->index(0, 0).data().toString().toStdString();
  EXPECT_TRUE(m->index(0, 0).data().toString().contains("Phone not valid"));
  shot("customers-customers_screen-not_delivered");

  // Sent again and taken this time: it reaches the back end once and leaves the list.
  // The first load is over first: on a busy machine it would otherwise read the
  // answer below and list the customer before anything was sent.
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(customerProvider).state().isLoading(); }));
  backend.on("POST", "/api/customers", ScriptedResponse::json(QJsonObject{{"id", 31}}));
  backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{apiCustomer(31, "9000000001", "Asha")}));
  panel->list()->setCurrentIndex(m->index(0, 0));
  QTest::mouseClick(panel->sendAgainButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 1; }));
  // The count stays at one through the rest of the test. The second entry is let go, and the check
  // is repeated at the end to show that it was not sent.
  ASSERT_EQ(backend.requestsTo("POST", "/api/customers").size(), 1);
  EXPECT_EQ(backend.requestsTo("POST", "/api/customers")[0].json().toObject().value("phone").toString(), "9000000001");
  ASSERT_TRUE(test::waitUntil([&] { return m->rowCount() == 1; }));

  // A let-go the disk refuses keeps the entry and says why, in red.
  const QString lock = dataPath(QStringLiteral(".tallimor_prefs.json.lock"));
  // A directory at the lock's path makes the preferences write fail. A plain file there has to go
  // first, since mkpath cannot make a directory over it. The directory is removed right after the
  // press, so the second let-go can be written.
  QFile::remove(lock);
  ASSERT_TRUE(QDir().mkpath(lock));
  panel->list()->setCurrentIndex(m->index(0, 0));
  QTest::mouseClick(panel->letGoButton(), Qt::LeftButton);
  ASSERT_TRUE(QDir().rmdir(lock));
  ASSERT_FALSE(PreferencesStore::instance()->lastError().isEmpty());
  EXPECT_EQ(snackText(), "Could not change the list on this device: " + PreferencesStore::instance()->lastError());
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_EQ(m->rowCount(), 1);

  // Let go: gone from the list and never sent.
  panel->list()->setCurrentIndex(m->index(0, 0));
  QTest::mouseClick(panel->letGoButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }));
  EXPECT_TRUE(not_delivered::all(customer_sync::kNotDeliveredQueue).isEmpty());
  EXPECT_EQ(backend.requestsTo("POST", "/api/customers").size(), 1);
  // Waits until no customer load is running, so that none is still under way when the fixture is
  // torn down.
  ASSERT_TRUE(test::waitUntil([&] { return !ref->read(customerProvider).state().isLoading(); }));
}

// The page is built without open(), which would wait for the load to end and miss the state this
// test looks at first.
TEST_F(CustomersScreenTest, TheFirstLoadShowsOnlyProgressThenFallsBackToTheLocalRows) {
  auto slow = ScriptedResponse::json(QJsonArray{apiCustomer(1, "9876543210", "Asha")});
  // The delay keeps the first answer back for 400 ms, long enough to look at the screen while it
  // loads. After that one answer the back end says 503, so each later load has to use the local
  // rows.
  slow.delayMs = 400;
  backend.once("GET", "/api/customers", slow);
  backend.on("GET", "/api/customers", ScriptedResponse::json(503, QJsonObject{}));
  nav->setRoot([&](Navigator& n) { return screen = new CustomersScreen(*ref, n, 0); });
  QApplication::processEvents();
  EXPECT_TRUE(screen->isLoading());
  EXPECT_TRUE(screen->findChild<QWidget*>("AllCustomers")->findChild<BusyRing*>()->isVisibleTo(screen));
  // While loading there must be no empty text either: a shop with customers would otherwise read
  // for a moment that it has none.
  EXPECT_FALSE(screen->findChild<QWidget*>("NoCustomers")->isVisibleTo(screen));
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 1; }));
  shot("customers-customers_screen-loaded");

  // Without the back end the local rows stand in, newest first; with none, the empty text.
  test::runTask(DatabaseHelper::instance().replaceAllCustomers(
      {{{"id", 7}, {"full_name", "Older"}, {"mobile_number", "1"}, {"created_at", "2025-01-01T10:00:00"}},
       {{"id", 8}, {"full_name", "Newer"}, {"mobile_number", "2"}, {"created_at", "2025-03-01T10:00:00"}}}));
  test::runTask(screen->loadCustomers());
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 2; }));
  EXPECT_EQ(rows()[0].fullName, "Newer");
  test::runTask(DatabaseHelper::instance().replaceAllCustomers({}));
  test::runTask(screen->loadCustomers());
  ASSERT_TRUE(test::waitUntil([&] { return shown("NoCustomers"); }));
  EXPECT_TRUE(rows().isEmpty());
}

TEST_F(CustomersScreenTest, TheBirthdayCalendarMarksPickUpsAndFiltersTheList) {
  // The pick-ups fall on 31 May, 7 June and 29 May. The first two belong to the same phone, which
  // lets the test tell the first coming pick-up of a customer from a later one.
  const QDateTime tomorrow(kToday.addDays(1), QTime(16, 0));
  backend.on("GET", "/api/orders",
             ScriptedResponse::json(QJsonArray{
                 cakeOrder(1, "Asha - 9876543210", "Happy 5th", tomorrow),
                 cakeOrder(2, "Asha - 9876543210", "Again", tomorrow.addDays(7)),
                 cakeOrder(3, "Ravi 9123456780", "Old", QDateTime(kToday.addDays(-1), QTime(10, 0))),
             }));
  backend.on("GET", "/api/customers",
             ScriptedResponse::json(QJsonArray{apiCustomer(1, "+919876543210", "Asha"),
                                               apiCustomer(2, "9123456780", "Ravi")}));
  open(1);
  ASSERT_EQ(screen->tabs()->currentIndex(), 1);
  ASSERT_TRUE(test::waitUntil([&] { return screen->customers().size() == 2; }));
  QApplication::processEvents();
  shot("customers-customers_screen-birthdays");

  // The calendar's signal is sent directly instead of clicking a painted day, so the test does not
  // depend on where the month view places the 31st.
  emit screen->calendar()->clicked(tomorrow.date());
  EXPECT_EQ(screen->tabs()->currentIndex(), 0);
  ASSERT_TRUE(test::waitUntil([&] { return rows().size() == 1; })) << "a number stored with +91 matches the bill's ten digits";
  EXPECT_EQ(rows()[0].fullName, "Asha");
  // Day and month are written without a leading zero.
  EXPECT_EQ(screen->findChild<QLabel*>("FilterText")->text(), "Showing cake orders for 31/5/2025");
  shot("customers-customers_screen-filtered");

  // The days are 7 June and 29 May. Both have an order on them, so an empty list comes from the
  // rule on which pick-ups count and not from a lack of orders.
  for (const QDate& day : {tomorrow.date().addDays(7), kToday.addDays(-1)}) {
    SCOPED_TRACE(day.toString().toStdString());
    screen->selectBirthday(day);
    QApplication::processEvents();
    EXPECT_TRUE(rows().isEmpty()) << "a later pick-up of the same phone and a past one show nobody";
    // The banner stays so that the filter can be lifted, and the text for having no customers
    // stays away, because an empty result of a filter is not an empty shop.
    EXPECT_TRUE(shown("FilterBanner"));
    EXPECT_FALSE(shown("NoCustomers"));
  }
  QTest::mouseClick(screen->findChild<QPushButton*>("ClearFilter"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(rows().size(), 2);
}

// Follows one customer from the list through the reminder and the details sheet to a part payment.
// Her two bills carry the phone written in two ways and must still end in one row; Ravi's only
// bill is marked as settled.
TEST_F(CustomersScreenTest, DueCustomersAreListedRemindedAndSettled) {
  backend.on("GET", "/api/orders",
             ScriptedResponse::json(QJsonArray{
                 creditOrder(1, "B1", 500, "9876543210", "Asha"),
                 creditOrder(2, "B2", 300, "98765-43210", "Asha"),
                 creditOrder(3, "B3", 120, "9000000003", "Ravi", "SETTLED_FROM_CREDIT:Cash | SETTLED_AT:x"),
             }));
  backend.on("GET", "/api/credit-settlements",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 70},
                                                           {"order_id", 1},
                                                           {"order_number", "B1"},
                                                           {"total_amount", 500},
                                                           {"settled_amount", 100},
                                                           {"status", "Partially Paid"},
                                                           {"customer_phone", "9876543210"},
                                                           {"customer_name", "Asha"},
                                                           {"created_at", "2025-05-11 10:15:00"}}}));
  backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{apiCustomer(1, "9876543210", "Asha Rao")}));
  open(2);
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(creditSettlementsProvider).state().hasData(); }));
  ASSERT_TRUE(test::waitUntil([&] { return dueRows().size() == 2 && screen->customers().size() == 1; }));
  const QStringList listed = dueRows();
  ASSERT_EQ(listed.size(), 2);
  // B1 has 400 left (500 less the 100 in record 70) and B2 has 300, together 700. The name is the
  // one from the customer list, "Asha Rao", not the "Asha" on the bills; the phone is shown with
  // the dash, as on B2.
  EXPECT_EQ(listed[0], QString::fromUtf8("Asha Rao|98765-43210|2|\u20B9700|0|2"));
  // The SETTLED_FROM_CREDIT tag brings the due to 0, and the bill counts as settled and not as
  // pending. The customer stays listed until the pending chip is on.
  EXPECT_EQ(listed[1], QString::fromUtf8("Ravi|9000000003|1|\u20B90|1|0"));
  shot("customers-customers_screen-due");

  ChoiceChip* pending = screen->pendingOnlyChip();
  QTest::mouseClick(pending, Qt::LeftButton);
  EXPECT_EQ(dueRows().size(), 1) << "only settled bills: hidden by Pending Dues Only";
  QTest::mouseClick(pending, Qt::LeftButton);
  QTest::keyClicks(screen->dueSearch(), "zz");
  EXPECT_TRUE(dueRows().isEmpty());
  EXPECT_EQ(screen->findChild<QLabel*>("DueEmpty")->text(), "No customers match the current filter.");
  screen->dueSearch()->clear();
  EXPECT_EQ(dueRows().size(), 2);

  dueClick(0, DueCustomersModel::Share);
  ASSERT_TRUE(test::waitUntil([&] { return launcher->opened.size() == 1; }));
  EXPECT_EQ(launcher->opened[0].toEncoded(),
            "https://wa.me/919876543210?text=Dear%20Asha%20Rao%2C%20you%20have%202%20pending%20credit%20bill(s)%20"
            "totaling%20%E2%82%B9700.%20Kindly%20clear%20your%20due%20payment%20at%20your%20earliest%20convenience."
            "%20Thank%20you!");
  ASSERT_TRUE(test::waitUntil([&] { return dueCell(0, DueCustomersModel::Share).data().toString().contains("Sent"); }));
  EXPECT_EQ(prefs().getStringList("whatsapp_sent_orders").value_or(QStringList()), QStringList({"due_9876543210"}))
      << "the mark takes the digits of the phone as first seen, without a prefix";

  // The details sheet: B2 is newer, so it comes first; B1 shows what was paid.
  dueClick(0, DueCustomersModel::Name);
  AppBottomSheet* sheet = dialog<AppBottomSheet>();
  ASSERT_NE(sheet, nullptr);
  QStringList remaining;
  for (QLabel* l : sheet->findChildren<QLabel*>("BillRemaining")) remaining << l->text();
  // The amounts are what remains on each bill, not its total: B1 shows 400 although it was made
  // out for 500.
  EXPECT_EQ(remaining, QStringList({QString::fromUtf8("\u20B9300"), QString::fromUtf8("\u20B9400")}));
  QStringList metrics;
  for (QLabel* l : sheet->findChildren<QLabel*>("MetricValue")) metrics << l->text();
  EXPECT_EQ(metrics, QStringList({"2", "0", "2", QString::fromUtf8("\u20B9700")}));
  shot("customers-customers_screen-due_sheet");
  QTest::qWait(50);
  test::saveShot(*sheet, "customers-due_customer_sheet");

  // The order path gets a good answer as well, so a payment wrongly sent there would succeed
  // without a message. The check on its request log below is what catches it.
  backend.on("PUT", "/api/orders/1", ScriptedResponse::json(QJsonObject{}));
  backend.on("PUT", "/api/credit-settlements/70/settle", ScriptedResponse::json(QJsonObject{}));
  QList<QPushButton*> settles = sheet->findChildren<QPushButton*>("SettleButton");
  ASSERT_EQ(settles.size(), 2);
  // The newest bill is first in the sheet, so index 1 is B1.
  QTest::mouseClick(settles[1], Qt::LeftButton);
  SettleDueBillDialog* settle = dialog<SettleDueBillDialog>();
  ASSERT_NE(settle, nullptr);
  EXPECT_EQ(settle->findChild<QLineEdit*>("AmountField")->text(), "400");
  EXPECT_NE(settle->findChild<QWidget*>("PayHalf"), nullptr);
  EXPECT_EQ(settle->findChild<QLabel*>("AlreadyPaid")->text(), QString::fromUtf8("\u20B9100"));
  QLineEdit* amount = settle->findChild<QLineEdit*>("AmountField");
  amount->selectAll();
  // Two hundredths over the 400 that remain is already too much: the confirm button goes off and
  // the status names the limit.
  QTest::keyClicks(amount, "400.02");
  EXPECT_FALSE(settle->findChild<QPushButton*>("ConfirmButton")->isEnabled());
  EXPECT_EQ(settle->findChild<QLabel*>("SettleStatus")->text(),
            QString::fromUtf8("Amount cannot exceed remaining due (\u20B9400)"));
  amount->selectAll();
  QTest::keyClicks(amount, "150");
  // The mode is picked by the chip's place in the dialog; the next line checks that index 3 is
  // still UPI, so a new order of the chips fails there.
  QTest::mouseClick(settle->findChildren<ChoiceChip*>().at(3), Qt::LeftButton);  // UPI
  EXPECT_EQ(settle->paymentMode(), "UPI");
  EXPECT_EQ(settle->findChild<QPushButton*>("ConfirmButton")->text(), QString::fromUtf8("Confirm Partial (\u20B9150)"));
  QTest::qWait(50);
  test::saveShot(*settle, "customers-settle_due_bill_dialog");
  QTest::mouseClick(settle->findChild<QPushButton*>("ConfirmButton"), Qt::LeftButton);

  ASSERT_TRUE(test::waitUntil([&] { return backend.requestsTo("PUT", "/api/credit-settlements/70/settle").size() == 1; }));
  const QJsonObject body = backend.requestsTo("PUT", "/api/credit-settlements/70/settle")[0].json().toObject();
  EXPECT_EQ(body.value("payment_mode"), "UPI");
  EXPECT_EQ(body.value("paying_amount").toDouble(), 150);
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/1").isEmpty()) << "the open record alone takes the payment";
  ASSERT_TRUE(test::waitUntil([&] { return snackText().startsWith("Partially paid"); }));
  // 150 paid of the 400 that remained leaves 250. The total of 500 plays no part, as the earlier
  // 100 is already counted.
  EXPECT_EQ(snackText(), QString::fromUtf8("Partially paid \u20B9150 via UPI for Asha Rao! (Remaining: \u20B9250)"));
}

// Every day's kept credit bills are read on the history's worker: until they
// land the tab shows its busy ring and no customer (her balance would be
// short); then each customer owes what all her bills come to, one kept
// during the read included, each once.
TEST_F(CustomersScreenTest, TheDueTabShowsTheRingUntilTheKeptCreditBillsLandThenCountsEachOnce) {
  // The back end's answer holds none of her bills (an empty answer deletes
  // nothing kept): they are known only by day, here.
  backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{apiCustomer(1, "9876543210", "Asha Rao")}));
  // The two bills, 500 and 300, are kept and waited for before the reads are held, so they are
  // surely among what the held read has to bring.
  test::runTask(BillHistory::instance().keep({OrderModel::fromJson(creditOrder(1, "B1", 500, "9876543210", "Asha")),
                                              OrderModel::fromJson(creditOrder(11, "K1", 300, "9876543210", "Asha"))}));
  // From here reads of kept bills wait until release() is called, which lets the test look at the
  // tab in the middle of a read instead of racing with it.
  test::HeldBillReads held;

  open(2);
  ASSERT_TRUE(test::waitUntil([&] { return held.entered() == 1 && screen->customers().size() == 1; }));
  QApplication::processEvents();
  auto* due = screen->findChild<QStackedWidget*>("DueCustomers");
  ASSERT_NE(due, nullptr);
  // The stack's current page is asked for the ring, so the check is on what the tab shows and not
  // on whether a ring exists somewhere in it.
  EXPECT_NE(due->currentWidget()->findChild<BusyRing*>(), nullptr) << "the ring, not a short balance";
  EXPECT_TRUE(dueRows().isEmpty()) << dueRows().join(", ").toStdString();

  // Another of her credit bills kept while the read runs.
  BillHistory::instance().keep({OrderModel::fromJson(creditOrder(12, "K2", 200, "9876543210", "Asha"))});
  held.release();
  // The wait is for the full sum, 500 + 300 + 200, and not for a first row. The exact comparison
  // below then shows three bills, each counted once.
  ASSERT_TRUE(test::waitUntil([&] { return dueRows().size() == 1 && dueRows()[0].contains(QString::fromUtf8("\u20B91000")); }))
      << dueRows().join(", ").toStdString();
  EXPECT_EQ(dueRows()[0], QString::fromUtf8("Asha Rao|9876543210|3|\u20B91000|0|3"));
}

// A payment taken on the due tab: while it travels the customer's row says
// "Settling…" and sends no reminder, the bill's own button waits, and a press
// on the credit book for the same bill pays nothing. Then the answer in its
// colour: green only when the back end took it.
TEST_F(CustomersScreenTest, ASettlementOnTheDueTabIsOnePaymentAndSaysHowItEnded) {
  backend.on("GET", "/api/orders",
             ScriptedResponse::json(QJsonArray{creditOrder(1, "B1", 500, "9876543210", "Asha"),
                                               creditOrder(2, "B2", 300, "9876543210", "Asha"),
                                               creditOrder(4, "B4", 200, "9876543210", "Asha")}));
  // A credit record with nothing paid yet. Every bill in this test has one, so each payment must
  // go to the record's settle path and none to the order.
  const auto record = [](qint64 id, qint64 order, const QString& number, double total) {
    return QJsonObject{{"id", id},          {"order_id", order},         {"order_number", number},
                       {"total_amount", total}, {"settled_amount", 0},  {"status", "Pending"},
                       {"customer_phone", "9876543210"}, {"customer_name", "Asha"},
                       {"created_at", "2025-05-11 10:15:00"}};
  };
  backend.on("GET", "/api/credit-settlements",
             ScriptedResponse::json(QJsonArray{record(70, 1, "B1", 500), record(71, 2, "B2", 300),
                                               record(72, 4, "B4", 200)}));
  backend.on("GET", "/api/expenses", ScriptedResponse::json(QJsonArray{}));
  backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{apiCustomer(1, "9876543210", "Asha Rao")}));
  ScriptedResponse slow = ScriptedResponse::json(QJsonObject{});
  // Long enough that the row's "Settling…" cannot come and go within one turn
  // of a loaded machine's event loop.
  slow.delayMs = 4000;
  backend.on("PUT", "/api/credit-settlements/70/settle", slow);
  // The three records answer in three ways: 70 takes the payment after four seconds, 71 is out of
  // reach with 503, and 72 refuses with 400 and a reason. Each bill of the sheet thus stands for
  // one outcome.
  backend.on("PUT", "/api/credit-settlements/71/settle", ScriptedResponse::json(503, QJsonObject{}));
  backend.on("PUT", "/api/credit-settlements/72/settle", ScriptedResponse::json(400, QJsonObject{{"error", "Closed"}}));
  open(2);
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(creditSettlementsProvider).state().hasData(); }));
  ASSERT_TRUE(test::waitUntil([&] { return dueRows().size() == 1 && screen->customers().size() == 1; }));

  // The sheet lists B4, B2, B1: newest first.
  const auto sheetButton = [&](int bill) -> QPushButton* {
    dueClick(0, DueCustomersModel::Name);
    AppBottomSheet* sheet = dialog<AppBottomSheet>();
    if (!sheet) return nullptr;
    const QList<QPushButton*> settles = sheet->findChildren<QPushButton*>("SettleButton");
    return settles.value(bill);
  };
  // Pays through the sheet and its dialog, as a person would, without picking a mode. The
  // assertions leave the lambda only, so a failed step shows up again in the caller's wait for the
  // message.
  const auto pay = [&](int bill, const QString& amount) {
    QPushButton* settle = sheetButton(bill);
    ASSERT_NE(settle, nullptr);
    QTest::mouseClick(settle, Qt::LeftButton);
    SettleDueBillDialog* d = dialog<SettleDueBillDialog>();
    ASSERT_NE(d, nullptr);
    d->setAmountText(amount);
    QTest::mouseClick(d->findChild<QPushButton*>("ConfirmButton"), Qt::LeftButton);
  };
  // Closes each sheet left open by sheetButton. Otherwise the click on the table meant to open the
  // next one could meet the old sheet, or dialog() could return it.
  const auto closeSheets = [&] {
    for (AppBottomSheet* s : nav->findChildren<AppBottomSheet*>())
      if (s->isVisible()) s->finish({});
    QApplication::processEvents();
  };

  pay(2, "150");
  ASSERT_TRUE(test::waitUntil([&] { return dueCell(0, DueCustomersModel::Share).data().toString() == "Settling…"; }));
  // The cell is disabled in the model as well as relabelled, so the click that follows has to open
  // no link.
  EXPECT_FALSE(dueCell(0, DueCustomersModel::Share).flags().testFlag(Qt::ItemIsEnabled));
  dueClick(0, DueCustomersModel::Share);
  QApplication::processEvents();
  EXPECT_TRUE(launcher->opened.isEmpty()) << "no reminder quoting a due that is about to change";
  shot("customers-customers_screen-due_settling");
  QPushButton* again = sheetButton(2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->text(), "Settling…");
  EXPECT_FALSE(again->isEnabled());
  closeSheets();

  // The credit book, another screen on the same bill, while the first payment travels.
  nav->push([this](Navigator& n) -> QWidget* { return new CashFlowScreen(*ref, n); });
  CashFlowScreen* book = waitForTop<CashFlowScreen>();
  ASSERT_NE(book, nullptr);
  std::optional<CreditBookRow> b1;
  ASSERT_TRUE(test::waitUntil([&] {
    for (const CreditBookRow& r : book->shownRows())
      if (r.billNo == "B1") b1 = r;
    return b1.has_value();
  }));
  ASSERT_TRUE(test::waitUntil([&] {
    for (QPushButton* b : book->findChildren<QPushButton*>("settleButton"))
      if (b->text() == "Settling…" && !b->isEnabled()) return true;
    return false;
  })) << "the credit book shows the payment started on the due tab";
  // The dialog is opened by a direct call, since the row's own button is disabled. This stands for
  // a dialog that gets past the button, and shows that the payment itself is refused while another
  // one is running on the bill.
  SettleCreditDialog* second = book->showSettleDialog(*b1);
  second->amountField()->clear();
  QTest::keyClicks(second->amountField(), "150");
  second->confirmButton()->click();
  ASSERT_TRUE(test::waitUntil([&] { return snackText() == "A payment on this bill is already being recorded."; }));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  nav->pop();

  // The first payment is answered after four seconds, and this wait begins after the credit book
  // was used, hence the long limit.
  ASSERT_TRUE(test::waitUntil([&] { return snackText().startsWith("Partially paid"); }, 30000));
  // No mode was picked in the dialog, so the message says Cash. 150 of the untouched 500 leaves
  // 350.
  EXPECT_EQ(snackText(), QString::fromUtf8("Partially paid \u20B9150 via Cash for Asha Rao! (Remaining: \u20B9350)"));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Success);
  EXPECT_EQ(backend.requestsTo("PUT", "/api/credit-settlements/70/settle").size(), 1) << "one payment";
  ASSERT_TRUE(test::waitUntil([&] { return dueCell(0, DueCustomersModel::Share).data().toString() != "Settling…"; }));
  EXPECT_TRUE(dueCell(0, DueCustomersModel::Share).flags().testFlag(Qt::ItemIsEnabled));

  struct Case {
    const char* label;
    int bill;
    QString path;
    QString text;
    SnackBar::Kind kind;
  };
  const QList<Case> cases{
      {"back end away", 1, "/api/credit-settlements/71/settle", "Saved on this device; will sync when online.",
       SnackBar::Kind::Warning},
      {"refused", 0, "/api/credit-settlements/72/settle", "Closed", SnackBar::Kind::Error},
  };
  // Each case's request is counted once its message is up: a queued one may
  // be tried again later by its queue, which is not this screen's doing.
  for (const Case& c : cases) {
    closeSheets();
    pay(c.bill, "50");
    ASSERT_TRUE(test::waitUntil([&] { return snackText() == c.text; }, 15000)) << c.label << ": " << snackText().toStdString();
    EXPECT_EQ(snackKind(), c.kind) << c.label;
    EXPECT_GE(backend.requestsTo("PUT", c.path).size(), 1) << c.label;
  }
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/orders/1").isEmpty()) << "the open record alone takes each payment";
}

// Edits both templates in one dialog and checks that each preview follows its editor at once and
// that a single Save stores the two of them.
TEST_F(CustomersScreenTest, TheTemplateDialogPreviewsAndSavesBothTemplates) {
  open();
  QTest::mouseClick(screen->findChild<QToolButton*>("TemplateSettingsButton"), Qt::LeftButton);
  WhatsAppSettingsDialog* d = dialog<WhatsAppSettingsDialog>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->greetingPreview(), "hii " + WhatsAppSettingsDialog::kSampleName + ",");
  d->greetingEditor()->setPlainText("{customer_name} {msg}");
  EXPECT_EQ(d->greetingPreview(), WhatsAppSettingsDialog::kSampleName + " Happy Birthday");
  // An emptied template gives a line saying so, not a blank preview.
  d->dueEditor()->setPlainText("");
  EXPECT_EQ(d->duePreview(), "Template is empty");
  QTest::qWait(50);
  test::saveShot(*d, "customers-whatsapp_settings_dialog");
  d->dueEditor()->setPlainText("{currency}{due_amount} x{due_bills}");
  // The sample behind the due preview has 1250 due on 3 bills, so the placeholders become ₹1250
  // and x3.
  EXPECT_EQ(d->duePreview(), QString::fromUtf8("\u20B91250 x3"));
  // Save is pressed with the second tab in front, while the greeting was edited on the first. Both
  // keys are read back, which shows that a tab out of sight is saved too.
  d->tabs()->setCurrentIndex(1);
  press(d, "Save");
  // The "-" stands in for a key that was not written, so a missing template cannot be mistaken for
  // one saved as empty.
  EXPECT_EQ(prefs().getString("whatsapp_template").value_or("-"), "{customer_name} {msg}");
  EXPECT_EQ(prefs().getString("whatsapp_due_template").value_or("-"), "{currency}{due_amount} x{due_bills}");
}

// The add, edit and profile forms over a local customer row. A test stores a row, opens a form
// above a blank page, runs save() to its end and then compares the row, the request sent, the
// message and the page count. The back end's customer list answers 503 unless a test scripts a
// read, so what a save left in the local table can be checked.
class CustomerFormTest : public CustomersScreenTest {
 protected:
  void SetUp() override {
    CustomersScreenTest::SetUp();
    // The back end's list is out of reach, so the local rows stand after a save.
    backend.on("GET", "/api/customers", ScriptedResponse::json(503, QJsonObject{}));
  }
  // Empties the local table and puts in one customer with id 5, then reads it back so the test
  // holds it as the app would load it. Calling it again in a loop resets the row. The anniversary,
  // points and spending are there to show that an edit leaves them alone.
  Customer stored() {
    test::runTask(DatabaseHelper::instance().replaceAllCustomers({}));
    test::runTask(DatabaseHelper::instance().insertCustomer({{"id", 5},
                                                             {"full_name", "Asha"},
                                                             {"mobile_number", "9876543210"},
                                                             {"anniversary", "2010-02-14"},
                                                             {"loyalty_points", 40},
                                                             {"total_spent", 1200.5},
                                                             {"order_count", 3},
                                                             {"gender", "female"},
                                                             {"created_at", "2025-05-01T10:00:00"}}));
    Customer c = Customer::fromMap(test::runTask(DatabaseHelper::instance().getCustomers()).value(0));
    return c;
  }
  // Reads the row afresh from the local table. The map is empty when there is no such id, so a
  // comparison with an expected text fails instead of crashing.
  QVariantMap row(qint64 id) {
    for (const QVariantMap& r : test::runTask(DatabaseHelper::instance().getCustomers()))
      if (r.value("id").toLongLong() == id) return r;
    return {};
  }
  // The back end lists the customer for the save's read only: the reload
  // after it still falls back to the local rows.
  void listedForTheSave(const Customer& c) {
    // This load comes first because the store's own first read would otherwise use up the one-time
    // answer meant for the save. The listed customer has just id, phone, name and date, less than
    // the local row holds.
    test::runTask(ref->read(customerProvider).fetchCustomers());
    backend.once("GET", "/api/customers", ScriptedResponse::json(QJsonArray{apiCustomer(c.id, c.mobileNumber, c.fullName)}));
  }
  template <typename S>
  S* openForm(std::function<QWidget*(Navigator&)> build) {
    nav->resize(700, 900);
    // The blank root keeps one page under the form, so nav->count() tells the outcome: 2 while the
    // form is open, 1 once it has closed.
    nav->setRoot([](Navigator&) { return new QWidget; });
    nav->push(std::move(build));
    return waitForTop<S>();
  }
};

TEST_F(CustomerFormTest, TheEditFormWritesTheRowThenTheBackEndAndKeepsWhatItDoesNotShow) {
  const Customer c = stored();
  backend.on("POST", "/api/customers", ScriptedResponse::json(QJsonObject{{"id", 5}}));
  auto* form = openForm<AddCustomerScreen>([&](Navigator& n) { return new AddCustomerScreen(*ref, n, c); });
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->fieldText("MobileField"), "9876543210");
  // The stored value "female" is in lower case, and the form must not turn it into a choice. The
  // check further down shows that the save writes it back unchanged.
  EXPECT_FALSE(form->findChild<QWidget*>("GenderChoice")->findChild<QRadioButton*>()->isChecked())
      << "a lower-case gender selects neither choice";
  // Spaces alone count as no number. The save stops at the field's mark, before anything is sent.
  form->setFieldText("MobileField", "   ");
  test::runTask(form->save());
  EXPECT_EQ(form->fieldError("MobileField"), "Phone number is mandatory");
  EXPECT_TRUE(backend.requestsTo("POST", "/api/customers").isEmpty());
  shot("customers-add_customer_screen-invalid");

  // The mark goes as the number is typed, with no second press of Save.
  form->setFieldText("MobileField", " 9876500000 ");
  EXPECT_EQ(form->fieldError("MobileField"), "");
  form->setFieldText("NameField", "Asha Rao ");
  form->setFieldText("NotesField", "Cake Msg: Joy");
  listedForTheSave(c);
  test::runTask(form->save());
  const QVariantMap r = row(5);
  EXPECT_EQ(r.value("mobile_number"), "9876500000");
  EXPECT_EQ(r.value("full_name"), "Asha Rao");
  EXPECT_EQ(r.value("gender"), "female") << "unchanged unless a choice is made";
  EXPECT_EQ(r.value("anniversary"), "2010-02-14");
  EXPECT_EQ(r.value("loyalty_points").toInt(), 40);
  EXPECT_EQ(r.value("total_spent").toDouble(), 1200.5);
  ASSERT_EQ(backend.requestsTo("POST", "/api/customers").size(), 1);
  const QJsonObject body = backend.requestsTo("POST", "/api/customers")[0].json().toObject();
  EXPECT_EQ(body.value("id").toInt(), 5);
  EXPECT_EQ(body.value("msg"), "Cake Msg: Joy");
  // The form does not show the anniversary, and the back end's entry in this test has none, so it
  // must not appear in what is sent, though the local row keeps it.
  EXPECT_FALSE(body.contains("anniversary"));
  EXPECT_EQ(nav->count(), 1) << "the page closed";
}

// The form was opened with a copy from the back end's list (no order count,
// no first-seen date) and a bill counted meanwhile: the save keeps both as
// stored, and says when the change only waits on this device.
TEST_F(CustomerFormTest, TheEditFormKeepsTheCountsItDoesNotOwnAndSaysWhenOnlyQueued) {
  Customer c = stored();
  // The copy handed to the form is made poorer than the row: the table still has 3 orders and a
  // date. A save that wrote the whole copy back would set the count to 0 and wipe the date.
  c.orderCount = 0;
  c.createdAt.clear();
  backend.on("POST", "/api/customers", ScriptedResponse::json(503, QJsonObject{}));
  auto* form = openForm<AddCustomerScreen>([&](Navigator& n) { return new AddCustomerScreen(*ref, n, c); });
  ASSERT_NE(form, nullptr);
  // The count rises to 4 after the form was opened. The save has to leave that column alone, since
  // writing back either earlier value, 0 or 3, would lose a bill.
  test::runTask(DatabaseHelper::instance().updateCustomer(5, {{"order_count", 4}}));
  form->setFieldText("NameField", "Asha Rao");
  test::runTask(form->save());
  const QVariantMap r = row(5);
  EXPECT_EQ(r.value("full_name"), "Asha Rao");
  EXPECT_EQ(r.value("order_count").toInt(), 4);
  EXPECT_EQ(r.value("created_at").toString(), "2025-05-01T10:00:00");
  EXPECT_EQ(snackText(), "Saved on this device; will sync when online.");
  EXPECT_EQ(nav->count(), 1);
}

// The row cannot be written here: the form stays open and says what the
// database said, in red, and nothing goes to the back end.
TEST_F(CustomerFormTest, ARowThisDeviceCannotWriteIsSaidWithTheDatabasesReason) {
  const Customer c = stored();
  auto* form = openForm<AddCustomerScreen>([&](Navigator& n) { return new AddCustomerScreen(*ref, n, c); });
  ASSERT_NE(form, nullptr);
  {
    // The query lives in a block of its own, so it is gone before the save uses the database
    // again.
    QSqlQuery drop(test::runTask(DatabaseHelper::instance().database()));
    ASSERT_TRUE(drop.exec("DROP TABLE customers"));
  }
  form->setFieldText("NameField", "Asha Rao");
  test::runTask(form->save());
  EXPECT_TRUE(snackText().startsWith("The customer could not be saved on this device: ")) << snackText().toStdString();
  EXPECT_TRUE(snackText().contains("customers")) << "the database's words: " << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  // The blank root and the form: nothing was closed, so the typed name is still there to try
  // again.
  EXPECT_EQ(nav->count(), 2) << "the form stays open";
  EXPECT_TRUE(backend.requestsTo("POST", "/api/customers").isEmpty());
}

// A save the back end refuses for good is said in red in its own words with
// the form open, and is not queued to be refused again; a row made here,
// refused on its way through the queue, waits on the "Not delivered" list.
// Only a save kept here for later is orange, and closes the form.
TEST_F(CustomerFormTest, ASaveTheBackEndRefusesIsSaidInRedWithTheFormOpen) {
  struct Case {
    const char* label;
    qint64 id;  // below 0: a row made here, never sent
    bool profile;
    ScriptedResponse answer;
    QString text;
    SnackBar::Kind kind;
    bool listed;  // on the "Not delivered" list
    const char* idNo = "";
  };
  const QString queued = "Saved on this device; will sync when online.";
  const QList<Case> cases{
      {"a sent customer's change refused", 5, false,
       ScriptedResponse::json(422, QJsonObject{{"error", "Phone number already used"}}), "Phone number already used",
       SnackBar::Kind::Error, false},
      {"the same from the profile", 5, true, ScriptedResponse::json(400, QJsonObject{{"error", "Name too long"}}),
       "Name too long", SnackBar::Kind::Error, false},
      {"a row made here refused", -3, false, ScriptedResponse::json(422, QJsonObject{{"error", "Invalid phone"}}),
       "Invalid phone", SnackBar::Kind::Error, true},
      {"back end away", 5, false, ScriptedResponse::json(503, QJsonObject{}), queued, SnackBar::Kind::Warning, false},
      {"signed out: waits, never refused for good", 5, false, ScriptedResponse::json(401, QJsonObject{}), queued,
       SnackBar::Kind::Warning, false},
      {"a holder's change refused from the profile: no wallet is activated for it", 5, true,
       ScriptedResponse::json(422, QJsonObject{{"error", "Phone number already used"}}), "Phone number already used",
       SnackBar::Kind::Error, false, "ROLL-7"},
  };
  // The list is readable, so a row made here is sent at once, and a change goes
  // over the customer as the back end holds her.
  backend.on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{apiCustomer(5, "9876543211", "Asha")}));
  for (const Case& c : cases) {
    // Queue and refused list live in the preferences and would carry over from one case to the
    // next, so both are emptied to make the counts below belong to this case alone.
    prefs().remove(QLatin1String(customer_sync::kQueueKey));
    prefs().remove(not_delivered::kKey);
    test::runTask(DatabaseHelper::instance().replaceAllCustomers({}));
    test::runTask(DatabaseHelper::instance().insertCustomer(
        {{"id", c.id}, {"full_name", "Asha"}, {"mobile_number", "9876543210"}, {"created_at", "2025-05-01T10:00:00"}}));
    const Customer stored = Customer::fromMap(test::runTask(DatabaseHelper::instance().getCustomers()).value(0));
    backend.on("POST", "/api/customers", c.answer);
    // The two forms are different types, so the first is cast to their common base to give the
    // expression one type. The rest of the loop needs only what that base offers.
    CustomerFormScreen* form =
        c.profile ? static_cast<CustomerFormScreen*>(openForm<CustomerProfileScreen>(
                        [&](Navigator& n) { return new CustomerProfileScreen(*ref, n, stored, false); }))
                  : openForm<AddCustomerScreen>([&](Navigator& n) { return new AddCustomerScreen(*ref, n, stored); });
    ASSERT_NE(form, nullptr) << c.label;
    form->setFieldText("NameField", "Asha Rao");
    form->setFieldText("IdNoField", c.idNo);
    // The request log is not cleared between cases, so the activations are compared with the
    // number before this save. For the case with an id typed in, the equal count shows that a
    // refused customer does not go on to a wallet.
    const qsizetype activations = backend.requestsTo("POST", "/api/wallet/activate").size();
    test::runTask(form->save());

    EXPECT_EQ(backend.requestsTo("POST", "/api/wallet/activate").size(), activations) << c.label;
    EXPECT_EQ(snackText(), c.text) << c.label;
    EXPECT_EQ(snackKind(), c.kind) << c.label;
    const QList<NotDelivered> refused = not_delivered::all(customer_sync::kNotDeliveredQueue);
    EXPECT_EQ(refused.size(), c.listed ? 1 : 0) << c.label;
    if (c.listed && !refused.isEmpty()) EXPECT_EQ(refused[0].reason, c.text) << c.label;
    const bool refusedNow = c.kind == SnackBar::Kind::Error;
    const QJsonArray waiting = pref_queue::read(QLatin1String(customer_sync::kQueueKey)).value_or(QJsonArray());
    // A refused save leaves the queue empty, while 503 and 401 leave exactly one entry. The row
    // made here is no exception: its refusal moves it to the other list.
    EXPECT_EQ(waiting.size(), refusedNow ? 0 : 1) << c.label << ": a refused save is not queued to be refused again";
    // The top page is compared with the form by address alone, so this works also after the form
    // has closed.
    EXPECT_EQ(top<CustomerFormScreen>() == form, refusedNow) << c.label << ": open only while refused";
  }
}

// Another till changed Asha's email after this form was opened; this till
// changes her address. Both stand on the back end, whether the change goes at
// once or waits for the connection and is delivered later. Refused, the change
// is said in the back end's words with the form open, and kept nowhere.
TEST_F(CustomerFormTest, AChangeSendsOnlyItsFieldsOverAnotherTillsChangeMadeMeanwhile) {
  struct Case {
    const char* label;
    bool listReadAtSave;  // else the read fails and the change waits
    ScriptedResponse answer;
  };
  const QList<Case> cases{
      {"sent at once", true, ScriptedResponse::json(QJsonObject{{"id", 5}})},
      {"queued, delivered later", false, ScriptedResponse::json(QJsonObject{{"id", 5}})},
      {"refused", true, ScriptedResponse::json(422, QJsonObject{{"error", "Address too long"}})},
  };
  const QJsonObject elsewhere = apiCustomer(5, "9876543210", "Asha", {{"email", "asha@other.example"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    prefs().remove(QLatin1String(customer_sync::kQueueKey));
    prefs().remove(not_delivered::kKey);
    backend.clearRequests();
    const Customer opened = stored();
    // The store exists before the save, so the one list read below is the save's.
    test::runTask(ref->read(customerProvider).fetchCustomers());
    // Without this answer the read meets the 503 set by the fixture. The change then cannot be
    // laid over the current entry and is kept in the queue instead.
    if (c.listReadAtSave) backend.once("GET", "/api/customers", ScriptedResponse::json(QJsonArray{elsewhere}));
    backend.on("POST", "/api/customers", c.answer);
    auto* form = openForm<AddCustomerScreen>([&](Navigator& n) { return new AddCustomerScreen(*ref, n, opened); });
    ASSERT_NE(form, nullptr);
    form->setFieldText("AddressField", "2 Hill Road");
    test::runTask(form->save());

    if (!c.listReadAtSave) {
      EXPECT_TRUE(backend.requestsTo("POST", "/api/customers").isEmpty()) << "nothing unread is sent over the shop's";
      EXPECT_EQ(snackText(), "Saved on this device; will sync when online.");
      // The connection is back: the list can be read once, and the queue is delivered by hand. The
      // request is then checked by the same lines as the one sent at once, since both ways must
      // give the same body.
      backend.once("GET", "/api/customers", ScriptedResponse::json(QJsonArray{elsewhere}));
      test::runTask(customer_sync::deliverPending(ref->readShared(apiClientProvider)));
    }
    const auto posts = backend.requestsTo("POST", "/api/customers");
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject body = posts[0].json().toObject();
    EXPECT_EQ(body.value("id").toInt(), 5);
    EXPECT_EQ(body.value("address"), "2 Hill Road") << "this till's change";
    EXPECT_EQ(body.value("email"), "asha@other.example") << "the other till's change stands";
    EXPECT_EQ(body.value("name"), "Asha");

    const QJsonArray waiting = pref_queue::read(QLatin1String(customer_sync::kQueueKey)).value_or(QJsonArray());
    EXPECT_TRUE(waiting.isEmpty()) << "delivered or refused, nothing waits to be sent again";
    if (c.answer.status == 422) {
      EXPECT_EQ(snackText(), "Address too long");
      EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
      EXPECT_EQ(top<AddCustomerScreen>(), form) << "the form stays open";
      EXPECT_EQ(form->fieldText("AddressField"), "2 Hill Road");
      // The refused address is gone from the local row but still stands in the field, so the
      // device does not show a value the back end lacks and the person can shorten it.
      EXPECT_EQ(row(5).value("address").toString(), "") << "the row is as it was";
      EXPECT_TRUE(not_delivered::all(customer_sync::kNotDeliveredQueue).isEmpty()) << "the person at the form has it";
    } else {
      EXPECT_EQ(nav->count(), 1) << "the form closed";
    }
  }
}

TEST_F(CustomerFormTest, TheEditFormScansTestsTheMapLinkAndPicksABirthday) {
  const Customer c = stored();
  auto* form = openForm<AddCustomerScreen>([&](Navigator& n) { return new AddCustomerScreen(*ref, n, c); });
  form->setFieldText("LocationField", "  maps.google.com/?q=1,2 ");
  form->openLocationUrl();
  form->setFieldText("LocationField", "http://x.example/a");
  form->openLocationUrl();
  form->setFieldText("LocationField", " ");
  form->openLocationUrl();
  ASSERT_EQ(launcher->opened.size(), 2);
  EXPECT_EQ(launcher->opened[0].toString(), "https://maps.google.com/?q=1,2");
  EXPECT_EQ(launcher->opened[1].toString(), "http://x.example/a");

  form->setFieldText("RfidQrField", "OLD");
  // The scan page hands back "-1" when nothing was read, and the field must keep "OLD". A real
  // code loses the spaces around it but keeps the one inside, so "  NEW 7 " becomes "NEW 7".
  for (const auto& [answer, expected] : {std::pair{QString("-1"), QString("OLD")}, {QString("  NEW 7 "), QString("NEW 7")}}) {
    form->scanRfidQr();
    // Three pages: the blank root, the form and the scanner on top.
    ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 3; }));
    nav->pop(answer);
    ASSERT_TRUE(test::waitUntil([&] { return form->fieldText("RfidQrField") == expected; }));
  }

  QTest::mouseClick(form->findChild<QToolButton*>("CalendarButton"), Qt::LeftButton);
  QDialog* picker = dialog<QDialog>();
  ASSERT_NE(picker, nullptr);
  auto* cal = picker->findChild<QCalendarWidget*>();
  // A birthday cannot lie after the fixed clock's day; the lower limit is 1900-01-01. The date
  // picked goes into the field as year, month, day with leading zeros.
  EXPECT_EQ(cal->maximumDate(), kToday);
  EXPECT_EQ(cal->minimumDate(), QDate(1900, 1, 1));
  cal->setSelectedDate(QDate(2001, 1, 5));
  picker->accept();
  ASSERT_TRUE(test::waitUntil([&] { return form->fieldText("DobField") == "2001-01-05"; }));
  shot("customers-add_customer_screen");
}

TEST_F(CustomerFormTest, TheProfileInWalletModeNeedsAnIdAndActivatesTheWalletUnderTheBackEndsId) {
  Customer c = stored();
  c.fullName = "";
  // The back end answers with the id 88, given as text, while the local row has 5. The two differ
  // so that the checks below can tell which one each step uses.
  backend.on("POST", "/api/customers", ScriptedResponse::json(QJsonObject{{"id", "88"}}));
  backend.on("POST", "/api/wallet/activate", ScriptedResponse::json(QJsonObject{{"success", true}}));
  backend.on("GET", "/api/wallet", ScriptedResponse::json(QJsonArray{}));
  auto* form = openForm<CustomerProfileScreen>([&](Navigator& n) { return new CustomerProfileScreen(*ref, n, c, true); });
  test::runTask(form->save());
  // The form is opened in wallet mode by the last argument, and there the id is a must: the save
  // ends at the mark, with no customer sent.
  EXPECT_EQ(form->fieldError("IdNoField"), "ID / Roll No is required to activate Wallet");
  EXPECT_TRUE(backend.requestsTo("POST", "/api/customers").isEmpty());
  shot("customers-customer_profile_screen-wallet");

  form->setFieldText("IdNoField", " R-9 ");
  EXPECT_EQ(form->fieldError("IdNoField"), "") << "the mark goes once the field is filled";
  listedForTheSave(c);
  test::runTask(form->save());
  ASSERT_EQ(backend.requestsTo("POST", "/api/wallet/activate").size(), 1);
  const QJsonObject activate = backend.requestsTo("POST", "/api/wallet/activate")[0].json().toObject();
  // The wallet goes to the customer the back end knows, 88. The value is read through a variant,
  // so a number and a text are both accepted here.
  EXPECT_EQ(activate.value("customer_id").toVariant().toLongLong(), 88) << QJsonDocument(activate).toJson().toStdString();
  EXPECT_EQ(row(5).value("id_no"), "R-9") << "the row updated is the one the screen opened with";
  EXPECT_EQ(snackText(), "Customer \"\" is now activated as a Wallet Customer!");
  EXPECT_EQ(nav->count(), 1);
}

// The customer is saved, the wallet is not: the form stays open with the back
// end's words, and no holder is listed for a wallet that was refused, also
// after a restart. A customer the back end has not taken yet gets no
// activation under the id made here.
TEST_F(CustomerFormTest, AnActivationRefusedOrNotYetPossibleKeepsTheFormOpenAndListsNoHolder) {
  backend.on("GET", "/api/wallet", ScriptedResponse::json(QJsonArray{}));
  backend.on("POST", "/api/wallet/activate", ScriptedResponse::json(422, QJsonObject{{"error", "ID already used"}}));
  backend.on("POST", "/api/customers", ScriptedResponse::json(QJsonObject{{"id", 5}}));
  const Customer meena = stored();
  auto* form = openForm<CustomerProfileScreen>([&](Navigator& n) { return new CustomerProfileScreen(*ref, n, meena, true); });
  form->setFieldText("IdNoField", "R-44");
  test::runTask(form->save());
  EXPECT_EQ(snackText(), "Wallet not activated: ID already used");
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  EXPECT_EQ(top<CustomerProfileScreen>(), form);
  EXPECT_EQ(form->fieldText("IdNoField"), "R-44");
  // The refused wallet must leave no row in the local table, since such a row would be listed
  // again as a holder after a restart.
  EXPECT_TRUE(test::runTask(DatabaseHelper::instance().getWallets()).isEmpty());

  // Saved again once the back end takes it: one more activation, then closed.
  backend.on("POST", "/api/wallet/activate", ScriptedResponse::json(QJsonObject{{"success", true}}));
  test::runTask(form->save());
  // The count covers both saves, the refused one and this one. The form still held the id, so a
  // second save was enough.
  EXPECT_EQ(backend.requestsTo("POST", "/api/wallet/activate").size(), 2);
  EXPECT_EQ(nav->count(), 1);
  EXPECT_EQ(test::runTask(DatabaseHelper::instance().getWallets()).size(), 1);

  // A customer made here and not yet delivered.
  backend.clearRequests();
  test::runTask(DatabaseHelper::instance().insertCustomer(
      {{"id", -3}, {"full_name", "Nila"}, {"mobile_number", "9000000003"}, {"created_at", "2025-05-01T10:00:00"}}));
  Customer nila;
  // The row with id 5 from the first part is still in the table, so the new customer is looked up
  // by id and not taken as the first row.
  for (const QVariantMap& r : test::runTask(DatabaseHelper::instance().getCustomers()))
    if (r.value("id").toLongLong() == -3) nila = Customer::fromMap(r);
  backend.on("POST", "/api/customers", ScriptedResponse::json(503, QJsonObject{}));
  form = openForm<CustomerProfileScreen>([&](Navigator& n) { return new CustomerProfileScreen(*ref, n, nila, true); });
  form->setFieldText("IdNoField", "R-45");
  test::runTask(form->save());
  // The id -3 was made on this device and means nothing to the back end. With the customer still
  // waiting, no activation may go out, and the form stays open with a warning that says when it
  // can be done.
  EXPECT_TRUE(backend.requestsTo("POST", "/api/wallet/activate").isEmpty());
  EXPECT_TRUE(snackText().contains("once this customer has reached the server")) << snackText().toStdString();
  EXPECT_EQ(snackKind(), SnackBar::Kind::Warning);
  EXPECT_EQ(top<CustomerProfileScreen>(), form);
}

TEST_F(CustomerFormTest, TheProfileActivatesAWalletOnlyWhenAnIdIsGiven) {
  backend.on("POST", "/api/customers", ScriptedResponse::json(QJsonObject{{"id", 5}}));
  backend.on("POST", "/api/wallet/activate", ScriptedResponse::json(QJsonObject{{"success", true}}));
  backend.on("GET", "/api/wallet", ScriptedResponse::json(QJsonArray{}));
  struct Case {
    const char* id;
    const char* name;
    const char* message;
    const char* walletName;  // nullptr: no activation
  } cases[] = {
      {"", "Asha", "Customer details saved successfully!", nullptr},
      {"R-2", "Asha Rao", "Customer \"Asha Rao\" is now activated as a Wallet Customer!", "Asha Rao"},
      {"R-3", " ", "Customer \"\" is now activated as a Wallet Customer!", "Asha"},  // the record's name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    backend.clearRequests();
    const Customer record = stored();
    auto* form =
        openForm<CustomerProfileScreen>([&](Navigator& n) { return new CustomerProfileScreen(*ref, n, record, false); });
    form->setFieldText("IdNoField", c.id);
    form->setFieldText("NameField", c.name);
    // Compares the typed values with the stored record the way the test expects the form to: id as
    // typed, name without outer spaces. The first case matches the record, so no customer request
    // is expected although the save succeeds.
    const bool changed = QString(c.id) != record.idNo || QString(c.name).trimmed() != record.fullName;
    // The one-time list answer is scripted only when a change will be sent. Left unused, it would
    // be picked up by a read in a later case.
    if (changed) listedForTheSave(record);
    // A second press while the first save runs neither saves nor closes again.
    auto first = form->save();
    auto second = form->save();
    test::runTask(std::move(first));
    test::runTask(std::move(second));
    EXPECT_EQ(backend.requestsTo("POST", "/api/customers").size(), changed ? 1 : 0) << "nothing changed, nothing sent";
    EXPECT_EQ(snackText(), c.message);
    const auto activations = backend.requestsTo("POST", "/api/wallet/activate");
    if (!c.walletName) {
      EXPECT_TRUE(activations.isEmpty());
    } else {
      ASSERT_EQ(activations.size(), 1);
      EXPECT_EQ(activations[0].json().toObject().value("name").toString(), c.walletName)
          << QJsonDocument(activations[0].json().toObject()).toJson().toStdString();
    }
    EXPECT_EQ(nav->count(), 1);
  }
}

TEST_F(CustomerFormTest, ThePassIsSharedAsAPngThatScansBackToTheCode) {
  const Customer c = stored();
  auto* form = openForm<CustomerProfileScreen>([&](Navigator& n) { return new CustomerProfileScreen(*ref, n, c, false); });
  form->setFieldText("RfidQrField", "   ");
  // A code of spaces is no code: a message asks for one, and no pass opens.
  form->downloadCode("qr");
  EXPECT_EQ(snackText(), "Please enter or scan an RFID / QR code first, then save.");
  QApplication::processEvents();
  EXPECT_TRUE(nav->findChildren<CustomerCodeDialog*>().isEmpty());

  form->setFieldText("RfidQrField", " RF 01/7 ");
  form->setFieldText("NameField", "Green Cafe");
  form->setFieldText("MobileField", "");
  form->downloadCode("barcode");
  CustomerCodeDialog* pass = dialog<CustomerCodeDialog>();
  ASSERT_NE(pass, nullptr);
  EXPECT_EQ(pass->findChild<QLabel*>("PassPhone"), nullptr) << "an empty phone leaves the line out";
  // No button was pressed: opening the pass shares the picture once by itself. The busy state is
  // waited for too, because the dialog takes no new press until it has ended.
  ASSERT_TRUE(test::waitUntil([&] { return share->requests.size() == 1 && !pass->isBusy(); }));
  const SharedFile barcode = share->requests[0].files.value(0);
  // In the file name the space in "Green Cafe" and the space and slash in "RF 01/7" become
  // underscores. The code in the picture keeps them, as the scan below shows.
  EXPECT_EQ(barcode.name, "Green_Cafe_Barcode_RF_01_7.png");
  EXPECT_EQ(barcode.mimeType, "image/png");
  const QString barcodePath = tempDir() + "/barcode.png";
  writeBytes(barcodePath, barcode.bytes);
  // Setting CUST_DUMP writes the picture to a fixed path as well, where it can be looked at after
  // the run.
  if (qEnvironmentVariableIsSet("CUST_DUMP")) writeBytes("/tmp/cust_pass_barcode.png", barcode.bytes);
  EXPECT_EQ(zbarRead(barcodePath), "RF 01/7");
  test::saveShot(*pass, "customers-customer_code_dialog-barcode");

  pass->selectType("qr");
  // The first press makes the dialog busy at once, and the second arrives in that state. The extra
  // 200 ms give a wrongly accepted second share time to be recorded.
  QTest::mouseClick(pass->findChild<QPushButton*>("DownloadButton"), Qt::LeftButton);
  EXPECT_TRUE(pass->isBusy());
  QTest::mouseClick(pass->findChild<QPushButton*>("DownloadButton"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return share->requests.size() == 2 && !pass->isBusy(); }));
  QTest::qWait(200);
  EXPECT_EQ(share->requests.size(), 2) << "a press while busy does nothing";
  const SharedFile qr = share->requests[1].files.value(0);
  EXPECT_EQ(qr.name, "Green_Cafe_QR_RF_01_7.png");
  const QString qrPath = tempDir() + "/qr.png";
  writeBytes(qrPath, qr.bytes);
  EXPECT_EQ(zbarRead(qrPath), "RF 01/7");
  // The message is looked up on the pass, as it has to show over the dialog and not on the page
  // beneath.
  ASSERT_NE(SnackBar::current(pass), nullptr);
  EXPECT_EQ(SnackBar::current(pass)->text(), "QR Code downloaded successfully!");
  test::saveShot(*pass, "customers-customer_code_dialog-qr");
  pass->reject();
}

// The code "Café-9" has a letter that the barcode refuses but a QR code can carry as bytes. The
// name is left empty as well, to show what stands in for it.
TEST_F(CustomerFormTest, ACodeOutsideAsciiShowsTheWarningOnTheBarcodeCardOnly) {
  auto* host = new QWidget(nav);
  auto* pass = new CustomerCodeDialog(QString::fromUtf8("Caf\u00E9-9"), "", "9876543210", "barcode", host);
  pass->QWidget::show();
  // The card is shared even though its barcode could not be drawn, so the picture carries the
  // warning instead of the bars.
  ASSERT_TRUE(test::waitUntil([&] { return share->requests.size() == 1 && !pass->isBusy(); }));
  // card(true) is the barcode card and card(false) the QR card. The warning may appear on the
  // first one alone.
  QLabel* warning = pass->card(true)->findChild<QLabel*>("PassWarning");
  ASSERT_NE(warning, nullptr);
  EXPECT_TRUE(warning->text().contains("Cannot encode into Barcode 128: "));
  EXPECT_TRUE(warning->text().endsWith("\nPlease select QR Code format."));
  EXPECT_EQ(pass->card(false)->findChild<QLabel*>("PassWarning"), nullptr);
  EXPECT_EQ(pass->card(true)->findChild<QLabel*>("PassName")->text(), "Customer Pass");
  EXPECT_EQ(pass->card(true)->findChild<QLabel*>("PassPhone")->text(), "+91 9876543210");
  // The accented letter becomes an underscore in the file name while the dash stays, and
  // "Customer" takes the place of the empty name.
  EXPECT_TRUE(share->requests[0].files[0].name.startsWith("Customer_Barcode_Caf_-9"));
  test::saveShot(*pass, "customers-customer_code_dialog-warning");
  pass->selectType("qr");
  QTest::mouseClick(pass->findChild<QPushButton*>("DownloadButton"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return share->requests.size() == 2 && !pass->isBusy(); }));
  const QString path = tempDir() + "/accent.png";
  writeBytes(path, share->requests[1].files[0].bytes);
  // Read as plain bytes: a guess at the character set could turn the two bytes of the accented
  // letter into other signs and fail a correct code.
  EXPECT_EQ(zbarRead(path, true), QString::fromUtf8("Caf\u00E9-9")) << "the QR code holds the UTF-8 bytes";
  // The dialog was made here without the navigator, so the test deletes it itself; its host goes
  // with the navigator that is its parent.
  delete pass;
}

}  // namespace
}  // namespace tallimor
