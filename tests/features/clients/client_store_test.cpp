#include "features/clients/providers/clients_provider.h"

#include "core/network/demo/demo_database.h"
#include "core/network/sync_fixture.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "features/clients/data/deducted_slip.h"
#include "support/escpos_notation.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <functional>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// A 204 carries no body.
ScriptedResponse noContent() {
  ScriptedResponse r;
  r.status = 204;
  return r;
}

// Malformed text gives an empty object instead of an error, so a typing mistake in a test's JSON
// would read like a record without fields.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Sets neither the line's client nor other fields; the search and slip tests using it need just
// these three.
ClientDeductedProduct line(qint64 id, const QString& name, double q) {
  ClientDeductedProduct p;
  p.id = id;
  p.productName = name;
  p.quantity = q;
  return p;
}

ClientItem client(qint64 id, const QString& name, QList<ClientDeductedProduct> lines) {
  ClientItem c;
  c.id = id;
  c.name = name;
  c.products = std::move(lines);
  return c;
}

// Numbers are read loosely and texts strictly. A quantity that is missing, null or not a number
// becomes 1, while a negative one is kept. An id that cannot be read becomes 0, and so does the
// text 12.0, because an id in text form must be a whole number.
TEST(ClientRecords, Reading) {
  struct Q { const char* json; double quantity; const char* shown; };
  for (const Q& q : {Q{"{}", 1, "1"}, Q{R"({"quantity":null})", 1, "1"}, Q{R"({"quantity":"lots"})", 1, "1"},
                     Q{R"({"quantity":"2.50"})", 2.5, "2.5"}, Q{R"({"quantity":200.0})", 200, "200"},
                     Q{R"({"quantity":0.25})", 0.25, "0.25"}, Q{R"({"quantity":-3})", -3, "-3"}}) {
    const ClientDeductedProduct p = ClientDeductedProduct::fromJson(obj(q.json));
    EXPECT_EQ(p.quantity, q.quantity) << q.json;
    // The shown form drops needless zeros: 2.50 becomes 2.5 and 200.0 becomes 200.
    EXPECT_EQ(p.displayQuantity(), q.shown) << q.json;
  }
  struct Id { const char* json; qint64 id; };
  for (const Id& i : {Id{R"({"id":"17"})", 17}, Id{R"({"id":null})", 0}, Id{R"({"id":"abc"})", 0}, Id{R"({"id":5})", 5},
                      Id{R"({"id":"12.0"})", 0}})
    EXPECT_EQ(ClientItem::fromJson(obj(i.json)).id, i.id) << i.json;

  const ClientItem c = ClientItem::fromJson(obj(R"({"customer_id":"","website":"old.example","products":{}})"));
  // An empty customer_id means no linked customer, and toJson then leaves the key out instead of
  // writing an empty value.
  EXPECT_FALSE(c.customerId);
  EXPECT_FALSE(c.toJson().contains("customer_id"));
  // The older website key is read when website_url is absent; when both are present, website_url
  // wins, as checked below.
  EXPECT_EQ(c.websiteUrl, "old.example");
  EXPECT_TRUE(c.products.isEmpty());
  EXPECT_EQ(ClientItem::fromJson(obj(R"({"customer_id":"42","website_url":"new","website":"old"})")).customerId, 42);
  EXPECT_EQ(ClientItem::fromJson(obj(R"({"website_url":"new","website":"old"})")).websiteUrl, "new");
  // A name that is not text, or a product that is not an object, throws. The store relies on this
  // to keep its old list when an answer cannot be read.
  EXPECT_THROW(ClientItem::fromJson(obj(R"({"name":5})")), ClientReadError);
  EXPECT_THROW(ClientItem::fromJson(obj(R"({"products":[1]})")), ClientReadError);
}

TEST(ClientRecords, SearchMatchesNamesAndProductsKeepingEveryLine) {
  ClientsState s;
  s.clients = {client(1, "Green Valley School", {line(1, "Idly", 2), line(2, "Vada", 1)}),
               client(2, "Hostel Mess", {line(3, "Valley Buns", 1)}), client(3, "Office", {line(4, "Tea", 1)})};
  struct Case { QString query; QList<qint64> ids; };
  // The first query finds client 1 by its name and client 2 by its product Valley Buns. Outer
  // spaces and case are ignored, and a blank query keeps everyone.
  for (const Case& c : {Case{"  vALLey ", {1, 2}}, Case{"   ", {1, 2, 3}}, Case{"", {1, 2, 3}}, Case{"tea", {3}},
                        Case{"nothing", {}}}) {
    s.searchQuery = c.query;
    QList<qint64> ids;
    for (const ClientItem& m : s.filteredClients()) ids << m.id;
    EXPECT_EQ(ids, c.ids) << c.query.toStdString();
  }
  s.searchQuery = "valley";
  // The filter picks clients, not lines: neither product of the first client contains valley, and
  // both are still there.
  EXPECT_EQ(s.filteredClients().first().products.size(), 2);
}

// Base for the store tests. It scripts the list answer before the provider is first read, since
// that read starts the first load.
class ClientStoreTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    backend().on("GET", "/api/clients", ScriptedResponse::json(QJsonObject{{"status", "success"}, {"data", twoClients()}}));
  }
  // Vada's quantity is given as text, so the 2.5 that later tests expect has already been through
  // the loose reading.
  static QJsonArray twoClients() {
    return QJsonArray{
        QJsonObject{{"id", 1}, {"name", "Green Valley"}, {"customer_id", 40},
                    {"products", QJsonArray{QJsonObject{{"id", 11}, {"client_id", 1}, {"product_name", "Idly"}, {"quantity", 200}},
                                            QJsonObject{{"id", 12}, {"client_id", 1}, {"product_name", "Vada"}, {"quantity", "2.5"}}}}},
        QJsonObject{{"id", 2}, {"name", "Hostel"}, {"products", QJsonArray{}}}};
  }
  // Waits for the first load, so that tests start from the scripted clients. EXPECT is used
  // because ASSERT returns without a value and cannot stand in a function that returns one.
  ClientsNotifier& store() {
    ClientsNotifier& s = ref->read(clientsProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading; }));
    return s;
  }
  QList<qint64> ids() {
    QList<qint64> out;
    for (const ClientItem& c : ref->read(clientsProvider).state().clients) out << c.id;
    return out;
  }
  QJsonObject lastBody(const QString& method, const QString& path) {
    // Needs at least one such request: last() must not be called on an empty list.
    return backend().requestsTo(method, path).last().json().toObject();
  }
};

// Separates answers that cannot be used, which keep the list on screen, from a readable 200 whose
// data is not a list, which clears it.
TEST_F(ClientStoreTest, ListShapes) {
  ClientsNotifier& s = store();
  ASSERT_EQ(ids(), (QList<qint64>{1, 2}));
  // A copy, since the state itself is replaced by the next fetch.
  const QList<ClientItem> fromObject = s.state().clients;
  backend().on("GET", "/api/clients", ScriptedResponse::json(twoClients()));
  test::runTask(s.fetchClients());
  EXPECT_EQ(s.state().clients, fromObject) << "a bare list reads the same";

  // An unreadable element keeps the list; so do an error status and no answer.
  for (ScriptedResponse r : {ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 3}, {"name", 7}}}),
                             ScriptedResponse::json(500, QJsonObject{}), ScriptedResponse::dropped()}) {
    backend().on("GET", "/api/clients", r);
    test::runTask(s.fetchClients());
    EXPECT_EQ(ids(), (QList<qint64>{1, 2}));
    // The loading flag must be cleared on the failing paths too, or the screen would wait for
    // good.
    EXPECT_FALSE(s.state().isLoading);
  }
  // A 200 without a list empties it.
  backend().on("GET", "/api/clients", ScriptedResponse::json(QJsonObject{{"data", QJsonObject{}}}));
  test::runTask(s.fetchClients());
  EXPECT_TRUE(ids().isEmpty());
}

TEST_F(ClientStoreTest, AddsAndEditsAreTrueOnlyWhenAccepted) {
  ClientsNotifier& s = store();
  struct Case { int status; bool ok; };
  // Success means 200 or 201 here. A 204 counts as refused although it is in the 2xx range, so a
  // general check for 2xx would break this.
  for (const Case& c : {Case{201, true}, Case{200, true}, Case{204, false}, Case{400, false}}) {
    backend().once("POST", "/api/clients", ScriptedResponse::json(c.status, QJsonObject{}));
    EXPECT_EQ(test::runTask(s.addClient(" Tiny Tots ", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, 1)),
              c.ok)
        << c.status;
  }
  // The name is trimmed, and the values left out are sent as empty texts rather than omitted.
  EXPECT_EQ(lastBody("POST", "/api/clients"),
            (QJsonObject{{"name", "Tiny Tots"}, {"phone", ""}, {"email", ""}, {"address", ""}, {"website_url", ""},
                         {"product_name", ""}, {"quantity", 1}}));

  backend().once("PUT", "/api/clients/products", ScriptedResponse::json(QJsonObject{}));
  // Counted before the edit, so that one more request shows the reload came from the edit itself.
  const int fetches = backend().requestsTo("GET", "/api/clients").size();
  EXPECT_TRUE(test::runTask(s.editProduct(1, std::nullopt, 11, " Idly ", 0)));
  EXPECT_EQ(backend().requestsTo("GET", "/api/clients").size(), fetches + 1) << "accepted: the list is read again";
  // The whole body is compared, so this also shows that client_name is left out when no new name
  // is given. A quantity of 0 is sent as it is, not replaced by the default 1.
  EXPECT_EQ(lastBody("PUT", "/api/clients/products"),
            (QJsonObject{{"id", 11}, {"product_name", "Idly"}, {"quantity", 0}, {"client_id", 1}}));
  backend().once("PUT", "/api/clients/products", ScriptedResponse::json(201, QJsonObject{}));
  // An edit is stricter than an add: 201 is refused here, while addClient and addProduct accept
  // it. The request is still sent with the new client name.
  EXPECT_FALSE(test::runTask(s.editProduct(1, QString("New Name"), 11, "Idly", 3)));
  EXPECT_EQ(lastBody("PUT", "/api/clients/products").value("client_name").toString(), "New Name");

  backend().once("PUT", "/api/clients", ScriptedResponse::dropped());
  ClientItem renamed = s.state().clients.first();
  renamed.name = "A";
  // Without an answer the call returns false instead of throwing. It is given both the old and the
  // renamed record.
  EXPECT_FALSE(test::runTask(s.editClient(s.state().clients.first(), renamed)));
  backend().once("POST", "/api/clients/products", ScriptedResponse::json(201, QJsonObject{}));
  EXPECT_TRUE(test::runTask(s.addProduct(2, " Tea ", 2.5)));
  EXPECT_EQ(lastBody("POST", "/api/clients/products"), (QJsonObject{{"client_id", 2}, {"product_name", "Tea"}, {"quantity", 2.5}}));
}

// Deletes and quantities behave differently: a delete changes the list at once and is undone on
// refusal, while a quantity changes just after a 200.
TEST_F(ClientStoreTest, OptimisticChangesComeBackOnARefusal) {
  ClientsNotifier& s = store();
  // Client delete: gone at once; 204 puts it back.
  backend().once("DELETE", "/api/clients", noContent());
  // The task runs up to its first wait as soon as it is called, so the list can be checked before
  // the answer has been handled.
  QCoro::Task<bool> pending = s.deleteClient(1);
  EXPECT_EQ(ids(), QList<qint64>{2}) << "removed before the answer";
  // The task can be moved but not copied, so the pending one is handed over to be finished here.
  EXPECT_FALSE(test::runTask(std::move(pending)));
  EXPECT_EQ(ids(), (QList<qint64>{1, 2}));
  backend().once("DELETE", "/api/clients", ScriptedResponse::json(QJsonObject{}));
  EXPECT_TRUE(test::runTask(s.deleteClient(1)));
  EXPECT_EQ(ids(), QList<qint64>{2});
  const auto del = backend().requestsTo("DELETE", "/api/clients").last();
  // The id goes out twice, in the query string and in the body, and both are expected.
  EXPECT_EQ(del.query.queryItemValue("id"), "1");
  EXPECT_EQ(del.json().toObject().value("id").toInt(), 1);

  // Line delete: 500 or no answer brings the line back in its place.
  test::runTask(s.fetchClients());
  // The fetch above brought client 1 back, because the fake back end still lists it; otherwise
  // first() would be the client without lines.
  for (ScriptedResponse r : {ScriptedResponse::json(500, QJsonObject{}), ScriptedResponse::dropped()}) {
    backend().once("DELETE", "/api/clients/products", r);
    EXPECT_FALSE(test::runTask(s.deleteProduct(11)));
    ASSERT_EQ(s.state().clients.first().products.size(), 2);
    EXPECT_EQ(s.state().clients.first().products.first().id, 11);
  }

  // Quantity: shown only once taken. A 204 is not taken (the form says it
  // failed), so the list keeps the back end's value; nor is no answer.
  backend().once("PUT", "/api/clients/products", noContent());
  EXPECT_FALSE(test::runTask(s.updateQuantity(12, 9)));
  EXPECT_EQ(s.state().clients.first().products.at(1).quantity, 2.5);
  backend().once("PUT", "/api/clients/products", ScriptedResponse::json(QJsonObject{}));
  EXPECT_TRUE(test::runTask(s.updateQuantity(12, 9)));
  // The scripted list still says 2.5, so the 9 comes from the store's own update and not from a
  // reload.
  EXPECT_EQ(s.state().clients.first().products.at(1).quantity, 9);
  backend().once("PUT", "/api/clients/products", ScriptedResponse::dropped());
  EXPECT_FALSE(test::runTask(s.updateQuantity(12, 7)));
  EXPECT_EQ(s.state().clients.first().products.at(1).quantity, 9);
  // The refused 7 was really sent, so the 9 on screen was kept in spite of a request, not for lack
  // of one.
  EXPECT_EQ(lastBody("PUT", "/api/clients/products"), (QJsonObject{{"id", 12}, {"quantity", 7}}));
}

// A list asked for before a change and answered after it is older than the
// screen: the change stays; a list asked for after it is taken.
TEST_F(ClientStoreTest, AListAskedBeforeAChangeDoesNotUndoIt) {
  ClientsNotifier& s = store();
  struct Case {
    const char* name;
    // Held as a function because a task starts when it is created, and the change must not start
    // before the list request is out.
    std::function<QCoro::Task<bool>()> change;
    std::function<bool()> shown;
  };
  const QList<Case> cases = {
      {"quantity", [&] { return s.updateQuantity(12, 5); },
       [&] { return s.state().clients.first().products.at(1).quantity == 5; }},
      {"line delete", [&] { return s.deleteProduct(11); },
       [&] { return s.state().clients.first().products.size() == 1; }},
      {"client delete", [&] { return s.deleteClient(1); }, [&] { return ids() == QList<qint64>{2}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings back what the previous case changed, so that each case starts from the same two
    // clients.
    test::runTask(s.fetchClients());
    ScriptedResponse late = ScriptedResponse::json(QJsonObject{{"status", "success"}, {"data", twoClients()}});
    // The delay leaves time for the change to be answered before the list.
    late.delayMs = 300;
    backend().once("GET", "/api/clients", late);
    const int asked = backend().requestsTo("GET", "/api/clients").size();
    bool loaded = false;
    // Kept in a named variable because the coroutine reads its captures through the lambda object;
    // a temporary would be gone once it first waits.
    auto load = [&]() -> QCoro::Task<void> {
      co_await s.fetchClients();
      loaded = true;
    };
    // The returned task is dropped and the load goes on by itself; the loaded flag tells when it
    // has ended.
    load();
    // Waits until the request has reached the back end. Without this the change could come first,
    // and the list would rightly be taken.
    ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", "/api/clients").size() > asked; }));
    // Answers are scripted for all three changes, though each case sends just one of them.
    backend().once("PUT", "/api/clients/products", ScriptedResponse::json(QJsonObject{}));
    backend().once("DELETE", "/api/clients/products", ScriptedResponse::json(QJsonObject{}));
    backend().once("DELETE", "/api/clients", ScriptedResponse::json(QJsonObject{}));
    EXPECT_TRUE(test::runTask(c.change()));
    // The late list must have arrived before the state is checked, and the load must end before
    // the flag and the lambda go out of scope.
    ASSERT_TRUE(test::waitUntil([&] { return loaded; }));
    EXPECT_TRUE(c.shown()) << "the older list undid the change";
    EXPECT_FALSE(s.state().isLoading);
  }
}

TEST_F(ClientStoreTest, DemoModeListsItsSampleClients) {
  // The flag and the sample data are in place before the restart, and the store is read just after
  // it, so that it loads in demo mode.
  prefs().setBool("is_demo_mode", true);
  DemoDatabase::initializeIfEmpty();  // as entering the demo does
  restart();
  ClientsNotifier& s = store();
  EXPECT_EQ(s.state().clients.size(), 5);
  EXPECT_TRUE(test::runTask(s.addProduct(1, "Tea", 1)));
  // The new line belongs to an existing client, so the number of clients stays at 5.
  EXPECT_EQ(s.state().clients.size(), 5);
}

TEST(DeductedSlip, FixturesOnNarrowAndWidePaper) {
  const QList<ClientItem> clients = {
      client(1, "Green Valley School", {line(1, "Sweet Bun", 20.0), line(2, "Filter Coffee Decoction Large Flask", 2.5)}),
      client(2, "Hidden Today", {line(3, "Tea", 1)}),
      client(3, "Hostel Mess", {line(4, "Idly", 200), line(5, "Coffee", 0.25)}),
      client(4, "No Lines", {}),
  };
  // Two clients remain of four: client 2 is hidden, client 4 has no lines to print, and the hidden
  // id 99 matches nobody and is ignored.
  const QList<ClientItem> printable = deducted_slip::printable(clients, {2, 99});
  ASSERT_EQ(printable.size(), 2);
  // The numbers in the fixture names are the columns for each paper, 32 and 46. One product name
  // has 35 characters, more than a whole narrow line, so the fixtures also cover long names.
  for (const auto& [paper, fixture] : {std::pair{"58mm", "deducted-slip-32.escpos"}, std::pair{"80mm", "deducted-slip-46.escpos"}}) {
    const QByteArray bytes = deducted_slip::build(printable, "Sweet Crumbs", "9876543210", deducted_slip::columnsFor(paper));
    EXPECT_TRUE(test::sameEscPos(test::loadEscPosFixture(fixture), bytes)) << paper;
  }
  // One client: no separator.
  const QByteArray one = deducted_slip::build({printable.first()}, "S", "P", 32);
  EXPECT_FALSE(one.contains("- - -"));
}

// The slip widens in steps and stays at 46 columns beyond 80mm, so 112mm paper gets the same
// layout.
TEST(DeductedSlip, WidthsNamesAndPhones) {
  struct W { const char* paper; int columns; };
  for (const W& w : {W{"58mm", 32}, W{"76.2mm", 42}, W{"80mm", 46}, W{"112mm", 46}}) {
    EXPECT_EQ(deducted_slip::columnsFor(w.paper), w.columns);
    const QStringList lines = test::describeEscPos(deducted_slip::build({}, "S", "P", w.columns));
    // The header's fixed parts take 17 characters, 14 up to the end of Product and 3 for Qty. The
    // gap is therefore 15 spaces at 32 columns and 29 at 46. It is printed even for an empty list.
    EXPECT_TRUE(lines.join('\n').contains(QString("S.No   Product%1Qty").arg(QString(w.columns - 17, ' ')))) << w.paper;
  }
  ReceiptSettingsModel r;
  ShopProfileModel profile;
  profile.name = "Profile Shop";
  profile.phone = "7000000000";
  // This placeholder counts as no name at all, just like blank text: the profile's name is used,
  // and without a profile a fixed one.
  r.businessName = "No Shop Selected";
  EXPECT_EQ(deducted_slip::shopName(r, std::nullopt), "Merrowfield");
  EXPECT_EQ(deducted_slip::shopName(r, profile), "Profile Shop");
  r.businessName = "  ";
  EXPECT_EQ(deducted_slip::shopName(r, profile), "Profile Shop");
  r.businessName = " Cafe ";
  // Spaces matter just for deciding whether the name is blank; a real name is returned as stored.
  EXPECT_EQ(deducted_slip::shopName(r, profile), " Cafe ");
  r.phoneNumber = "9000000000";
  // With the switch off, the receipt's own number is passed over even though it is set. The
  // profile's number comes next, then the fixed fallback.
  r.showPhone = false;
  EXPECT_EQ(deducted_slip::shopPhone(r, profile), "7000000000");
  EXPECT_EQ(deducted_slip::shopPhone(r, std::nullopt), deducted_slip::kFallbackPhone);
  r.showPhone = true;
  EXPECT_EQ(deducted_slip::shopPhone(r, profile), "9000000000");
}

}  // namespace
}  // namespace tallimor
