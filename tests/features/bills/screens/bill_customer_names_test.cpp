// Who a bill is for, on the bills list and the daily orders board: the
// shop's customer whose number the bill's phone is, else the bill's own name,
// else its number; a word the till writes for nobody names nobody.
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/bills_table_model.h"
#include "features/bills/screens/daily_orders_cards.h"
#include "features/bills/screens/daily_orders_screen.h"

#include "features/auth/screens/auth_screen_fixture.h"
#include "features/customers/providers/customer_provider.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/providers/categories_provider.h"
#include "features/receipts/screens/receipt_screen/receipt_screen_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTableView>

namespace tallimor {
namespace {

// One bill and the name expected on each screen. A case's place in the list gives its bill's
// number, so the two tests find it again by position.
struct NamedBill {
  const char* what;
  QJsonObject customerFields;  // customer_id, customer_name, customer_phone
  const char* listed;          // as the bills list shows it (cut to its column)
  const char* onTheBoard;      // whole, as the board's card shows it
};

// Meera is stored without a country prefix, Kiran with one.
const QJsonArray kShopCustomers{
    QJsonObject{{"id", 11}, {"full_name", "Meera"}, {"mobile_number", "9876500123"}},
    QJsonObject{{"id", 12}, {"full_name", "Kiran"}, {"mobile_number", "+91 98450 11111"}},
};

// Phones are compared by their digits, with or without the country prefix: "98765-00123" finds
// Meera, and "9845011111" finds Kiran, stored as "+91 98450 11111". The whole number must agree,
// so "123" does not find Meera though hers ends in it. Customer id 1 is nobody's id in the shop,
// so those two cases show that the phone decides the name.
const QList<NamedBill>& namedBills() {
  static const QList<NamedBill> cases = {
      {"the same digits name her over the bill's own name",
       {{"customer_name", "Asha"}, {"customer_phone", "98765-00123"}}, "Meera", "Meera"},
      {"the bill's number with the country prefix", {{"customer_phone", "+91 9876500123"}}, "Meera", "Meera"},
      {"the stored number with the prefix, the bill's without", {{"customer_phone", "9845011111"}}, "Kiran",
       "Kiran"},
      {"a tail of a stored number is somebody else", {{"customer_phone", "123"}}, "Customer...", "Customer (123)"},
      {"a nobody's phone keeps the bill's own name", {{"customer_name", "Lata"}, {"customer_phone", "7000000007"}},
       "Lata", "Lata"},
      {"a placeholder does not stop her number naming her",
       {{"customer_name", "Dine-in"}, {"customer_phone", "9876500123"}}, "Meera", "Meera"},
      {"a placeholder with a stranger's number", {{"customer_name", "Walk-in Customer"}, {"customer_phone", "7000000008"}},
       "Customer...", "Customer (7000000008)"},
      {"a wallet bill carries her record number as its id", {{"customer_id", 1}, {"customer_name", "Walk-in Customer"},
       {"customer_phone", "919845011111"}}, "Kiran", "Kiran"},
      {"a wallet bill of a stranger is not \"1\"", {{"customer_id", 1}, {"customer_name", "Walk-in Customer"},
       {"customer_phone", "6000000006"}}, "Customer...", "Customer (6000000006)"},
  };
  return cases;
}

// One pending cake order a bill, on 10 March 2026.
QJsonArray billsOfTheCases() {
  // Ids count from 1 in the order of the cases: the third case becomes INV-3, with the item "Cake
  // 3" and the time 09:03. The id is also the minute, so the times stay valid up to 59 cases.
  QJsonArray orders;
  int id = 1;
  for (const NamedBill& c : namedBills()) {
    // The item's name carries the id because the board test finds its cards by item. Its category
    // is the one the scripted backend serves.
    const QJsonArray items{QJsonObject{{"name", QStringLiteral("Cake %1").arg(id)}, {"category", "Cakes"}}};
    QJsonObject o{{"id", id},
                  {"order_number", QStringLiteral("INV-%1").arg(id)},
                  {"status", "Pending"},
                  {"total", 100},
                  {"subtotal", 100},
                  {"payment_mode", "Cash"},
                  {"token_number", QString::number(id)},
                  {"items_json", QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact))},
                  {"created_at", QStringLiteral("2026-03-10 09:%1:00").arg(id, 2, 10, QLatin1Char('0'))}};
    // The case's fields are added last. A field the case leaves out is absent from the bill, not
    // empty.
    for (auto it = c.customerFields.begin(); it != c.customerFields.end(); ++it) o.insert(it.key(), it.value());
    orders.append(o);
    ++id;
  }
  return orders;
}

// Starts each test with the bills and the shop's customers already loaded and an empty root page
// for the screens to be pushed onto.
class BillCustomerNamesTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    test::startWithCachedOrders(billsOfTheCases());
    // The request for orders fails on purpose, so the bills on screen are the cached ones put in
    // place just above.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("GET", "/api/customers", test::ScriptedResponse::json(kShopCustomers));
    backend.on("GET", "/api/credit-payment-transactions", test::ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/credit-settlements", test::ScriptedResponse::json(QJsonArray{}));
    backend.on("GET", "/api/categories",
               test::ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Cakes"}}}));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    auto& store = ref->read(ordersProvider);
    // Orders and then customers are waited for before a screen opens; without the customers a bill
    // could not yet be named by its phone. A failed wait here keeps the test body from running.
    ASSERT_TRUE(test::waitUntil([&] { return store.state().hasData() && !store.state().value().isEmpty(); }));
    auto& customers = ref->read(customerProvider);
    ASSERT_TRUE(test::waitUntil([&] { return customers.currentCustomers().size() == kShopCustomers.size(); }));
  }
};

TEST_F(BillCustomerNamesTest, TheBillsListNamesEachBillsCustomerByHerNumber) {
  nav->push([this](Navigator& n) -> QWidget* { return new BillsScreen(*ref, n, std::nullopt, "All"); });
  auto* s = top<BillsScreen>();
  QAbstractItemModel* rows = s->table()->model();
  // Rows arrive after the screen is opened, so reading at once could find a part of them or none.
  ASSERT_TRUE(test::waitUntil([&] { return rows->rowCount() == namedBills().size(); }));
  // Keyed by bill number, so the order of the rows does not matter. A bill that is missing gives
  // an empty name and fails its own case.
  QHash<QString, QString> shown;
  for (int r = 0; r < rows->rowCount(); ++r)
    shown.insert(rows->index(r, BillsTableModel::Number).data().toString(),
                 rows->index(r, BillsTableModel::Customer).data().toString());
  for (int i = 0; i < namedBills().size(); ++i)
    EXPECT_EQ(shown.value(QStringLiteral("INV-%1").arg(i + 1)), QString::fromUtf8(namedBills()[i].listed))
        << namedBills()[i].what;
}

TEST_F(BillCustomerNamesTest, TheBoardNamesEachOrdersCustomerByHerNumber) {
  // The categories are in before the board is opened, so its cake orders meet a category that is
  // already known.
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(categoriesProvider).state().hasData(); }));
  nav->push([this](Navigator& n) -> QWidget* { return new DailyOrdersScreen(*ref, n); });
  auto* s = top<DailyOrdersScreen>();
  const BoardCardsModel& cards = s->cards();
  // One card is expected for each bill, which holds because a bill here has a single item.
  ASSERT_TRUE(test::waitUntil([&] { return cards.rowCount() == namedBills().size(); }));
  // The item's name stands in for the bill number here: "Cake 4" leads back to the fourth case,
  // whose name is expected whole as "Customer (123)" where the bills list cuts it.
  QHash<QString, QString> shown;
  for (int r = 0; r < cards.rowCount(); ++r)
    shown.insert(cards.line(r).item.name, cards.data(cards.index(r), BoardCardsModel::CustomerRole).toString());
  for (int i = 0; i < namedBills().size(); ++i)
    EXPECT_EQ(shown.value(QStringLiteral("Cake %1").arg(i + 1)), QString::fromUtf8(namedBills()[i].onTheBoard))
        << namedBills()[i].what;
}

}  // namespace
}  // namespace tallimor
