/*
 * Runs the customer store, its local table and its delivery queue against a scripted back end that
 * can refuse, delay or lose an answer. A row made on the till has a negative id until the back
 * end's record with the same phone takes it over, points included. A save that cannot be delivered
 * waits in "pending_customers" until the sync step "customers" sends it, and one refused for good
 * moves to the not-delivered list. The tests therefore compare several places after each step: the
 * list shown, the table, the queue, that list and what the back end holds. Many run the step
 * twice, because a second pass must send nothing more.
 */
#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_fixture.h"
#include "core/utils/pref_queue.h"
#include "features/customers/providers/customer_provider.h"

#include <QJsonArray>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::ScriptedResponse;

QJsonObject backendCustomer(qint64 id, const QString& phone, const QString& name) {
  return {{"id", id}, {"phone", phone}, {"name", name}};
}

// The back end's answer to a read of its customers.
ScriptedResponse listOf(const QList<QJsonObject>& held) {
  // Built when the read is answered, so each GET shows what the scripted back end holds at that
  // moment.
  QJsonArray list;
  for (const QJsonObject& c : held) list.append(c);
  return ScriptedResponse::json(list);
}

// An id may come as a number or as digits in a string; other text gives 0. The phone key wins over
// mobile_number even when it is empty, and only a null or absent one lets mobile_number through.
TEST(CustomerRecord, ReadsTheBackEndsShapes) {
  const auto read = [](const char* text) { return Customer::fromApi(QJsonDocument::fromJson(text).object()); };
  EXPECT_EQ(read(R"({"id":"12"})").id, 12);
  EXPECT_EQ(read(R"({"id":"twelve"})").id, 0);
  EXPECT_EQ(read(R"({"mobile_number":98765})").mobileNumber, "98765");
  EXPECT_EQ(read(R"({"phone":"","mobile_number":"98765"})").mobileNumber, "");
  EXPECT_EQ(read(R"({"phone":null,"mobile_number":"98765"})").mobileNumber, "98765");
  // The back end's anniversary and order_count are deliberately not taken over, while msg fills
  // the notes.
  const Customer c = read(R"({"anniversary":"2020-01-01","order_count":5,"msg":"hi"})");
  EXPECT_EQ(c.anniversary, "");
  EXPECT_EQ(c.orderCount, 0);
  EXPECT_EQ(c.notes, "hi");

  // An id of 0 means not stored yet, so the body carries none. The notes go out under both keys,
  // msg and notes.
  Customer fresh;
  fresh.notes = "Cake Msg: Happy";
  const QJsonObject body = fresh.toApiBody();
  EXPECT_FALSE(body.contains("id"));
  EXPECT_EQ(body.value("msg"), "Cake Msg: Happy");
  EXPECT_EQ(body.value("notes"), "Cake Msg: Happy");
  Customer local;
  local.id = -3;
  EXPECT_FALSE(local.toApiBody().contains("id")) << "a local id never leaves the counter";
}

// The helpers look up the database and the store on each call and keep no reference, so after
// restart() or fresh() they reach the current ones.
class CustomerStoreTest : public test::SyncTest {
 protected:
  DatabaseHelper& db() { return DatabaseHelper::instance(); }
  CustomerNotifier& store() { return ref->read(customerProvider); }
  // An empty map means there is no such row; the tests use that to show that a row was removed or
  // taken over.
  QVariantMap row(qint64 id) {
    for (const QVariantMap& r : test::runTask(db().getCustomers()))
      if (r.value("id").toLongLong() == id) return r;
    return {};
  }
  // Writes straight to the table and returns the id given there, without going through the store.
  // The points and the amount spent let a test follow the row when its id changes.
  qint64 insertLocal(const QString& phone, qint64 points, double spent) {
    return test::runTask(db().insertCustomer({{"full_name", "Asha"},
                                              {"mobile_number", phone},
                                              {"created_at", "2025-05-30T09:00:00"},
                                              {"loyalty_points", points},
                                              {"total_spent", spent},
                                              {"order_count", 1}}));
  }
};

// The back end's record carries no points, spending or order count. A reload that simply replaced
// the table would lose them, so the local row with 20 points has to be joined by phone to id 7.
TEST_F(CustomerStoreTest, PointsSurviveReloadsAndTheLocalRowJoinsTheBackEndsOne) {
  const qint64 local = insertLocal("9000000001", 20, 250.0);
  EXPECT_LT(local, 0) << "a row made here takes a negative id";
  insertLocal("9000000002", 5, 40.0);  // the back end does not know this one yet
  backend().on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{backendCustomer(7, "9000000001", "Asha")}));

  // The first reload moves the figures from the local row to row 7. By the second the local row is
  // gone, so row 7 has to keep its own figures while the list is written over it.
  for (int reload = 0; reload < 2; ++reload) {
    test::runTask(store().fetchCustomers());
    const QVariantMap joined = row(7);
    EXPECT_EQ(joined.value("loyalty_points").toLongLong(), 20) << reload;
    EXPECT_DOUBLE_EQ(joined.value("total_spent").toDouble(), 250.0);
    EXPECT_EQ(joined.value("order_count").toLongLong(), 1);
    EXPECT_TRUE(row(local).isEmpty()) << "no twin of the same phone";
  }
  const auto kept = test::runTask(db().getCustomerByPhone("9000000002"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value("loyalty_points").toLongLong(), 5) << "a row made here stays until the back end has it";
  // The second local customer stays in the table but is not in the list, which here holds only the
  // back end's record.
  EXPECT_EQ(store().currentCustomers().size(), 1);
}

TEST_F(CustomerStoreTest, AListHoldingOneIdTwiceLeavesTheTableAsItWas) {
  backend().once("GET", "/api/customers", ScriptedResponse::json(QJsonArray{backendCustomer(1, "1", "A")}));
  test::runTask(store().fetchCustomers());
  // Id 2 comes twice, with different phones, after a good list has stored row 1. The table takes a
  // list whole or not at all: row 1 survives and neither record of id 2 is written.
  backend().on("GET", "/api/customers",
               ScriptedResponse::json(QJsonArray{backendCustomer(2, "2", "B"), backendCustomer(2, "3", "C")}));
  test::runTask(store().fetchCustomers());
  EXPECT_EQ(store().currentCustomers().size(), 2) << "the state shows the back end's list";
  EXPECT_EQ(row(1).value("full_name").toString(), "A");
  EXPECT_TRUE(row(2).isEmpty());
}

TEST_F(CustomerStoreTest, AnOlderSlowReloadNeverWins) {
  ScriptedResponse slow = ScriptedResponse::json(QJsonArray{backendCustomer(1, "1", "Old")});
  // The first request takes this delayed answer and the second is answered at once, so the older
  // list arrives last.
  slow.delayMs = 150;
  backend().once("GET", "/api/customers", slow);
  backend().on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{backendCustomer(1, "1", "New")}));
  CustomerNotifier& s = store();
  // Both reloads are started before either is awaited, so that they overlap. The late answer must
  // change neither the list nor the table, and both are checked below.
  auto first = s.fetchCustomers();
  auto second = s.fetchCustomers();
  test::runTask(std::move(second));
  test::runTask(std::move(first));
  ASSERT_EQ(s.currentCustomers().size(), 1);
  EXPECT_EQ(s.currentCustomers().first().fullName, "New");
  EXPECT_EQ(row(1).value("full_name").toString(), "New");
}

TEST_F(CustomerStoreTest, AnOfflineCustomerArrivesOnceThoughItsAnswerWasLost) {
  // What the back end holds is kept here, so the test can see that a post was stored even when its
  // answer did not come back.
  QList<QJsonObject> held;
  int posts = 0;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/customers") return listOf(held);
    if (r.method == "POST" && r.path == "/api/customers") {
      const QJsonObject body = r.json().toObject();
      ++posts;
      // A body with an id changes that customer; one without is a new customer and gets 100 while
      // nothing is held. If the retry went without an id, it would be stored as 101 beside the
      // first.
      const qint64 id = body.contains("id") ? body.value("id").toInteger() : 100 + held.size();
      QJsonObject stored = body;
      stored.insert("id", id);
      held.erase(std::remove_if(held.begin(), held.end(), [&](const QJsonObject& c) { return c.value("id").toInteger() == id; }),
                 held.end());
      held.append(stored);
      // The first answer is lost on the way back.
      if (posts == 1) return ScriptedResponse::dropped();
      return ScriptedResponse::json(QJsonObject{{"id", id}});
    }
    return ScriptedResponse::json(404, QJsonObject{});
  });
  const qint64 local = insertLocal("9111111111", 30, 300.0);
  // The customer is read from its row and so keeps the negative id, which ties the waiting save to
  // that row.
  Customer c = Customer::fromMap(row(local));
  c.fullName = "Ravi";
  // The save fails for the caller although the back end has stored the customer; the till cannot
  // tell a lost answer from a lost request.
  EXPECT_ANY_THROW(test::runTask(store().addOrUpdateCustomer(c)));
  EXPECT_EQ(held.size(), 1);

  // The delivery has to find the customer already there and send its save with id 100. The local
  // row's 30 points then move to row 100 and the negative id disappears.
  test::runTask(sync().runStep(QStringLiteral("customers")));
  EXPECT_EQ(held.size(), 1) << "the retry changed the customer the back end took instead of adding a twin";
  EXPECT_EQ(posts, 2);
  EXPECT_TRUE(row(local).isEmpty());
  EXPECT_EQ(row(100).value("loyalty_points").toLongLong(), 30) << "the back end's id took the row over";
  EXPECT_EQ(queue("pending_customers").size(), 0);

  test::runTask(sync().runStep(QStringLiteral("customers")));
  EXPECT_EQ(posts, 2) << "delivered once";
}

// Asha, kept at a bill without a connection, reached the back end as 100 when
// her queued creation went: its answer had not come back yet, or was lost,
// when she was removed here, from the list shown before the pass or as 100
// after a read found her there. Her removal reaches 100, her creation is not
// sent again, and no read brings her back; another customer stays as he was.
TEST_F(CustomerStoreTest, ACustomerRemovedWhileHerCreationMayHaveArrivedIsRemovedThereToo) {
  // The three moments differ in which id the removal names and in what the till knows: a local id
  // while the post is unanswered, a local id after the answer was lost, or 100 once a read has
  // shown her.
  enum class When { WhileItTravels, AfterItsAnswerWasLost, AsTheBackEndsCopy };
  for (const When when : {When::WhileItTravels, When::AfterItsAnswerWasLost, When::AsTheBackEndsCopy}) {
    SCOPED_TRACE(static_cast<int>(when));
    // Each round needs its own empty till and request count, since the ids given out below and the
    // check for a single post depend on that count.
    fresh();
    QList<QJsonObject> held{backendCustomer(7, "9000000007", "Ravi")};
    // Holds the removal that the back end's handler starts in the first round, so the test can
    // await it after the delivery pass has ended.
    std::optional<QCoro::Task<std::optional<QString>>> removal;
    qint64 local = 0;
    backend().setFallback([&](const RecordedRequest& r) {
      if (r.method == "GET" && r.path == "/api/customers") return listOf(held);
      if (r.method == "POST" && r.path == "/api/customers") {
        // A body naming an id changes that customer; one without is a new one.
        QJsonObject stored = r.json().toObject();
        // The request being answered is already counted, hence the minus one: the first creation
        // gets 100 + 1 - 1 = 100. A second creation would get 101 and show up as a twin.
        if (!stored.contains("id")) stored.insert("id", 100 + backend().requestsTo("POST", "/api/customers").size() - 1);
        held.erase(std::remove_if(held.begin(), held.end(), [&](const QJsonObject& c) { return c.value("id") == stored.value("id"); }),
                   held.end());
        held.append(stored);
        if (when != When::WhileItTravels) return ScriptedResponse::dropped();
        // Started before the post is answered, so the removal overlaps the creation. The check
        // keeps it to one removal should another post come.
        if (!removal) removal.emplace(store().deleteCustomer(local));
        return ScriptedResponse::json(QJsonObject{{"id", stored.value("id")}});
      }
      if (r.method == "DELETE" && r.path.startsWith("/api/customers/")) {
        const qint64 id = r.path.section('/', -1).toLongLong();
        const auto was = held.size();
        held.erase(std::remove_if(held.begin(), held.end(), [&](const QJsonObject& c) { return c.value("id").toInteger() == id; }),
                   held.end());
        // If nothing was erased the id is unknown, and the answer is 404 as for a customer already
        // gone.
        return was == held.size() ? ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}})
                                  : ScriptedResponse::json(QJsonObject{});
      }
      return ScriptedResponse::json(404, QJsonObject{});
    });
    const auto shown = [&] {
      QStringList out;
      for (const Customer& c : store().currentCustomers()) out << QString::number(c.id) + ":" + c.fullName;
      return out;
    };
    Customer asha;
    asha.fullName = "Asha";
    asha.mobileNumber = "9000000001";
    // Keeps the row and queues its creation together, returning the local id. The list below
    // therefore shows her next to the back end's customer before anything is sent.
    local = test::runTask(customer_sync::keepNew(
        asha, {{"full_name", "Asha"}, {"mobile_number", "9000000001"}, {"created_at", "2025-05-30T09:00:00"}}));
    ASSERT_LT(local, 0);
    test::runTask(store().fetchCustomers());
    EXPECT_EQ(shown(), (QStringList{"7:Ravi", QString::number(local) + ":Asha"}));
    test::runTask(sync().runStep(QStringLiteral("customers")));
    if (when == When::WhileItTravels) {
      ASSERT_TRUE(removal);
      EXPECT_EQ(test::runTask(std::move(*removal)), std::nullopt);
    } else if (when == When::AfterItsAnswerWasLost) {
      // The removal names the local id although the back end knows her as 100, so the store has to
      // work out which record there is hers.
      EXPECT_EQ(test::runTask(store().deleteCustomer(local)), std::nullopt);
    } else {
      // The read finds her as 100 while her creation still waits under the local id. Matching the
      // two keeps her from being listed twice.
      test::runTask(store().fetchCustomers());
      ASSERT_EQ(shown(), (QStringList{"7:Ravi", "100:Asha"})) << "listed once";
      EXPECT_EQ(test::runTask(store().deleteCustomer(100)), std::nullopt);
    }
    // Two passes give a creation or removal that is still waiting every chance to go, so a
    // creation sent again would show in the post count below.
    test::runTask(sync().runStep(QStringLiteral("customers")));
    test::runTask(sync().runStep(QStringLiteral("customers")));

    QStringList there;
    for (const QJsonObject& c : held) there << QString::number(c.value("id").toInteger()) + ":" + c.value("name").toString();
    EXPECT_EQ(there, QStringList{"7:Ravi"});
    EXPECT_EQ(backend().requestsTo("POST", "/api/customers").size(), 1) << "she is never made again";
    test::runTask(store().fetchCustomers());
    EXPECT_EQ(shown(), QStringList{"7:Ravi"});
    EXPECT_TRUE(row(local).isEmpty());
    EXPECT_TRUE(row(100).isEmpty());
    EXPECT_EQ(queue("pending_customers").size(), 0);
  }
}

// Another till stored a customer of the same phone while this till's save of
// its own waited after a post that never arrived. A phone is one customer in
// a shop, so the save is not taken as delivered by that record: it is still
// sent, as a change of it, and the back end keeps one customer with this
// till's words.
TEST_F(CustomerStoreTest, AnotherTillsCustomerOfTheSamePhoneStillGetsThisTillsSave) {
  // Its name differs from the one saved here, so the final check can tell whose words the back end
  // kept.
  QList<QJsonObject> held{backendCustomer(55, "9111111111", "Ravi K")};
  QList<QJsonObject> posted;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/customers") return listOf(held);
    if (r.method == "POST" && r.path == "/api/customers") {
      posted.append(r.json().toObject());
      if (posted.size() == 1) return ScriptedResponse::dropped();  // lost before it was stored
      // The second post replaces the held record whatever id it names; that is why the id 55 is
      // checked separately below.
      held[0] = posted.last();
      return ScriptedResponse::json(QJsonObject{{"id", posted.last().value("id")}});
    }
    return ScriptedResponse::json(404, QJsonObject{});
  });
  const qint64 local = insertLocal("9111111111", 30, 300.0);
  Customer c = Customer::fromMap(row(local));
  c.fullName = "Ravi";
  EXPECT_ANY_THROW(test::runTask(store().addOrUpdateCustomer(c)));

  // The first pass reads the list, finds 55 by its phone and sends the save with that id. The
  // second shows that nothing is left to send, since the count of posts stays at two.
  test::runTask(sync().runStep(QStringLiteral("customers")));
  test::runTask(sync().runStep(QStringLiteral("customers")));
  ASSERT_EQ(posted.size(), 2);
  EXPECT_EQ(posted[1].value("id").toInteger(), 55);
  ASSERT_EQ(held.size(), 1);
  EXPECT_EQ(held[0].value("name").toString(), "Ravi");
  EXPECT_EQ(queue("pending_customers").size(), 0);
  EXPECT_TRUE(not_delivered::all(customer_sync::kNotDeliveredQueue).isEmpty());
}

// Two changes of one customer made without a connection, then a restart: the
// delivery sends both, each over what another till changed meanwhile, once.
TEST_F(CustomerStoreTest, ChangesWaitingAcrossARestartGoOverAnotherTillsChangeOnce) {
  QJsonObject held = backendCustomer(7, "9000000007", "Meena");
  held.insert("gstin", "29ABCDE1234F1Z5");  // another till's change
  // Only the read fails, while a post would be accepted. An empty list of posts therefore shows
  // that the store held the change back by itself.
  backend().on("GET", "/api/customers", ScriptedResponse::json(503, QJsonObject{}));
  backend().on("POST", "/api/customers", ScriptedResponse::json(QJsonObject{{"id", 7}}));
  Customer opened;
  opened.id = 7;
  opened.mobileNumber = "9000000007";
  opened.fullName = "Meena";
  Customer edited = opened;
  edited.emailAddress = "meena@example.test";
  // Passing the customer as opened and as edited lets the store tell which fields were changed
  // here. Fields left alone must not overwrite what another till stored.
  EXPECT_ANY_THROW(test::runTask(store().saveChanges(opened, edited)));
  Customer again = edited;
  again.address = "4 Lake View";
  // The second change starts from the first edit. Both join in one queue entry, so the email typed
  // first is not lost when the address follows.
  EXPECT_ANY_THROW(test::runTask(store().saveChanges(edited, again)));
  EXPECT_TRUE(backend().requestsTo("POST", "/api/customers").isEmpty()) << "nothing goes over a record not read";
  EXPECT_EQ(queue("pending_customers").size(), 1) << "one row, one entry";

  restart();
  // The read now succeeds and brings the gstin set by the other till. The single post has to hold
  // all three: the email and the address from here, the gstin from there.
  backend().on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{held}));
  test::runTask(sync().runStep(QStringLiteral("customers")));
  test::runTask(sync().runStep(QStringLiteral("customers")));
  const auto posts = backend().requestsTo("POST", "/api/customers");
  ASSERT_EQ(posts.size(), 1);
  const QJsonObject body = posts[0].json().toObject();
  EXPECT_EQ(body.value("id").toInt(), 7);
  EXPECT_EQ(body.value("email"), "meena@example.test");
  EXPECT_EQ(body.value("address"), "4 Lake View");
  EXPECT_EQ(body.value("gstin"), "29ABCDE1234F1Z5");
  EXPECT_TRUE(queue("pending_customers").isEmpty());
}

// A new customer and a change of a listed one saved without a connection,
// then a restart over the same data: the list shows both as saved, offline
// and from the back end's first answer after it, before they are delivered;
// delivered, the back end holds one customer each with the fields typed, and
// so does the list.
TEST_F(CustomerStoreTest, SavesWaitingAcrossARestartAreListedAndArriveAsOneCustomerEach) {
  QList<QJsonObject> held{backendCustomer(7, "9000000007", "Meena")};
  // While this is false every request is dropped, reads included, so the till has only its own
  // data to work from.
  bool online = true;
  int posts = 0;
  backend().setFallback([&](const RecordedRequest& r) {
    if (!online) return ScriptedResponse::dropped();
    if (r.method == "GET" && r.path == "/api/customers") return listOf(held);
    if (r.method == "POST" && r.path == "/api/customers") {
      ++posts;
      QJsonObject stored = r.json().toObject();
      const qint64 id = stored.contains("id") ? stored.value("id").toInteger() : 100;
      stored.insert("id", id);
      held.erase(std::remove_if(held.begin(), held.end(), [&](const QJsonObject& c) { return c.value("id").toInteger() == id; }),
                 held.end());
      held.append(stored);
      return ScriptedResponse::json(QJsonObject{{"id", id}});
    }
    return ScriptedResponse::json(404, QJsonObject{});
  });
  // This first read puts the listed customer into the table while there is still a connection; the
  // edit and the restart below build on that row.
  test::runTask(store().fetchCustomers());
  ASSERT_EQ(store().currentCustomers().size(), 1);

  online = false;
  // As the form saves: the row first, then the back end.
  const Customer opened = store().currentCustomers().first();
  Customer edited = opened;
  edited.emailAddress = "meena@example.test";
  test::runTask(db().updateCustomer(7, {{"email_address", edited.emailAddress}}));
  EXPECT_ANY_THROW(test::runTask(store().saveChanges(opened, edited)));
  // The row is made with another name and renamed before the save, so finding "Ravi" later shows
  // that the edited fields were kept and not the first ones.
  const qint64 local = insertLocal("9111111111", 30, 300.0);
  Customer made = Customer::fromMap(row(local));
  made.fullName = "Ravi";
  test::runTask(db().updateCustomer(local, {{"full_name", made.fullName}}));
  EXPECT_ANY_THROW(test::runTask(store().addOrUpdateCustomer(made)));
  ASSERT_EQ(queue("pending_customers").size(), 2);

  // The local id is not a fixed number, so it is written as "here", and the lines are sorted so
  // that the order of the list does not matter.
  const auto listed = [&] {
    QStringList out;
    for (const Customer& c : store().currentCustomers())
      out << QStringLiteral("%1|%2|%3").arg(c.id > 0 ? QString::number(c.id) : QStringLiteral("here"), c.fullName, c.emailAddress);
    out.sort();
    return out;
  };
  restart();
  test::runTask(store().fetchCustomers());
  EXPECT_EQ(listed(), (QStringList{"7|Meena|meena@example.test", "here|Ravi|"})) << "offline after the restart";

  online = true;
  // The back end still holds the old record without the email and knows nothing of the new
  // customer. The waiting saves have to be laid over its answer, or the list would drop what was
  // typed.
  test::runTask(store().fetchCustomers());
  EXPECT_EQ(listed(), (QStringList{"7|Meena|meena@example.test", "here|Ravi|"})) << "read before the delivery";
  EXPECT_EQ(posts, 0);

  test::runTask(sync().runStep(QStringLiteral("customers")));
  test::runTask(sync().runStep(QStringLiteral("customers")));
  EXPECT_EQ(posts, 2) << "each delivered once";
  ASSERT_EQ(held.size(), 2);
  // The positions rely on the queue's order: the change of 7 is posted first and moves to the end,
  // then the new customer is added after it. The other way round, 100 would stand first.
  EXPECT_EQ(held[0].value("email").toString(), "meena@example.test");
  EXPECT_EQ(held[1].value("name").toString(), "Ravi");
  EXPECT_TRUE(queue("pending_customers").isEmpty());
  test::runTask(store().fetchCustomers());
  EXPECT_EQ(listed(), (QStringList{"100|Ravi|", "7|Meena|meena@example.test"}));
  EXPECT_TRUE(row(local).isEmpty()) << "the row made here became the back end's";
  EXPECT_EQ(row(100).value("loyalty_points").toLongLong(), 30);

  restart();
  test::runTask(store().fetchCustomers());
  EXPECT_EQ(listed(), (QStringList{"100|Ravi|", "7|Meena|meena@example.test"})) << "after a second restart";
}

TEST_F(CustomerStoreTest, TheLocalRowGoesOnlyWhenTheBackEndAgreesToTheDelete) {
  backend().on("GET", "/api/customers", ScriptedResponse::json(QJsonArray{backendCustomer(4, "44", "D")}));
  test::runTask(store().fetchCustomers());
  // Refused, or no answer: listed and kept as it was, and the reason given.
  const auto listed = [&] {
    for (const Customer& c : store().currentCustomers())
      if (c.id == 4) return true;
    return false;
  };
  // The reason shown to the user is the error text of the answer; a refused removal must leave
  // both the row and the list entry.
  backend().once("DELETE", "/api/customers/4", ScriptedResponse::json(422, QJsonObject{{"error", "Has bills on credit"}}));
  EXPECT_EQ(test::runTask(store().deleteCustomer(4)), QStringLiteral("Has bills on credit"));
  EXPECT_FALSE(row(4).isEmpty());
  EXPECT_TRUE(listed());
  // Without an answer there is no text from the back end, so the test asks only that some reason
  // is given.
  backend().once("DELETE", "/api/customers/4", ScriptedResponse::dropped());
  EXPECT_TRUE(test::runTask(store().deleteCustomer(4)).has_value());
  EXPECT_FALSE(row(4).isEmpty());
  EXPECT_TRUE(listed());
  backend().on("DELETE", "/api/customers/4", ScriptedResponse::json(200, QJsonObject{}));
  EXPECT_EQ(test::runTask(store().deleteCustomer(4)), std::nullopt);
  EXPECT_TRUE(row(4).isEmpty());
  EXPECT_FALSE(listed());
}

// A save the back end refused for good leaves the queue for the "Not
// delivered" list, so the customers behind it still go; answers that may
// change later keep it queued. Sent again, the same save goes once more.
TEST_F(CustomerStoreTest, AQueuedCustomerRefusedForGoodWaitsForAPersonAndBlocksNothing) {
  struct Case {
    int status;
    bool listed;
  };
  // A refusal of the content itself, 400, 404 or 422, would come again on each try and is listed.
  // Sign-in, permission, conflict, rate and server errors can pass, so those saves stay queued.
  const Case cases[] = {{422, true}, {400, true}, {404, true}, {401, false}, {403, false},
                        {409, false}, {429, false}, {500, false}};
  // Outside the loop: the back end's last script outlives it.
  int refusals = 0;
  int status = 0;
  QStringList taken;
  backend().setFallback([&](const RecordedRequest& r) {
      if (r.method == "GET" && r.path == "/api/customers") return ScriptedResponse::json(QJsonArray());
      if (r.method == "POST" && r.path == "/api/customers") {
        const QJsonObject body = r.json().toObject();
        // Counted down only for the first customer's posts. Starting from 1, her first post is
        // refused and the next one accepted, so a save sent again can succeed.
        if (body.value("phone") == "9000000001" && refusals-- > 0)
          return ScriptedResponse::json(status, QJsonObject{{"error", "<b>Phone</b> not valid"}});
        taken << body.value("name").toString();
        return ScriptedResponse::json(QJsonObject{{"id", 200 + taken.size()}});
      }
      return ScriptedResponse::json(404, QJsonObject{});
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // The rounds share one till, and a round with a passing error leaves two saves queued, so the
    // queue and the list are emptied first. Clearing the list has to succeed even when nothing is
    // in it.
    ASSERT_TRUE(pref_queue::write("pending_customers", QJsonArray()));
    ASSERT_TRUE(not_delivered::resolve(customer_sync::kNotDeliveredQueue, "-1"));
    taken.clear();
    status = c.status;
    refusals = 1;
    Customer asha;
    asha.id = -1;
    asha.fullName = "Asha";
    asha.mobileNumber = "9000000001";
    Customer ravi;
    ravi.id = -2;
    ravi.fullName = "Ravi";
    ravi.mobileNumber = "9000000002";
    // Queued directly, without trying to send. She goes in first, so the customer behind her shows
    // whether a refusal holds up the rest.
    customer_sync::queueSave(asha);
    customer_sync::queueSave(ravi);

    test::runTask(sync().runStep(QStringLiteral("customers")));
    const QList<NotDelivered> listed = not_delivered::all(customer_sync::kNotDeliveredQueue);
    // A passing error ends the pass at the first save. The second customer is not tried either,
    // and both entries stay.
    if (!c.listed) {
      EXPECT_TRUE(listed.isEmpty());
      EXPECT_EQ(queue("pending_customers").size(), 2) << "an answer that may change keeps every save queued";
      EXPECT_TRUE(taken.isEmpty());
      continue;
    }
    EXPECT_EQ(taken, QStringList{"Ravi"}) << "the refusal blocks nothing behind it";
    EXPECT_EQ(queue("pending_customers").size(), 0);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].key, "-1");
    EXPECT_EQ(listed[0].what, "Customer Asha, 9000000001");
    // The back end's text came with markup; the tags are removed before the reason is kept for
    // display.
    EXPECT_EQ(listed[0].reason, "Phone not valid");
    EXPECT_EQ(listed[0].status, c.status);
    // The back end would accept her by now, as its one refusal is used up. A repeat sent without
    // being asked would therefore add her name to those taken.
    test::runTask(sync().runStep(QStringLiteral("customers")));
    EXPECT_EQ(taken.size(), 1) << "a refused save is not sent again by itself";

    // Sent again by a person: the same save goes once and the list empties.
    ASSERT_TRUE(customer_sync::sendAgain(customer_sync::kNotDeliveredQueue, "-1"));
    EXPECT_TRUE(not_delivered::all(customer_sync::kNotDeliveredQueue).isEmpty());
    ASSERT_EQ(queue("pending_customers").size(), 1);
    test::runTask(sync().runStep(QStringLiteral("customers")));
    EXPECT_EQ(taken, (QStringList{"Ravi", "Asha"}));
    EXPECT_EQ(queue("pending_customers").size(), 0);
  }
}

TEST_F(CustomerStoreTest, SendingARefusedCustomerAgainKeepsANewerSaveOfTheSameRow) {
  backend().on("GET", "/api/customers", ScriptedResponse::json(QJsonArray()));
  backend().once("POST", "/api/customers", ScriptedResponse::json(422, QJsonObject{{"error", "Name too short"}}));
  Customer asha;
  asha.id = -1;
  asha.fullName = "A";
  asha.mobileNumber = "9000000001";
  customer_sync::queueSave(asha);
  test::runTask(sync().runStep(QStringLiteral("customers")));
  ASSERT_EQ(not_delivered::all(customer_sync::kNotDeliveredQueue).size(), 1);

  // The newer save is queued under the same id while the older one is still listed as refused.
  asha.fullName = "Asha Rao";
  customer_sync::queueSave(asha);
  // Sending the listed save again must not put its older name over the one waiting. The listed
  // entry is dropped and the newer save stays as the only one.
  ASSERT_TRUE(customer_sync::sendAgain(customer_sync::kNotDeliveredQueue, "-1"));
  const QJsonArray waiting = queue("pending_customers");
  ASSERT_EQ(waiting.size(), 1) << "never queued twice";
  EXPECT_EQ(waiting[0].toObject().value("body").toObject().value("name").toString(), "Asha Rao");
  EXPECT_TRUE(not_delivered::all(customer_sync::kNotDeliveredQueue).isEmpty());
}

// A save that waits in the queue, then a later save of the same customer the
// back end refuses: the refused one carries the newer fields, so the older
// one must not be delivered over it, whether a person sends the refused one
// again before or after the next delivery.
TEST_F(CustomerStoreTest, AnOlderQueuedSaveIsNotDeliveredOverALaterRefusedOne) {
  QList<QPair<QString, int>> script;  // the answers to the next posts, in order
  QStringList taken;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/customers") return ScriptedResponse::json(QJsonArray());
    if (r.method == "POST" && r.path == "/api/customers") {
      // Only the number of each pair is used; the text beside it is a label for the reader. Once
      // the script is used up, posts are accepted.
      const int status = script.isEmpty() ? 200 : script.takeFirst().second;
      if (status != 200) return ScriptedResponse::json(status, QJsonObject{{"error", "Email not valid"}});
      taken << r.json().toObject().value("name").toString();
      return ScriptedResponse::json(QJsonObject{{"id", 7}});
    }
    return ScriptedResponse::json(404, QJsonObject{});
  });
  for (const bool deliveredFirst : {false, true}) {
    SCOPED_TRACE(deliveredFirst ? "sent again after a delivery" : "sent again at once");
    taken.clear();
    Customer asha;
    asha.id = 7;
    asha.mobileNumber = "9000000001";
    asha.fullName = "A. Rao";
    // The 503 leaves the first save in the queue, and the 422 then refuses the later one for good,
    // so the older fields wait while the newer ones are listed.
    script = {{"offline", 503}, {"refused", 422}};
    EXPECT_ANY_THROW(test::runTask(store().addOrUpdateCustomer(asha)));
    ASSERT_EQ(queue("pending_customers").size(), 1);
    asha.fullName = "Asha Rao";
    EXPECT_THROW(test::runTask(store().addOrUpdateCustomer(asha)), CustomerSaveRefused);

    // In this round a pass runs before the person acts. The older save must not go out in it, or
    // "A. Rao" would be taken ahead of "Asha Rao".
    if (deliveredFirst) test::runTask(sync().runStep(QStringLiteral("customers")));
    ASSERT_TRUE(customer_sync::sendAgain(customer_sync::kNotDeliveredQueue, "7"));
    test::runTask(sync().runStep(QStringLiteral("customers")));
    EXPECT_EQ(taken, QStringList{"Asha Rao"}) << "the older save reached the back end";
    EXPECT_TRUE(queue("pending_customers").isEmpty());
    EXPECT_TRUE(not_delivered::all(customer_sync::kNotDeliveredQueue).isEmpty());
  }
  // The script and the names end with this test; a late request must not reach them.
  backend().setFallback([](const RecordedRequest&) { return ScriptedResponse::json(QJsonArray()); });
}

}  // namespace
}  // namespace tallimor
